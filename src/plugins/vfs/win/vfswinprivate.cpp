/*
 * Registers a folder as a sync root, connects it, creates placeholders in it and takes the
 * registration back. registerFolder() starts a search-index worker and an asynchronous folder
 * lookup; completeRegistration() continues on a platform thread, where it checks for an earlier
 * registration, registers, connects, waits for the worker and emits started. _registrationState
 * links the threads: it is pending from the lookup until the last signal is out, and VfsWin waits
 * for its end before it disconnects or is destroyed. _syncRootId has to stay the id used for
 * registering, since unregisterFolder() passes it on.
 */
#include "vfswinprivate.h"

#include "callbacks.h"
#include "connectionmutex.h"
#include "syncrootid.h"
#include "utility.h"
#include "vfs_win.h"

#include "plugins/vfs/win/cfapi/datawriter.h"
#include "plugins/vfs/win/cfapi/searchapi.h"
#include "plugins/vfs/win/cfapi/storagefolder.h"
#include "plugins/vfs/win/cfapi/storageprovidersyncrootmanager.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QThread>

namespace VXS {

namespace {
    std::wstring searchScopeUrl(const QString &folderPath)
    {
        return QStringLiteral("file:///%1").arg(folderPath).toStdWString();
    }

    /** The crawl-scope manager of the catalog "SystemIndex", or nothing. */
    std::optional<ISearchCrawlScopeManager> getSearchCrawlScopeManager()
    {
        ISearchManager searchManager;
        HRESULT hr = CoCreateInstance(CLSID_CSearchManager, nullptr, CLSCTX_SERVER, &searchManager);
        ISearchCatalogManager catalogManager;
        // A step runs only if the one before succeeded, so hr keeps the first failure and a single
        // check at the end covers all three.
        if (SUCCEEDED(hr)) {
            hr = searchManager.GetCatalog(L"SystemIndex", &catalogManager);
        }
        ISearchCrawlScopeManager crawlScopeManager;
        if (SUCCEEDED(hr)) {
            hr = catalogManager.GetCrawlScopeManager(&crawlScopeManager);
        }
        if (FAILED(hr)) {
            qCWarning(lcVfsWin) << "Failed to get CrawlScopeManager:" << Utility::formatWinError(hr);
            return std::nullopt;
        }
        return crawlScopeManager;
    }

    QString text(const hstring &value)
    {
        return QString::fromStdWString(value);
    }

    QString hexCode(HRESULT code)
    {
        // Unsigned and without a prefix: 0x80070005 gives 80070005, and the messages put the 0x in
        // front.
        return QString::number(static_cast<quint32>(code), 16);
    }

