/*
 * Carries out the workspace operations of one account as chains of network requests and holds the
 * permission answers that decide which operations are offered. Only one operation runs at a time:
 * startOperation sets _busy, the steps go one after another through request and handleReply, where
 * a continuation starts the next step, and finish ends the operation and reports it. An archive
 * download may instead be streamed by an ArchiveTransfer, which falls back to the request path.
 * Permissions are read in two stages, first for the account through _accessApi, then workspace by
 * workspace. The list of disabled workspaces is loaded separately through _catalogApi.
 */
#include "pavoroworkspaceactions.h"

#include "archivetransfer.h"

#include "gui/accounts/accountstate.h"
#include "gui/networkadapters/adminjob.h"
#include "gui/networkadapters/pavoroadminapi.h"
#include "gui/networkadapters/serverchecks.h"
#include "gui/networkadapters/urlsecurity.h"

#include "common/utility.h"
#include "libsync/account.h"
#include "libsync/creds/abstractcredentials.h"
#include "libsync/httplogger.h"
#include "libsync/networkjobs/lscolxmlparser.h"

#include <QtCore/QBuffer>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QSaveFile>
#include <QtCore/QTimer>
#include <QtCore/QUrlQuery>
#include <QtCore/QUuid>
#include <QtNetwork/QNetworkReply>

#include <algorithm>

using namespace std::chrono_literals;
using OpenAPI::OAIDrive;

namespace VXS {

namespace {
    // 8 MiB, the bound for replies held in memory. The body of a successful archive download is
    // exempt, because guardReply writes it to disk as it arrives.
    constexpr qint64 maxWorkspaceReplyBytes = 8388608;
    constexpr qsizetype maxWorkspaceIdLength = 512;
    constexpr auto workspaceOperationTimeout = 120s;
    constexpr auto permissionsTimeout = 30s;
    // The comparison in permissionsFresh is strict: answers read at 0 ms still count at 59999 ms
    // and no longer at 60000 ms. From then on the actions that depend on them are refused until a
    // new read succeeds.
    constexpr auto freshness = 60000ms;
    constexpr auto refreshInterval = 60000ms;
    // Applies in both directions: readDescription refuses a longer file and writeSpecial refuses
    // longer data.
    constexpr qint64 readmeLimit = 1048576;
    constexpr qint64 imageLimit = 8388608;
    // The network thread hands an archive over in chunks of this size: a small
    // buffer costs one exchange between the threads per few kilobytes.
    constexpr qint64 archiveReadBuffer = 1024 * 1024;

    // Aborting a request does not undo what the server may already have carried out, hence the
    // advice to refresh.
    const QString canceledText = QStringLiteral("Operation canceled. Refresh to check the server.");
    const QString tooLargeText = QStringLiteral("The workspace response is too large.");

    // The right to delete permissions on a workspace's root is taken as the mark of its manager.
    // These four strings are compared with the allowed actions the server lists for one workspace.
    const QString manageRoot = QStringLiteral("ostrand/driveItem/permissions/delete");
    const QString readMembers = QStringLiteral("ostrand/driveItem/permissions/read");
    const QString readDeleted = QStringLiteral("ostrand/driveItem/deleted/read");
    const QString readContent = QStringLiteral("ostrand/driveItem/content/read");

    // Account-wide permissions, looked up by name through _accessApi, in contrast to the strings
    // above, which belong to a single root.
    const char workspaceDrivesCreate[] = "Drives.Create.all";
    const char drivesReadWrite[] = "Drives.ReadWrite.all";
    const char workspaceDrivesReadWriteEnabled[] = "Drives.ReadWriteEnabled.all";
    const char drivesDelete[] = "Drives.Delete.all";
    const char workspaceDrivesProjectQuota[] = "Drives.ReadWriteProjectQuota.all";

    /**
     * A workspace request: its body is kept by the job, and it is repeated only
     * under the administration client's rule (once, after a 401 first reply).
     */
    class WorkspaceJob : public AdminJob
    {
    public:
        // bodyDevice runs while the base class is still being constructed, so it has to be static
        // and may use nothing but its argument.
        WorkspaceJob(Account *account, const QUrl &url, const QByteArray &verb, const QByteArray &body, const QNetworkRequest &request, QObject *parent)
            : AdminJob(account, url, verb, bodyDevice(body), request, parent)
        {
        }

    private:
        static QIODevice *bodyDevice(const QByteArray &body)
        {
            // The data is set before the buffer is opened, since QBuffer ignores setData on an
            // open device. The buffer keeps its own QByteArray, so the caller's may go out of
            // scope.
            auto *buffer = new QBuffer;
            buffer->setData(body);
            buffer->open(QIODevice::ReadOnly);
            return buffer;
        }
    };

    QNetworkRequest guardedRequest(QNetworkRequest request)
    {
        // Marks the body as sensitive for the HTTP logger and stops Qt from following redirects. A
        // 3xx answer therefore comes back as an unaccepted status, and no request travels on to a
        // URL that acceptableUrl has not seen.
        request.setAttribute(HttpLogger::SensitiveBodyAttribute, true);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        return request;
    }

    QNetworkRequest jsonRequest()
    {
        QNetworkRequest request;
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        return request;
    }

    QNetworkRequest propfindRequest(const QByteArray &depth)
    {
        // Depth "0" asks about the addressed item alone, as fileId does; "1" adds its direct
        // children, as the listing for a duplicate needs.
        QNetworkRequest request;
        request.setRawHeader("Depth", depth);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/xml; charset=utf-8"));
        return request;
    }

    QUrl webDavUrl(const OAIDrive &drive, const QString &path)
    {
        // An empty path gives the workspace's root. The base comes from the server, so the result
        // must pass acceptableUrl before use; request does that for the URL it is sent to.
        return Utility::concatUrlPath(QUrl(drive.getRoot().getWebDavUrl()), path, QUrlQuery());
    }

    /** A server-supplied URL the workspace requests may go to. */
    bool acceptableUrl(const QUrl &url, const QUrl &accountUrl)
    {
        // User info in the URL would bring credentials other than the account's, and a fragment is
        // never transmitted, so the server would not see the URL as written.
        return isSecureUrl(url, accountUrl) && url.userInfo().isEmpty() && !url.hasFragment();
    }

    bool isArchiveSignature(const QByteArray &magic)
    {
        // The ZIP markers of a local file header, of the end record that an archive without
        // entries starts with, and of a split archive. The comparison covers exactly four bytes,
        // so a shorter body does not match.
        return magic == QByteArrayLiteral("PK\x03\x04") || magic == QByteArrayLiteral("PK\x05\x06") || magic == QByteArrayLiteral("PK\x07\x08");
    }

    /** Tops the signature up to four bytes from the front of data. */
    void topUpSignature(QByteArray *magic, const QByteArray &data)
    {
        // With three bytes collected and a chunk of ten, one byte is taken; once four are there,
        // nothing more is added. This lets the signature build up over chunks of whatever size.
        magic->append(data.left(qMax<qsizetype>(0, 4 - magic->size())));
    }

