// The access list: who has access to the item and its public links, role
// changes and revocation.

#include "pavorosharedialog.h"

#include "accesslistentry.h"
#include "gui/networkadapters/serverchecks.h"
#include "lightpalette.h"
#include "sharerequests.h"
#include "shareroleitemdelegate.h"

#include "gui/accounts/accountstate.h"
#include "gui/widgets/pavorocombobox.h"

#include "libsync/networkjobs/jsonapijob.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <utility>

namespace VXS {

namespace {
    // Update, create, delete or share: any of them makes a share editable.
    constexpr int editBits = 30;

    // Takes items from the front until the layout is empty. A layout item does not own its widget,
    // so the widget is handed to deleteLater separately; deferring that lets a row whose own
    // signal started the reload finish its handler first. The layout must not be null.
    void emptyLayout(QLayout *layout)
    {
        while (QLayoutItem *item = layout->takeAt(0)) {
            if (QWidget *widget = item->widget()) {
                widget->deleteLater();
            }
            delete item;
        }
    }
}

// In members mode this loads the workspace members instead, so callers can reload without knowing
// the mode. Storing the new job in _sharesJob outdates a list still on its way, whose answer then
// fails the comparison in onSharesReply.
void PavoroShareDialog::fetchShares()
{
    if (_mode == MembersMode) {
        fetchWorkspaceMembers();
        return;
    }
    if (!canRequest()) {
        return;
    }
    auto *job = shareRequests().list(requestPath(), this);
    _sharesJob = job;
    connect(job, &AbstractNetworkJob::finishedSignal, this, [this, job] { onSharesReply(job); });
    job->start();
}

QString PavoroShareDialog::failureText(const JsonApiJob *job)
{
    const QString message = job->ocsMessage();
    return message.isEmpty() ? job->errorString() : message;
}

// Rebuilds the rows from the newest list answer. A failed answer returns before the rows are
// cleared, so the last known list stays visible beside the error.
void PavoroShareDialog::onSharesReply(JsonApiJob *job)
{
    if (!canRequest() || job != _sharesJob) {
        return;
    }
    _sharesJob.clear();
    // This answer may still contain the share being revoked, so it is dropped and the flag makes
    // onAccessRevoked load a fresh list at the end.
    if (_revocationJob) {
        _reloadAfterRevocations = true;
        return;
    }
    if (!job->ocsSuccess()) {
        const QString text = failureText(job);
        if (!text.isEmpty()) {
            setStatus(tr("Could not load shares: %1").arg(text));
            setStatusStyle(statusStyle(StatusKind::Failure));
        }
        return;
    }
    clearAccessLists();
    _rowsLight = paletteIsLight();

    const QList<AccessListEntry> entries = AccessListEntry::fromShareListReply(job->data());
    QStringList people;
    int links = 0;
    for (const AccessListEntry &share : entries) {
        if (share.kind == AccessListEntry::Kind::PublicLink) {
            // Without a links layout, public links are neither shown nor counted, so
            // accessListLoaded then reports 0 links.
            if (_linksLayout) {
                ++links;
                addLinkRow(share.id, share.entry,
                    (share.permissions == ShareRoleItemDelegate::editPermissions || (share.permissions & editBits)) ? 1 : 0);
            }
        } else {
            people.append(share.title);
            // Role index 1 is edit and 0 is view. Permissions 15 give 15 & 30 = 14, so edit;
            // permissions 1 give 1 & 30 = 0, so view.
            addPersonRow(share.id, share.title, (share.permissions & editBits) ? 1 : 0);
        }
    }
    finishAccessLists(people.size(), links);
    Q_EMIT accessListLoaded(people, links);
}

void PavoroShareDialog::clearAccessLists()
{
    emptyLayout(_sharesLayout);
    if (_linksLayout) {
        emptyLayout(_linksLayout);
    }
}

// Sends one role change and locks the rows and the input row until onAccessUpdated unlocks them.
// Only the exact view and edit values pass, and _busy keeps a second change from starting
// meanwhile.
void PavoroShareDialog::updatePermissions(const QString &shareId, int permissions)
{
    if (!canRequest() || _busy || _mode != ShareMode || !validName(shareId)
        || (permissions != ShareRoleItemDelegate::viewPermissions && permissions != ShareRoleItemDelegate::editPermissions)) {
        return;
    }
    _busy = true;
    for (QWidget *widget : QList<QWidget *>{_sharesContainer, _recipientInput, _roleCombo, _confirmButton, _addLinkButton}) {
        widget->setEnabled(false);
    }
    if (!_embedded) {
        setStatus(tr("Updating access…"));
    }
    auto *job = shareRequests().update(shareId, {{QStringLiteral("permissions"), QString::number(permissions)}}, this);
    connect(job, &AbstractNetworkJob::finishedSignal, this, [this, job] { onAccessUpdated(job); });
    job->start();
}

void PavoroShareDialog::onAccessUpdated(JsonApiJob *job)
{
    if (!canRequest()) {
        return;
    }
    _busy = false;
    // The confirm button is left out of this list because it also depends on a chosen recipient;
    // updateConfirmButton decides about it once _busy is false.
    for (QWidget *widget : QList<QWidget *>{_sharesContainer, _recipientInput, _roleCombo, _addLinkButton}) {
        widget->setEnabled(true);
    }
    updateConfirmButton();
    if (job->ocsSuccess()) {
        _accessChanged = true;
        showResult(tr("Access updated."), true);
    } else {
        showResult(tr("Could not update access: %1").arg(failureText(job)), false);
    }
    // Either way the combo should show the role the server holds now.
    fetchShares();
}

// Starts the revocation at once when none is running, otherwise queues it for onAccessRevoked to
// start later. An id already waiting in the queue is not added again.
void PavoroShareDialog::revokeShare(const QString &shareId)
{
    if (!canRequest() || !validName(shareId)) {
        return;
    }
    if (!_embedded) {
        setStatus(tr("Revoking access…"));
        setStatusStyle(statusStyle(StatusKind::Progress));
    }
    if (!_revocationJob) {
        startRevocation(shareId);
    } else if (!_queuedRevocations.contains(shareId)) {
        _queuedRevocations.append(shareId);
    }
}

void PavoroShareDialog::startRevocation(const QString &shareId)
{
    auto *job = shareRequests().remove(shareId, this);
    _revocationJob = job;
    connect(job, &AbstractNetworkJob::finishedSignal, this, [this, job] { onAccessRevoked(job); });
    job->start();
}

// Finishes one revocation and starts the next. With B and C queued while A runs, the answers start
// B, then C, and only the answer for C can reload the list. A failed revocation does not stop the
// queue.
void PavoroShareDialog::onAccessRevoked(JsonApiJob *job)
{
    if (!canRequest() || job != _revocationJob) {
        return;
    }
    // Cleared before the reload below, because onSharesReply discards list answers while a
    // revocation is set.
    _revocationJob.clear();
    if (job->ocsSuccess()) {
        _accessChanged = true;
        _reloadAfterRevocations = true;
        showResult(tr("Access removed."), true);
        setStatusStyle(statusStyle(StatusKind::Success));
    } else {
        showResult(tr("Failed to revoke: %1").arg(failureText(job)), false);
        setStatusStyle(statusStyle(StatusKind::Failure));
    }
    if (!_queuedRevocations.isEmpty()) {
        startRevocation(_queuedRevocations.takeFirst());
        return;
    }
    // The list is loaded once the last revocation is answered, and only when it may have changed.
    if (std::exchange(_reloadAfterRevocations, false)) {
        fetchShares();
    }
}

} // namespace VXS
