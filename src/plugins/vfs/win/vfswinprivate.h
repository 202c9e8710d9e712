#pragma once

#include "cfopdata.h"

#include "plugins/vfs/win/cfapi/cfapi.h"
#include "plugins/vfs/win/cfapi/propsys.h"
#include "plugins/vfs/win/cfapi/storagefolder.h"
#include "plugins/vfs/win/cfapi/storageprovidersyncrootinfo.h"

#include "common/vfs.h"
#include "libsync/syncfileitem.h"

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QThread>

#include <atomic>
#include <memory>
#include <string>

namespace VXS {

class HydrationContext;
class VfsWin;

/**
 * The state of one VfsWin and the receiver of the work the platform's
 * callbacks queue; the translation context of the plug-in's texts. Lives on the
 * thread that created the VfsWin.
 */
class VfsWinPrivate : public QObject
{
    Q_OBJECT

public:
    enum RegistrationState {
        RegistrationNotStarted = 0,
        /** The platform is looking the folder up. */
        RegistrationPending = 1,
        /** Ended with started or error. */
        RegistrationFinished = 2,
    };

    explicit VfsWinPrivate(VfsWin *q);
    ~VfsWinPrivate() override;

    /** Registers and connects the folder; the outcome arrives as started or error on q. */
    void registerFolder(const VfsSetupParams &params);
    void unregisterFolder();

    /** The folder path without its trailing "/", with native separators. */
    QString nativeFolderPath() const;

    /** Creates the item's dehydrated placeholder with the given times and attributes. */
    Result<void, QString> createPlaceholderInternal(const SyncFileItem &item, const FILE_BASIC_INFO &basicInfo);
    /** The answer for a folder whose journal rows are all hydrated. */
    VfsItemAvailability availabilityOfHydrated(const QString &relativeFolderPath) const;
    /** Blocks while the folder lookup is pending (the completion step has not ended). */
    void waitForRegistrationStep() const;
    /** Blocks until the search-index worker (if any) has finished. */
    void waitForSearchIndexer();

    // The work the Cloud Files callbacks queue; on this object's thread only.
    /** Starts a hydration of the range [start, end) of the placeholder whose server file id is fileId. */
    void startFetchData(const CfAPIUtil::CfOpdata &opdata, const QString &path, quint64 start, quint64 end, const QByteArray &fileId);
    void cancelFetchData(quint64 transferKey, const QString &path);
    void startValidateData(const CfAPIUtil::CfOpdata &opdata, const QString &path, quint64 offset, quint64 length, quint64 fileSize);

    /** Adds the folder to the search index's crawl scope, on a thread of its own. */
    void AddFolderToSearchIndexer(const QString &folderPath);

    /** The thread that adds one folder to the search index. */
    class Worker : public QThread
    {
    public:
        explicit Worker(const QString &folderPath)
            : _folderPath(folderPath)
        {
        }

    protected:
        void run() override;

    private:
        QString _folderPath;
    };

    VfsWin *q;
    std::atomic<int> _registrationState = RegistrationNotStarted;
    CF_CONNECTION_KEY _connectionKey;
    std::unique_ptr<PROPERTYKEY> _storageProviderStatePropertyKey;
    std::wstring _syncRootId;
    std::unique_ptr<Worker> _searchIndexerWorker;
    QHash<qint64, HydrationContext *> _hydrationJobs;

private:
    struct Registration;
    void completeRegistration(const Registration &registration, const IAsyncOperation<StorageFolder> &operation, AsyncStatus status);
    /** False when the folder belongs to another client or a newer version; the error was emitted. */
    bool acceptEarlierRegistration(const Registration &registration, StorageProviderSyncRootInfo &info);
    void failRegistration(const QString &message);
};

} // namespace VXS