    QByteArray compactJson(const QJsonObject &object)
    {
        return QJsonDocument(object).toJson(QJsonDocument::Compact);
    }

    bool isProject(const OAIDrive &drive)
    {
        return drive.getDriveType() == QLatin1String("project");
    }

    std::chrono::milliseconds steadyNow()
    {
        // A monotonic clock: setting the system time neither prolongs nor shortens the life of the
        // permission answers.
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
    }

    QString workspaceFailureText(int status)
    {
        // A 412 is the answer to a failed precondition, such as the If-Match header patchNext
        // sends when the workspace has changed since it was listed.
        switch (status) {
        case 403:
            return QStringLiteral("Permission denied by the server.");
        case 412:
            return QStringLiteral("The workspace changed. Refresh and try again.");
        default:
            return QStringLiteral("Workspace operation failed (HTTP %1).").arg(status);
        }
    }
}

bool validId(const QString &id)
{
    // Ids are pasted into URL paths by drivesUrl and loadNextPermissions. There a percent sign
    // would read as an escape, while a question mark or hash would end the path, so ids with these
    // are refused.
    return validName(id) && id.size() <= maxWorkspaceIdLength && !id.contains(QLatin1Char('%')) && !id.contains(QLatin1Char('?'))
        && !id.contains(QLatin1Char('#'));
}

bool active(const OAIDrive &drive)
{
    // Only the state "trashed" counts as disabled; a drive with another state, or none, is active.
    return drive.getRoot().getDeleted().getState() != QLatin1String("trashed");
}

PavoroWorkspaceActions::PavoroWorkspaceActions(AccountState *accountState, QObject *parent)
    : QObject(parent)
    , _accountState(accountState)
    , _clock(steadyNow)
{
    // Two separate clients, because a busy _accessApi makes the permissions stale and drops them.
    // Loading the catalogue through its own client leaves them usable.
    _accessApi = new PavoroAdminApi(accountState, this, false);
    _catalogApi = new PavoroAdminApi(accountState, this, false);

    connect(_catalogApi, &PavoroAdminApi::cleared, this, &PavoroWorkspaceActions::clearCatalog);
    connect(_catalogApi, &PavoroAdminApi::operationFinished, this, [this](bool success) { catalogFinished(success); });
    connect(_catalogApi, &PavoroAdminApi::recordsLoaded, this,
        [this](PavoroAdminApi::Resource resource, const QJsonArray &records) { catalogRecordsLoaded(resource, records); });
    // Cleared access also cancels a running operation, through resetPermissions, whereas a cleared
    // catalogue just empties its list.
    connect(_accessApi, &PavoroAdminApi::cleared, this, &PavoroWorkspaceActions::resetPermissions);
    connect(_accessApi, &PavoroAdminApi::busyChanged, this, &PavoroWorkspaceActions::accessBusyChanged);
    connect(_accessApi, &PavoroAdminApi::operationFinished, this, [this](bool success) { accessFinished(success); });

    _refreshTimer = new QTimer(this);
    _refreshTimer->setInterval(refreshInterval);
    connect(_refreshTimer, &QTimer::timeout, this, &PavoroWorkspaceActions::periodicRefresh);
    _refreshTimer->start();

    // Without an account state the object still works, but canUseAccount is false and operations
    // are refused.
    if (accountState) {
        connect(accountState, &AccountState::stateChanged, this, [this] {
            if (!canUseAccount()) {
                cancel();
            }
        });
        connect(accountState, &QObject::destroyed, this, &PavoroWorkspaceActions::cancel);
    }
}

PavoroWorkspaceActions::~PavoroWorkspaceActions()
{
    // Destruction ends everything silently: no handler of ours may run any more.
    disconnect(_accessApi, nullptr, this, nullptr);
    disconnect(_catalogApi, nullptr, this, nullptr);
    // The guard is emptied before the abort, so that a finished signal raised by it finds no
    // matching job in handleReply or handlePermissionsReply and is ignored. The jobs were created
    // with this object as parent.
    for (QPointer<AbstractNetworkJob> *guard : {&_permissionsJob, &_job}) {
        if (AbstractNetworkJob *job = guard->data()) {
            guard->clear();
            job->abort();
        }
    }
    // Its worker writes into _archive, which goes before the children do.
    delete _archiveTransfer.data();
}

QUrl PavoroWorkspaceActions::accountUrl() const
{
    if (!_accountState || !_accountState->account()) {
        return {};
    }
    return _accountState->account()->url();
}

bool PavoroWorkspaceActions::canUseAccount() const
{
    // Checked again at every request and reply, not only at the start of an operation, since the
    // user can sign out between two steps.
    if (!_accountState || _accountState->isSignedOut()) {
        return false;
    }
    Account *account = _accountState->account();
    return account && account->credentials() && account->credentials()->ready();
}

QUrl PavoroWorkspaceActions::drivesUrl(const QString &subPath) const
{
    // An empty subPath addresses the collection itself, where new workspaces are posted. Otherwise
    // it is a drive id that has to be fit for a path.
    QString path = QStringLiteral("graph/v1.0/drives");
    if (!subPath.isEmpty()) {
        path += QLatin1Char('/') + subPath;
    }
    return Utility::concatUrlPath(accountUrl(), path, QUrlQuery());
}

bool PavoroWorkspaceActions::beginBatch(const QList<OAIDrive> &drives)
{
    // The whole batch is checked before anything starts, so one unsuitable drive refuses it
    // without a request or a finished signal. After a true result the outcome arrives through
    // finished.
    if (_busy || !canUseAccount() || drives.isEmpty()) {
        return false;
    }
    for (const auto &drive : drives) {
        if (!isProject(drive) || !validId(drive.getId())) {
            return false;
        }
        // A root id is demanded of active drives only; download puts it into the archive query.
        if (active(drive) && !validName(drive.getRoot().getId())) {
            return false;
        }
    }
    _batch = drives;
    startOperation();
    return true;
}

void PavoroWorkspaceActions::startOperation()
{
    // The caller must have made sure that no operation is running. A _pendingError left from an
    // earlier operation would make handleReply reject every reply of the new one, so it is emptied
    // here together with the counters.
    _busy = true;
    _completed = 0;
    _mayBeIncomplete = false;
    _pendingError.clear();
    _archiveMagic.clear();
    Q_EMIT busyChanged();
}

void PavoroWorkspaceActions::request(const QByteArray &verb, const QUrl &url, const QByteArray &body, const QNetworkRequest &networkRequest,
    const Continuation &onSuccess, const QList<int> &acceptedStatus)
{
    // Callers need no check of their own between steps: an account that became unusable ends the
    // operation as canceled, and with no operation under way cancel reports nothing.
    if (!_busy || !canUseAccount()) {
        cancel();
        return;
    }
    if (!acceptableUrl(url, accountUrl())) {
        finish(false, QStringLiteral("The server supplied an invalid workspace URL."));
        return;
    }
    // An empty acceptedStatus stands for the whole 2xx range; a list replaces that range and may
    // contain error codes, such as 405 for MKCOL. onSuccess runs only for an accepted reply and
    // has to start the next step or call finish, otherwise _busy stays set.
    auto *job = new WorkspaceJob(_accountState->account(), url, verb, body, guardedRequest(networkRequest), this);
    // _job names the one request whose reply counts. Signals from another job are dropped by
    // comparing with it.
    _job = job;
    job->setTimeout(workspaceOperationTimeout);
    // The job can be repeated after a 401 and then gets a second reply, so the guard is attached
    // through the hook to each new reply instead of once to the job.
    job->addNewReplyHook([this, job](QNetworkReply *reply) {
        // Only a download has _archive set. The bounded buffer makes Qt read from the network no
        // faster than guardReply writes to disk.
        if (_archive) {
            reply->setReadBufferSize(archiveReadBuffer);
            // Any other answer is buffered whole, up to the limit, so that the guard sees its size.
            connect(reply, &QNetworkReply::metaDataChanged, this, [reply] {
                if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200) {
                    reply->setReadBufferSize(0);
                }
            });
        }
        connect(reply, &QIODevice::readyRead, this, [this, job, reply] { guardReply(job, reply); });
    });
    connect(job, &AbstractNetworkJob::finishedSignal, this,
        [this, job, verb, acceptedStatus, onSuccess] { handleReply(job, verb, acceptedStatus, onSuccess); });
    job->start();
}

