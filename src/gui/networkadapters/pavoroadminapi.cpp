/*
 * Runs the administration requests of one account, one operation at a time. A public operation
 * checks ids and permissions, begin() takes the busy flag, request() sends an AdminJob,
 * handleReply() passes the JSON object to the continuation, and finish() releases the flag and
 * reports the outcome. refreshAccess() has to succeed first, because it fills the permissions that
 * the other operations consult; it chains its requests within one busy period. clear() drops the
 * running job together with what was learned about the account.
 */
#include "pavoroadminapi.h"

#include "adminjob.h"

#include "gui/accounts/accountstate.h"
#include "urlsecurity.h"

#include "common/utility.h"
#include "libsync/account.h"
#include "libsync/capabilities.h"
#include "libsync/creds/abstractcredentials.h"
#include "libsync/httplogger.h"

#include <QtCore/QBuffer>
#include <QtCore/QJsonDocument>
#include <QtCore/QUrlQuery>
#include <QtNetwork/QNetworkReply>

using namespace std::chrono_literals;

namespace VXS {

namespace {
    // These limits bound what a server can make the client hold. Entries and pages are counted in
    // collection(), roles in storeRoles(), and the reply size is enforced by the job and once more
    // in handleReply().
    constexpr qsizetype maxIdLength = 512;
    constexpr qsizetype maxRoles = 1000;
    constexpr qsizetype maxRecords = 10000;
    constexpr int maxPages = 100;
    constexpr qint64 maxReplyBytes = 8388608;
    constexpr auto requestTimeout = 30s;

    const QString graphPrefix = QStringLiteral("graph/v1.0/");
    const QString permissionsListPath = QStringLiteral("api/v0/settings/permissions-list");

    // has() looks these names up exactly as written in the set the server sent, so a changed
    // letter would silently withdraw the feature.
    const char accountsReadWrite[] = "Accounts.ReadWrite.all";
    const char groupsReadWrite[] = "Groups.ReadWrite.all";
    const char drivesList[] = "Drives.List.all";
    const char drivesCreate[] = "Drives.Create.all";
    const char drivesReadWriteEnabled[] = "Drives.ReadWriteEnabled.all";
    const char drivesProjectQuota[] = "Drives.ReadWriteProjectQuota.all";
    const char drivesPersonalQuota[] = "Drives.ReadWritePersonalQuota.all";
    const char rolesReadWrite[] = "Roles.ReadWrite.all";

    bool readOnly(const QJsonObject &capabilities, const QString &attribute)
    {
        const QJsonArray attributes = capabilities.value(QLatin1String("read_only_attributes")).toArray();
        for (const auto &entry : attributes) {
            if (entry.isString() && entry.toString() == attribute) {
                return true;
            }
        }
        return false;
    }

