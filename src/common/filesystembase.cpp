/*
 * Wraps local file operations such as renaming, deleting, changing permissions and comparing
 * paths. Both renames probe for locks through isFileLocked() before they move anything, then use
 * QFile or the Platform functions. A replacing rename may leave its directory in a process-wide
 * set, which syncNamesLeftForJournal() later flushes and empties; that has to happen before a
 * journal naming the new files is forced to disk. Path comparisons follow one case flag read at
 * load time.
 */
#include "filesystembase.h"

#include "asserts.h"
#include "filesystembase_p.h"
#include "utility.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QMutex>
#include <QtCore/QSet>

#include <cerrno>

namespace {

// Read before any caller runs, so that every comparison of the process agrees.
bool readCasePreservingFlag()
{
    bool ok = false;
    // Any integer other than 0 turns the flag on; an unset variable or one that holds no integer
    // leaves it off.
    const int value = qEnvironmentVariableIntValue("TESSARYN_TEST_CASE_PRESERVING", &ok);
    if (!ok) {
        // The file systems of this platform compare names case-sensitively.
        return false;
    }
    return value != 0;
}

QString inUseText(const QString &path)
{
    return QCoreApplication::translate("FileSystem", "Can't rename %1, the file is currently in use").arg(path);
}

// Path comparisons treat both separators alike, whatever the platform's own is.
QString withForwardSlashes(QStringView path)
{
    QString result = path.toString();
    result.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return result;
}

bool isSeparator(QChar c)
{
    return c == QLatin1Char('/') || c == QLatin1Char('\\');
}

// Guards fileSystemOverride, which any thread may read through fileSystemForPath(). An override
// holding an empty string still counts as set; only std::nullopt means none.
QMutex fileSystemOverrideMutex;
std::optional<QString> fileSystemOverride;

} // namespace

namespace VXS {

bool fsCasePreserving_override = readCasePreservingFlag();

bool Utility::fsCasePreservingButCaseInsensitive()
{
    return fsCasePreserving_override;
}

namespace FileSystem {

Q_LOGGING_CATEGORY(lcFileSystem, "sync.filesystem", QtInfoMsg)

QString longWinPath(const QString &path)
{
    if (path.isEmpty()) {
        return path;
    }
    QString p = path;
    p.replace(QLatin1Char('/'), QLatin1Char('\\'));
    // Prefixed paths and network paths both begin with two backslashes; they come back with only
    // their separators changed, so a second call adds no second prefix.
    if (p.startsWith(QLatin1String("\\\\"))) {
        return p;
    }
    // The path's own leading backslash completes the prefix here: "/a" becomes "\\?\a". Below,
    // "C:/a" needs the whole prefix and becomes "\\?\C:\a".
    if (p.startsWith(QLatin1Char('\\'))) {
        return QStringLiteral("\\\\?") + p;
    }
    return QStringLiteral("\\\\?\\") + p;
}

// Tests by trying to take the lock. Only EWOULDBLOCK counts as locked; a missing file is free, and
// other errors are logged and also give false, so false does not promise that the file can be
// opened.
bool isFileLocked(const QString &fileName, LockMode mode)
{
    errno = 0;
    const Utility::Handle handle = Platform::lockFile(fileName, mode);
    if (handle) {
        return false;
    }
    // Saved at once, because later calls may change errno.
    const int error = errno;
    switch (error) {
    case EWOULDBLOCK:
        return true;
    case ENOENT:
    case ENOTDIR:
        return false;
    default:
        qCWarning(lcFileSystem) << Q_FUNC_INFO << Utility::formatSystemError(error);
        return false;
    }
}

// The destination is probed first, and the origin only if that one is free, so the error names the
// first file found in use. The error text is written only on failure; on success the caller's
// string stays untouched.
bool rename(const QString &originFileName, const QString &destinationFileName, QString *errorString)
{
    QString error;
    bool success = false;
    if (isFileLocked(destinationFileName, LockMode::Exclusive)) {
        error = inUseText(destinationFileName);
    } else if (isFileLocked(originFileName, LockMode::Exclusive)) {
        error = inUseText(originFileName);
    } else if (isLnkFile(originFileName) || isLnkFile(destinationFileName)) {
        // A shortcut is moved as the file it is, never as what it points to.
        success = Platform::moveFile(originFileName, destinationFileName, false);
        if (!success) {
            error = Utility::formatSystemError(errno);
        }
    } else {
        QFile orig(originFileName);
        // QFile::rename() refuses an existing destination, which keeps the promise never to
        // replace one.
        success = orig.rename(destinationFileName);
        if (!success) {
            error = orig.errorString();
        }
    }

    if (!success) {
        qCWarning(lcFileSystem) << "Error renaming file" << originFileName << "to" << destinationFileName << "failed: " << error;
        if (errorString) {
            *errorString = error;
        }
    }
    return success;
}

namespace {
    // Directories whose new entries are not yet known to be on disk. Any
    // thread of the process may rename and any journal may flush.
    struct NamesLeftForJournal
    {
        QMutex mutex;
        QSet<QString> directories;
    };

