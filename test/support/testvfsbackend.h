#pragma once

#include "common/vfs.h"

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QPair>

namespace VXS::Test {

/**
 * A backend that answers like a plain folder and reports whatever mode it was
 * made with. A test may let it offer the pin actions in the shell menu and give
 * items their availability; it keeps the pin states it was asked to set.
 */
class TestVfsBackend : public Vfs
{
    Q_OBJECT

public:
    explicit TestVfsBackend(Mode mode, QObject *parent = nullptr)
        : Vfs(parent)
        , _mode(mode)
    {
    }

    Mode mode() const override { return _mode; }
    void stop() override { }
    void unregisterFolder() override { }
    bool showsPinActionsInShellMenu() const override { return pinActionsInShellMenu; }
    Result<void, QString> createPlaceholder(const SyncFileItem &) override { return QStringLiteral("not supported"); }
    bool needsMetadataUpdate(const SyncFileItem &) override { return false; }
    bool isDehydratedPlaceholder(const QString &) override { return false; }
    bool classifyDirectoryEntry(csync_file_stat_t *, WIN32_FIND_DATAW *) override { return false; }
    /** Kept in pinStatesSet; accepted only by a backend that offers pin actions. */
    bool setPinState(const QString &path, PinState state) override
    {
        pinStatesSet.append({path, state});
        return pinActionsInShellMenu;
    }
    Optional<PinState> pinState(const QString &) override { return {}; }
    AvailabilityResult availability(const QString &path) override { return availabilities.value(path, AvailabilityError::NoRecords); }
    void fileStatusChanged(const QString &, VXS::SyncFileStatus) override { }
    Result<ConvertToPlaceholderResult, QString> updateMetadata(const SyncFileItem &, const QString &, const QString &) override
    {
        return ConvertToPlaceholderResult::Ok;
    }

    /** How often the backend's own start ran. */
    int startCount = 0;
    bool pinActionsInShellMenu = false;
    /** By folder-relative path; a path not in here is unknown to the backend. */
    QHash<QString, AvailabilityResult> availabilities;
    QList<QPair<QString, PinState>> pinStatesSet;

protected:
    void startImpl(const VfsSetupParams &) override
    {
        ++startCount;
        Q_EMIT started();
    }

private:
    Mode _mode;
};

} // namespace VXS::Test