void PavoroWorkspaceActions::guardReply(AdminJob *job, QNetworkReply *reply)
{
    // A late signal from an earlier job, or from a first reply that was replaced by a repeat, must
    // not write into the archive.
    if (_job != job || job->reply() != reply) {
        return;
    }
    if (_archive && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200) {
        // Chunks pass through one reused buffer: taking each as a new array of
        // its own made memory grow with the size of the archive.
        _archiveBuffer.resize(archiveReadBuffer);
        while (reply->bytesAvailable() > 0) {
            // The buffer keeps its size between calls, so only the first read bytes of it are
            // valid in the lines below.
            const qint64 read = reply->read(_archiveBuffer.data(), _archiveBuffer.size());
            if (read <= 0) {
                break;
            }
            topUpSignature(&_archiveMagic, QByteArray::fromRawData(_archiveBuffer.constData(), read));
            if (_archive->write(_archiveBuffer.constData(), read) != read) {
                // The error is stored before the abort so that failRequest shows it instead of an
                // HTTP status. If the abort ends the operation at once, finish destroys _archive,
                // hence the immediate return without another pass of the loop.
                _pendingError = _archive->errorString();
                job->abort();
                return;
            }
        }
    } else if (reply->bytesAvailable() > maxWorkspaceReplyBytes) {
        // Nothing is read from such a reply before handleReply, so bytesAvailable is the size
        // received so far. Exactly 8388608 bytes pass; one more stops the job.
        _pendingError = tooLargeText;
        job->abort();
    }
}

void PavoroWorkspaceActions::handleReply(AdminJob *job, const QByteArray &verb, const QList<int> &acceptedStatus, const Continuation &onSuccess)
{
    if (_job != job) {
        return;
    }
    // Cleared before onSuccess, which usually starts the next request and puts its own job here.
    // The job is deleted later because this runs inside its signal and its reply is still read
    // below.
    _job.clear();
    job->deleteLater();
    if (!canUseAccount()) {
        cancel();
        return;
    }
    QNetworkReply *reply = job->reply();
    const int status = reply ? job->httpStatusCode() : 0;
    // For an archive this is only the tail that guardReply has not taken yet, possibly nothing.
    const QByteArray body = reply ? reply->readAll() : QByteArray();
    const bool listed = acceptedStatus.contains(status);
    // Qt reports 4xx and 5xx as errors, so a listed one is let through explicitly: 405 after MKCOL
    // with {201, 405} is fine, while an unlisted 404 fails. A 207 can hide failures of single
    // items, so its body is examined, except for PROPFIND, where 207 is the normal answer. A
    // _pendingError spoils even a good status.
    const bool ok = reply && (reply->error() == QNetworkReply::NoError || (status >= 400 && listed))
        && (acceptedStatus.isEmpty() ? (status >= 200 && status <= 299) : listed) && _pendingError.isEmpty()
        && (status != 207 || verb == "PROPFIND" || multistatusOk(body));
    if (ok) {
        onSuccess(Reply{status, body, reply->rawHeader("VX-FileId")});
        return;
    }
    failRequest(status);
}

void PavoroWorkspaceActions::failRequest(int status)
{
    // The operation ends before the access is cleared. In the other order resetPermissions would
    // cancel it, and the user would read that it was canceled instead of why it failed.
    finish(false, _pendingError.isEmpty() ? workspaceFailureText(status) : _pendingError);
    // These two statuses show that the permission answers no longer match the server, so they are
    // thrown away.
    if (status == 401 || status == 403) {
        _accessApi->clear();
    }
}

void PavoroWorkspaceActions::finish(bool success, const QString &message)
{
    // The first caller decides the result; later calls for the same operation, such as a cancel
    // after a failure, do nothing.
    if (!_busy) {
        return;
    }
    QString text = message;
    if (!success) {
        // If the second of three workspaces fails, _completed is 1 and the message says that one
        // was completed. That one stays changed, as nothing is rolled back.
        if (_completed > 0) {
            text += QStringLiteral(" %1 workspace(s) completed before the error.").arg(_completed);
        }
        if (_mayBeIncomplete) {
            text += QStringLiteral(" A new workspace or metadata file may be incomplete. Refresh before trying again.");
        }
    }
    // The state is reset before the signals go out, so a receiver of finished can start the next
    // operation directly.
    _busy = false;
    _batch.clear();
    _copyNames.clear();
    _specialItems.clear();
    _newNames.clear();
    // Comes before _archive is destroyed, because the transfer's worker writes into that file.
    dropArchiveTransfer();
    // A saved archive has already been released by saveArchive, so this concerns the other
    // endings: the unfinished data is discarded and an existing file at the destination stays as
    // it was.
    if (_archive) {
        _archive->cancelWriting();
        _archive.reset();
    }
    Q_EMIT busyChanged();
    Q_EMIT finished(success, text);
}

void PavoroWorkspaceActions::cancel()
{
    // The guard is emptied first so that the aborted job's finished signal is ignored and cannot
    // report a second result. The method may be called at any time; when idle it emits nothing.
    if (AbstractNetworkJob *job = _job.data()) {
        _job.clear();
        job->abort();
        job->deleteLater();
    }
    finish(false, canceledText);
}

// The permission matrix

bool PavoroWorkspaceActions::hasPermission(const char *name) const
{
    return _accessApi->hasPermission(name);
}

bool PavoroWorkspaceActions::permissionsFresh() const
{
    // Answers do not count while they are being read again, nor after dropPermissions has reset
    // the time. The age runs from the account-wide read, and the later replies for single
    // workspaces do not renew it.
    return canUseAccount() && !_accessApi->busy() && _permissionsReadAt && _clock() - *_permissionsReadAt < freshness;
}

