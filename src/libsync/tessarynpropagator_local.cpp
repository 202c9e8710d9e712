// The propagator's services for the local side of the jobs: free-space limits
// and the check before a download, conflict copies, the metadata written after
// an item and the letter-case lookups.

#include "tessarynpropagator.h"

#include "filesystem.h"
#include "syncfileitem.h"

#include "common/asserts.h"
#include "common/filesystembase.h"
#include "common/syncjournaldb.h"
#include "common/utility.h"
#include "common/vfs.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QLoggingCategory>

namespace VXS {

Q_DECLARE_LOGGING_CATEGORY(lcPropagator)

namespace {

    constexpr qint64 defaultFreeSpaceLimit = 250000000;
    constexpr qint64 defaultCriticalFreeSpaceLimit = 50000000;

    /**
     * A conflict name for the file that no entry holds yet. Names come from the
     * file's time, and an earlier conflict copy of the same time (a directory
     * keeps its time, a file may come back with it) would block the rename for
     * ever: a number goes into the marker, where the base name is still found.
     */
    QString freeConflictFileName(const QString &localDir, const QString &file, const QDateTime &time)
    {
        const QString name = Utility::makeConflictFileName(file, time);
        const qsizetype close = name.indexOf(QLatin1Char(')'), name.lastIndexOf(QLatin1String(" (conflicted copy ")));
        QString candidate = name;
        for (int number = 2; FileSystem::fileExists(localDir + candidate); ++number) {
            candidate = QString(name).insert(close, QLatin1Char(' ') + QString::number(number));
        }
        return candidate;
    }

    /** The variable as a decimal 64-bit number, or the fallback when it is unset or not one. */
    qint64 bytesFromEnvironment(const char *name, qint64 fallback)
    {
        bool ok = false;
        const qint64 value = qgetenv(name).toLongLong(&ok, 10);
        return ok ? value : fallback;
    }

    /**
     * The entries of the path's folder whose names equal the path's name when
     * letter case is ignored, the exact name first when it is there: what a
     * case-insensitive lookup of the path finds, in the order it finds them.
     */
    QStringList entriesMatchingIgnoringCase(const QString &path)
    {
        const QFileInfo info(path);
        const QString name = info.fileName();
        QStringList matches;
        if (name.isEmpty()) {
            return matches;
        }
        const QStringList entries =
            QDir(info.absolutePath()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QString &entry : entries) {
            if (entry.compare(name, Qt::CaseInsensitive) == 0) {
                matches.append(entry);
            }
        }
        if (const qsizetype exact = matches.indexOf(name); exact > 0) {
            matches.move(exact, 0);
        }
        return matches;
    }