    // Only these keys may appear in the fields given to save(). accountEnabled is not among those
    // of users, so it can be changed only through setLogin(), which refuses the signed-in account.
    QStringList allowedKeys(PavoroAdminApi::Resource resource)
    {
        switch (resource) {
        case PavoroAdminApi::Users:
            return {QStringLiteral("onPremisesSamAccountName"), QStringLiteral("displayName"), QStringLiteral("mail"), QStringLiteral("passwordProfile")};
        case PavoroAdminApi::Groups:
            return {QStringLiteral("displayName"), QStringLiteral("description")};
        case PavoroAdminApi::Workspaces:
            return {QStringLiteral("name"), QStringLiteral("description"), QStringLiteral("quota")};
        }
        return {};
    }
}

// Ids are pasted into URL paths, so characters that could change the path are refused: "a/b" would
// add a segment, ".." would climb one level, "?" or "#" would end the path and "%" could start an
// escape. Spaces and control characters (codes up to 32, and 127) are refused too. Ids received
// from the server pass the same test before they are kept.
bool isSafeId(const QString &id)
{
    if (id.isEmpty() || id.size() > maxIdLength || id == QLatin1String(".") || id == QLatin1String("..")) {
        return false;
    }
    for (const QChar c : id) {
        const char16_t code = c.unicode();
        if (code <= 32 || code == 127 || c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('?')
            || c == QLatin1Char('#')) {
            return false;
        }
    }
    return true;
}

// Paths and queries are not compared; collection() checks the path itself. port() gives -1 when no
// port is written, so an explicit 443 and a left-out port count as different.
bool isSameServer(const QUrl &url, const QUrl &reference)
{
    return url.scheme() == reference.scheme() && url.host(QUrl::FullyDecoded) == reference.host(QUrl::FullyDecoded)
        && url.port() == reference.port() && url.userInfo().isEmpty() && reference.userInfo().isEmpty() && !url.hasFragment();
}

PavoroAdminApi::PavoroAdminApi(AccountState *accountState, QObject *parent, bool loadRoles)
    : QObject(parent)
    , _accountState(accountState)
    , _loadRoles(loadRoles)
{
    if (!accountState || !accountState->account()) {
        return;
    }
    // Losing the sign-in drops everything at once. Gaining it starts a refresh only while no
    // identity is known, so further state changes do not repeat the requests.
    connect(accountState, &AccountState::stateChanged, this, [this] {
        if (!authenticated()) {
            clear();
        } else if (!_busy && _selfId.isEmpty()) {
            refreshAccess();
        }
    });
    // Unlike a mere state change, fetched credentials renew the permissions even when the identity
    // is already known.
    connect(accountState->account(), &Account::credentialsFetched, this, [this] {
        if (!_busy) {
            refreshAccess();
        }
    });
    connect(accountState, &QObject::destroyed, this, &PavoroAdminApi::clear);
}

PavoroAdminApi::~PavoroAdminApi()
{
    // _job is emptied before the abort, so if abort() reports the end of the job right away,
    // handleReply() finds no match and leaves this half-destroyed object alone.
    if (AdminJob *job = _job.data()) {
        _job.clear();
        job->abort();
    }
}

QUrl PavoroAdminApi::accountUrl() const
{
    if (!_accountState || !_accountState->account()) {
        return {};
    }
    return _accountState->account()->url();
}

// The permission checks come through here by way of has(), and request() asks again before
// sending. An account whose URL is not HTTPS therefore gets no administration at all, whatever
// permissions it has.
bool PavoroAdminApi::authenticated() const
{
    if (!_accountState || _accountState->isSignedOut()) {
        return false;
    }
    Account *account = _accountState->account();
    if (!account || !account->credentials() || !account->credentials()->ready()) {
        return false;
    }
    return isHttpsUrl(account->url());
}

bool PavoroAdminApi::has(const char *name) const
{
    return authenticated() && _permissions.contains(QString::fromLatin1(name));
}

// Answers no while a refresh is running, whereas has() already sees the new set.
// storePermissions() depends on that difference: it calls canRead() before finish() has reset
// _refreshing.
bool PavoroAdminApi::hasPermission(const char *name) const
{
    return !_refreshing && has(name);
}

// Users and groups have no separate read permission here, so for them reading and updating are
// allowed together. Workspaces can be listed without being changeable.
bool PavoroAdminApi::canRead(Resource resource) const
{
    switch (resource) {
    case Users:
        return has(accountsReadWrite);
    case Groups:
        return has(groupsReadWrite);
    case Workspaces:
        return has(drivesList);
    }
    return false;
}

bool PavoroAdminApi::available() const
{
    return canRead(Users) || canRead(Groups) || canRead(Workspaces);
}

bool PavoroAdminApi::canCreate(Resource resource) const
{
    switch (resource) {
    case Users:
        return canRead(Users) && !userCapabilities().value(QLatin1String("create_disabled")).toBool();
    case Groups:
        return canRead(Groups);
    case Workspaces:
        return canRead(Workspaces) && has(drivesCreate);
    }
    return false;
}

bool PavoroAdminApi::canUpdate(Resource resource) const
{
    if (resource == Workspaces) {
        return canRead(Workspaces) && has(drivesReadWriteEnabled);
    }
    return canRead(resource);
}

bool PavoroAdminApi::canDelete(Resource resource) const
{
    if (resource == Users) {
        return canRead(Users) && !userCapabilities().value(QLatin1String("delete_disabled")).toBool();
    }
    return canUpdate(resource);
}

// Independent of canUpdate(): an account that may only set quotas still gets through save() if
// quota is the only field.
bool PavoroAdminApi::canSetQuota() const
{
    return canRead(Workspaces) && has(drivesProjectQuota);
}

bool PavoroAdminApi::canSetPersonalQuota() const
{
    // The attribute is looked up as "drive.quota", without the "user." prefix that
    // userFieldWritable() puts before a name such as "mail".
    return canRead(Users) && has(drivesPersonalQuota) && !readOnly(userCapabilities(), QStringLiteral("drive.quota"));
}

bool PavoroAdminApi::userFieldWritable(const QString &field) const
{
    return canRead(Users) && !readOnly(userCapabilities(), QStringLiteral("user.") + field);
}

bool PavoroAdminApi::canAssignRoles() const
{
    return has(rolesReadWrite) && userFieldWritable(QStringLiteral("appRoleAssignments"));
}

QJsonObject PavoroAdminApi::userCapabilities() const
{
    if (!_accountState || !_accountState->account()) {
        return {};
    }
    // A level missing from the capabilities gives an empty object. The disabling flags then read
    // as false and no attribute is read-only, so only the permissions still restrict.
    const QVariantMap raw = _accountState->account()->capabilities().raw();
    const QVariantMap users = raw.value(QStringLiteral("graph")).toMap().value(QStringLiteral("users")).toMap();
    return QJsonObject::fromVariantMap(users);
}

// False means that nothing was sent and no operationFinished will follow. After true, each path
// must reach finish() or clear(), or the object stays busy and refuses all further operations.
bool PavoroAdminApi::begin()
{
    if (_busy || !authenticated()) {
        return false;
    }
    _busy = true;
    Q_EMIT busyChanged();
    return true;
}

void PavoroAdminApi::finish(bool success, const QString &message)
{
    // A refresh that fails leaves no partial access behind: if the permissions were stored but the
    // request for the roles failed, the permissions go as well.
    if (!success && _refreshing) {
        _permissions.clear();
        _roles = {};
        _selfId.clear();
        Q_EMIT cleared();
        Q_EMIT accessChanged();
    }
    // The flags fall before the signals, so that a slot of operationFinished can start the next
    // operation directly.
    _busy = false;
    _refreshing = false;
    Q_EMIT busyChanged();
    Q_EMIT operationFinished(success, message);
}

void PavoroAdminApi::clear()
{
    // With _job emptied first, handleReply() ignores the aborted job. It then returns before its
    // own deleteLater(), which is why the job is released here. No operationFinished is emitted
    // for the dropped operation.
    if (AdminJob *job = _job.data()) {
        _job.clear();
        job->abort();
        job->deleteLater();
    }
    _busy = false;
    _refreshing = false;
    _permissions.clear();
    _selfId.clear();
    _roles = {};
    Q_EMIT cleared();
    Q_EMIT busyChanged();
    Q_EMIT accessChanged();
}

void PavoroAdminApi::refreshAccess()
{
    if (!begin()) {
        return;
    }
    // From here until finish(), hasPermission() answers no, and a failure in one of the chained
    // steps wipes the access.
    _refreshing = true;
    request("GET", graphUrl(QStringLiteral("me")), {}, [this](const QJsonObject &me) { readPermissions(me); });
}

void PavoroAdminApi::readPermissions(const QJsonObject &me)
{
    const QString id = me.value(QLatin1String("id")).toString();
    if (!isSafeId(id)) {
        // clear() also resets _refreshing, so the finish() below only reports the failure and does
        // not emit cleared a second time.
        clear();
        finish(false, tr("Could not verify the signed-in account."));
        return;
    }
    // Known before any permission is stored, so whenever a permission check passes, the
    // comparisons in remove(), setLogin() and assignRole() that protect the own account have a
    // real id to compare with.
    _selfId = id;
    const QUrl url = Utility::concatUrlPath(accountUrl(), permissionsListPath, {});
    request("POST", url, QJsonObject{{QStringLiteral("account_uuid"), id}}, [this](const QJsonObject &reply) { storePermissions(reply); });
}

void PavoroAdminApi::storePermissions(const QJsonObject &reply)
{
    // The old set goes before the reply is examined, so that a malformed answer cannot leave
    // earlier permissions in force.
    _permissions.clear();
    _roles = {};
    const QJsonValue permissions = reply.value(QLatin1String("permissions"));
    if (!permissions.isArray()) {
        Q_EMIT accessChanged();
        finish(false, tr("The server did not provide administration permissions."));
        return;
    }
    for (const auto &permission : permissions.toArray()) {
        if (permission.isString()) {
            _permissions.insert(permission.toString());
        }
    }
    Q_EMIT accessChanged();
    // The roles are fetched only if the creator asked for them and users may be read. The
    // operation stays busy until storeRoles() finishes it.
    if (_loadRoles && canRead(Users)) {
        request("GET", graphUrl(QStringLiteral("applications")), {}, [this](const QJsonObject &reply) { storeRoles(reply); });
    } else {
        finish(true, QString());
    }
}

void PavoroAdminApi::storeRoles(const QJsonObject &reply)
{
    const QJsonArray applications = reply.value(QLatin1String("value")).toArray();
    for (const auto &entry : applications) {
        const QJsonObject application = entry.toObject();
        const QString applicationId = application.value(QLatin1String("id")).toString();
        if (!isSafeId(applicationId)) {
            continue;
        }
        for (const auto &roleEntry : application.value(QLatin1String("appRoles")).toArray()) {
            QJsonObject role = roleEntry.toObject();
            const QJsonValue name = role.value(QLatin1String("displayName"));
            // A role that does not say whether it is enabled counts as enabled. Unusable roles,
            // and those beyond maxRoles, are skipped without failing the refresh.
            if (!isSafeId(role.value(QLatin1String("id")).toString()) || !name.isString() || name.toString().isEmpty()
                || !role.value(QLatin1String("isEnabled")).toBool(true) || _roles.size() >= maxRoles) {
                continue;
            }
            // A role is assigned together with the application it belongs to, so that id is stored
            // with it; assignRole() matches and sends both.
            role.insert(QStringLiteral("resourceId"), applicationId);
            _roles.append(role);
        }
    }
    finish(true, QString());
}

QUrl PavoroAdminApi::graphUrl(const QString &path) const
{
    const QUrl base = accountUrl();
    if (base.isEmpty()) {
        return {};
    }
    return Utility::concatUrlPath(base, graphPrefix + path, {});
}

void PavoroAdminApi::request(const QByteArray &verb, const QUrl &url, const QJsonObject &body, ObjectHandler onSuccess, bool restore)
{
    // The URL may come from a pagination link of the server, so it is compared with the account
    // here, just before the credentials would be used. The callers already hold the busy flag,
    // hence finish() and not a plain return.
    if (!authenticated() || !isSameServer(url, accountUrl())) {
        finish(false, tr("The administration request could not be sent safely."));
        return;
    }
    QNetworkRequest networkRequest;
    networkRequest.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    // Bodies carry passwords and the like: the HTTP log must not show them.
    networkRequest.setAttribute(HttpLogger::SensitiveBodyAttribute, true);
    // A redirect then arrives as an ordinary reply with a 3xx status, which handleReply() turns
    // into a failure with a message of its own.
    networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    if (restore) {
        networkRequest.setRawHeader(QByteArrayLiteral("Restore"), QByteArrayLiteral("T"));
    }
    QBuffer *buffer = nullptr;
    // GET and DELETE travel without a body; for them the body argument is ignored.
    if (verb != "GET" && verb != "DELETE") {
        buffer = new QBuffer;
        buffer->setData(QJsonDocument(body).toJson(QJsonDocument::Compact));
        buffer->open(QIODevice::ReadOnly);
    }
    auto *job = new AdminJob(_accountState->account(), url, verb, buffer, networkRequest, this);
    // The job adopts the body only when it is sent. Setting the parent now frees the buffer even
    // if the job is deleted before that.
    if (buffer) {
        buffer->setParent(job);
    }
    // A cached answer could show permissions or lists from before a change.
    job->setCacheLoadControl(QNetworkRequest::AlwaysNetwork);
    job->setTimeout(requestTimeout);
    // Must be set before start(), because handleReply() discards a reply whose job is not the one
    // stored here.
    _job = job;
    job->setReplyLimit(maxReplyBytes);
    connect(job, &AbstractNetworkJob::finishedSignal, this, [this, job, onSuccess = std::move(onSuccess)] { handleReply(job, onSuccess); });
    job->start();
}

void PavoroAdminApi::handleReply(AdminJob *job, const ObjectHandler &onSuccess)
{
    // A job dropped by clear() may still report its end; by then _job is empty or holds a later
    // job, whose operation must not be disturbed.
    if (job != _job.data()) {
        return;
    }
    // Emptied before the handler runs, since onSuccess may send the next request and store its job
    // here.
    _job.clear();
    job->deleteLater();
    // The sign-in ended while the request was under way: the reply is discarded unread, and
    // clear() resets the state without an operationFinished.
    if (!authenticated()) {
        clear();
        return;
    }
    QNetworkReply *reply = job->reply();
    const int status = job->httpStatusCode();
    // The status is tested besides the network error because a redirect that is not followed
    // counts as no error in Qt.
    if (!reply || reply->error() != QNetworkReply::NoError || status < 200 || status > 299) {
        failRequest(status);
        return;
    }
    const QByteArray data = reply->readAll();
    QJsonParseError error{};
    // An empty body, as with status 204, stands for an empty object, so that changes answered
    // without content succeed. Any other body must be a JSON object; an array at the top level is
    // refused.
    const QJsonDocument document = data.isEmpty() ? QJsonDocument(QJsonObject()) : QJsonDocument::fromJson(data, &error);
    if (data.size() > maxReplyBytes || error.error != QJsonParseError::NoError || !document.isObject()) {
        finish(false, tr("The server returned an invalid administration response."));
        return;
    }
    onSuccess(document.object());
}

void PavoroAdminApi::failRequest(int status)
{
    // The server no longer accepts what was learned earlier, so the permission checks answer no
    // until the next refresh.
    if (status == 401 || status == 403) {
        _permissions.clear();
        _roles = {};
        Q_EMIT cleared();
        Q_EMIT accessChanged();
    }
    QString message;
    if (status == 403) {
        message = tr("The server denied this administration request. Your permissions may have changed.");
    } else if (status == 409) {
        message = tr("This entry already exists or changed on the server. Refresh and try again.");
    } else if (status >= 300 && status <= 399) {
        message = tr("The server redirected this request. No administration change was retried.");
    } else {
        // This also covers failures such as a timeout, after which the change may have been made
        // all the same; the text therefore does not claim that nothing happened.
        message = tr("The administration request failed (HTTP %1). Refresh to check the server before trying again.").arg(status);
    }
    finish(false, message);
}

void PavoroAdminApi::collection(const QUrl &url, const QUrl &origin, QJsonArray records, int page, RecordsHandler onDone)
{
    // The next link is chosen by the server, so each page must stay on the server and path of the
    // first one; only the query may differ. Pages count from 0, so 0 to 99 are fetched, and links
    // that run in a circle end there.
    if (page >= maxPages || !isSameServer(url, origin) || url.path(QUrl::FullyDecoded) != origin.path(QUrl::FullyDecoded)) {
        finish(false, tr("The server returned an unsafe or excessive pagination link."));
        return;
    }
    // The records gathered so far travel inside the handler from page to page. It is mutable so
    // that it can append to them and move them on without a copy.
    request("GET", url, {}, [this, url, origin, records = std::move(records), page, onDone = std::move(onDone)](const QJsonObject &reply) mutable {
        const QJsonValue value = reply.value(QLatin1String("value"));
        if (!value.isArray()) {
            finish(false, tr("The server returned an invalid list."));
            return;
        }
        for (const auto &entry : value.toArray()) {
            // One bad entry fails the whole list, so that a partial list is not mistaken for the
            // complete one. The ids are tested because later requests put them into their paths.
            if (!entry.isObject() || !isSafeId(entry.toObject().value(QLatin1String("id")).toString()) || records.size() >= maxRecords) {
                finish(false, tr("The administration list is invalid or exceeds 10,000 entries."));
                return;
            }
            records.append(entry);
        }
        const QString next = reply.value(QLatin1String("@odata.nextLink")).toString();
        if (next.isEmpty()) {
            onDone(records);
            return;
        }
        // A relative link is resolved against the current page: "?$skip=100" keeps the path and
        // replaces the query.
        collection(url.resolved(QUrl(next)), origin, std::move(records), page + 1, std::move(onDone));
    });
}

QString PavoroAdminApi::collectionName(Resource resource)
{
    switch (resource) {
    case Users:
        return QStringLiteral("users");
    case Groups:
        return QStringLiteral("groups");
    case Workspaces:
        return QStringLiteral("drives");
    }
    return {};
}

void PavoroAdminApi::load(Resource resource)
{
    // begin() has to come last, since it takes the busy flag; a check failing after it would leave
    // the object busy.
    if (!canRead(resource) || !begin()) {
        return;
    }
    QUrl url = graphUrl(collectionName(resource));
    if (resource == Users) {
        QUrlQuery query;
        // Brings each user's roles, groups and drive within the same list, which spares further
        // requests for every user.
        query.addQueryItem(QStringLiteral("$expand"), QStringLiteral("appRoleAssignments,memberOf,drive"));
        url.setQuery(query);
    }
    collection(url, url, {}, 0, [this, resource](const QJsonArray &records) {
        // Finishing first leaves the object idle when recordsLoaded arrives, so that a slot can
        // start another operation from it.
        finish(true, QString());
        Q_EMIT recordsLoaded(resource, records);
    });
}

void PavoroAdminApi::loadMembers(const QString &groupId)
{
    if (!isSafeId(groupId) || !canRead(Groups) || !begin()) {
        return;
    }
    const QUrl url = graphUrl(QStringLiteral("groups/%1/members").arg(groupId));
    collection(url, url, {}, 0, [this](const QJsonArray &records) {
        finish(true, QString());
        Q_EMIT membersLoaded(records);
    });
}

// True means only that the operation was taken on; its outcome comes with operationFinished. Ids
// and permissions are not checked here, so each caller must do that before.
bool PavoroAdminApi::change(const QByteArray &verb, const QString &path, const QJsonObject &body, const QString &successMessage, bool restore)
{
    if (!begin()) {
        return false;
    }
    request(verb, graphUrl(path), body, [this, successMessage](const QJsonObject &) { finish(true, successMessage); }, restore);
    return true;
}

bool PavoroAdminApi::fieldsAllowed(Resource resource, const QString &id, const QJsonObject &fields) const
{
    const QStringList allowed = allowedKeys(resource);
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        const QString &key = it.key();
        if (!allowed.contains(key)) {
            return false;
        }
        // For a new entry only the names of the keys matter; canCreate() has already decided in
        // save() whether it may be made.
        if (id.isEmpty()) {
            continue;
        }
        if (resource == Users && !userFieldWritable(key)) {
            return false;
        }
        // Each key needs its own permission. Fields with both "name" and "quota" pass only if both
        // permissions are held, although either one is enough to get past the first check in
        // save().
        if (resource == Workspaces && (key == QLatin1String("quota") ? !canSetQuota() : !canUpdate(Workspaces))) {
            return false;
        }
    }
    return true;
}