bool PavoroWorkspaceActions::canCreate() const
{
    return permissionsFresh() && hasPermission(workspaceDrivesCreate);
}

bool PavoroWorkspaceActions::can(const QString &action, const OAIDrive &drive) const
{
    // The checks go from least to most demanding: showing details or links needs no permission,
    // opening needs an active workspace, and the rest need fresh answers. An unknown action falls
    // through to false.
    if (!canUseAccount() || !isProject(drive) || !validId(drive.getId())) {
        return false;
    }
    if (action == QLatin1String("details") || action == QLatin1String("web") || action == QLatin1String("link")) {
        return true;
    }
    const bool isActive = active(drive);
    if (action == QLatin1String("open")) {
        return isActive;
    }
    if (!permissionsFresh()) {
        return false;
    }
    // A workspace whose answer has not arrived yields an empty set, so until then only
    // account-wide permissions can allow something.
    const QSet<QString> root = _rootPermissions.value(drive.getId());
    const bool rootManage = root.contains(manageRoot);
    const bool accountManage = hasPermission(drivesReadWrite) || hasPermission(workspaceDrivesReadWriteEnabled);
    // Restoring and deleting are for disabled workspaces only; a workspace has to be disabled
    // before it can be deleted.
    if (action == QLatin1String("restore")) {
        return !isActive && (rootManage || accountManage);
    }
    if (action == QLatin1String("delete")) {
        return !isActive && (rootManage || hasPermission(drivesDelete));
    }
    // Stands before the check for active workspaces, so the quota of a disabled one can be changed
    // too.
    if (action == QLatin1String("quota")) {
        return hasPermission(workspaceDrivesProjectQuota);
    }
    if (!isActive) {
        return false;
    }
    // The account-wide delete permission is enough to disable a workspace but not to rename it,
    // which takes root management or a read-write permission.
    if (action == QLatin1String("disable")) {
        return rootManage || accountManage || hasPermission(drivesDelete);
    }
    if (action == QLatin1String("rename") || action == QLatin1String("subtitle")) {
        return rootManage || accountManage;
    }
    if (action == QLatin1String("description") || action == QLatin1String("image") || action == QLatin1String("icon")) {
        return rootManage;
    }
    if (action == QLatin1String("members")) {
        return root.contains(readMembers);
    }
    if (action == QLatin1String("trash")) {
        return root.contains(readDeleted);
    }
    if (action == QLatin1String("download")) {
        return root.contains(readContent);
    }
    if (action == QLatin1String("duplicate")) {
        return canCreate() && root.contains(readContent);
    }
    return false;
}

bool PavoroWorkspaceActions::readingPermissions() const
{
    // The queue is already filled while the account-wide permissions are being read, so this is
    // true during that stage too, provided there are workspaces.
    return !_permissionsJob.isNull() || !_permissionQueue.isEmpty();
}

void PavoroWorkspaceActions::dropPermissions()
{
    // Emits nothing itself, so callers have to send permissionsChanged afterwards.
    if (AbstractNetworkJob *job = _permissionsJob.data()) {
        _permissionsJob.clear();
        job->abort();
        job->deleteLater();
    }
    _permissionsReadAt.reset();
    _rootPermissions.clear();
    _permissionQueue.clear();
}

void PavoroWorkspaceActions::resetPermissions()
{
    // The hard reset: beyond forgetting the answers it stops a running operation, which
    // accessBusyChanged takes care not to do.
    dropPermissions();
    cancel();
    Q_EMIT permissionsChanged();
}

void PavoroWorkspaceActions::accessBusyChanged()
{
    if (_accessApi->busy()) {
        // A routine re-read (a token refresh, the periodic timer) forgets the
        // cached answers but lets a running operation go on: only a cleared
        // access, a failed read or an unusable account stops it.
        dropPermissions();
        // Refilled after dropPermissions, which empties it. Reading starts in accessFinished, once
        // the account-wide answer is there.
        _permissionQueue = _workspaces;
    }
    // Sent when the client becomes busy and when it becomes idle, since permissionsFresh depends
    // on both.
    Q_EMIT permissionsChanged();
}

void PavoroWorkspaceActions::accessFinished(bool success)
{
    if (success) {
        // The time has to be set first: loadNextPermissions returns at once unless the permissions
        // are fresh.
        _permissionsReadAt = _clock();
        loadNextPermissions();
    } else {
        resetPermissions();
    }
    Q_EMIT permissionsChanged();
}

void PavoroWorkspaceActions::refreshCatalog()
{
    // Reads the permissions of the account and the listed workspaces again; the disabled
    // workspaces are loaded by refreshAccess. It cancels a running operation, so setWorkspaces and
    // periodicRefresh call it only when idle.
    if (!canUseAccount() || _accessApi->busy()) {
        return;
    }
    resetPermissions();
    _permissionQueue = _workspaces;
    _accessApi->refreshAccess();
}

void PavoroWorkspaceActions::setWorkspaces(const QList<OAIDrive> &drives)
{
    _workspaces = drives;
    QSet<QString> shown;
    for (const auto &drive : drives) {
        if (validId(drive.getId())) {
            shown.insert(drive.getId());
        }
    }
    // Answers of workspaces that left the list are dropped. erase returns the next valid iterator,
    // which keeps the loop going.
    for (auto it = _rootPermissions.begin(); it != _rootPermissions.end();) {
        it = shown.contains(it.key()) ? std::next(it) : _rootPermissions.erase(it);
    }
    // While the answers are fresh, only new workspaces are asked about. Going from A and B to B
    // and C drops the answer for A, keeps that for B and queues C.
    if (permissionsFresh()) {
        _permissionQueue.clear();
        for (const auto &drive : drives) {
            if (validId(drive.getId()) && !_rootPermissions.contains(drive.getId())) {
                _permissionQueue.append(drive);
            }
        }
        loadNextPermissions();
    } else if (_accessApi->busy()) {
        // The account-wide read is still running; accessFinished will work through this new queue.
        _permissionQueue = drives;
    } else if (!_busy) {
        // With stale answers and an operation running nothing is started here, as a refresh would
        // cancel that operation. The timer catches up once it has ended.
        refreshCatalog();
    }
}

void PavoroWorkspaceActions::periodicRefresh()
{
    if (!_busy && canUseAccount() && !_workspaces.isEmpty()) {
        refreshCatalog();
    }
}

