/*
 * Declares the virtual-files backend whose queries and changes need no placeholder, and the plugin
 * factory that creates it. Its methods answer with fixed values and the class adds no fields, so
 * no call depends on an earlier one. Requests that need a real placeholder are turned down,
 * createPlaceholder() with an error text and setPinState() with false, while updateMetadata()
 * reports Ok so that propagation can go on.
 */
#pragma once

#include "common/plugin.h"
#include "common/vfs.h"

namespace VXS {

/**
 * The backend of folders without virtual files: every file is an ordinary
 * file, so there is nothing to classify, convert or pin.
 */
class VfsOff : public Vfs
{
    Q_OBJECT

public:
    explicit VfsOff(QObject *parent = nullptr);

    Mode mode() const override;
    void stop() override;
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

protected:
    // Emits started() before it returns, so a directly connected receiver runs inside this call.
    void startImpl(const VfsSetupParams &params) override;
};

class VfsOffPluginFactory : public QObject, public PluginFactory
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID TESSARYN_PLUGINFACTORY_IID FILE "vfspluginmetadata.json")
    Q_INTERFACES(VXS::PluginFactory)

public:
    // The parent owns the new backend; with a null parent the caller must delete it.
    QObject *create(QObject *parent) override;
};

} // namespace VXS