    /** Holds the process-wide connection mutex for one platform call. */
    class ConnectionLocker
    {
    public:
        ConnectionLocker() { ConnectionMutex::instance().lock(); }
        ~ConnectionLocker() { ConnectionMutex::instance().unlock(); }
        // A copy would unlock the mutex a second time.
        ConnectionLocker(const ConnectionLocker &) = delete;
        ConnectionLocker &operator=(const ConnectionLocker &) = delete;
    };

}

/** What the completion step of one registration holds. */
struct VfsWinPrivate::Registration
{
    // These are copies, because registerFolder() may have returned, and its locals be gone, when
    // the completion step runs.
    StorageProviderSyncRootInfo info;
    QString path;
    std::wstring widePath;
    VfsSetupParams params;
};

VfsWinPrivate::VfsWinPrivate(VfsWin *q)
    : q(q)
{
}

VfsWinPrivate::~VfsWinPrivate()
{
    // The hydration contexts belong to the VfsWin; only the table goes here.
    _hydrationJobs.clear();
}

Result<void, QString> VfsWinPrivate::createPlaceholderInternal(const SyncFileItem &item, const FILE_BASIC_INFO &basicInfo)
{
    const QString fullPath = nativeFolderPath() + QDir::separator() + QDir::toNativeSeparators(item._file);
    const qsizetype lastSeparator = std::max(fullPath.lastIndexOf(QLatin1Char('\\')), fullPath.lastIndexOf(QLatin1Char('/')));
    const std::wstring fileName = fullPath.mid(lastSeparator + 1).toStdWString();
    QString baseDirectory = fullPath.left(lastSeparator);
    // Stops at one character, so that a lone separator is kept as the folder.
    while (baseDirectory.size() > 1 && (baseDirectory.endsWith(QLatin1Char('/')) || baseDirectory.endsWith(QLatin1Char('\\')))) {
        baseDirectory.chop(1);
    }
    const std::wstring wideBase = baseDirectory.toStdWString();

    CF_PLACEHOLDER_CREATE_INFO createInfo;
    // createInfo holds bare pointers into fileName and into the item's file id, so both have to
    // live until the call below has returned.
    createInfo.RelativeFileName = fileName.c_str();
    createInfo.FsMetadata.BasicInfo = basicInfo;
    createInfo.FsMetadata.FileSize.QuadPart = item._size;
    createInfo.FileIdentity = item._fileId.constData();
    createInfo.FileIdentityLength = static_cast<DWORD>(item._fileId.size());
    // Without this flag the new placeholder would start out as not in sync.
    createInfo.Flags = CF_PLACEHOLDER_CREATE_FLAG_MARK_IN_SYNC;
    DWORD processed = 0;
    const HRESULT hr = CfCreatePlaceholders(wideBase.c_str(), &createInfo, 1, CF_CREATE_FLAG_NONE, &processed);
    if (FAILED(hr)) {
        const QString text = QStringLiteral("CfCreatePlaceholders error %1 : %2 for %3")
                                 .arg(Utility::formatWinError(hr), Utility::formatWinError(createInfo.Result), item._file);
        qCWarning(lcVfsWin) << text;
        return text;
    }
    // Inside an always-local folder the new placeholder arrives pinned; it
    // follows its folder instead of keeping a pin of its own.
    // The attributes alone tell, without a handle.
    const std::wstring createdPath = QString(q->params().localRootPath + item._file).toStdWString();
    const DWORD created = GetFileAttributesW(createdPath.c_str());
    if (created != INVALID_FILE_ATTRIBUTES && (created & FILE_ATTRIBUTE_PINNED)) {
        // A failure here is returned as an error although the placeholder has been created and
        // stays on disk.
        if (!q->setPinState(item._file, PinState::Unspecified)) {
            return QStringLiteral("Failed to set pin state");
        }
    }
    return {};
}

namespace {
    // The platform's own value; what 3 stands for is the platform's business.
    Result<ULONG, QString> readStorageProviderState(const QString &path, const PROPERTYKEY &key)
    {
        const std::wstring widePath = path.toStdWString();
        PropertyStore store;
        const HRESULT opened = SHGetPropertyStoreFromParsingName(widePath.c_str(), nullptr, GPS_DELAYCREATION | GPS_BESTEFFORT, &store);
        if (FAILED(opened)) {
            return QStringLiteral("Could not create property store for item %1 %2").arg(path, Utility::formatWinError(opened));
        }
        PROPVARIANT value;
        const HRESULT read = store.GetValue(key, &value);
        if (FAILED(read)) {
            return QStringLiteral("Could not access StorageProviderState property %1 %2").arg(path, Utility::formatWinError(read));
        }
        if (value.vt == VT_UI4) {
            return value.ulVal;
        }
        // A property that is not set is no error: it falls through to 0, which
        // availabilityOfHydrated() does not take for always local. Any other type is an error.
        if (value.vt != VT_EMPTY) {
            return QStringLiteral("Unexpected StorageProviderState property type %1 %2").arg(path, QString::number(value.vt));
        }
        return ULONG(0);
    }
}

VfsItemAvailability VfsWinPrivate::availabilityOfHydrated(const QString &relativeFolderPath) const
{
    // This step only refines what the journal has already told, so without a key, or when the
    // state cannot be read, the answer stays AllHydrated. The key is there once registerFolder()
    // has found it.
    if (!_storageProviderStatePropertyKey) {
        return VfsItemAvailability::AllHydrated;
    }
    const QString path = QDir::toNativeSeparators(q->params().localRootPath + relativeFolderPath);
    const auto value = readStorageProviderState(path, *_storageProviderStatePropertyKey);
    if (!value) {
        qCWarning(lcVfsWin) << value.error();
        return VfsItemAvailability::AllHydrated;
    }
    return *value == 3 ? VfsItemAvailability::AlwaysLocal : VfsItemAvailability::AllHydrated;
}

QString VfsWinPrivate::nativeFolderPath() const
{
    QString path = q->params().localRootPath;
    // One trailing slash goes, as createPlaceholderInternal() adds a separator itself: C:/Sync/
    // becomes C:\Sync.
    if (path.endsWith(QLatin1Char('/'))) {
        path.chop(1);
    }
    return QDir::toNativeSeparators(path);
}

void VfsWinPrivate::waitForRegistrationStep() const
{
    // Blocks without handling events, unlike VfsWin::stop(), and returns at once if no
    // registration is pending. The completion step must not call it, as it would wait for itself.
    while (_registrationState.load() == RegistrationPending) {
        QThread::msleep(10);
    }
}

void VfsWinPrivate::waitForSearchIndexer()
{
    // There is no worker before the first registration, and waiting for a finished one returns at
    // once. completeRegistration() calls this from its platform thread as well.
    if (_searchIndexerWorker) {
        _searchIndexerWorker->wait();
    }
}

void VfsWinPrivate::registerFolder(const VfsSetupParams &params)
{
    const QString path = nativeFolderPath();
    const std::wstring widePath = path.toStdWString();
    // Set before the lookup starts, because acceptEarlierRegistration() may later replace it with
    // the id of an earlier registration.
    _syncRootId = buildSyncRootId(params, path);

    // Runs alongside the registration, which waits for it just before started is emitted.
    AddFolderToSearchIndexer(path);

    StorageProviderSyncRootInfo info;
    info.HydrationPolicy(StorageProviderHydrationPolicy::Full);
    // ValidationRequired makes the platform have fetched data checked before a reader gets it.
    // AutoDehydrationAllowed lets it free the content of in-sync files by itself, so a file with
    // changes that are not uploaded yet must not be marked in sync.
    info.HydrationPolicyModifier(StorageProviderHydrationPolicyModifier::ValidationRequired | StorageProviderHydrationPolicyModifier::AutoDehydrationAllowed);
    info.PopulationPolicy(StorageProviderPopulationPolicy::AlwaysFull);
    info.InSyncPolicy(StorageProviderInSyncPolicy::FileLastWriteTime);
    info.HardlinkPolicy(StorageProviderHardlinkPolicy::None);
    info.AllowPinning(true);
    DataWriter writer;
    writer.WriteString(params.providerName.toStdWString());
    info.Context(writer.DetachBuffer());
    info.DisplayNameResource(syncRootDisplayName(params));
    info.Version(params.providerVersion.toString().toStdWString());
    info.IconResource(QCoreApplication::applicationFilePath().toStdWString());
    info.Id(_syncRootId);
    info.ProtectionMode(StorageProviderProtectionMode::Unknown);
    info.ShowSiblingsAsGroup(true);

    PROPERTYKEY key;
    const HRESULT hr = PSGetPropertyKeyFromName(L"System.StorageProviderState", &key);
    // Ends before the lookup, with the state still at not started. The error signal is emitted
    // within this call.
    if (FAILED(hr)) {
        Q_EMIT q->error(tr("Could not find StorageProviderState property %1").arg(Utility::formatWinError(hr)));
        return;
    }
    _storageProviderStatePropertyKey = std::make_unique<PROPERTYKEY>(key);

    const auto operation = StorageFolder::GetFolderFromPathAsync(widePath);
    // Has to come before the handler is attached: the handler may run at once and set the state to
    // finished, and a later write would leave it pending for good.
    _registrationState = RegistrationPending;
    // The closure owns its Registration but holds this as a bare pointer, which is why the
    // destructor of VfsWin waits for the step to end.
    operation.Completed([this, registration = Registration{info, path, widePath, params}](const auto &op, AsyncStatus status) {
        completeRegistration(registration, op, status);
    });
}

void VfsWinPrivate::failRegistration(const QString &message)
{
    // Only emits the signal. The caller has to return by itself, and the guard in
    // completeRegistration() then ends the pending state.
    Q_EMIT q->error(message);
}

void VfsWinPrivate::completeRegistration(const Registration &registration, const IAsyncOperation<StorageFolder> &operation, AsyncStatus status)
{
    // Every way out ends the pending state, after its signal.
    struct FinishOnReturn
    {
        // Declared first and so destroyed last. Once the state is set, a waiting thread goes on
        // and may destroy this object, so no member may be used after it.
        std::atomic<int> &state;
        ~FinishOnReturn() { state = RegistrationFinished; }
    } finish{_registrationState};

    const QString &path = registration.path;
    if (status != AsyncStatus::Completed) {
        const QString error = Utility::formatWinError(operation.ErrorCode());
        qCWarning(lcVfsWin) << "Could not find StorageFolder for" << path << "error:" << error;
        failRegistration(tr("Could not find StorageFolder for %1 error: %2").arg(path, error));
        return;
    }
    // A copy of its own, since registration is const while the path, and perhaps the id, are still
    // to be set.
    StorageProviderSyncRootInfo info = registration.info;
    const auto folder = operation.GetResults();
    if (!folder) {
        qCWarning(lcVfsWin) << path << folder.error().code() << text(folder.error().message());
        failRegistration(tr("Could not retrieve StorageFolder for %1 %2 (0x%3)").arg(path, text(folder.error().message()), hexCode(folder.error().code())));
        return;
    }
    // Has to be set before acceptEarlierRegistration(), which looks up the folder by this path and
    // compares it with the registered one.
    info.Path(*folder);

    if (!acceptEarlierRegistration(registration, info)) {
        return;
    }

    // The lambda limits the mutex to this one call, so the error signal below is emitted without
    // it.
    const auto registered = [&info] {
        ConnectionLocker lock;
        return StorageProviderSyncRootManager::Register(info);
    }();
    if (!registered) {
        const auto &e = registered.error();
        qCWarning(lcVfsWin) << "Error registering StorageProvider for" << registration.params.localRootPath << e.code() << text(e.message());
        failRegistration(
            tr("Error registering StorageProvider for %1: %2 (0x%3)").arg(registration.params.localRootPath, text(e.message()), hexCode(e.code())));
        return;
    }
    HRESULT connected;
    {
        ConnectionLocker lock;
        // Comes after Register(), because only a registered root can be connected. The callbacks
        // get this as their context, so the object has to outlive the connection, which
        // VfsWin::stop() ends. The flags ask for full paths in the callbacks and keep this
        // process's own file access from starting a hydration. If connecting fails, the
        // registration made above remains.
        connected = CfConnectSyncRoot(registration.widePath.c_str(), cfCallbackTable, this,
            CF_CONNECT_FLAG_REQUIRE_FULL_FILE_PATH | CF_CONNECT_FLAG_BLOCK_SELF_IMPLICIT_HYDRATION, &_connectionKey);
    }
    if (FAILED(connected)) {
        failRegistration(tr("Unable to connect sync root: %1 error: %2").arg(path, Utility::formatWinError(connected)));
        return;
    }
    // After started, the attempt to add the index rule is over too. Whether it succeeded does not
    // matter here, as the worker only logs a failure.
    waitForSearchIndexer();
    Q_EMIT q->started();
}

// Decides whether the folder may be registered when it already is a sync root, and may change the
// id in info. On false the error signal has been emitted already, so the caller just returns.
bool VfsWinPrivate::acceptEarlierRegistration(const Registration &registration, StorageProviderSyncRootInfo &info)
{
    const QString &path = registration.path;
    const auto existing = StorageProviderSyncRootManager::GetSyncRootInformationForFolder(info.Path());
    // A failed lookup is treated like a folder without an earlier registration, and so is an entry
    // with an empty id below.
    if (!existing) {
        qCDebug(lcVfsWin) << "Could not check for previous StorageFolder for" << path << ":" << existing.error().code() << text(existing.error().message());
        return true;
    }
    if (existing->Id().empty()) {
        return true;
    }
    const QString existingId = text(existing->Id());
    const QString existingPath = text(existing->Path().Path());
    const QString existingVersion = text(existing->Version());
    const QJsonObject found{
        {QStringLiteral("SyncRoot"), path},
        {QStringLiteral("Id"), existingId},
        {QStringLiteral("Path"), existingPath},
        {QStringLiteral("DisplayName"), text(existing->DisplayNameResource())},
        {QStringLiteral("Version"), existingVersion},
        {QStringLiteral("Context"), QString::fromUtf8(existing->Context())},
    };
    qCInfo(lcVfsWin).noquote() << "Found a registered sync root for" << QString::fromUtf8(QJsonDocument(found).toJson(QJsonDocument::Compact));

    // With the same id, only the version check further down remains.
    if (existing->Id() != info.Id()) {
        qCInfo(lcVfsWin) << "New id" << text(info.Id()) << "Old id" << existingId;
        // Either prefix marks a registration that may be taken over. Any other id is held to be a
        // different client's, and the folder is refused.
        if (!existingId.startsWith(QLatin1String("tessaryn_")) && !existingId.startsWith(registration.params.providerName)) {
            qCWarning(lcVfsWin) << "Id did not match";
            failRegistration(tr("The folder is used by a different client: %1").arg(text(existing->DisplayNameResource())));
            return false;
        }
        // An acceptable id is not enough: the entry found may have been registered for another
        // path than this folder's.
        if (existing->Path().Path() != info.Path().Path()) {
            qCWarning(lcVfsWin) << "Path did not match";
            failRegistration(tr("%1 is managed by another sync client").arg(existingPath));
            return false;
        }
        // Both have to change together: info is what Register() gets next, and _syncRootId is what
        // unregisterFolder() removes later.
        _syncRootId = existing->Id();
        info.Id(existing->Id());
        qCInfo(lcVfsWin) << "Keeping legacy id";
    }
    const QVersionNumber clientVersion = registration.params.providerVersion;
    // Compared number by number, so 5.10 counts as newer than 5.9: a folder registered by 5.10 is
    // refused to a 5.9 client, while an equal or older registered version passes.
    if (QVersionNumber::fromString(existingVersion) > clientVersion) {
        qCWarning(lcVfsWin) << "Downgrading the folder from" << existingVersion << "to" << clientVersion.toString() << "is not supported";
        failRegistration(tr("Downgrading the folder from %1 to %2 is not supported").arg(existingVersion, clientVersion.toString()));
        return false;
    }
    return true;
}

void VfsWinPrivate::AddFolderToSearchIndexer(const QString &folderPath)
{
    // A worker still running must not be deleted: one object registers once,
    // but a second start waits for the first worker before replacing it.
    waitForSearchIndexer();
    _searchIndexerWorker = std::make_unique<Worker>(folderPath);
    _searchIndexerWorker->start(QThread::InheritPriority);
}

void VfsWinPrivate::Worker::run()
{
    const std::wstring url = searchScopeUrl(_folderPath);
    auto manager = getSearchCrawlScopeManager();
    // Without the manager the folder just gets no index rule; the registration does not depend on
    // it.
    if (!manager) {
        return;
    }
    HRESULT hr = manager->AddDefaultScopeRule(url.c_str(), 1, FF_INDEXCOMPLEXURLS);
    // The added rule is saved as a second step. If adding failed, saving is skipped and hr still
    // holds the first error for the log.
    if (SUCCEEDED(hr)) {
        hr = manager->SaveAll();
    }
    if (SUCCEEDED(hr)) {
        qCDebug(lcVfsWin) << "Successfully called AddFolderToSearchIndexer on" << text(url);
    } else {
        qCWarning(lcVfsWin) << "Failed on call to AddFolderToSearchIndexer for" << text(url) << " with" << Utility::formatWinError(hr);
    }
}

void VfsWinPrivate::unregisterFolder()
{
    // Past this point a registration has at least been started, though it may have failed since; a
    // root that cannot be unregistered is only logged.
    if (_registrationState.load() == RegistrationNotStarted) {
        return;
    }
    const std::wstring url = searchScopeUrl(nativeFolderPath());
    if (auto manager = getSearchCrawlScopeManager()) {
        const HRESULT hr = manager->RemoveDefaultScopeRule(url.c_str());
        // Losing this step does not stop the rest: the sync root is unregistered below in any
        // case.
        if (FAILED(hr)) {
            qCWarning(lcVfsWin) << "Failed to remove DefaultSearchScopeRule for" << text(url) << "with" << Utility::formatWinError(hr);
        }
    } else {
        qCWarning(lcVfsWin) << "Unable to get the SearchCrawlScopeManager to remove the path" << text(url);
    }
    const auto unregistered = [this] {
        ConnectionLocker lock;
        // Takes the id that was kept from an earlier registration, if there was one. The
        // connection is not ended here but in VfsWin::stop().
        return StorageProviderSyncRootManager::Unregister(_syncRootId);
    }();
    if (!unregistered) {
        qCWarning(lcVfsWin) << "Could not Unregister() sync root:" << text(unregistered.error().message());
    }
}

} // namespace VXS