    /**
     * Whether a file's record may take the place of a directory's: in this run's
     * type change or conflict, or when an earlier run ended after the server had
     * taken the file in the directory's place and only the metadata is left to
     * write.
     */
    bool replacesDirectory(const SyncFileItem &item, SyncJournalDb &journal)
    {
        if (item.isDirectory()) {
            return false;
        }
        const auto instruction = item.instruction();
        if (instruction == CSYNC_INSTRUCTION_TYPE_CHANGE || instruction == CSYNC_INSTRUCTION_CONFLICT) {
            return true;
        }
        // A run that ended between sending a file in the place of a directory and
        // recording it leaves the directory's row: the next run takes the server's
        // metadata, or sends the file again when it was edited since.
        const bool mayFollowAnUnrecordedTypeChange = instruction == CSYNC_INSTRUCTION_UPDATE_METADATA || instruction == CSYNC_INSTRUCTION_SYNC;
        SyncJournalFileRecord previous;
        return mayFollowAnUnrecordedTypeChange && journal.getFileRecord(item.destination(), &previous) && previous.isValid() && previous.isDirectory();
    }
} // namespace

qint64 freeSpaceLimit()
{
    static const qint64 limit = bytesFromEnvironment("TESSARYN_FREE_SPACE_BYTES", defaultFreeSpaceLimit);
    return limit;
}

qint64 criticalFreeSpaceLimit()
{
    static const qint64 limit =
        std::max<qint64>(0, std::min(bytesFromEnvironment("TESSARYN_CRITICAL_FREE_SPACE_BYTES", defaultCriticalFreeSpaceLimit), freeSpaceLimit()));
    return limit;
}

TessarynPropagator::DiskSpaceResult TessarynPropagator::diskSpaceCheck() const
{
    const qint64 freeBytes = Utility::freeDiskSpace(_localDir);
    if (freeBytes < 0) {
        // Unknown free space never blocks a download.
        return DiskSpaceOk;
    }
    if (freeBytes < criticalFreeSpaceLimit()) {
        return DiskSpaceCritical;
    }
    const qint64 committed = _rootJob ? _rootJob->committedDiskSpace() : 0;
    if (freeBytes - committed < freeSpaceLimit()) {
        return DiskSpaceFailure;
    }
    return DiskSpaceOk;
}

bool TessarynPropagator::createConflict(const SyncFileItemPtr &item, QString *error)
{
    return makeConflictFile(item, ConflictFileKind::Moved, error);
}

bool TessarynPropagator::createConflictCopy(const SyncFileItemPtr &item, QString *error)
{
    return makeConflictFile(item, ConflictFileKind::Copied, error);
}

namespace {
    // A fresh file: the copy takes the bytes and the time, not the original's placeholder state.
    bool copyAside(const QString &from, const QString &to, QString *error)
    {
        QFile source(from);
        if (!source.copy(to)) {
            *error = source.errorString();
            return false;
        }
        return FileSystem::setModTime(to, FileSystem::getModTime(from));
    }
}

bool TessarynPropagator::dropPlaceholdersWithoutData(const QString &directory)
{
    Vfs *vfs = _syncOptions._vfs.data();
    if (!vfs || vfs->mode() == Vfs::Off) {
        return false;
    }
    // A placeholder whose server file is gone could never be opened again,
    // and it holds nothing of the user's: it does not go aside with the
    // directory. Nor does a directory that held only such placeholders.
    bool holdsNothing = true;
    const auto entries = QDir(directory).entryInfoList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden | QDir::System);
    for (const QFileInfo &entry : entries) {
        const QString path = entry.filePath();
        bool dropped = false;
        if (entry.isDir() && !entry.isSymLink()) {
            dropped = dropPlaceholdersWithoutData(path) && QDir().rmdir(path);
        } else if (entry.isFile() && !entry.isSymLink() && vfs->isDehydratedPlaceholder(path) && !FileSystem::holdsDataOnDisk(path)) {
            dropped = FileSystem::remove(path);
            qCInfo(lcPropagator) << "dropped placeholder" << path << "of the directory that goes aside:" << dropped;
        }
        holdsNothing = holdsNothing && dropped;
    }
    return holdsNothing;
}

bool TessarynPropagator::removeDirectoryWithNothingToKeep(const QString &directory)
{
    const QFileInfo info(directory);
    if (!info.isDir() || info.isSymLink() || !dropPlaceholdersWithoutData(directory) || !QDir().rmdir(directory)) {
        return false;
    }
    qCInfo(lcPropagator) << "nothing of the user's was left in" << directory << "to keep as a conflict copy: removed";
    return true;
}

bool TessarynPropagator::makeConflictFile(const SyncFileItemPtr &item, ConflictFileKind kind, QString *error)
{
    const QString fn = fullLocalPath(item->_file);
    const QString conflictFileName =
        freeConflictFileName(fullLocalPath(QString()), item->_file, QDateTime::fromSecsSinceEpoch(FileSystem::getModTime(fn)));
    const QString conflictFilePath = fullLocalPath(conflictFileName);

    if (FileSystem::isFileLocked(fn, FileSystem::LockMode::Exclusive)) {
        Q_EMIT seenLockedFile(fn, FileSystem::LockMode::Exclusive);
        if (error) {
            *error = tr("File %1 is currently in use").arg(fn);
        }
        return false;
    }

    QString fileError;
    const bool made = kind == ConflictFileKind::Moved ? FileSystem::rename(fn, conflictFilePath, &fileError) : copyAside(fn, conflictFilePath, &fileError);
    if (!made) {
        if (error) {
            *error = fileError;
        }
        return false;
    }
    qCInfo(lcPropagator) << (kind == ConflictFileKind::Moved ? "Created conflict file" : "Copied to conflict file") << fn << "->" << conflictFileName;

    ConflictRecord conflictRecord;
    conflictRecord._path = conflictFileName.toUtf8();
    conflictRecord._baseModtime = item->_previousModtime;
    conflictRecord._initialBasePath = item->_file.toUtf8();
    SyncJournalFileRecord baseRecord;
    if (_journal->getFileRecord(recordPath(item->_originalFile), &baseRecord) && baseRecord.isValid()) {
        conflictRecord._baseEtag = baseRecord._etag;
        conflictRecord._baseFileId = baseRecord._fileId;
    }
    _journal->setConflictRecord(conflictRecord);
    return true;
}

