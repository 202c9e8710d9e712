// Public links: creating one for the item and copying links.

#include "pavorosharedialog.h"

#include "gui/networkadapters/serverchecks.h"
#include "publiclinkerrors.h"
#include "sharerequests.h"
#include "shareroleitemdelegate.h"

#include "gui/accounts/accountstate.h"

#include "libsync/networkjobs/jsonapijob.h"

#include <QtCore/QDate>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

namespace VXS {

namespace {
    /** Only http and https links go to the clipboard: a server could send any scheme. */
    bool isWebLink(const QString &text)
    {
        const QUrl url(text, QUrl::StrictMode);
        return url.isValid() && (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"));
    }

    QString linkOfReply(const JsonApiJob *job)
    {
        // A missing or differently typed level turns into an empty object, so an incomplete reply
        // ends as an empty string, which isWebLink then rejects.
        return job->data().value(QLatin1String("ocs")).toObject().value(QLatin1String("data")).toObject().value(QLatin1String("url")).toString();
    }
}

void PavoroShareDialog::copyPermanentLink()
{
    if (!hasUsableSignInLink()) {
        return;
    }
    QGuiApplication::clipboard()->setText(_signInLink.toString());
    showResult(tr("Sign-in link copied to clipboard."), true);
    setStatusStyle(statusStyle(StatusKind::Success));
}

void PavoroShareDialog::copyPublicLink(const QString &link)
{
    if (!isWebLink(link)) {
        return;
    }
    QGuiApplication::clipboard()->setText(link);
    showResult(tr("Public link copied to clipboard."), true);
    setStatusStyle(statusStyle(StatusKind::Success));
}

void PavoroShareDialog::createPublicLink()
{
    // _busy stays set from here until onPublicLinkCreated clears it, so a second click during the
    // request starts no second link.
    if (!canRequest() || _busy || _path.isEmpty()) {
        return;
    }
    _busy = true;
    setStatus(tr("Creating public link…"));
    setStatusStyle(statusStyle(StatusKind::Progress));
    _addLinkButton->setEnabled(false);
    _confirmButton->setEnabled(false);

    auto *job = shareRequests().create(requestPath(),
        {{QStringLiteral("shareType"), QStringLiteral("3")}, {QStringLiteral("permissions"), QStringLiteral("1")}, {QStringLiteral("name"), tr("Unnamed link")}},
        this);
    // Remembered so that the completion handler can tell whether this is still the current link
    // request.
    _linkJob = job;
    connect(job, &AbstractNetworkJob::finishedSignal, this, [this, job] { onPublicLinkCreated(job); });
    job->start();
}

void PavoroShareDialog::onPublicLinkCreated(JsonApiJob *job)
{
    // Only the pointer to this very job is cleared; a newer job stored in the meantime keeps its
    // place.
    if (job == _linkJob) {
        _linkJob.clear();
    }
    // Released before the canRequest check, so that the early return below does not leave the
    // dialog marked as busy.
    _busy = false;
    if (!canRequest()) {
        return;
    }
    _addLinkButton->setEnabled(true);
    updateConfirmButton();
    if (!job->ocsSuccess()) {
        // The server's own message is preferred; the job's error string fills in when the reply
        // carried none.
        const QString detail = job->ocsMessage().isEmpty() ? job->errorString() : job->ocsMessage();
        showResult(tr("Failed to create public link: %1").arg(detail), false);
        setStatusStyle(statusStyle(StatusKind::Failure));
        return;
    }
    _accessChanged = true;
    const QString link = linkOfReply(job);
    // The link exists on the server even if the reply holds no usable address. In that case the
    // clipboard keeps its content and the message does not mention copying.
    if (isWebLink(link)) {
        QGuiApplication::clipboard()->setText(link);
        showResult(tr("Public link created and copied to clipboard."), true);
    } else {
        showResult(tr("Public link created."), true);
    }
    setStatusStyle(statusStyle(StatusKind::Success));
    fetchShares();
}

// Lets through only the two permission values that the role delegate offers; any other number is
// dropped before a request is made. No completion is passed on, so the outcome appears in the
// dialog's own status line.
void PavoroShareDialog::updatePublicLinkPermissions(const QString &shareId, int permissions)
{
    if (permissions != ShareRoleItemDelegate::viewPermissions && permissions != ShareRoleItemDelegate::editPermissions) {
        return;
    }
    updatePublicLink(shareId, QStringLiteral("permissions"), QString::number(permissions));
}

// Changes exactly one field of an existing link. The checks run first and report a refusal through
// the completion; once the request has been sent, onLinkPermissionsUpdated delivers the result as
// (true, empty text) or (false, error text).
void PavoroShareDialog::updatePublicLink(const QString &shareId, const QString &key, const QString &value, const LinkCompletion &completion)
{
    // Capturing by reference is enough because the lambda is called only before this method
    // returns.
    const auto refuse = [&completion](const QString &error) {
        if (completion) {
            completion(false, error);
        }
    };
    if (!canRequest() || _busy || _mode != ShareMode || !validName(shareId)) {
        refuse(tr("This link can't be updated right now. Close this dialog and try again."));
        return;
    }
    // The key becomes a form field name as it stands, so nothing outside these four names is sent.
    static const QStringList keys{QStringLiteral("name"), QStringLiteral("password"), QStringLiteral("expireDate"), QStringLiteral("permissions")};
    if (!keys.contains(key)) {
        return;
    }
    // Trimming serves only the emptiness test: three spaces are refused, but the length is
    // measured on, and the request carries, the untrimmed text.
    if (key == QLatin1String("name") && (value.trimmed().isEmpty() || value.size() > maximumLinkNameLength)) {
        refuse(tr("Enter a link name with 1 to 64 characters."));
        return;
    }
    // An empty value skips the date check and is sent as an empty field. Otherwise the text must
    // be a real ISO date, so 30 February fails, and today is the earliest day accepted.
    if (key == QLatin1String("expireDate") && !value.isEmpty()) {
        const QDate date = QDate::fromString(value, Qt::ISODate);
        if (!date.isValid() || date < QDate::currentDate()) {
            refuse(tr("Choose today's date or a later date."));
            return;
        }
    }
    setBusy(true);
    // Read before the progress text replaces them; the lambda below carries copies to the reply
    // handler, which needs them to restore the label after a failure.
    const QString previousStatus = _statusLabel->text();
    const QString previousStyle = _statusLabel->styleSheet();
    if (!_embedded) {
        setStatus(tr("Updating public link…"));
        setStatusStyle(QStringLiteral("font-size: 12px;"));
    }
    // A null value would leave the form field without its "=", which is no empty value.
    const QString sent = value.isNull() ? QStringLiteral("") : value;
    auto *job = shareRequests().update(shareId, {{key, sent}}, this);
    _linkJob = job;
    connect(job, &AbstractNetworkJob::finishedSignal, this,
        [this, job, key, previousStatus, previousStyle, completion] { onLinkPermissionsUpdated(job, key, previousStatus, previousStyle, completion); });
    job->start();
}

void PavoroShareDialog::onLinkPermissionsUpdated(
    JsonApiJob *job, const QString &key, const QString &previousStatus, const QString &previousStyle, const LinkCompletion &completion)
{
    // A reply that no longer belongs to the current request is ignored completely, so it can't end
    // the busy state of a newer one.
    if (job != _linkJob) {
        return;
    }
    _linkJob.clear();
    if (!canRequest()) {
        return;
    }
    setBusy(false);
    if (job->ocsSuccess()) {
        _accessChanged = true;
        showResult(key == QLatin1String("permissions") ? tr("Public link permissions updated.") : tr("Public link updated."), true);
        setStatusStyle(statusStyle(StatusKind::Success));
        if (completion) {
            completion(true, QString());
        }
        fetchShares();
        return;
    }
    const QString error = publicLinkErrorText(job);
    // With a completion the caller presents the error. Without one, the status line shows a
    // general sentence and the tooltip holds the detail.
    if (completion) {
        // The editor shows the failure; the dialog's own line goes back to what it said.
        setStatus(previousStatus);
        // The label's sheet as it was, its selector included.
        _statusLabel->setStyleSheet(previousStyle);
        completion(false, error);
        return;
    }
    showResult(tr("Could not update link permissions. Try again."), false);
    _statusLabel->setToolTip(error);
    setStatusStyle(statusStyle(StatusKind::Failure));
    // The row goes back to the role the server kept.
    fetchShares();
}

} // namespace VXS
