#pragma once

#include "tessaryncsynclib.h"

#include <QtCore/QFileInfo>
#include <QtCore/QLoggingCategory>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringView>

#include <optional>

class QFile;

namespace VXS {

/**
 * Whether the file system preserves case but compares names case-insensitively.
 * Set once while the library loads (TESSARYN_TEST_CASE_PRESERVING, when set to an
 * integer, decides; otherwise the platform's answer, false here) and only read
 * afterwards. Exported so that tests can see what the process runs with.
 */
TESSARYN_CSYNC_EXPORT extern bool fsCasePreserving_override;

namespace Utility {
    /** True when every path comparison of the client must ignore case. */
    TESSARYN_CSYNC_EXPORT bool fsCasePreservingButCaseInsensitive();
}

/**
 * The functions through which the client touches the local file system: long
 * paths, renames, removals, lock tests, attributes and path comparisons.
 * Failures come back as booleans and optional error texts.
 */
namespace FileSystem {
    Q_NAMESPACE_EXPORT(TESSARYN_CSYNC_EXPORT)

    /** The access a lock test asks for, and what it leaves to other openers. */
    enum class LockMode {
        Shared = 0, // read and write, sharing everything
        Exclusive = 1, // read and write, sharing nothing
        SharedRead = 2, // read, sharing everything
    };
    Q_ENUM_NS(LockMode)

    TESSARYN_CSYNC_EXPORT const QLoggingCategory &lcFileSystem();

    /** The extended-length ("\\?\") form of an absolute path; applying it twice changes nothing. */
    TESSARYN_CSYNC_EXPORT QString longWinPath(const QString &path);
    /** True when the system lets ordinary programs use long paths; asked once per process. */
    TESSARYN_CSYNC_EXPORT bool longPathsEnabledOnWindows();

    /** Renames without ever replacing an existing destination. */
    TESSARYN_CSYNC_EXPORT bool rename(const QString &originFileName, const QString &destinationFileName, QString *errorString = nullptr);
    /** When the new name of a rename is forced to disk. */
    enum class NameDurability {
        Immediate, // before the rename returns
        WithJournal, // before any sync journal's file is forced to disk, together with every name left so
    };
    /** What the caller of a rename knows of its destination. */
    enum class RenameDestination {
        Unchecked, // the rename looks itself
        SeenAbsent, // the caller found no entry there and has done nothing since that could make one
    };

    /**
     * Renames over an existing destination; the caller has decided that replacing it is safe.
     * A name left for the journal costs no disk flush of its own: the renames of
     * a whole batch of downloads reach the disk with one flush per directory, and
     * still ahead of the journal records that name them.
     */
    TESSARYN_CSYNC_EXPORT bool uncheckedRenameReplace(const QString &originFileName, const QString &destinationFileName, QString *errorString,
        NameDurability durability = NameDurability::Immediate, RenameDestination destination = RenameDestination::Unchecked);
    /** Forces to disk the directories of the renames left for the journal. Sync journals call it before they flush their own file. */
    TESSARYN_CSYNC_EXPORT void syncNamesLeftForJournal();
    /** How many directories hold renames left for the journal. */
    TESSARYN_CSYNC_EXPORT qsizetype directoriesLeftForJournal();
    /** Deletes a file, read-only or not. */
    TESSARYN_CSYNC_EXPORT bool remove(const QString &fileName, QString *errorString = nullptr);

    /** True when another opener's lock keeps us from opening the file in that mode. A missing file is free. */
    TESSARYN_CSYNC_EXPORT bool isFileLocked(const QString &fileName, LockMode mode);

    /** True when the path exists; reuses fileInfo when it names exactly this path. */
    TESSARYN_CSYNC_EXPORT bool fileExists(const QString &fileName, const QFileInfo &fileInfo = QFileInfo());
    /** True for a shortcut file (".lnk", compared case-sensitively). */
    TESSARYN_CSYNC_EXPORT bool isLnkFile(const QString &fileName);
    TESSARYN_CSYNC_EXPORT bool isJunction(const QString &fileName);
    /** True when child lies inside parent or is parent; follows the case flag. */
    TESSARYN_CSYNC_EXPORT bool isChildPathOf(QStringView child, QStringView parent);

    TESSARYN_CSYNC_EXPORT void setFileHidden(const QString &fileName, bool hidden);
    TESSARYN_CSYNC_EXPORT void setFileReadOnly(const QString &fileName, bool readonly);
    /** Like setFileReadOnly, but leaves an owner-writable file alone when asked to make it writable. */
    TESSARYN_CSYNC_EXPORT void setFileReadOnlyWeak(const QString &fileName, bool readonly);
    TESSARYN_CSYNC_EXPORT void setFolderMinimumPermissions(const QString &fileName);
    TESSARYN_CSYNC_EXPORT bool mkpath(const QString &parent, const QString &newDir);

    /**
     * The type name of the file system that holds the path ("NTFS", "FAT32",
     * "exFAT", ...), asked of the nearest existing ancestor; empty when the volume
     * is not ready or no ancestor exists.
     */
    TESSARYN_CSYNC_EXPORT QString fileSystemForPath(const QString &path);
    /**
     * Makes fileSystemForPath answer name for every path (tests only); std::nullopt
     * returns to asking the volume.
     */
    TESSARYN_CSYNC_EXPORT void setFileSystemForPathOverride(const std::optional<QString> &name);

    /** Opens the file for reading at offset while other programs may still write, rename or delete it. */
    TESSARYN_CSYNC_EXPORT bool openAndSeekFileSharedRead(QFile *file, QString *error, qint64 seek);
    /**
     * Tells the system that the open file will be read once from offset on, in
     * order, so that it reads ahead further. length 0 means to the end. Only a
     * hint: nothing fails when the system ignores it.
     */
    TESSARYN_CSYNC_EXPORT void adviseSequentialRead(const QFile &file, qint64 offset, qint64 length);

    /** A path for name inside dir that is valid on every platform, or a null string. */
    TESSARYN_CSYNC_EXPORT QString createPortableFileName(const QString &path, const QString &fileName, qsizetype reservedSize = 0);
    /** The text with path syntax and characters Windows forbids in names replaced by "_". */
    TESSARYN_CSYNC_EXPORT QString pathEscape(const QString &s);

    TESSARYN_CSYNC_EXPORT QString decodeFileName(const char *localFileName);
    TESSARYN_CSYNC_EXPORT QByteArray encodeFileName(const QString &fileName);

} // namespace FileSystem
} // namespace VXS