bool PavoroAdminApi::save(Resource resource, const QString &id, const QJsonObject &fields)
{
    // An empty id asks for a new entry, any other for an update; an update without fields would
    // have nothing to send.
    if (fields.isEmpty() || (!id.isEmpty() && !isSafeId(id))) {
        return false;
    }
    const bool permitted = id.isEmpty() ? canCreate(resource) : (canUpdate(resource) || (resource == Workspaces && canSetQuota()));
    if (!permitted || !fieldsAllowed(resource, id, fields)) {
        return false;
    }
    QJsonObject body = fields;
    if (id.isEmpty() && resource == Workspaces) {
        // Added after the check of the fields, because driveType is not a key that callers may
        // pass.
        body.insert(QStringLiteral("driveType"), QStringLiteral("project"));
    }
    if (id.isEmpty()) {
        return change("POST", collectionName(resource), body, tr("Changes saved."));
    }
    return change("PATCH", collectionName(resource) + QLatin1Char('/') + id, body, tr("Changes saved."));
}

bool PavoroAdminApi::remove(Resource resource, const QString &id)
{
    // The signed-in account cannot delete itself. The empty id is refused by isSafeId(), so the
    // path cannot end up naming the whole collection.
    if (!isSafeId(id) || !canDelete(resource) || (resource == Users && id == _selfId)) {
        return false;
    }
    return change("DELETE", collectionName(resource) + QLatin1Char('/') + id, {}, tr("Changes saved."));
}

