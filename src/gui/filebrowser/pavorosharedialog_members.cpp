// Workspace members: the member list of a workspace's root, invitations and removals over Graph.

#include "pavorosharedialog.h"

#include "gui/networkadapters/serverchecks.h"

#include "gui/accounts/accountstate.h"
#include "gui/widgets/pavorocombobox.h"

#include "libsync/account.h"
#include "libsync/networkjobs/jsonjob.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtNetwork/QNetworkReply>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace VXS {

namespace {
    // Both strings are looked up in the actions the server lists with the members; adding and
    // removing are offered only if the matching one is there.
    const QString createAction = QStringLiteral("ostrand/driveItem/permissions/create");
    const QString deleteAction = QStringLiteral("ostrand/driveItem/permissions/delete");

    // Needs a reply, no network error and one of the listed status codes. A success code the
    // caller did not list counts as failure: a removal answered with 200 fails when only 204 is
    // expected.
    bool memberJobSucceeded(const AbstractNetworkJob *job, std::initializer_list<int> statuses)
    {
        const QNetworkReply *reply = job->reply();
        return reply && reply->error() == QNetworkReply::NoError && std::find(statuses.begin(), statuses.end(), job->httpStatusCode()) != statuses.end();
    }

    // Names come from the server, and QLabel would otherwise detect rich text by itself. With
    // plain text, "<b>Ann</b>" appears literally instead of being rendered.
    QLabel *plainMemberLabel(const QString &text, QWidget *parent)
    {
        auto *label = new QLabel(text, parent);
        label->setTextFormat(Qt::PlainText);
        return label;
    }
}

// Translated names by role id. fillMemberRoles starts from this map, so for these ids the
// translation wins over the display name the server sends.
QMap<QString, QString> PavoroShareDialog::builtInRoleNames()
{
    return {{QStringLiteral("a8d5fe5e-96e3-418d-825b-534dbdf22b99"), tr("Viewer")},
        {QStringLiteral("58c63c02-1d89-4572-916a-870abc5a1b7d"), tr("Editor")},
        {QStringLiteral("312c0871-5ef7-4b3a-85b6-0e4074c64049"), tr("Manager")}};
}

// Builds a request below the root of the workspace's drive and records it as the current members
// job. For example, subPath "permissions" gives graph/v1beta1/drives/<space id>/root/permissions.
// The body is used for POST only. The caller still has to connect finishedSignal and start the
// job.
SimpleNetworkJob *PavoroShareDialog::workspaceRequest(const QByteArray &verb, const QString &subPath, const QJsonObject &body)
{
    Account *account = _accountState->account();
    const QString path = QStringLiteral("graph/v1beta1/drives/") + _spaceId + QStringLiteral("/root/") + subPath;
    SimpleNetworkJob *job = nullptr;
    // A removal is judged by its status code alone, so it uses the plain job and expects no JSON.
    if (verb == "DELETE") {
        job = new SimpleNetworkJob(account, account->url(), path, verb, SimpleNetworkJob::UrlQuery(), QNetworkRequest(), this);
    } else if (verb == "POST") {
        job = new JsonJob(account, account->url(), path, verb, body, QNetworkRequest(), this);
    } else {
        job = new JsonJob(account, account->url(), path, verb, SimpleNetworkJob::UrlQuery(), QNetworkRequest(), this);
    }
    // The reply handlers compare their job with this one, so an answer to a replaced request has
    // no effect.
    _membersJob = job;
    job->setTimeout(std::chrono::seconds(15));
    // The hook attaches the size check to each reply the job gets. With the job as context object,
    // the connection ends when the job is destroyed.
    job->addNewReplyHook([this, job](QNetworkReply *reply) {
        connect(reply, &QIODevice::readyRead, job, [this, job, reply] { onMembersReplyData(job, reply); });
    });
    return job;
}

void PavoroShareDialog::onMembersReplyData(SimpleNetworkJob *job, QNetworkReply *reply)
{
    // No member list is this large; the rest is not buffered. The aborted reply ends the job as a failure.
    if (reply->bytesAvailable() > maximumMembersReplyBytes) {
        job->abort();
    }
}

// The confirm button needs a chosen recipient as well, so enabling the controls with an empty
// _recipientId leaves it disabled.
void PavoroShareDialog::setMemberControlsEnabled(bool enabled)
{
    _recipientInput->setEnabled(enabled);
    _roleCombo->setEnabled(enabled);
    _confirmButton->setEnabled(enabled && !_recipientId.isEmpty());
}