void PavoroWorkspaceActions::loadNextPermissions()
{
    // One workspace is read at a time, and handlePermissionsReply calls this again for the next.
    // If the answers expire midway the chain stops, and the next refresh builds a new queue.
    if (_permissionsJob || !permissionsFresh()) {
        return;
    }
    // Entries with an unusable id are skipped, because the id becomes part of the URL path below.
    while (!_permissionQueue.isEmpty() && !validId(_permissionQueue.first().getId())) {
        _permissionQueue.removeFirst();
    }
    if (_permissionQueue.isEmpty()) {
        return;
    }
    const QString driveId = _permissionQueue.takeFirst().getId();
    const QUrl url = Utility::concatUrlPath(accountUrl(), QStringLiteral("graph/v1beta1/drives/%1/root/permissions").arg(driveId), QUrlQuery());
    auto *job = new WorkspaceJob(_accountState->account(), url, "GET", QByteArray(), guardedRequest(QNetworkRequest()), this);
    // A reply from the HTTP cache could show permissions that have been changed since.
    job->setCacheLoadControl(QNetworkRequest::AlwaysNetwork);
    job->setTimeout(permissionsTimeout);
    _permissionsJob = job;
    job->setReplyLimit(maxWorkspaceReplyBytes);
    connect(job, &AbstractNetworkJob::finishedSignal, this, [this, job, driveId] { handlePermissionsReply(job, driveId); });
    job->start();
}

void PavoroWorkspaceActions::handlePermissionsReply(AbstractNetworkJob *job, const QString &driveId)
{
    if (_permissionsJob != job) {
        return;
    }
    _permissionsJob.clear();
    job->deleteLater();
    if (!canUseAccount()) {
        resetPermissions();
        return;
    }
    const int status = job->httpStatusCode();
    // A 401 concerns the login, not this workspace, so the whole access is cleared. Other failures
    // affect only the one workspace.
    if (status == 401) {
        _accessApi->clear();
        return;
    }
    // Stays empty on a failure or an unreadable body and is stored all the same. The workspace
    // then counts as answered with no rights, and setWorkspaces does not ask for it again until
    // the next refresh.
    QSet<QString> allowed;
    QNetworkReply *reply = job->reply();
    if (reply && reply->error() == QNetworkReply::NoError && status == 200) {
        const QByteArray body = reply->readAll();
        if (body.size() <= maxWorkspaceReplyBytes) {
            const QJsonArray values = QJsonDocument::fromJson(body).object().value(QLatin1String("@ostrand.permissions.actions.allowedValues")).toArray();
            for (const auto &value : values) {
                if (value.isString()) {
                    allowed.insert(value.toString());
                }
            }
        }
    }
    // The list may have changed while the request was under way; an answer for a workspace no
    // longer listed is discarded.
    for (const auto &drive : std::as_const(_workspaces)) {
        if (drive.getId() == driveId) {
            _rootPermissions.insert(driveId, allowed);
            break;
        }
    }
    Q_EMIT permissionsChanged();
    loadNextPermissions();
}

// The catalogue of disabled workspaces

void PavoroWorkspaceActions::refreshAccess()
{
    if (!canUseAccount()) {
        return;
    }
    // Calls during a running load are merged into one flag, so several of them cause a single
    // further load.
    if (_catalogApi->busy()) {
        _catalogRefreshQueued = true;
        return;
    }
    // Tells catalogFinished that the next result belongs to the access check and not to the
    // loading of records.
    _catalogLoadPending = true;
    _catalogApi->refreshAccess();
}

void PavoroWorkspaceActions::catalogFinished(bool success)
{
    // A successful refresh comes here twice, first after the access check, which starts the load,
    // and then after the load itself. The early return keeps a queued refresh waiting until the
    // second time.
    if (_catalogLoadPending) {
        _catalogLoadPending = false;
        if (success && _catalogApi->canRead(PavoroAdminApi::Workspaces)) {
            _catalogApi->load(PavoroAdminApi::Workspaces);
            return;
        }
        clearCatalog();
    } else if (!success) {
        clearCatalog();
    }
    if (_catalogRefreshQueued) {
        _catalogRefreshQueued = false;
        // Started from the event loop, so that the client is not asked again from inside its own
        // signal.
        QTimer::singleShot(0, this, &PavoroWorkspaceActions::refreshAccess);
    }
}

void PavoroWorkspaceActions::catalogRecordsLoaded(int resource, const QJsonArray &records)
{
    if (resource != PavoroAdminApi::Workspaces) {
        return;
    }
    _catalog.clear();
    for (const auto &record : records) {
        OAIDrive drive;
        // A record that is not a JSON object gives an empty drive, whose type is not "project", so
        // the filter below removes it.
        drive.fromJsonObject(record.toObject());
        if (isProject(drive) && !active(drive)) {
            _catalog.append(drive);
        }
    }
    Q_EMIT catalogChanged();
}

void PavoroWorkspaceActions::clearCatalog()
{
    _catalog.clear();
    Q_EMIT catalogChanged();
}

// Workspace changes

bool PavoroWorkspaceActions::patch(const QList<OAIDrive> &drives, const QJsonObject &changes)
{
    if (changes.isEmpty()) {
        return false;
    }
    // Maps the JSON key to the action that can checks. The key "description" is the subtitle; the
    // action called "description" concerns the readme file. A key missing here refuses the whole
    // call.
    static const QHash<QString, QString> actionOfKey{{QStringLiteral("name"), QStringLiteral("rename")},
        {QStringLiteral("description"), QStringLiteral("subtitle")}, {QStringLiteral("quota"), QStringLiteral("quota")}};
    for (const QString &key : changes.keys()) {
        const QString action = actionOfKey.value(key);
        if (action.isEmpty()) {
            return false;
        }
        // Every change is checked for every drive before the first request, so a missing
        // permission cannot leave the batch half done.
        for (const auto &drive : drives) {
            if (!can(action, drive)) {
                return false;
            }
        }
    }
    if (!beginBatch(drives)) {
        return false;
    }
    patchNext(changes, "PATCH", false, false);
    return true;
}

bool PavoroWorkspaceActions::disable(const QList<OAIDrive> &drives, bool restore)
{
    const QString action = restore ? QStringLiteral("restore") : QStringLiteral("disable");
    for (const auto &drive : drives) {
        if (!can(action, drive)) {
            return false;
        }
    }
    if (!beginBatch(drives)) {
        return false;
    }
    // The same DELETE serves to disable and to delete; the Purge header, absent here, makes the
    // difference. Restoring is a PATCH with a Restore header.
    patchNext({}, restore ? "PATCH" : "DELETE", restore, false);
    return true;
}

bool PavoroWorkspaceActions::remove(const QList<OAIDrive> &drives)
{
    for (const auto &drive : drives) {
        if (!can(QStringLiteral("delete"), drive)) {
            return false;
        }
    }
    if (!beginBatch(drives)) {
        return false;
    }
    patchNext({}, "DELETE", false, true);
    return true;
}

