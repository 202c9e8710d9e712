#pragma once

#include "tessarynpropagator.h"

#include "filesystem.h"

namespace VXS {

/** Reports an ignored or erroneous item without touching it. */
class TESSARYN_SYNC_EXPORT PropagateIgnoreJob : public PropagateItemJob
{
    Q_OBJECT
public:
    using PropagateItemJob::PropagateItemJob;

    void start() override;
};

/** Brings the journal record of an item whose content did not change up to date. */
class TESSARYN_SYNC_EXPORT PropagateUpdateMetaDataJob : public PropagateItemJob
{
    Q_OBJECT
public:
    using PropagateItemJob::PropagateItemJob;

    void start() override;
};

/** Creates a directory that appeared on the server. */
class TESSARYN_SYNC_EXPORT PropagateLocalMkdir : public PropagateItemJob
{
    Q_OBJECT
public:
    using PropagateItemJob::PropagateItemJob;

    /** A file standing where the directory goes is deleted first, unless it changed since discovery. */
    void setReplaceExisting(bool replaceExisting) { _replaceExisting = replaceExisting; }

    void start() override;

private:
    /** Moves a file in the directory's way aside as a conflict copy or deletes it, as the item asks; false when the job ended. */
    bool clearFileInTheWay(const QString &newDir);
    /** Whether the file is a placeholder of the folder's virtual files, written into or not. */
    bool isPlaceholder(const QString &path) const;

    bool _replaceExisting = false;
    /** The file in the way went aside as a conflict copy: the item ends as a conflict. */
    bool _conflictCopyMade = false;
};

/** Removes a file or a whole tree that the server deleted, or moves it to the trash. */
class TESSARYN_SYNC_EXPORT PropagateLocalRemove : public PropagateItemJob
{
    Q_OBJECT
public:
    using PropagateItemJob::PropagateItemJob;

    void start() override;

    /** Removes the tree; true when all of it is gone. On false the job has ended. */
    bool removeFolderTree(const QString &absolute);

private:
    /** Removes what stands at filename; false when the job ended. */
    bool removeFromDisk(const QString &filename);
    /** After a partial removal: the journal forgets what is gone. */
    void forgetRemovedEntries(const QList<FileSystem::RemoveEntry> &removed);

    bool _moveToTrash = false;
};

/** Renames or moves a local file or directory as it was on the server. */
class TESSARYN_SYNC_EXPORT PropagateLocalRename : public PropagateItemJob
{
    Q_OBJECT
public:
    using PropagateItemJob::PropagateItemJob;

    JobParallelism parallelism() const override;
    void start() override;

private:
    /** Moves origin to the target on disk; false when the job ended. */
    bool moveOnDisk(const QString &origin);
    /** Moves the item's record, pin state and block-list entries to the target; false when the job ended. */
    bool moveBookkeeping(const QString &origin);
    /** Whether the moved file's pin asks for what the move did not do: its content, or to be freed. */
    bool pinAwaitsTheMovedFile(Vfs &vfs) const;
};

} // namespace VXS
