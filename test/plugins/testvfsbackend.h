/*
 * Implements the Vfs interface with constant answers, so code that drives a backend can run
 * without real placeholders. Only the reported mode varies, and it is fixed by the constructor.
 * Starting counts the call and emits started() directly from startImpl, so whoever waits for that
 * signal has to be connected before the start.
 */
#pragma once

#include "common/vfs.h"

namespace VXS::Test {

/** A backend that answers like a plain folder and reports whatever mode it was made with. */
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
    bool showsPinActionsInShellMenu() const override { return false; }
    Result<void, QString> createPlaceholder(const SyncFileItem &) override { return QStringLiteral("not supported"); }
    bool needsMetadataUpdate(const SyncFileItem &) override { return false; }
    bool isDehydratedPlaceholder(const QString &) override { return false; }
    bool classifyDirectoryEntry(csync_file_stat_t *, WIN32_FIND_DATAW *) override { return false; }
    bool setPinState(const QString &, PinState) override { return false; }
    Optional<PinState> pinState(const QString &) override { return {}; }
    AvailabilityResult availability(const QString &) override { return AvailabilityError::NoRecords; }
    void fileStatusChanged(const QString &, VXS::SyncFileStatus) override { }
    Result<ConvertToPlaceholderResult, QString> updateMetadata(const SyncFileItem &, const QString &, const QString &) override
    {
        // Nothing is written here: the caller is told the conversion worked and goes on as it
        // would after a real one.
        return ConvertToPlaceholderResult::Ok;
    }

    /** How often the backend's own start ran. */
    int startCount = 0;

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