void PavoroWorkspaceActions::patchNext(const QJsonObject &changes, const QByteArray &verb, bool restore, bool purge)
{
    // Calls itself through the continuation until the batch is empty, one workspace per request.
    // The first failure ends the operation and the remaining drives are left untouched.
    if (_batch.isEmpty()) {
        finish(true, purge ? QStringLiteral("Workspaces deleted.") : QStringLiteral("Workspace changes saved."));
        return;
    }
    const OAIDrive drive = _batch.takeFirst();
    QNetworkRequest networkRequest = jsonRequest();
    // With If-Match the server refuses the change if the workspace is no longer in the state that
    // was listed.
    if (!drive.getETag().isEmpty()) {
        networkRequest.setRawHeader("If-Match", drive.getETag().toUtf8());
    }
    if (restore) {
        networkRequest.setRawHeader("Restore", "T");
    }
    if (purge) {
        networkRequest.setRawHeader("Purge", "T");
    }
    QByteArray body;
    if (verb != "DELETE") {
        // A PATCH body always carries a name: a change of only the description is sent with the
        // current name added, and a restore, whose changes are empty, sends the name alone.
        QJsonObject withName = changes;
        if (!withName.contains(QLatin1String("name"))) {
            withName.insert(QStringLiteral("name"), drive.getName());
        }
        body = compactJson(withName);
    }
    const QList<int> accepted = verb == "DELETE" ? QList<int>{200, 204} : QList<int>{200};
    request(verb, drivesUrl(drive.getId()), body, networkRequest,
        [this, changes, verb, restore, purge](const Reply &) {
            ++_completed;
            patchNext(changes, verb, restore, purge);
        },
        accepted);
}

// Creation and duplication

bool PavoroWorkspaceActions::create(const QString &name)
{
    if (!canCreate() || !validName(name) || _busy) {
        return false;
    }
    startOperation();
    const QJsonObject body{{QStringLiteral("name"), name}, {QStringLiteral("driveType"), QStringLiteral("project")}};
    request("POST", drivesUrl(QString()), compactJson(body), jsonRequest(), [this](const Reply &) { finish(true, QStringLiteral("Workspace created.")); },
        {200, 201});
    return true;
}

bool PavoroWorkspaceActions::duplicate(const QList<OAIDrive> &drives, const QStringList &newNames)
{
    // Names and drives are paired by position, so the counts must agree.
    if (drives.size() != newNames.size() || !std::all_of(newNames.begin(), newNames.end(), validName)) {
        return false;
    }
    for (const auto &drive : drives) {
        if (!can(QStringLiteral("duplicate"), drive)) {
            return false;
        }
    }
    if (!beginBatch(drives)) {
        return false;
    }
    _newNames = newNames;
    duplicateNext();
    return true;
}

void PavoroWorkspaceActions::duplicateNext()
{
    // One round per workspace: create the new one, list the source's top level, copy entry by
    // entry, then register the readme and image. linkNextSpecial leads back here.
    if (_batch.isEmpty()) {
        _mayBeIncomplete = false;
        finish(true, QStringLiteral("Workspaces duplicated."));
        return;
    }
    _source = _batch.takeFirst();
    // Taken in step with _batch, so the name belongs to _source.
    const QString name = _newNames.takeFirst();
    QJsonObject body{{QStringLiteral("name"), name}, {QStringLiteral("description"), _source.getDescription()}};
    const OpenAPI::OAIQuota quota = _source.getQuota();
    // The quota is copied only if the account may set quotas and the source has a valid,
    // non-negative total; otherwise the field is left out.
    if (hasPermission(workspaceDrivesProjectQuota) && quota.isTotalValid() && quota.getTotal() >= 0) {
        body.insert(QStringLiteral("quota"), QJsonObject{{QStringLiteral("total"), quota.getTotal()}});
    }
    request("POST", drivesUrl(QString()), compactJson(body), jsonRequest(), [this](const Reply &reply) { newDriveCreated(reply); }, {200, 201});
}

void PavoroWorkspaceActions::newDriveCreated(const Reply &reply)
{
    // From here on a failure leaves a half-made workspace behind.
    _mayBeIncomplete = true;
    _target = OAIDrive();
    _target.fromJsonObject(QJsonDocument::fromJson(reply.body).object());
    const QUrl targetUrl = webDavUrl(_target, QString());
    // The reply is checked before anything is copied. A target with the same WebDAV URL as the
    // source would make the copies run from the workspace onto itself.
    if (!validName(_target.getId()) || !validName(_target.getRoot().getId()) || _target.getRoot().getWebDavUrl().isEmpty()
        || targetUrl == webDavUrl(_source, QString())) {
        finish(false, QStringLiteral("The server returned an invalid new workspace."));
        return;
    }
    _copyNames.clear();
    _specialItems = _source.getSpecial();
    request("PROPFIND", webDavUrl(_source, QString()), QByteArray(), propfindRequest("1"), [this](const Reply &listing) { sourceListed(listing); },
        {207});
}

void PavoroWorkspaceActions::sourceListed(const Reply &reply)
{
    const QUrl rootUrl(_source.getRoot().getWebDavUrl());
    QString rootPath = rootUrl.path(QUrl::FullyDecoded);
    // The closing slash makes the prefix test in collectEntry stop at a whole path segment:
    // "/dav/a/" does not match "/dav/ab/x".
    if (!rootPath.endsWith(QLatin1Char('/'))) {
        rootPath += QLatin1Char('/');
    }
    // One unusable entry fails the whole listing, so a copy never silently lacks something.
    bool refused = false;
    LsColXMLParser parser;
    // The lambda captures local variables by reference, which holds because the parser is local
    // too and its signals arrive during parse.
    connect(&parser, &LsColXMLParser::directoryListingIterated, this, [&](const QString &href) {
        if (!refused && !collectEntry(href, rootUrl, rootPath)) {
            refused = true;
        }
    });
    QHash<QString, qint64> sizes;
    if (!parser.parse(reply.body, &sizes, QString()) || refused) {
        finish(false, QStringLiteral("Could not read all workspace contents."));
        return;
    }
    // A second COPY of the same name would fail, since the target then exists and Overwrite is
    // "F".
    _copyNames.removeDuplicates();
    copyNext();
}

bool PavoroWorkspaceActions::collectEntry(const QString &listedHref, const QUrl &rootUrl, const QString &rootPath)
{
    QString href = listedHref;
    if (!href.startsWith(QLatin1Char('/'))) {
        // An absolute URL must name the source's own server: it is cut after its authority.
        const qsizetype authority = href.indexOf(QLatin1String("://"));
        const qsizetype cut = authority < 0 ? -1 : href.indexOf(QLatin1Char('/'), authority + 3);
        if (cut < 0) {
            return false;
        }
        const QUrl server(href.left(cut), QUrl::StrictMode);
        const int defaultPort = rootUrl.scheme() == QLatin1String("https") ? 443 : 80;
        if (!server.isValid() || !server.userInfo().isEmpty() || server.scheme() != rootUrl.scheme()
            || server.host(QUrl::FullyDecoded) != rootUrl.host(QUrl::FullyDecoded) || server.port(defaultPort) != rootUrl.port(defaultPort)) {
            return false;
        }
        href = href.mid(cut);
    }
    while (href.endsWith(QLatin1Char('/'))) {
        href.chop(1);
    }
    // The listing contains the root itself, which is accepted but not copied.
    if (href + QLatin1Char('/') == rootPath) {
        return true;
    }
    // With the root "/dav/a/" the entry "/dav/a/Docs" gives "Docs". The value is used only after
    // the prefix has been confirmed.
    const QString rest = href.mid(rootPath.size());
    if (!href.startsWith(rootPath) || !validName(rest)) {
        return false;
    }
    _copyNames.append(rest);
    return true;
}