bool PavoroAdminApi::restoreWorkspace(const QString &driveId, const QString &name)
{
    if (!isSafeId(driveId) || !canUpdate(Workspaces)) {
        return false;
    }
    // The last argument makes request() add the Restore header, which sets this apart from a plain
    // change of the name.
    return change("PATCH", QStringLiteral("drives/") + driveId, {{QStringLiteral("name"), name}}, tr("Workspace enabled."), true);
}

bool PavoroAdminApi::setGroupMember(const QString &groupId, const QString &userId, bool member)
{
    if (!isSafeId(groupId) || !isSafeId(userId) || !canUpdate(Groups)) {
        return false;
    }
    const QString message = tr("Group membership updated.");
    if (member) {
        // Adding a member posts a reference with the full URL of the user, whereas removing one
        // names the user in the path of the DELETE.
        const QJsonObject body{{QStringLiteral("@odata.id"), graphUrl(QStringLiteral("users/") + userId).toString(QUrl::FullyEncoded)}};
        return change("POST", QStringLiteral("groups/%1/members/$ref").arg(groupId), body, message);
    }
    return change("DELETE", QStringLiteral("groups/%1/members/%2/$ref").arg(groupId, userId), {}, message);
}

bool PavoroAdminApi::setLogin(const QString &userId, bool enabled)
{
    // The own account is refused for both values, so nobody can lock themselves out.
    if (!isSafeId(userId) || userId == _selfId || !userFieldWritable(QStringLiteral("accountEnabled"))) {
        return false;
    }
    return change("PATCH", QStringLiteral("users/") + userId, {{QStringLiteral("accountEnabled"), enabled}}, tr("Login access updated."));
}

