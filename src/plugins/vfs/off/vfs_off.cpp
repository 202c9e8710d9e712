#include "vfs_off.h"

namespace VXS {

VfsOff::VfsOff(QObject *parent)
    : Vfs(parent)
{
}

Vfs::Mode VfsOff::mode() const
{
    return Off;
}

void VfsOff::startImpl(const VfsSetupParams &)
{
    // Nothing to connect to; the folder waits for this before it syncs.
    Q_EMIT started();
}

void VfsOff::stop()
{
}

void VfsOff::unregisterFolder()
{
}

bool VfsOff::showsPinActionsInShellMenu() const
{
    return false;
}

Result<void, QString> VfsOff::createPlaceholder(const SyncFileItem &)
{
    return tr("Virtual files are switched off for this folder");
}

bool VfsOff::needsMetadataUpdate(const SyncFileItem &)
{
    return false;
}

bool VfsOff::isDehydratedPlaceholder(const QString &)
{
    return false;
}

bool VfsOff::classifyDirectoryEntry(csync_file_stat_t *, WIN32_FIND_DATAW *)
{
    return false;
}

bool VfsOff::setPinState(const QString &, PinState)
{
    return false;
}

Optional<PinState> VfsOff::pinState(const QString &)
{
    return {};
}

Vfs::AvailabilityResult VfsOff::availability(const QString &)
{
    return AvailabilityError::NoRecords;
}

void VfsOff::fileStatusChanged(const QString &, SyncFileStatus)
{
}

Result<Vfs::ConvertToPlaceholderResult, QString> VfsOff::updateMetadata(const SyncFileItem &, const QString &, const QString &)
{
    // Propagation calls this for every completed item; an ordinary file is
    // already what this mode wants.
    return ConvertToPlaceholderResult::Ok;
}

QObject *VfsOffPluginFactory::create(QObject *parent)
{
    return new VfsOff(parent);
}

} // namespace VXS

// The moc code is compiled here rather than in a unit of its own: it reads the
// same headers, so a second unit only paid for parsing them again.
#include "moc_vfs_off.cpp"