void PavoroWorkspaceActions::copyNext()
{
    if (_copyNames.isEmpty()) {
        linkNextSpecial();
        return;
    }
    const QString name = _copyNames.takeFirst();
    const QUrl destination = webDavUrl(_target, name);
    // The destination travels in a header, where the URL check in request does not reach it, so it
    // is checked here.
    if (!acceptableUrl(destination, accountUrl())) {
        finish(false, QStringLiteral("The server supplied an invalid workspace URL."));
        return;
    }
    QNetworkRequest copyRequest;
    copyRequest.setRawHeader("Destination", destination.toEncoded(QUrl::FullyEncoded));
    // Overwrite "F" makes the copy fail instead of replacing something already in the target.
    // Depth "infinity" takes folders with their contents, which is why a listing of the top level
    // is enough.
    copyRequest.setRawHeader("Overwrite", "F");
    copyRequest.setRawHeader("Depth", "infinity");
    request("COPY", webDavUrl(_source, name), QByteArray(), copyRequest, [this](const Reply &) { copyNext(); }, {201, 204, 207});
}

void PavoroWorkspaceActions::linkNextSpecial()
{
    if (_specialItems.isEmpty()) {
        // This workspace is complete, so a failure in the next one counts it as done and does not
        // warn about it. newDriveCreated raises the flag again for the next target.
        ++_completed;
        _mayBeIncomplete = false;
        duplicateNext();
        return;
    }
    const OpenAPI::OAIDriveItem item = _specialItems.takeFirst();
    const QString kind = item.getSpecialFolder().getName();
    // Only the image and the readme are registered on the copy; special items of other kinds are
    // passed over.
    if (kind != QLatin1String("image") && kind != QLatin1String("readme")) {
        linkNextSpecial();
        return;
    }
    if (!validName(item.getName())) {
        finish(false, QStringLiteral("The workspace metadata path is invalid."));
        return;
    }
    // The copied file has its own id in the target, unknown here. The empty header makes
    // registerSpecial look it up.
    registerSpecial(_target, kind, QStringLiteral(".space/") + item.getName(), QByteArray(), [this] { linkNextSpecial(); });
}

// Readme, image and icon

bool PavoroWorkspaceActions::readDescription(const OAIDrive &drive)
{
    if (!can(QStringLiteral("description"), drive) || !beginBatch({drive})) {
        return false;
    }
    const QList<OpenAPI::OAIDriveItem> special = drive.getSpecial();
    const auto readme = std::find_if(special.begin(), special.end(),
        [](const OpenAPI::OAIDriveItem &item) { return item.getSpecialFolder().getName() == QLatin1String("readme"); });
    if (readme == special.end()) {
        // A workspace without a readme is a success with empty text. Here and below finish comes
        // first, so receivers of descriptionLoaded find the object idle.
        finish(true, QString());
        Q_EMIT descriptionLoaded(drive, QString());
        return true;
    }
    if (!validName(readme->getName())) {
        finish(false, QStringLiteral("The workspace description path is invalid."));
        return true;
    }
    request("GET", webDavUrl(drive, QStringLiteral(".space/") + readme->getName()), QByteArray(), QNetworkRequest(),
        [this, drive](const Reply &reply) {
            if (reply.body.size() > readmeLimit) {
                finish(false, QStringLiteral("The workspace description is too large."));
                return;
            }
            finish(true, QString());
            Q_EMIT descriptionLoaded(drive, QString::fromUtf8(reply.body));
        },
        {200});
    return true;
}

bool PavoroWorkspaceActions::writeSpecial(const OAIDrive &drive, const QString &kind, const QByteArray &data)
{
    const bool readme = kind == QLatin1String("readme");
    // A kind other than the readme is first checked like an image; the next condition then refuses
    // an unknown one.
    if (!can(readme ? QStringLiteral("description") : QStringLiteral("image"), drive)) {
        return false;
    }
    if ((!readme && kind != QLatin1String("image")) || data.size() > (readme ? readmeLimit : imageLimit) || !active(drive) || !beginBatch({drive})) {
        return false;
    }
    // Each write goes to a new file name. The workspace keeps using its present file until the
    // final PATCH, so a failed upload does not damage it.
    const QString path = QStringLiteral(".space/pavoro-%1%2")
                             .arg(QUuid::createUuid().toString(QUuid::WithoutBraces), readme ? QStringLiteral(".md") : QStringLiteral(".png"));
    const QByteArray contentType = readme ? QByteArrayLiteral("text/markdown; charset=utf-8") : QByteArrayLiteral("image/png");
    // The continuations are defined from last to first, as each captures the one that follows it.
    // They capture by value because they run long after this method has returned.
    const auto registered = [this] {
        _mayBeIncomplete = false;
        finish(true, QStringLiteral("Workspace changes saved."));
    };
    const auto uploaded = [this, drive, kind, path, registered](const Reply &reply) {
        // The file exists now, but the workspace does not point at it yet.
        _mayBeIncomplete = true;
        registerSpecial(drive, kind, path, reply.fileIdHeader, registered);
    };
    const auto folderReady = [this, drive, path, contentType, data, uploaded](const Reply &) {
        QNetworkRequest upload;
        // Makes the server refuse the upload if the name already exists.
        upload.setRawHeader("If-None-Match", "*");
        upload.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
        request("PUT", webDavUrl(drive, path), data, upload, uploaded, {200, 201, 204});
    };
    // WebDAV answers 405 to MKCOL when the folder is already there, which is just as good as
    // having created it.
    request("MKCOL", webDavUrl(drive, QStringLiteral(".space")), QByteArray(), QNetworkRequest(), folderReady, {201, 405});
    return true;
}

void PavoroWorkspaceActions::registerSpecial(const OAIDrive &drive, const QString &kind, const QString &path, const QByteArray &fileIdHeader,
    const std::function<void()> &then)
{
    const auto link = [this, drive, kind, then](const QString &id) {
        const QJsonObject item{{QStringLiteral("id"), id}, {QStringLiteral("specialFolder"), QJsonObject{{QStringLiteral("name"), kind}}}};
        const QJsonObject body{{QStringLiteral("name"), drive.getName()}, {QStringLiteral("special"), QJsonArray{item}}};
        request("PATCH", drivesUrl(drive.getId()), compactJson(body), jsonRequest(), [then](const Reply &) { then(); }, {200});
    };
    // An upload may return the file's id in its header, which saves a request. If that id is
    // missing or unusable, fileId asks the server by path.
    const QString id = QString::fromUtf8(fileIdHeader);
    if (validName(id)) {
        link(id);
    } else {
        fileId(drive, path, link);
    }
}