// Starts a reload from a clean state: pending requests are cancelled, both rights are withdrawn
// and the rows removed. Until onMembersReply grants the rights again, nobody can be added or
// removed. It does nothing while _busy is set, so callers must clear that flag first.
void PavoroShareDialog::fetchWorkspaceMembers()
{
    if (!canRequest() || _busy) {
        return;
    }
    cancelMembersRequest();
    cancelRecipientSearch();
    _canAddMembers = false;
    _canRemoveMembers = false;
    setMemberControlsEnabled(false);
    setStatus(tr("Loading workspace members…"));
    // takeAt hands over ownership of the item but does not delete its widget, so both are deleted,
    // the widget first because it is reached through the item. For the stretch at the end widget()
    // is null, and deleting null does nothing.
    while (QLayoutItem *item = _sharesLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    SimpleNetworkJob *job = workspaceRequest("GET", QStringLiteral("permissions"), QJsonObject());
    connect(job, &AbstractNetworkJob::finishedSignal, this, [this, job] { onMembersReply(job); });
    job->start();
}

void PavoroShareDialog::onMembersReply(SimpleNetworkJob *job)
{
    if (job != _membersJob || !canRequest()) {
        return;
    }
    // Must be cleared even if loading failed, because inviteMember and removeMember refuse to run
    // while a members job is set.
    _membersJob.clear();
    const auto *json = qobject_cast<JsonJob *>(job);
    const QJsonValue value = json ? json->data().value(QLatin1String("value")) : QJsonValue();
    // An empty array is a valid answer and leads to the "No workspace members found." row; a
    // missing or non-array value is a failure.
    if (!json || !memberJobSucceeded(job, {200}) || !value.isArray()) {
        setStatus(tr("Could not load workspace members. Close and try again."));
        return;
    }
    const QJsonArray actions = json->data().value(QLatin1String("@ostrand.permissions.actions.allowedValues")).toArray();
    _canAddMembers = actions.contains(createAction);
    _canRemoveMembers = actions.contains(deleteAction);
    fillMemberRoles(json->data().value(QLatin1String("@ostrand.permissions.roles.allowedValues")).toArray());
    // Checked after fillMemberRoles, which fills the combo box: the right to add is of no use
    // without a role to assign.
    _canAddMembers = _canAddMembers && _roleCombo->count() > 0;
    setMemberControlsEnabled(_canAddMembers);
    setStatus(_canAddMembers ? tr("Type at least 2 characters to find a user or group.") : tr("You can view members but cannot add them."));
    // Comes last because the rows read _roleNames and _canRemoveMembers, both set above.
    fillMemberRows(value.toArray());
}

void PavoroShareDialog::fillMemberRoles(const QJsonArray &roles)
{
    _roleNames = builtInRoleNames();
    _roleCombo->clear();
    const QFontMetrics metrics(_roleCombo->font());
    int width = minimumMemberRoleWidth;
    for (const QJsonValue &element : roles) {
        const QJsonObject role = element.toObject();
        const QString id = role.value(QLatin1String("id")).toString();
        // The built-in translation is taken first, then the server's display name. A role with
        // neither is skipped below.
        QString name = _roleNames.value(id, role.value(QLatin1String("displayName")).toString());
        // Ids are compared with their case, so a repeated id is added once. The last condition
        // caps how many roles a long reply can add.
        if (!validName(id) || name.isEmpty() || _roleCombo->findData(id, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive) >= 0
            || _roleCombo->count() >= maximumMemberRoles) {
            continue;
        }
        name.truncate(256);
        _roleNames.insert(id, name);
        _roleCombo->addItem(name, id);
        // The box grows to fit its widest name plus 44 pixels for what surrounds the text: a name
        // 150 pixels wide asks for 194. The minimum applies from the start, the maximum when the
        // width is set.
        width = std::max(width, metrics.horizontalAdvance(name) + 44);
    }
    // Set after the items: adding the first one fits the box for the share roles on its way.
    _roleCombo->setFixedWidth(std::min(width, maximumMemberRoleWidth));
    _roleCombo->setMaxVisibleItems(8);
    // With no roles the index is -1, currentData is then invalid and inviteMember stops at its
    // empty role id.
    _roleCombo->setCurrentIndex(_roleCombo->count() > 0 ? 0 : -1);
}

void PavoroShareDialog::fillMemberRows(const QJsonArray &permissions)
{
    int rows = 0;
    for (const QJsonValue &element : permissions) {
        const QJsonObject permission = element.toObject();
        const QJsonObject grantee = permission.value(QLatin1String("grantedToV2")).toObject();
        // A group entry takes precedence over a user entry. If the grantee has neither, the
        // identity is empty and the entry is skipped below.
        const QJsonObject identity = grantee.value(grantee.contains(QLatin1String("group")) ? QLatin1String("group") : QLatin1String("user")).toObject();
        const QString identityId = identity.value(QLatin1String("id")).toString();
        const QString permissionId = permission.value(QLatin1String("id")).toString();
        // The row limit counts rows actually shown, so skipped entries don't use it up. The
        // permission id is checked because it later becomes part of the path in removeMember.
        if (identityId.isEmpty() || !validName(permissionId) || rows >= maximumMemberRows) {
            continue;
        }
        const QString name = identity.value(QLatin1String("displayName")).toString();
        addMemberRow(permissionId, name.isEmpty() ? identityId : name, memberRolesText(permission.value(QLatin1String("roles")).toArray()));
        ++rows;
    }
    if (rows == 0) {
        _sharesLayout->addWidget(plainMemberLabel(tr("No workspace members found."), _sharesContainer));
    }
    // The stretch takes up the spare height and keeps a short list at the top.
    _sharesLayout->addStretch(1);
}

QString PavoroShareDialog::memberRolesText(const QJsonArray &roles) const
{
    QStringList names;
    for (const QJsonValue &role : roles) {
        // A role id without a known name reads "Member". Two known roles come out as "Viewer,
        // Editor", and an empty list gives a single "Member".
        names.append(_roleNames.value(role.toString(), tr("Member")));
    }
    return names.isEmpty() ? tr("Member") : names.join(QStringLiteral(", "));
}

void PavoroShareDialog::addMemberRow(const QString &permissionId, const QString &name, const QString &roles)
{
    auto *row = new QWidget(_sharesContainer);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->addWidget(plainMemberLabel(name, row), 1);
    layout->addWidget(plainMemberLabel(roles, row));
    // The button exists only if the server allowed removals. Its handler keeps a copy of the
    // permission id, which outlives this call.
    if (_canRemoveMembers) {
        auto *remove = new QPushButton(tr("Remove"), row);
        remove->setObjectName(QStringLiteral("workspaceRemoveMember"));
        // Without this, pressing Enter in the dialog could trigger a removal button.
        remove->setAutoDefault(false);
        connect(remove, &QPushButton::clicked, this, [this, permissionId] { removeMember(permissionId); });
        layout->addWidget(remove);
    }
    _sharesLayout->addWidget(row);
}

void PavoroShareDialog::inviteMember()
{
    const QString roleId = _roleCombo->currentData(Qt::UserRole).toString();
    // Repeats the conditions behind the enabled button, since the state may have changed since
    // then. The role must still be in the combo box, and only recipient types 0 and 1 are
    // accepted, which the body below sends as "user" and "group".
    if (!canRequest() || _busy || _membersJob || !_canAddMembers || _recipientId.isEmpty() || (_recipientType != 0 && _recipientType != 1)
        || roleId.isEmpty() || _roleCombo->findData(roleId, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0) {
        return;
    }
    _busy = true;
    setMemberControlsEnabled(false);
    setStatus(tr("Adding workspace member…"));
    const QJsonObject recipient{{QStringLiteral("objectId"), _recipientId},
        {QStringLiteral("@ostrand.recipient.type"), _recipientType == 1 ? QStringLiteral("group") : QStringLiteral("user")}};
    // Both fields are arrays, although one recipient and one role are sent at a time.
    const QJsonObject body{{QStringLiteral("recipients"), QJsonArray{recipient}}, {QStringLiteral("roles"), QJsonArray{roleId}}};
    SimpleNetworkJob *job = workspaceRequest("POST", QStringLiteral("invite"), body);
    connect(job, &AbstractNetworkJob::finishedSignal, this, [this, job] { onMemberAdded(job); });
    job->start();
}

void PavoroShareDialog::onMemberAdded(SimpleNetworkJob *job)
{
    if (job != _membersJob || !canRequest()) {
        return;
    }
    _membersJob.clear();
    // Cleared before fetchWorkspaceMembers, which would otherwise return at once and leave the old
    // list in place.
    _busy = false;
    if (memberJobSucceeded(job, {200, 201})) {
        _recipientInput->clear();
        fetchWorkspaceMembers();
        // Shown after the reload has started, because fetchWorkspaceMembers sets its own loading
        // text.
        showResult(tr("Workspace member added."), true);
        return;
    }
    // The choice stays, so that the member can simply be added again.
    setMemberControlsEnabled(_canAddMembers);
    showResult(tr("Could not add workspace member. Try again."), false);
}

void PavoroShareDialog::removeMember(const QString &permissionId)
{
    if (!canRequest() || _busy || _membersJob || !_canRemoveMembers || !validName(permissionId)) {
        return;
    }
    // Blocks further invitations, removals and reloads until onMemberRemoved has the answer.
    _busy = true;
    cancelRecipientSearch();
    setMemberControlsEnabled(false);
    setStatus(tr("Removing workspace member…"));
    SimpleNetworkJob *job = workspaceRequest("DELETE", QStringLiteral("permissions/") + permissionId, QJsonObject());
    connect(job, &AbstractNetworkJob::finishedSignal, this, [this, job] { onMemberRemoved(job); });
    job->start();
}

void PavoroShareDialog::onMemberRemoved(SimpleNetworkJob *job)
{
    if (job != _membersJob || !canRequest()) {
        return;
    }
    _membersJob.clear();
    _busy = false;
    // Only 204 counts as removed. The list is then loaded again rather than just dropping the row,
    // so it shows what the server holds.
    if (memberJobSucceeded(job, {204})) {
        fetchWorkspaceMembers();
        showResult(tr("Workspace member removed."), true);
        return;
    }
    // The rows were not touched, so the member is still listed and can be removed again; the add
    // controls return only if adding is allowed.
    setMemberControlsEnabled(_canAddMembers);
    showResult(tr("Could not remove workspace member. Try again."), false);
}

} // namespace VXS
