#include "vfs_win.h"

#include "connectionmutex.h"
#include "vfswinprivate.h"

#include "plugins/vfs/win/cfapi/cfapi.h"

#include <QtCore/QEventLoop>
#include <QtCore/QTimer>

namespace VXS {

namespace {
    constexpr int stopPollStepMs = 100;
}

VfsWin::VfsWin(QObject *parent)
    : Vfs(parent)
    , d(std::make_unique<VfsWinPrivate>(this))
{
}

VfsWin::~VfsWin()
{
    d->waitForRegistrationStep();
    d->waitForSearchIndexer();
}

Vfs::Mode VfsWin::mode() const
{
    return WindowsCfApi;
}

void VfsWin::stop()
{
    // The registration finishes on a platform thread; until it has, the
    // connection key is not known yet. Events keep flowing meanwhile, so that
    // what the registration queues for this thread is not held up.
    while (d->_registrationState.load() == VfsWinPrivate::RegistrationPending) {
        QEventLoop loop;
        QTimer::singleShot(stopPollStepMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    ConnectionMutex::instance().lock();
    CfDisconnectSyncRoot(d->_connectionKey);
    ConnectionMutex::instance().unlock();
}

void VfsWin::unregisterFolder()
{
    d->unregisterFolder();
}

bool VfsWin::showsPinActionsInShellMenu() const
{
    return false;
}

void VfsWin::startImpl(const VfsSetupParams &params)
{
    d->registerFolder(params);
}

// The placeholder operations arrive with the layer's placeholder side. Until
// then the folder keeps ordinary files: nothing is converted, pinned or
// classified, and no placeholder is created.

Result<void, QString> VfsWin::createPlaceholder(const SyncFileItem &)
{
    return tr("Placeholders are not supported yet");
}

bool VfsWin::needsMetadataUpdate(const SyncFileItem &)
{
    return false;
}

bool VfsWin::isDehydratedPlaceholder(const QString &)
{
    return false;
}

bool VfsWin::classifyDirectoryEntry(csync_file_stat_t *, WIN32_FIND_DATAW *)
{
    return false;
}

bool VfsWin::setPinState(const QString &, PinState)
{
    return false;
}

Optional<PinState> VfsWin::pinState(const QString &)
{
    return {};
}

Vfs::AvailabilityResult VfsWin::availability(const QString &)
{
    return AvailabilityError::NoRecords;
}

void VfsWin::fileStatusChanged(const QString &, SyncFileStatus)
{
}

Result<Vfs::ConvertToPlaceholderResult, QString> VfsWin::updateMetadata(const SyncFileItem &, const QString &, const QString &)
{
    return ConvertToPlaceholderResult::Ok;
}

} // namespace VXS
