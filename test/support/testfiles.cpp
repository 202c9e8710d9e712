/*
 * Write and read test files and list whole trees, reporting a failure as a test failure at the
 * caller's line. The writers funnel into one function that works on native path bytes with POSIX
 * calls, so errors come from errno; reading goes through QFile. A reported failure does not leave
 * the test function, so callers still have to check what they get back.
 */
#include "testfiles.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace VXS::Test {

namespace {
    QString errnoText(const char *what, const QByteArray &path)
    {
        return QStringLiteral("cannot %1 %2: %3").arg(QLatin1String(what), QFile::decodeName(path), QString::fromLocal8Bit(std::strerror(errno)));
    }

    // Returns false in all cases, so that a bool function can report and leave in one statement.
    bool fail(const QString &message, const std::source_location &caller)
    {
        QTest::qFail(qPrintable(message), caller.file_name(), static_cast<int>(caller.line()));
        return false;
    }

    bool makeParentFolders(const QByteArray &path, QString *error)
    {
        // Starts at index 1 to skip the root slash. "/a/b/c.txt" makes "/a", then "/a/b", and
        // stops there, as no slash follows the file name. A folder that exists already is no
        // error.
        for (qsizetype slash = path.indexOf('/', 1); slash > 0; slash = path.indexOf('/', slash + 1)) {
            const QByteArray folder = path.left(slash);
            if (::mkdir(folder.constData(), 0755) != 0 && errno != EEXIST) {
                *error = errnoText("make the folder", folder);
                return false;
            }
        }
        return true;
    }

    bool writeAll(int fd, const QByteArray &bytes)
    {
        qsizetype done = 0;
        while (done < bytes.size()) {
            // A write may take fewer bytes than offered: if 4 of 10 are taken, the next round
            // offers the remaining 6 from offset 4. An interrupted call is repeated with nothing
            // counted, and empty input succeeds without a write.
            const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                if (n == 0) {
                    errno = ENOSPC; // a write that makes no progress would loop for ever
                }
                return false;
            }
            done += n;
        }
        return true;
    }
}

bool writeNativeFile(const QByteArray &nativePath, const QByteArray &bytes, const std::source_location &caller)
{
    QString error;
    if (!makeParentFolders(nativePath, &error)) {
        return fail(error, caller);
    }
    // An existing file is emptied first, so no tail of longer old content remains. O_CLOEXEC keeps
    // the descriptor out of programs started meanwhile.
    const int fd = ::open(nativePath.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        return fail(errnoText("open", nativePath), caller);
    }
    if (!writeAll(fd, bytes)) {
        // The text is made before close(), which may change errno.
        const QString message = errnoText("write all bytes to", nativePath);
        ::close(fd);
        return fail(message, caller);
    }
    // Some file systems report a failed write only on closing, so success is not returned before
    // this.
    if (::close(fd) != 0) {
        return fail(errnoText("close", nativePath), caller);
    }
    return true;
}

bool writeFile(const QString &path, const QByteArray &bytes, const std::source_location &caller)
{
    return writeNativeFile(QFile::encodeName(path), bytes, caller);
}

QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes, const std::source_location &caller)
{
    const QString path = dir.filePath(name);
    // The path doubles as the result: an empty string means that the write failed.
    return writeFile(path, bytes, caller) ? path : QString();
}

QByteArray readFile(const QString &path, const std::source_location &caller)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        fail(QStringLiteral("cannot open %1: %2").arg(path, file.errorString()), caller);
        return {};
    }
    QByteArray bytes = file.readAll();
    // readAll() has no error result of its own; a read that breaks off shows only in the file's
    // error state.
    if (file.error() != QFileDevice::NoError) {
        fail(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()), caller);
        return {};
    }
    // An empty file reads as an empty array, never a null one: null means failure.
    if (bytes.isNull()) {
        bytes = QByteArray("");
    }
    return bytes;
}

/** The whole directory as sorted "path=content" and "path/" lines, hidden files included. */
QStringList treeListing(const QString &root)
{
    QStringList lines;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        // Paths relative to the root let listings of two different folders be compared directly:
        // "sub/" and "sub/a.txt=x" come out the same for both.
        const QString relative = QDir(root).relativeFilePath(it.filePath());
        if (it.fileInfo().isDir()) {
            lines.append(relative + QLatin1Char('/'));
        } else {
            lines.append(relative + QLatin1Char('=') + QString::fromUtf8(readFile(it.filePath())));
        }
    }
    // The iterator promises no order, so equal trees could otherwise give different lists.
    lines.sort();
    return lines;
}

} // namespace VXS::Test
