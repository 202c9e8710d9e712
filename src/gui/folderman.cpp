#include "folderman.h"

#include "scheduling/syncscheduler.h"

#include "common/asserts.h"

#include <QtCore/QLoggingCategory>

namespace VXS {

namespace {
    Q_LOGGING_CATEGORY(lcFolderMan, "gui.folder.manager", QtInfoMsg)

    FolderMan *folderManInstance = nullptr;
}

FolderMan::FolderMan()
    : _scheduler(new SyncScheduler(this))
{
}

std::unique_ptr<FolderMan> FolderMan::createInstance()
{
    VX_ASSERT(!folderManInstance);
    std::unique_ptr<FolderMan> manager(new FolderMan());
    folderManInstance = manager.get();
    return manager;
}

FolderMan *FolderMan::instance()
{
    return folderManInstance;
}

FolderMan::~FolderMan()
{
    if (folderManInstance == this) {
        folderManInstance = nullptr;
    }
}

void FolderMan::slotSyncOnceFileUnlocks(const QString &path, FileSystem::LockMode mode)
{
    // Waiting for the file to be released needs the lock watcher, which the
    // folder manager does not own yet; the folder's next run retries the file.
    qCDebug(lcFolderMan) << "Locked file seen" << path << mode;
}

} // namespace VXS
