// The sync library's file helpers on real files: change tests, comparison,
// sizes, times, identifiers, recursive removal (also as an unprivileged user)
// and file tags.

#include "libsync/filesystem.h"

#include "support/lockholder.h"
#include "support/logcapture.h"
#include "support/testfiles.h"
#include "support/testmain.h"

#include <QtCore/QStorageInfo>
#include <QtCore/QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

using namespace VXS;
using FileSystem::RemoveEntry;
using FileSystem::RemoveError;
using Test::LockHolder;

namespace {

// A fixed time well in the past. A freshly written file carries the present time, so finding this
// value on it shows that setModTime really took effect.
constexpr qint64 someTime = 1700000000;

// Looks at the entry itself and never through a link, so a link yields its own size, inode and
// mode. A failed call is not reported, so use it on paths that are known to exist.
struct stat lstatOf(const QString &path)
{
    struct stat st = {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st;
}

// The outcome of a removal as sorted lines with paths relative to base, so
// that the order of the directory listing does not matter.
QStringList describeRemoval(const QString &base, bool result, const QList<RemoveEntry> &removed, const QList<RemoveEntry> &locked,
    const QList<RemoveError> &errors)
{
    // The " (dir)" mark comes from what the removal reported in isDir, not from the disk, where
    // the entry may be gone by now. A link to a directory must therefore appear without the mark.
    const auto relative = [&base](const RemoveEntry &entry) -> QString {
        return QDir(base).relativeFilePath(entry.path) + (entry.isDir ? QStringLiteral(" (dir)") : QString());
    };
    QStringList lines;
    for (const auto &entry : removed) {
        lines.append(QStringLiteral("removed ") + relative(entry));
    }
    for (const auto &entry : locked) {
        lines.append(QStringLiteral("locked ") + relative(entry));
    }
    for (const auto &error : errors) {
        lines.append(QStringLiteral("error ") + relative(error.entry) + QStringLiteral(": ") + error.error);
    }
    // Sorting happens before the result line goes in front; otherwise "result" would land among
    // the others, behind "removed". Expected lists must follow plain character order: "error",
    // "locked", "removed", and "tree (dir)" before "tree/a.txt", because a space sorts before a
    // slash.
    lines.sort();
    lines.prepend(result ? QStringLiteral("result true") : QStringLiteral("result false"));
    return lines;
}

// The three lists start out empty on each call, so a second removal of the same tree reports just
// what that second run did.
QStringList removeTree(const QString &base, const QString &tree)
{
    QList<RemoveEntry> removed;
    QList<RemoveEntry> locked;
    QList<RemoveError> errors;
    const bool result = FileSystem::removeRecursively(tree, removed, locked, errors);
    return describeRemoval(base, result, removed, locked, errors);
}

// Removes <base>/tree, possibly as an unprivileged user, and prints the outcome.
VX_CHILD_SCENARIO(removeTree)
{
    QCoreApplication app(argc, argv);
    // The caller passes the base directory as the scenario's argument; the name of the tree below
    // it is fixed.
    const QString base = QString::fromLocal8Bit(argv[1]);
    // Standard output carries the outcome, one entry per line, and the parent splits it at the
    // line breaks again. The exit code stays 0 even when the removal reports false, so the parent
    // has to read the text to learn the result.
    printf("%s\n", qPrintable(removeTree(base, base + QStringLiteral("/tree")).join(QLatin1Char('\n'))));
    return 0;
}

// Hands a whole tree to one user, with the same number as the group. lchown changes a link itself,
// so the target of a link is not given away through it.
void chownTree(const QString &path, uid_t uid)
{
    ::lchown(QFile::encodeName(path).constData(), uid, uid);
    // isDir follows links, so the isSymLink test is what keeps the recursion inside the tree.
    // Without it a link to a directory would be entered, and one pointing back up would be walked
    // again and again.
    if (QFileInfo(path).isDir() && !QFileInfo(path).isSymLink()) {
        // Hidden adds the names that begin with a dot, and System adds entries such as pipes and
        // dangling links. Leaving out "." and ".." keeps the recursion from entering the same
        // directory or its parent.
        for (const QString &name : QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
            chownTree(path + QLatin1Char('/') + name, uid);
        }
    }
}


} // namespace

// Qt Test runs the private slots as test functions and feeds each one the rows of its _data slot,
// if it has one. The tests work in temporary directories of their own, so none depends on files
// left by another.
class TestFileSystem : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once before the first test. Logging rules hold for the whole process, so this lets the
    // tests that search the log find debug messages of this category as well.
    void initTestCase()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("sync.filesystem.debug=true"));
    }

    // The previous values are what a caller remembers, while the file on disk has size 3 and time
    // someTime. In the rows without a change on disk at most one remembered value is off, so each
    // such row exercises a single comparison.
    void fileChanged_data()
    {
        QTest::addColumn<QString>("change"); // done to the file after it was seen with size 3 at someTime
        QTest::addColumn<qint64>("previousSize");
        QTest::addColumn<qint64>("previousMtime");
        QTest::addColumn<QString>("previousInode"); // "none", "same" or "other"
        QTest::addColumn<bool>("changed");
        // A part of the message that names the reason for the change. An empty string means the
        // log is not looked at, not that it must be empty.
        QTest::addColumn<QString>("logged");

        QTest::newRow("unchanged") << "none" << qint64(3) << someTime << "none" << false << "";
        QTest::newRow("size") << "none" << qint64(4) << someTime << "none" << true << "has changed: size: ";
        QTest::newRow("time") << "none" << qint64(3) << someTime + 1 << "none" << true << "has changed: mtime: ";
        QTest::newRow("same identifier") << "none" << qint64(3) << someTime << "same" << false << "";
        QTest::newRow("other identifier") << "none" << qint64(3) << someTime << "other" << true << "has changed: inode";
        // Only the identifier tells a replacement of the same size and time apart.
        QTest::newRow("replaced, no identifier") << "replace" << qint64(3) << someTime << "none" << false << "";
        QTest::newRow("replaced, identifier") << "replace" << qint64(3) << someTime << "same" << true << "has changed: inode";
        QTest::newRow("removed") << "remove" << qint64(3) << someTime << "none" << true << "was removed";
        // A previous time of -1 sends a missing file on to the comparisons.
        QTest::newRow("removed, never timed, size") << "remove" << qint64(3) << qint64(-1) << "none" << true << "has changed: size: ";
        // The missing file counts as size 0, which equals the remembered size, so the difference
        // shows up at the time instead. In the row before, 3 against 0 is already reported as a
        // size change.
        QTest::newRow("removed, never timed, empty") << "remove" << qint64(0) << qint64(-1) << "none" << true << "has changed: mtime: ";
    }

    void fileChanged()
    {
        // The column "changed" is not fetched here because QTEST looks it up by name.
        QFETCH(QString, change);
        QFETCH(qint64, previousSize);
        QFETCH(qint64, previousMtime);
        QFETCH(QString, previousInode);
        QFETCH(QString, logged);

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("f"));
        VX_WRITE_FILE(path, "abc");
        QVERIFY(FileSystem::setModTime(path, someTime));
        quint64 seenInode = 0;
        QVERIFY(FileSystem::getInode(path, &seenInode));

        if (change == QLatin1String("remove")) {
            QVERIFY(QFile::remove(path));
        } else if (change == QLatin1String("replace")) {
            // The replacement is written while the first file still exists. Two files present at
            // once cannot share an inode, whereas deleting first could let the file system hand
            // out the same number again.
            const QString other = dir.filePath(QStringLiteral("g"));
            VX_WRITE_FILE(other, "xyz");
            QVERIFY(FileSystem::setModTime(other, someTime));
            // A rename keeps the inode, size and time of the file that moves, so path now shows
            // size 3 and someTime with another identifier.
            QVERIFY(::rename(QFile::encodeName(other).constData(), QFile::encodeName(path).constData()) == 0);
        }
        // Left empty for "none", which means the caller knows no identifier and none is compared.
        std::optional<quint64> inode;
        if (previousInode == QLatin1String("same")) {
            inode = seenInode;
        } else if (previousInode == QLatin1String("other")) {
            inode = seenInode + 1;
        }

        // Capturing starts after the preparation, so messages from setModTime or getInode cannot
        // satisfy the search. The QFileInfo below is likewise created after the change and
        // describes the file as it is now.
        Test::LogCapture log;
        QTEST(FileSystem::fileChanged(QFileInfo(path), previousSize, previousMtime, inode), "changed");
        if (!logged.isEmpty()) {
            QVERIFY2(log.contains(logged), qPrintable(log.dump()));
        }
    }

    void fileEquals_data()
    {
        QTest::addColumn<QByteArray>("first");
        QTest::addColumn<QByteArray>("second");
        QTest::addColumn<bool>("equal");

        // The rows lie around a boundary of 16384 bytes: offset 16383 is the last byte before it
        // and 16384 the first one after it. A comparison that stops too early or skips a short
        // last block would miss one of these differences.
        const qsizetype block = 16 * 1024;
        // Works on its own copy and keeps the size, so the content alone tells the two files
        // apart. XOR with a value other than zero always alters the byte: 'x' is 0x78 and becomes
        // 0x2D.
        const auto flipped = [](QByteArray data, qsizetype at) {
            data[at] = char(data.at(at) ^ 0x55);
            return data;
        };
        const QByteArray oneBlock(block, 'x');
        const QByteArray overOneBlock(block + 1, 'x');
        const QByteArray twoBlocks(2 * block, 'x');
        QTest::newRow("both empty") << QByteArray() << QByteArray() << true;
        QTest::newRow("same bytes") << QByteArray("abc") << QByteArray("abc") << true;
        QTest::newRow("other bytes") << QByteArray("abc") << QByteArray("abd") << false;
        QTest::newRow("other sizes") << QByteArray("abc") << QByteArray("abcd") << false;
        QTest::newRow("one block") << oneBlock << oneBlock << true;
        QTest::newRow("last byte of a block") << oneBlock << flipped(oneBlock, block - 1) << false;
        QTest::newRow("one byte into the second block, equal") << overOneBlock << overOneBlock << true;
        QTest::newRow("one byte into the second block, differs") << overOneBlock << flipped(overOneBlock, block) << false;
        QTest::newRow("first byte of the second block") << twoBlocks << flipped(twoBlocks, block) << false;
        QTest::newRow("first byte") << twoBlocks << flipped(twoBlocks, 0) << false;
    }

    void fileEquals()
    {
        QFETCH(QByteArray, first);
        QFETCH(QByteArray, second);
        QTemporaryDir dir;
        const QString a = dir.filePath(QStringLiteral("a"));
        const QString b = dir.filePath(QStringLiteral("b"));
        VX_WRITE_FILE(a, first);
        VX_WRITE_FILE(b, second);
        QTEST(FileSystem::fileEquals(a, b), "equal");
        // Asked again with the files swapped, since the answer must not depend on which one comes
        // first.
        QTEST(FileSystem::fileEquals(b, a), "equal");
    }

    void fileEqualsNeedsBothFiles()
    {
        QTemporaryDir dir;
        const QString present = dir.filePath(QStringLiteral("present"));
        // The present file is empty on purpose: if a file that cannot be opened were treated as
        // having no content, the two would wrongly compare equal.
        VX_WRITE_FILE(present, "");
        const QString missing = dir.filePath(QStringLiteral("missing"));
        Test::LogCapture log;
        QVERIFY(!FileSystem::fileEquals(present, missing));
        QVERIFY(!FileSystem::fileEquals(missing, present));
        // Two calls, two messages: the missing file is reported whether it is the first or the
        // second argument.
        QCOMPARE(log.count(QStringLiteral("fileEquals: Failed to open ")), 2);
    }

    void modificationTimes_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<bool>("fallback"); // read through the toolkit's file information, with a warning

        QTest::newRow("recent") << someTime << false;
        // One day and one second before the epoch, so the value is negative and not a round number
        // of days.
        QTest::newRow("before 1970") << qint64(-86401) << false;
        // The start of the year 2100 in UTC. It does not fit into 31 bits; cut down to a signed
        // 32-bit number it would turn into -192522496.
        QTest::newRow("after 2038") << qint64(4102444800) << false;
        // The system's answer 0 is taken for a failure.
        QTest::newRow("the epoch") << qint64(0) << true;
    }

    void modificationTimes()
    {
        QFETCH(qint64, seconds);
        QFETCH(bool, fallback);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("f"));
        VX_WRITE_FILE(path, "abc");

        QVERIFY(FileSystem::setModTime(path, seconds));
        // The time is first read back directly from the system, so that equal mistakes in
        // setModTime and getModTime cannot cancel each other out.
        QCOMPARE(qint64(lstatOf(path).st_mtim.tv_sec), seconds);
        // The interface takes whole seconds, and the fraction must be cleared rather than left
        // over from when the file was written.
        QCOMPARE(lstatOf(path).st_mtim.tv_nsec, 0);
        Test::LogCapture log;
        // The value has to be right in the fallback case too; the next check only tells which way
        // it was obtained.
        QCOMPARE(FileSystem::getModTime(path), seconds);
        QCOMPARE(log.contains(QtWarningMsg, QStringLiteral("Could not get modification time for")), fallback);
    }

    void timesOfMissingFiles()
    {
        QTemporaryDir dir;
        const QString missing = dir.filePath(QStringLiteral("missing"));
        Test::LogCapture log;
        QVERIFY(!FileSystem::setModTime(missing, someTime));
        QVERIFY2(log.contains(QtWarningMsg, QStringLiteral("Error setting mtime for")), qPrintable(log.dump()));
        QVERIFY2(log.contains(QStringLiteral("No such file or directory")), qPrintable(log.dump()));
        // The returned time is deliberately not checked, just that the failure leaves a warning.
        FileSystem::getModTime(missing);
        QVERIFY(log.contains(QtWarningMsg, QStringLiteral("Could not get modification time for")));
    }

    void sizesAndIdentifiers()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("file"));
        VX_WRITE_FILE(file, QByteArray(100, 'x'));
        const QString hardLink = dir.filePath(QStringLiteral("hardlink"));
        // A hard link is a second name for the same inode, while the copy further down is a file
        // of its own. The identifiers must reflect that difference.
        QCOMPARE(::link(QFile::encodeName(file).constData(), QFile::encodeName(hardLink).constData()), 0);
        const QString copy = dir.filePath(QStringLiteral("copy"));
        QVERIFY(QFile::copy(file, copy));
        // A shortcut reports its own size, not its target's.
        const QString shortcut = dir.filePath(QStringLiteral("file.lnk"));
        QVERIFY(QFile::link(file, shortcut));

        QCOMPARE(FileSystem::getSize(QFileInfo(file)), 100);
        QCOMPARE(FileSystem::getSize(QFileInfo(shortcut)), qint64(lstatOf(shortcut).st_size));
        // Makes sure the comparison above means something. A symbolic link's size is the length of
        // the path it holds, so it could be confused with the target's 100 bytes only if that path
        // were 100 bytes long.
        QVERIFY(FileSystem::getSize(QFileInfo(shortcut)) != 100);
        Test::LogCapture log;
        QCOMPARE(FileSystem::getSize(QFileInfo(dir.filePath(QStringLiteral("missing.lnk")))), 0);
        QVERIFY(log.contains(QtWarningMsg, QStringLiteral("Could not get size for")));

        quint64 inode = 0;
        quint64 linked = 0;
        quint64 copied = 0;
        quint64 ofShortcut = 0;
        QVERIFY(FileSystem::getInode(file, &inode));
        QVERIFY(FileSystem::getInode(hardLink, &linked));
        QVERIFY(FileSystem::getInode(copy, &copied));
        QVERIFY(FileSystem::getInode(shortcut, &ofShortcut));
        // The identifier keeps the low 48 bits of the inode number, so the expected value is
        // masked in the same way. An inode of 2^48 + 5, for example, would be reported as 5.
        QCOMPARE(inode, quint64(lstatOf(file).st_ino) & 0xFFFFFFFFFFFFULL);
        QCOMPARE(linked, inode);
        QVERIFY(copied != inode);
        QVERIFY(ofShortcut != inode);

        // An arbitrary start value that shows whether a failed call leaves the caller's variable
        // alone.
        quint64 untouched = 99;
        QVERIFY(!FileSystem::getInode(dir.filePath(QStringLiteral("missing")), &untouched));
        QCOMPARE(untouched, quint64(99));
    }

    void removeRecursivelyRemovesEverythingButLinkTargets()
    {
        QTemporaryDir dir;
        const QString base = dir.path();
        // mkpath creates the parents as well, so "tree" and "tree/sub" need no entries of their
        // own. "target" lies beside the tree and must survive.
        for (const char *sub : {"tree/sub/deeper", "tree/empty", "target/inner"}) {
            QVERIFY(QDir(base).mkpath(QString::fromLatin1(sub)));
        }
        for (const char *file : {"tree/a.txt", "tree/.hidden", "tree/sub/b.txt", "tree/sub/deeper/c.txt", "target/keep.txt", "target/inner/d.txt"}) {
            VX_WRITE_FILE(base + QLatin1Char('/') + QString::fromLatin1(file), "data");
        }
        QVERIFY(QFile::link(base + QStringLiteral("/target"), base + QStringLiteral("/tree/sub/link")));
        // Its target does not exist, so a check that follows links would call this entry missing.
        // If it were passed over, the directory would not be empty and could not be removed.
        QVERIFY(QFile::link(base + QStringLiteral("/nowhere"), base + QStringLiteral("/tree/dangling")));
        // A pipe is neither a regular file nor a directory. Opening one for reading normally
        // blocks until a writer appears, so it has to be removed without being opened.
        QCOMPARE(::mkfifo(QFile::encodeName(base + QStringLiteral("/tree/pipe")).constData(), 0600), 0);

        QCOMPARE(removeTree(base, base + QStringLiteral("/tree")),
            QStringList({QStringLiteral("result true"), QStringLiteral("removed tree (dir)"), QStringLiteral("removed tree/.hidden"),
                QStringLiteral("removed tree/a.txt"), QStringLiteral("removed tree/dangling"), QStringLiteral("removed tree/empty (dir)"),
                QStringLiteral("removed tree/pipe"), QStringLiteral("removed tree/sub (dir)"), QStringLiteral("removed tree/sub/b.txt"),
                QStringLiteral("removed tree/sub/deeper (dir)"), QStringLiteral("removed tree/sub/deeper/c.txt"),
                QStringLiteral("removed tree/sub/link")}));
        QVERIFY(!QFileInfo::exists(base + QStringLiteral("/tree")));
        // The link went, what it pointed to stays.
        QVERIFY(QFileInfo::exists(base + QStringLiteral("/target/keep.txt")));
        QVERIFY(QFileInfo::exists(base + QStringLiteral("/target/inner/d.txt")));

        // Asked to remove a link to a directory: the link goes as itself, never entered.
        QVERIFY(QFile::link(base + QStringLiteral("/target"), base + QStringLiteral("/linked")));
        QCOMPARE(removeTree(base, base + QStringLiteral("/linked")), QStringList({QStringLiteral("result true"), QStringLiteral("removed linked")}));
        QVERIFY(!QFileInfo(base + QStringLiteral("/linked")).isSymLink());
        QCOMPARE(Test::readFile(base + QStringLiteral("/target/keep.txt")), QByteArray("data"));
        QCOMPARE(Test::readFile(base + QStringLiteral("/target/inner/d.txt")), QByteArray("data"));
    }

    void removeRecursivelySkipsLockedFiles()
    {
        QTemporaryDir dir;
        const QString base = dir.path();
        QVERIFY(QDir(base).mkpath(QStringLiteral("tree/sub")));
        for (const char *file : {"tree/a.txt", "tree/sub/locked.txt", "tree/sub/other.txt", "tree/z.txt"}) {
            VX_WRITE_FILE(base + QLatin1Char('/') + QString::fromLatin1(file), "data");
        }
        {
            // The lock lasts as long as this block. The directories that stay behind because of it
            // appear in none of the lists: the expected outcome holds no error, just a false
            // result and the one locked file.
            const LockHolder holder(base + QStringLiteral("/tree/sub/locked.txt"));
            // If the lock had not been taken, the removal below would be testing an ordinary file.
            QVERIFY(holder.held());
            // Every other entry goes; no directory above the locked file does.
            QCOMPARE(removeTree(base, base + QStringLiteral("/tree")),
                QStringList({QStringLiteral("result false"), QStringLiteral("locked tree/sub/locked.txt"), QStringLiteral("removed tree/a.txt"),
                    QStringLiteral("removed tree/sub/other.txt"), QStringLiteral("removed tree/z.txt")}));
            QVERIFY(QFileInfo::exists(base + QStringLiteral("/tree/sub/locked.txt")));
        }
        // With the lock gone a second run finishes the job, and it reports only what the first one
        // had left.
        QCOMPARE(removeTree(base, base + QStringLiteral("/tree")),
            QStringList({QStringLiteral("result true"), QStringLiteral("removed tree (dir)"), QStringLiteral("removed tree/sub (dir)"),
                QStringLiteral("removed tree/sub/locked.txt")}));
    }

    void removeRecursivelyReportsWhatItCannotRemove()
    {
        QTemporaryDir dir;
        const QString base = dir.path();
        QVERIFY(QDir(base).mkpath(QStringLiteral("tree/keep")));
        for (const char *file : {"tree/read-only.txt", "tree/keep/f.txt", "tree/late.txt"}) {
            VX_WRITE_FILE(base + QLatin1Char('/') + QString::fromLatin1(file), "data");
        }
        // Removing a name needs write permission on the directory that holds it, not on the file,
        // so this file is expected to go in spite of its permissions.
        QVERIFY(QFile::setPermissions(base + QStringLiteral("/tree/read-only.txt"), QFileDevice::ReadOwner | QFileDevice::ReadGroup));
        // A link to a directory the user may not write: the link goes, the target keeps its permissions.
        QVERIFY(QDir(base).mkpath(QStringLiteral("read-only-target")));
        QVERIFY(QFile::link(base + QStringLiteral("/read-only-target"), base + QStringLiteral("/tree/link")));
        // Nothing can be unlinked from keep, so keep and tree stay.
        const QStringList expected = {QStringLiteral("result false"), QStringLiteral("error tree/keep/f.txt: Permission denied"),
            QStringLiteral("removed tree/late.txt"), QStringLiteral("removed tree/link"), QStringLiteral("removed tree/read-only.txt")};
        // Mode 0500: the owner can list and enter the directory but cannot create or unlink
        // anything in it.
        const auto readOnlyDirectory = QFileDevice::ReadOwner | QFileDevice::ExeOwner;

        if (::geteuid() == 0) {
            // Root may unlink anything: the child runs as an unprivileged user, who must own the tree.
            ::chmod(QFile::encodeName(base).constData(), 0755);
            // The id has to be that of the user the child runs as. Otherwise the whole tree would
            // be out of its reach, and not just the directory "keep".
            chownTree(base, 65534);
        }
        // The write permission is taken away last, once the files are in place, because an
        // ordinary user could no longer create f.txt in here afterwards.
        QVERIFY(QFile::setPermissions(base + QStringLiteral("/tree/keep"), readOnlyDirectory));
        QVERIFY(QFile::setPermissions(base + QStringLiteral("/read-only-target"), readOnlyDirectory));
        const auto outcome = Test::ChildProcess::runUnprivileged(QStringLiteral("removeTree"), {base});
        // Make sure the child ran properly before its output is judged. Its error output serves as
        // the failure message, as it would show the reason.
        QVERIFY2(outcome.started && !outcome.crashed && outcome.exitCode == 0, outcome.standardError.constData());
        QCOMPARE(QString::fromLocal8Bit(outcome.standardOutput).trimmed().split(QLatin1Char('\n')), expected);
        // The child's log messages do not reach a LogCapture in this process, so they are looked
        // for in its standard error.
        QVERIFY2(outcome.standardError.contains("Error removing "), outcome.standardError.constData());

        QVERIFY(QFileInfo::exists(base + QStringLiteral("/tree/keep/f.txt")));
        QVERIFY(!QFileInfo::exists(base + QStringLiteral("/tree/read-only.txt")));
        // The mask drops the file type and keeps the permission bits. Still finding 0500 shows
        // that nothing made the target writable through the link.
        QCOMPARE(lstatOf(base + QStringLiteral("/read-only-target")).st_mode & 07777, mode_t(0500));
        // Gives the owner write permission back, so that QTemporaryDir can delete f.txt and the
        // directories when it goes out of scope.
        for (const char *directory : {"/tree/keep", "/read-only-target"}) {
            QVERIFY(QFile::setPermissions(base + QLatin1String(directory), readOnlyDirectory | QFileDevice::WriteOwner));
        }
    }

    void removeRecursivelyOfAMissingDirectory()
    {
        QTemporaryDir dir;
        Test::LogCapture log;
        // A missing path is reported as a directory that could not be removed, and not as a
        // success with nothing to do.
        QCOMPARE(removeTree(dir.path(), dir.filePath(QStringLiteral("missing"))),
            QStringList({QStringLiteral("result false"), QStringLiteral("error missing (dir): Could not remove folder")}));
        QVERIFY(log.contains(QtWarningMsg, QStringLiteral("Error removing folder")));
    }

    void tags_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("tooLong");

        QTest::newRow("empty value") << "tessaryn.empty" << 0 << false;
        // The two long rows sit on both sides of the limit. The assertion asks for a size below
        // MaxValueSize; 1022 passes and 1023 does not, which puts the limit at 1023.
        QTest::newRow("1022 bytes") << "tessaryn.account" << 1022 << false;
        // Logged as a broken assertion, written all the same.
        QTest::newRow("1023 bytes") << "tessaryn.account" << 1023 << true;
        QTest::newRow("non-ASCII name") << QStringLiteral("tessaryn.Konto-ü") << 10 << false;
    }

    void tags()
    {
        QFETCH(QString, key);
        QFETCH(int, size);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("f"));
        VX_WRITE_FILE(path, "content");
        requireUserExtendedAttributes(path);

        // The bytes count from 0 to 250 and start over, so the value contains zero bytes and would
        // be cut short if handled as a C string. Since 251 does not divide 256, a block put in the
        // wrong place would show as well.
        QByteArray value(size, Qt::Uninitialized);
        for (int i = 0; i < size; ++i) {
            value[i] = char(i % 251);
        }
        Test::LogCapture log;
        const auto written = FileSystem::Tags::set(path, key, value);
        QVERIFY2(written, qPrintable(written.error()));
        QTEST(log.contains(QtCriticalMsg, QStringLiteral("ASSERT: \"value.size() < MaxValueSize\"")), "tooLong");
        const auto read = FileSystem::Tags::get(path, key);
        // Checked apart from the content: for the empty value, get must return a value that is
        // present and has no bytes.
        QVERIFY(read);
        QCOMPARE(*read, value);
        // The file's content is another thing.
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("content"));

        // A shorter value replaces the whole of the old one.
        QVERIFY(FileSystem::Tags::set(path, key, "x"));
        // Had the old value been overwritten in place without being cut, its remaining bytes would
        // follow the "x".
        QCOMPARE(*FileSystem::Tags::get(path, key), QByteArray("x"));

        QVERIFY(FileSystem::Tags::remove(path, key));
        QVERIFY(!FileSystem::Tags::get(path, key));
        // Removing a tag that is no longer there counts as a failure, so callers cannot take false
        // to mean that the tag still exists.
        QVERIFY(!FileSystem::Tags::remove(path, key));
    }

    void tagsOfDirectoriesAndMissingTags()
    {
        QTemporaryDir dir;
        requireUserExtendedAttributes(dir.path());
        // An absent tag is no value at all, not an empty one.
        QVERIFY(!FileSystem::Tags::get(dir.path(), QStringLiteral("tessaryn.absent")));
        // Sync roots are directories.
        QVERIFY(FileSystem::Tags::set(dir.path(), QStringLiteral("tessaryn.root"), "account-1"));
        QCOMPARE(*FileSystem::Tags::get(dir.path(), QStringLiteral("tessaryn.root")), QByteArray("account-1"));

        const QString missing = dir.filePath(QStringLiteral("missing"));
        const auto failed = FileSystem::Tags::set(missing, QStringLiteral("tessaryn.root"), "x");
        QVERIFY(!failed);
        // The error carries the system's own text for the failure, which is also what the tests
        // show when a tag cannot be written.
        QCOMPARE(failed.error(), QStringLiteral("No such file or directory"));
        QVERIFY(!FileSystem::Tags::get(missing, QStringLiteral("tessaryn.root")));
    }

private:
    // Tags need user extended attributes; a file system without them must say so loudly, not pass.
    void requireUserExtendedAttributes(const QString &path)
    {
        // Writes a small tag to find out whether tags work here. On success it is removed again,
        // so the path is left without an extra tag.
        const auto probe = FileSystem::Tags::set(path, QStringLiteral("tessaryn.probe"), "1");
        if (probe) {
            QVERIFY(FileSystem::Tags::remove(path, QStringLiteral("tessaryn.probe")));
            return;
        }
        // Without support a tag can neither be written nor read.
        QVERIFY(!probe.error().isEmpty());
        QVERIFY(!FileSystem::Tags::get(path, QStringLiteral("tessaryn.probe")));
        // The path, the type of the file system and the error go into the message, so that the
        // test output tells where and why the tags were not covered.
        const QStorageInfo storage(path);
        QSKIP(qPrintable(QStringLiteral("TAGS NOT TESTED: the file system of %1 (%2) refuses user extended attributes: %3")
                             .arg(path, QString::fromUtf8(storage.fileSystemType()), probe.error())));
    }
};

// The moc output is included after this line because the class with Q_OBJECT is defined in a
// source file, not in a header.
VX_TEST_MAIN(TestFileSystem)
#include "testfilesystem.moc"
