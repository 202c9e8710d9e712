#pragma once

#include "tessaryngui_export.h"

#include "common/filesystembase.h"

#include <QtCore/QObject>
#include <QtCore/QString>

#include <memory>

namespace VXS {

class SyncScheduler;

/**
 * The owner of every sync folder and of the one scheduler through which their
 * runs start. The client program creates the one instance; folders reach it
 * through instance().
 */
class TESSARYN_GUI_EXPORT FolderMan : public QObject
{
    Q_OBJECT

public:
    /** The process's folder manager, owned by the caller; a second call replaces the instance pointer. */
    static std::unique_ptr<FolderMan> createInstance();
    /** Null before createInstance and after the destructor. */
    static FolderMan *instance();

    ~FolderMan() override;

    SyncScheduler *scheduler() const { return _scheduler; }

public Q_SLOTS:
    /** A sync met a locked file: a run follows once the file is free. */
    void slotSyncOnceFileUnlocks(const QString &path, VXS::FileSystem::LockMode mode);

private:
    FolderMan();

    SyncScheduler *_scheduler;
};

} // namespace VXS
