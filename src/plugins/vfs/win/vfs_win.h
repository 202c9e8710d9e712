#pragma once

#include "common/vfs.h"

#include <memory>

namespace VXS {

class VfsWinPrivate;

/**
 * The virtual-files backend on the Cloud Files API: one per sync folder. It
 * registers and connects the folder as a sync root when started; its state
 * lives in VfsWinPrivate.
 */
class VfsWin : public Vfs
{
    Q_OBJECT

public:
    explicit VfsWin(QObject *parent = nullptr);
    ~VfsWin() override;

    Mode mode() const override;
    /** Disconnects the sync root; waits first while the registration is still looking for the folder. */
    void stop() override;
    /** Takes the folder out of the search scope and unregisters the sync root (once registration started). */
    void unregisterFolder() override;
    bool showsPinActionsInShellMenu() const override;
    Result<void, QString> createPlaceholder(const SyncFileItem &item) override;
    bool needsMetadataUpdate(const SyncFileItem &item) override;
    bool isDehydratedPlaceholder(const QString &filePath) override;
    bool classifyDirectoryEntry(csync_file_stat_t *entry, WIN32_FIND_DATAW *findData) override;
    bool setPinState(const QString &relativePath, PinState state) override;
    Optional<PinState> pinState(const QString &relativePath) override;
    AvailabilityResult availability(const QString &relativeFolderPath) override;

public Q_SLOTS:
    void fileStatusChanged(const QString &systemFileName, VXS::SyncFileStatus fileStatus) override;

public:
    Result<ConvertToPlaceholderResult, QString> updateMetadata(const SyncFileItem &item, const QString &filePath, const QString &replacesFile) override;

    /** The private part, for the plug-in's own units and its tests. */
    VfsWinPrivate *d_func() const { return d.get(); }

protected:
    void startImpl(const VfsSetupParams &params) override;

private:
    bool uploadedFromAPlaceholderWithoutContent(const SyncFileItem &item, const QString &filePath);

    std::unique_ptr<VfsWinPrivate> d;
};

} // namespace VXS