bool PavoroAdminApi::setPersonalQuota(const QString &driveId, qint64 bytes)
{
    // Only negative sizes are refused; 0 is sent to the server as a total of 0.
    if (!isSafeId(driveId) || bytes < 0 || !canSetPersonalQuota()) {
        return false;
    }
    const QJsonObject body{{QStringLiteral("quota"), QJsonObject{{QStringLiteral("total"), bytes}}}};
    return change("PATCH", QStringLiteral("drives/") + driveId, body, tr("Personal quota updated."));
}

bool PavoroAdminApi::assignRole(const QString &userId, const QString &roleId, const QString &resourceId)
{
    if (!isSafeId(userId) || userId == _selfId || !canAssignRoles()) {
        return false;
    }
    // Both ids must match within the same stored role. They need no isSafeId() of their own, since
    // the stored ones have passed it. If the roles were not loaded, the list is empty and no role
    // can be assigned.
    const bool known = std::any_of(_roles.begin(), _roles.end(), [&](const QJsonValue &role) {
        const QJsonObject object = role.toObject();
        return object.value(QLatin1String("id")).toString() == roleId && object.value(QLatin1String("resourceId")).toString() == resourceId;
    });
    if (!known) {
        return false;
    }
    const QJsonObject body{{QStringLiteral("principalId"), userId}, {QStringLiteral("appRoleId"), roleId}, {QStringLiteral("resourceId"), resourceId}};
    return change("POST", QStringLiteral("users/%1/appRoleAssignments").arg(userId), body, tr("User role updated."));
}

} // namespace VXS