Result<Vfs::ConvertToPlaceholderResult, QString> TessarynPropagator::updatePlaceholder(
    const SyncFileItem &item, const QString &fileName, const QString &replacesFile)
{
    if (!_syncOptions._vfs) {
        // Without a virtual-files backend every file is an ordinary file already.
        return Vfs::ConvertToPlaceholderResult::Ok;
    }
    return _syncOptions._vfs->updateMetadata(item, fileName, replacesFile);
}

Result<Vfs::ConvertToPlaceholderResult, QString> TessarynPropagator::updateMetadata(
    const SyncFileItem &item, std::optional<quint64> inodeOnDisk)
{
    const QString fsPath = fullLocalPath(item.destination());
    const auto placeholder = updatePlaceholder(item, fsPath, QString());
    if (!placeholder) {
        return placeholder.error();
    }
    // Without a placeholder backend the update above left the file alone: the caller's read still holds.
    const bool fileUntouched = !_syncOptions._vfs || _syncOptions._vfs->mode() == Vfs::Off;
    SyncJournalFileRecord record = inodeOnDisk && fileUntouched ? item.toSyncJournalFileRecord(*inodeOnDisk)
                                                                : item.toSyncJournalFileRecordWithInode(fsPath);
    if (replacesDirectory(item, *_journal)) {
        // The rows of the former directory's content would outlive it, and come back into play
        // with a directory of that name or through inode numbers the file system reuses.
        _journal->deleteFileRecord(item.destination(), true);
    }
    if (*placeholder == Vfs::ConvertToPlaceholderResult::Locked) {
        // The item itself is done; the engine writes the placeholder again after the run.
        record._hasDirtyPlaceholder = true;
        Q_EMIT seenLockedFile(fsPath, FileSystem::LockMode::Exclusive);
    }
    if (const auto stored = _journal->setFileRecord(record); !stored) {
        return stored.error();
    }
    return Vfs::ConvertToPlaceholderResult::Ok;
}

Result<QString, bool> TessarynPropagator::localFileNameClash(const QString &relFile)
{
    VX_ASSERT(!relFile.isEmpty());
    if (relFile.isEmpty() || !Utility::fsCasePreservingButCaseInsensitive()) {
        return false;
    }
    const QString path = QFileInfo(_localDir + relFile).filePath();
    const QStringList found = entriesMatchingIgnoringCase(path);
    if (found.isEmpty() || path.endsWith(found.first(), Qt::CaseSensitive)) {
        return false;
    }
    const QString clashPath = QFileInfo(path).path() + QLatin1Char('/') + found.first();
    qCWarning(lcPropagator) << "Detected case clash between" << path << "and" << clashPath;
    return clashPath;
}

bool TessarynPropagator::hasCaseClashAccessibilityProblem(const QString &relFile)
{
    // Only a file system that ignores case can confuse two such names.
    if (!Utility::fsCasePreservingButCaseInsensitive()) {
        return false;
    }
    const QStringList found = entriesMatchingIgnoringCase(_localDir + relFile);
    if (found.size() < 2) {
        return false;
    }
    qCWarning(lcPropagator) << "Found two filepaths that only differ in case: " << found.at(0) << found.at(1);
    return true;
}

} // namespace VXS