    NamesLeftForJournal &namesLeftForJournal()
    {
        // Built on first use, and the language makes that initialization safe when several threads
        // arrive together.
        static NamesLeftForJournal names;
        return names;
    }

    void leaveNameForJournal(const QString &path)
    {
        auto &names = namesLeftForJournal();
        const QMutexLocker locker(&names.mutex);
        // The set holds the parent directory, not the file: a hundred downloads into /a/b leave
        // one entry, and so cost one flush.
        names.directories.insert(QFileInfo(path).absolutePath());
    }
}

void syncNamesLeftForJournal()
{
    auto &names = namesLeftForJournal();
    // Held through the flushes and the clear, so no other thread can add a directory in between
    // and have it dropped without a flush. Renames that leave a name wait meanwhile.
    const QMutexLocker locker(&names.mutex);
    for (const QString &directory : std::as_const(names.directories)) {
        if (!Platform::syncDirectory(directory)) {
            qCWarning(lcFileSystem) << "Could not force the entries of" << directory << "to disk:" << Utility::formatSystemError(errno);
        }
    }
    names.directories.clear();
}

qsizetype directoriesLeftForJournal()
{
    auto &names = namesLeftForJournal();
    const QMutexLocker locker(&names.mutex);
    return names.directories.size();
}

bool uncheckedRenameReplace(const QString &originFileName, const QString &destinationFileName, QString *errorString, NameDurability durability,
    RenameDestination destinationState)
{
    VX_ASSERT(errorString);
    QString localError;
    // Callers are expected to pass errorString; the local string gives the writes below a target
    // when it is null.
    QString *error = errorString ? errorString : &localError;

    // Only a name that is there can be read-only or held by another program;
    // a new name (every first download) costs no permission calls and no lock probe,
    // and no second look when the caller has just found it free.
    const QFileInfo destination(destinationFileName);
    const bool destinationExists = destinationState == RenameDestination::Unchecked && destination.exists();
    if (destinationExists && !destination.isWritable()) {
        setFileReadOnly(destinationFileName, false);
    }

    if (destinationExists && isFileLocked(destinationFileName, LockMode::Exclusive)) {
        *error = inUseText(destinationFileName);
        qCWarning(lcFileSystem) << "Renaming failed: " << *error;
        return false;
    }
    if (isFileLocked(originFileName, LockMode::Exclusive)) {
        *error = inUseText(originFileName);
        qCWarning(lcFileSystem) << "Renaming failed: " << *error;
        return false;
    }
    const bool leftForJournal = durability == NameDurability::WithJournal;
    if (!Platform::moveFile(originFileName, destinationFileName, true, !leftForJournal)) {
        *error = Utility::formatSystemError(errno);
        qCWarning(lcFileSystem) << "Renaming temp file to final failed: " << *error;
        return false;
    }
    // Reached only after a completed move, so a failed rename leaves no directory to flush.
    if (leftForJournal) {
        leaveNameForJournal(destinationFileName);
    }
    return true;
}

bool remove(const QString &fileName, QString *errorString)
{
    // Removing a link needs no write permission on it, and making it writable
    // would change the permissions of its target instead.
    const QFileInfo info(fileName);
    if (!info.isSymLink() && !info.isWritable()) {
        setFileReadOnly(fileName, false);
    }
    QFile f(fileName);
    if (!f.remove()) {
        if (errorString) {
            *errorString = f.errorString();
        }
        qCWarning(lcFileSystem) << "Failed to delete:" << fileName << "Error:" << f.errorString();
        return false;
    }
    return true;
}

bool fileExists(const QString &fileName, const QFileInfo &fileInfo)
{
    if (isLnkFile(fileName)) {
        // The toolkit would follow the shortcut; we ask about the file itself.
        return Platform::entryExists(fileName);
    }
    // The caller's fileInfo may answer from its cache, so it is used only when its path is the
    // same text. The default argument has an empty path and leads to a fresh look for any real
    // name.
    if (fileInfo.filePath() == fileName) {
        return fileInfo.exists();
    }
    return QFileInfo::exists(fileName);
}

bool isLnkFile(const QString &fileName)
{
    return fileName.endsWith(QLatin1String(".lnk"));
}

// Tries cheap prefix tests on the raw text first and cleans both paths only when these fail. An
// empty parent contains everything.
bool isChildPathOf(QStringView child, QStringView parent)
{
    const auto cs = Utility::fsCasePreservingButCaseInsensitive() ? Qt::CaseInsensitive : Qt::CaseSensitive;
    if (parent.isEmpty()) {
        return true;
    }
    // A prefix counts only if it ends at a separator: "/a/b" is inside "/a", but "/ab" is not.
    if (isSeparator(parent.back())) {
        if (child.startsWith(parent, cs)) {
            return true;
        }
    } else if (child.size() > parent.size() && isSeparator(child.at(parent.size())) && child.startsWith(parent, cs)) {
        return true;
    }

    // Catches what the raw text hides, such as doubled or mixed separators and a trailing one:
    // "/a/b" against "/a/b/" cleans to equal paths and gives true.
    const QString cleanChild = QDir::cleanPath(withForwardSlashes(child));
    const QString cleanParent = QDir::cleanPath(withForwardSlashes(parent));
    if (cleanChild.compare(cleanParent, cs) == 0) {
        return true;
    }
    return cleanChild.size() > cleanParent.size() && cleanChild.at(cleanParent.size()) == QLatin1Char('/')
        && cleanChild.startsWith(cleanParent, cs);
}

namespace {
    constexpr QFile::Permissions allWriteBits = QFile::WriteOwner | QFile::WriteUser | QFile::WriteGroup | QFile::WriteOther;
}

void setFileReadOnly(const QString &fileName, bool readonly)
{
    QFile file(fileName);
    // Write bits are removed for everyone in both cases, and making a file writable gives back
    // only the user's. Mode 0664 thus becomes 0444 when read-only and 0644 when writable.
    QFile::Permissions permissions = file.permissions() & ~allWriteBits;
    if (!readonly) {
        static const QFile::Permissions defaultWritePermissions = QFile::WriteUser;
        permissions |= defaultWritePermissions;
    }
    file.setPermissions(permissions);
}

void setFileReadOnlyWeak(const QString &fileName, bool readonly)
{
    QFile file(fileName);
    // Without this return, a file of mode 0664 would lose its group write bit although its owner
    // can already write.
    if (!readonly && file.permissions().testFlag(QFile::WriteOwner)) {
        return;
    }
    setFileReadOnly(fileName, readonly);
}

void setFolderMinimumPermissions(const QString &)
{
}

bool mkpath(const QString &parent, const QString &newDir)
{
    // Creates missing parents too, and succeeds when the directory already exists.
    return QDir(parent).mkpath(newDir);
}

QString fileSystemForPath(const QString &path)
{
    {
        // The inner block releases the mutex before the walk and the volume query, which touch the
        // disk.
        QMutexLocker lock(&fileSystemOverrideMutex);
        if (fileSystemOverride) {
            return *fileSystemOverride;
        }
    }
    QString existing = path;
    // Climbs one level at a time: if only /a exists, /a/b/c is answered for /a. The root is its
    // own parent, which ends the loop when nothing exists.
    while (!fileExists(existing)) {
        const QString parent = QFileInfo(existing).absolutePath();
        if (parent == existing) {
            // No ancestor exists at all: nothing to ask.
            return {};
        }
        existing = parent;
    }
    return Platform::volumeFileSystemName(existing);
}

void setFileSystemForPathOverride(const std::optional<QString> &name)
{
    QMutexLocker lock(&fileSystemOverrideMutex);
    fileSystemOverride = name;
}

QString createPortableFileName(const QString &path, const QString &fileName, qsizetype reservedSize)
{
    QString escaped = pathEscape(fileName);
    // The limit counts UTF-16 units: a reserved size of 20 leaves 225, and one of 245 or more
    // leaves nothing, which gives a null string. Trimming comes after the cut because the cut can
    // expose a trailing space.
    escaped = escaped.left(qMax<qsizetype>(0, 245 - reservedSize)).trimmed();
    // pathEscape() leaves a bare "." or ".." alone, and cleanPath() would resolve these to the
    // directory itself or its parent.
    if (escaped.isEmpty() || escaped == QLatin1String(".") || escaped == QLatin1String("..") || escaped.contains(QChar::Null)) {
        return {};
    }
    return QDir::cleanPath(path + QLatin1Char('/') + escaped);
}

QString pathEscape(const QString &s)
{
    QString escaped = s;
    // The parent steps must go before the single separators: "../x" becomes "_x", whereas
    // replacing "/" first would give ".._x".
    escaped.replace(QLatin1String("../"), QLatin1String("_"));
    escaped.replace(QLatin1String("..\\"), QLatin1String("_"));
    escaped.replace(QLatin1Char('/'), QLatin1Char('_'));
    for (const char c : {'\\', ':', '?', '*', '"', '>', '<', '|'}) {
        escaped.replace(QLatin1Char(c), QLatin1Char('_'));
    }
    return escaped.trimmed();
}

QString decodeFileName(const char *localFileName)
{
    return QFile::decodeName(localFileName);
}

QByteArray encodeFileName(const QString &fileName)
{
    return QFile::encodeName(fileName);
}

} // namespace FileSystem
} // namespace VXS