void PavoroWorkspaceActions::fileId(const OAIDrive &drive, const QString &path, const std::function<void(const QString &)> &then)
{
    // Depth "0" limits the answer to the file itself, so candidate receives the id of that one
    // entry.
    request("PROPFIND", webDavUrl(drive, path), QByteArray(), propfindRequest("0"),
        [this, then](const Reply &reply) {
            QString candidate;
            LsColXMLParser parser;
            connect(&parser, &LsColXMLParser::directoryListingIterated, this,
                [&candidate](const QString &, const QMap<QString, QString> &properties) { candidate = properties.value(QStringLiteral("fileid")); });
            QHash<QString, qint64> sizes;
            if (!parser.parse(reply.body, &sizes, QString()) || !validName(candidate)) {
                finish(false, QStringLiteral("The server did not return a metadata file ID."));
                return;
            }
            then(candidate);
        },
        {207});
}

// Archive download

QUrl PavoroWorkspaceActions::archiveUrl() const
{
    if (!canUseAccount()) {
        return {};
    }
    const QUrl account = accountUrl();
    const QVariantList archivers =
        _accountState->account()->capabilities().raw().value(QStringLiteral("files")).toMap().value(QStringLiteral("archivers")).toList();
    // Takes the first enabled archiver on the account's own scheme, host and port; entries
    // pointing elsewhere are passed over. An empty result means that no download is offered.
    for (const auto &entry : archivers) {
        const QVariantMap archiver = entry.toMap();
        if (!archiver.value(QStringLiteral("enabled")).toBool()) {
            continue;
        }
        const QString text = archiver.value(QStringLiteral("archiver_url")).toString();
        QUrl url(text);
        if (url.isRelative()) {
            url = Utility::concatUrlPath(account, text, QUrlQuery());
        }
        if (url.scheme() == account.scheme() && url.host(QUrl::FullyDecoded) == account.host(QUrl::FullyDecoded) && url.port() == account.port()
            && url.userInfo().isEmpty() && !url.hasFragment()) {
            return url;
        }
    }
    return {};
}

bool PavoroWorkspaceActions::archiveAvailable() const
{
    return !archiveUrl().isEmpty();
}

bool PavoroWorkspaceActions::download(const QList<OAIDrive> &drives, const QString &destination)
{
    const QUrl archiver = archiveUrl();
    if (destination.isEmpty() || archiver.isEmpty()) {
        return false;
    }
    for (const auto &drive : drives) {
        if (!can(QStringLiteral("download"), drive)) {
            return false;
        }
    }
    if (!beginBatch(drives)) {
        return false;
    }
    // QSaveFile collects the data apart from the destination, and only commit puts it in place.
    _archive = std::make_unique<QSaveFile>(destination);
    if (!_archive->open(QIODevice::WriteOnly)) {
        // The operation has already begun, so the failure is reported through finished and the
        // method still returns true.
        finish(false, QStringLiteral("Could not open the archive destination."));
        return true;
    }
    QUrl url = archiver;
    // Starting from the URL's own query keeps parameters the archiver address already has. The ids
    // are encoded first, so "a&b" becomes "a%26b" and does not split into two parameters.
    QUrlQuery query(url);
    for (const auto &drive : drives) {
        query.addQueryItem(QStringLiteral("id"), QString::fromLatin1(QUrl::toPercentEncoding(drive.getRoot().getId())));
    }
    url.setQuery(query);
    if (!streamArchive(url)) {
        requestArchive(url);
    }
    return true;
}

void PavoroWorkspaceActions::requestArchive(const QUrl &url)
{
    // guardReply writes the body into _archive while it arrives; the Reply passed on carries only
    // the remainder.
    request("GET", url, QByteArray(), QNetworkRequest(), [this](const Reply &reply) { saveArchive(reply); }, {200});
}

bool PavoroWorkspaceActions::streamArchive(const QUrl &url)
{
    // Whatever the archive's own transfer cannot do as the account's requests
    // do goes the way of every other request (refused URLs included, so that
    // they are reported in one place).
    if (!canUseAccount() || !acceptableUrl(url, accountUrl())) {
        return false;
    }
    const auto archiveRequest = ArchiveTransfer::requestFor(_accountState->account(), url, workspaceOperationTimeout, maxWorkspaceReplyBytes);
    if (!archiveRequest) {
        return false;
    }
    // The transfer gets a bare pointer to the file, so it has to be stopped before _archive is
    // reset; finish and the destructor keep to that order.
    auto *transfer = new ArchiveTransfer(*archiveRequest, _archive.get(), this);
    _archiveTransfer = transfer;
    connect(transfer, &ArchiveTransfer::finished, this, [this, transfer, url] { archiveTransferEnded(transfer, url); });
    transfer->start();
    return true;
}

void PavoroWorkspaceActions::archiveTransferEnded(ArchiveTransfer *transfer, const QUrl &url)
{
    if (_archiveTransfer != transfer) {
        return;
    }
    _archiveTransfer.clear();
    transfer->deleteLater();
    if (!canUseAccount()) {
        cancel();
        return;
    }
    // The transfer wrote the bytes itself, past guardReply, so the signature has to be fetched
    // from it for the check in saveArchive.
    _archiveMagic = transfer->signature();
    const int status = transfer->status();
    switch (transfer->outcome()) {
    case ArchiveTransfer::Outcome::HandBack:
        // The operation stays open and the download continues as an ordinary request into the same
        // file.
        requestArchive(url);
        return;
    case ArchiveTransfer::Outcome::Complete:
        if (status == 200) {
            // The body is empty because the data is already in the file; saveArchive then checks
            // the signature and commits. A completed transfer with another status ends in
            // failRequest below.
            saveArchive(Reply{status, QByteArray(), QByteArray()});
            return;
        }
        break;
    case ArchiveTransfer::Outcome::WriteFailed:
        _pendingError = transfer->errorString();
        break;
    case ArchiveTransfer::Outcome::TooLarge:
        _pendingError = tooLargeText;
        break;
    case ArchiveTransfer::Outcome::NetworkError:
        break;
    }
    failRequest(status);
}

void PavoroWorkspaceActions::dropArchiveTransfer()
{
    if (ArchiveTransfer *transfer = _archiveTransfer.data()) {
        // Emptied first, so that a finished signal during the abort is ignored by
        // archiveTransferEnded. After a transfer that ended by itself there is nothing left to do
        // here.
        _archiveTransfer.clear();
        // Returns once the worker has let go of the destination.
        transfer->abort();
        transfer->deleteLater();
    }
}

void PavoroWorkspaceActions::saveArchive(const Reply &reply)
{
    topUpSignature(&_archiveMagic, reply.body);
    // The order matters: an answer that is not a ZIP, such as an HTML page sent with status 200,
    // fails at the signature and never replaces the destination. Only then is the remainder
    // written and the file committed.
    if (isArchiveSignature(_archiveMagic) && _archive->write(reply.body) == reply.body.size() && _archive->commit()) {
        // Released before finish, which would otherwise try to cancel the writing.
        _archive.reset();
        finish(true, QStringLiteral("Workspace archive saved."));
        return;
    }
    finish(false, QStringLiteral("The workspace archive could not be saved."));
}

} // namespace VXS
