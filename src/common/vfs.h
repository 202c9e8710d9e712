#pragma once

#include "pinstate.h"
#include "result.h"
#include "syncfilestatus.h"
#include "tessaryncsynclib.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtCore/QVersionNumber>

#include <memory>

// Entries of the local directory reader and the platform's record of a found
// directory entry; backends that recognise placeholders read and change them.
struct csync_file_stat_t;
struct WIN32_FIND_DATAW;

namespace VXS {

class Account;
class SyncEngine;
class SyncFileItem;
class SyncJournalDb;

/** What a sync folder hands to its virtual-files backend before it starts it. */
struct TESSARYN_CSYNC_EXPORT VfsSetupParams
{
    VfsSetupParams(Account *account, const QUrl &baseUrl, SyncEngine *syncEngine);

    /** The sync folder's local path, ending with "/". */
    QString localRootPath;
    /** The folder's remote path, ending with "/". */
    QString remoteRootPath;
    Account *account = nullptr;
    /** Set by the folder before it starts the backend. */
    SyncJournalDb *journal = nullptr;
    QString providerDisplayName;
    QString providerName;
    QVersionNumber providerVersion;
    /** More than one account is configured, so the platform shows the account with the folder. */
    bool severalAccounts = false;

    /** The folder's WebDAV URL. */
    QUrl baseUrl() const { return _baseUrl; }
    SyncEngine *syncEngine() const { return _syncEngine; }

private:
    QUrl _baseUrl;
    SyncEngine *_syncEngine = nullptr;
};

/**
 * How the files of one sync folder live on disk: as ordinary files, or as
 * placeholders that are filled on demand. Every folder has one backend; the
 * backends come from plug-ins (see VfsPluginManager).
 *
 * The order of the virtual functions is part of the interface between the
 * client and its plug-ins: add new ones at the end.
 */
class TESSARYN_CSYNC_EXPORT Vfs : public QObject
{
    Q_OBJECT

public:
    /** The text form (enumToString) is stored in each folder's settings. */
    enum Mode {
        Off = 0,
        WindowsCfApi = 1,
    };
    Q_ENUM(Mode)

    enum class ConvertToPlaceholderResult {
        Ok = 0,
        /** The local file is in use; its placeholder cannot be updated now. */
        Locked = 1,
    };
    Q_ENUM(ConvertToPlaceholderResult)

    enum class AvailabilityError {
        /** Asking the journal failed. */
        JournalUnreadable = 0,
        /** The journal holds no file record at or below the path. */
        NoRecords = 1,
    };
    Q_ENUM(AvailabilityError)

    using AvailabilityResult = Result<VfsItemAvailability, AvailabilityError>;

    explicit Vfs(QObject *parent = nullptr);
    ~Vfs() override;

    /** "off" and "wincfapi" give their modes; every other text, whatever its case, gives Off. */
    static Mode modeFromString(const QString &text);

    /**
     * Empty when a folder at path can use mode, else the reason it cannot, ready
     * to show to the user.
     */
    static QString pathSupportDetail(const QString &path, Mode mode);

    /** Keeps a copy of the parameters and starts the backend; it answers with started or error. */
    void start(const VfsSetupParams &params);
    /** The parameters of the last start; only valid once started. */
    const VfsSetupParams &params() const;

    /**
     * Before a folder leaves virtual-files mode: removes the records of files
     * that are not on disk and their local placeholders, so that the next sync
     * downloads them as ordinary files. Hydrated files and their records stay.
     */
    void wipeDehydratedVirtualFiles();

    virtual Mode mode() const = 0;
    /** Disconnects from the platform. */
    virtual void stop() = 0;
    /** Undoes the platform registration of the folder. */
    virtual void unregisterFolder() = 0;
    /** Whether the file manager's context menu offers the availability actions. */
    virtual bool showsPinActionsInShellMenu() const = 0;
    /** Creates a dehydrated placeholder for a remote item. */
    virtual Result<void, QString> createPlaceholder(const SyncFileItem &item) = 0;
    /** True makes discovery update the metadata of an otherwise unchanged item. */
    virtual bool needsMetadataUpdate(const SyncFileItem &item) = 0;
    /** True when the local file is a placeholder whose content is not on disk. */
    virtual bool isDehydratedPlaceholder(const QString &filePath) = 0;
    /**
     * True when the backend has set the entry's type itself. A backend that
     * changes the entry on disk meanwhile sets findData->changedOnDisk, so that
     * the reader looks at the entry again.
     */
    virtual bool classifyDirectoryEntry(csync_file_stat_t *entry, WIN32_FIND_DATAW *findData) = 0;
    /** Sets the pin state of a file or folder, given relative to the sync folder. */
    virtual bool setPinState(const QString &relativePath, PinState state) = 0;
    /** Empty when the backend cannot tell. */
    virtual Optional<PinState> pinState(const QString &relativePath) = 0;
    virtual AvailabilityResult availability(const QString &relativeFolderPath) = 0;

public Q_SLOTS:
    /** Told of every status change of a file of the folder. */
    virtual void fileStatusChanged(const QString &systemFileName, VXS::SyncFileStatus fileStatus) = 0;

public:
    /**
     * Called for every completed item, in every mode: turns the local file into a
     * placeholder when needed and brings its metadata up to date.
     * replacesFile is the file a download replaces, empty when none.
     */
    virtual Result<ConvertToPlaceholderResult, QString> updateMetadata(const SyncFileItem &item, const QString &filePath, const QString &replacesFile) = 0;

Q_SIGNALS:
    /** The backend is ready; the folder may sync only after this. */
    void started();
    /** The backend failed; the folder shows the text and is not ready. */
    void error(const QString &error);
    /** Local metadata is outdated; the folder should sync. */
    void needSync();

protected:
    /** The backend's own start; emits started or error. */
    virtual void startImpl(const VfsSetupParams &params) = 0;

    // Building blocks for backends that keep pin states in the folder's journal.

    /** From the pin states and the kinds of file records at and below the folder. */
    AvailabilityResult availabilityInDb(const QString &folderPath);
    /** The state in force for the path; empty when the journal fails. */
    Optional<PinState> pinStateInDb(const QString &folderPath);
    /** Also clears every state below the path; Inherited leaves the path without one. */
    bool setPinStateInDb(const QString &folderPath, PinState state);

private:
    std::unique_ptr<VfsSetupParams> _params;
};

namespace Utility {
    /** "wincfapi" for WindowsCfApi, "off" for anything else. */
    TESSARYN_CSYNC_EXPORT QString enumToString(Vfs::Mode mode);
}

} // namespace VXS
