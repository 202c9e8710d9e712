// Choosing a sharee and sharing the item with them.

#include "pavorosharedialog.h"

#include "shareavatar.h"
#include "sharerecipientdelegate.h"
#include "sharerequests.h"

#include "gui/accounts/accountstate.h"
#include "gui/widgets/pavorocombobox.h"

#include "libsync/networkjobs/jsonapijob.h"

#include <QtCore/QJsonArray>
#include <QtCore/QSet>
#include <QtGui/QStandardItemModel>
#include <QtNetwork/QNetworkReply>
#include <QtWidgets/QCompleter>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

namespace VXS {

// Finds users and groups matching the typed text and shares the dialog's item with the one picked.
// searchRecipients starts a job and records it in _recipientJob; the reply counts only while that
// job is current, and appendRecipients turns it into model rows. selectRecipient copies a row's
// roles into _recipientId, _recipientType and _recipientName, which shareWithRecipient then sends.
// _busy is set while a share is being created and blocks searching, picking and sharing until
// onShareCreated releases it.
void PavoroShareDialog::searchRecipients()
{
    const QString query = _recipientInput->text().trimmed();
    if (!canRequest() || _busy || query.size() < minimumSearchLength || (_mode == MembersMode && !_canAddMembers)) {
        return;
    }
    setStatus(tr("Searching…"));
    auto *job = shareRequests().searchSharees(query, _isFolder, maximumSuggestions, this);
    // The latest job is the only one whose data and result are accepted; both reply handlers
    // compare against this member, so it has to be set before the job starts.
    _recipientJob = job;
    job->setTimeout(std::chrono::seconds(15));
    job->addNewReplyHook([this, job](QNetworkReply *reply) {
        // The job is the connection's context object, so the size check ends with the job even if
        // the reply object outlives it.
        connect(reply, &QIODevice::readyRead, job, [this, job, reply] { onRecipientReplyData(job, reply); });
    });
    connect(job, &AbstractNetworkJob::finishedSignal, this, [this, job, query] { onRecipientsReply(job, query); });
    job->start();
}

void PavoroShareDialog::onRecipientReplyData(JsonApiJob *job, QNetworkReply *reply)
{
    // A directory answer this large is no list of suggestions; it is dropped before it is buffered further.
    if (reply->bytesAvailable() > maximumShareeReplyBytes && job == _recipientJob) {
        cancelRecipientSearch();
        setStatus(tr("Could not search users and groups. Try again."));
    }
}

void PavoroShareDialog::onRecipientsReply(JsonApiJob *job, const QString &query)
{
    // A reply for an earlier text would offer people the user no longer looks for.
    if (job != _recipientJob || !canRequest() || _recipientInput->text().trimmed() != query) {
        return;
    }
    // Cleared before the answer is parsed, so a failed or empty answer also leaves no search
    // pending.
    _recipientJob.clear();
    const QJsonValue data = job->data().value(QLatin1String("ocs")).toObject().value(QLatin1String("data"));
    if (!job->ocsSuccess() || !data.isObject()) {
        setStatus(tr("Could not search users and groups. Try again."));
        return;
    }
    const QJsonObject sections = data.toObject();
    const QJsonObject exact = sections.value(QLatin1String("exact")).toObject();
    // Shared by all four calls below: a person listed under both "exact" and the general section
    // gets one row, and the exact one wins because it is read first. The order also gives exact
    // matches the first claim on the limited number of rows.
    QSet<QString> seen;
    appendRecipients(exact, QStringLiteral("users"), 0, seen);
    appendRecipients(exact, QStringLiteral("groups"), 1, seen);
    appendRecipients(sections, QStringLiteral("users"), 0, seen);
    appendRecipients(sections, QStringLiteral("groups"), 1, seen);
    if (_recipientModel->rowCount() == 0) {
        setStatus(tr("No matching users or groups. Try another name or email."));
        return;
    }
    setStatus(tr("Select a user or group, then click Share."));
    // An empty prefix makes the completer offer every row. The server has already matched the
    // text, perhaps on an email that the row's label does not contain, so filtering again here
    // could hide valid hits.
    _completer->setCompletionPrefix(QString());
    if (isVisible() && _recipientInput->hasFocus()) {
        _completer->complete(_recipientInput->rect().translated(0, 4));
    }
}

namespace {
    /** A server text fit for one line of a suggestion. */
    QString suggestionLine(const QString &text)
    {
        // Line breaks become spaces, which keeps a label from adding lines to the two-line item
        // text built in appendRecipients. Cutting first bounds the work on a very long text.
        return text.left(256).simplified();
    }
}

void PavoroShareDialog::appendRecipients(const QJsonObject &section, const QString &key, int shareType, QSet<QString> &seen)
{
    const QJsonArray entries = section.value(key).toArray();
    for (const QJsonValue &element : entries) {
        // The limit applies to the whole model, not to one section, so once it is reached the
        // later sections add nothing.
        if (_recipientModel->rowCount() >= maximumSuggestions) {
            return;
        }
        const QJsonObject entry = element.toObject();
        const QJsonObject value = entry.value(QLatin1String("value")).toObject();
        const QString id = value.value(QLatin1String("shareWith")).toString();
        // The type is part of the key because a user and a group may share an id: "0:staff" and
        // "1:staff" are different recipients and both get a row.
        const QString seenKey = QString::number(shareType) + QLatin1Char(':') + id;
        // The -1 default keeps an entry without a numeric type from passing as type 0, a user. An
        // overlong id is skipped rather than cut, since a shortened id would name a different
        // recipient.
        if (value.value(QLatin1String("shareType")).toInt(-1) != shareType || id.trimmed().isEmpty() || id.size() > 1024 || seen.contains(seenKey)) {
            continue;
        }
        seen.insert(seenKey);
        QString label = suggestionLine(entry.value(QLatin1String("label")).toString());
        if (label.isEmpty()) {
            label = suggestionLine(id);
        }
        QString info = suggestionLine(value.value(QLatin1String("shareWithAdditionalInfo")).toString());
        if (info.isEmpty()) {
            info = suggestionLine(id);
        }
        const QString kind = shareType == 1 ? tr("Group · %1").arg(info) : tr("User · %1").arg(info);
        auto *item = new QStandardItem(label + QLatin1Char('\n') + kind);
        item->setEditable(false);
        item->setSizeHint(QSize(0, 52));
        // The id is stored exactly as received, because it is what goes back to the server as
        // shareWith; only the display texts are shortened.
        item->setData(id, ShareRecipientDelegate::IdRole);
        item->setData(shareType, ShareRecipientDelegate::TypeRole);
        item->setData(label, ShareRecipientDelegate::LabelRole);
        item->setData(info, ShareRecipientDelegate::InfoRole);
        item->setData(initials(label), ShareRecipientDelegate::InitialsRole);
        _recipientModel->appendRow(item);
    }
}

void PavoroShareDialog::selectRecipient(const QModelIndex &index)
{
    if (!canRequest() || _busy || !index.isValid() || (_mode == MembersMode && !_canAddMembers)) {
        return;
    }
    const QString id = index.data(ShareRecipientDelegate::IdRole).toString();
    const int type = index.data(ShareRecipientDelegate::TypeRole).toInt();
    const QString label = index.data(ShareRecipientDelegate::LabelRole).toString();
    // A row without these roles reads as type 0, which is a valid user type, so it is the empty id
    // that rejects it.
    if (id.isEmpty() || (type != 0 && type != 1)) {
        return;
    }
    // The row's values were copied out above, so nothing from here on depends on the index still
    // being valid.
    cancelRecipientSearch();
    _recipientId = id;
    _recipientType = type;
    _recipientName = label.isEmpty() ? id : label;
    {
        // Showing the choice is no edit: it must not forget the choice or search again.
        const QSignalBlocker blocker(_recipientInput);
        _recipientInput->setText(_recipientName);
        _recipientInput->setFocus(Qt::PopupFocusReason);
        updateConfirmButton();
        setStatus(tr("Selected: %1").arg(_recipientName));
    }
}

void PavoroShareDialog::shareWithRecipient()
{
    if (!canRequest() || _busy || _recipientId.isEmpty()) {
        return;
    }
    if (_mode == MembersMode) {
        inviteMember();
        return;
    }
    if (_recipientType != 0 && _recipientType != 1) {
        return;
    }
    const QString label = _recipientName;
    _busy = true;
    for (QWidget *widget : QList<QWidget *>{_recipientInput, _roleCombo, _confirmButton}) {
        widget->setEnabled(false);
    }
    setStatus(tr("Sharing with %1…").arg(label));
    setStatusStyle(statusStyle(StatusKind::Progress));
    // The combo's position decides, so that a relabelled item can never send another role.
    const bool editor = _roleCombo->currentIndex() == 1;
    // Position 1 sends "15" with "editor"; any other position, including -1 for no selection,
    // sends "1" with "viewer", so an unset combo falls back to the lesser role.
    auto *job = shareRequests().create(requestPath(),
        {{QStringLiteral("shareType"), QString::number(_recipientType)}, {QStringLiteral("shareWith"), _recipientId},
            {QStringLiteral("permissions"), editor ? QStringLiteral("15") : QStringLiteral("1")},
            {QStringLiteral("role"), editor ? QStringLiteral("editor") : QStringLiteral("viewer")}},
        this);
    connect(job, &AbstractNetworkJob::finishedSignal, this, [this, job, label] { onShareCreated(job, label); });
    job->start();
}

void PavoroShareDialog::onShareCreated(JsonApiJob *job, const QString &label)
{
    if (!canRequest()) {
        return;
    }
    _busy = false;
    _recipientInput->setEnabled(true);
    _roleCombo->setEnabled(true);
    // The input and the combo are enabled directly, but the button goes through the common check,
    // which decides whether it may be pressed.
    updateConfirmButton();
    if (!job->ocsSuccess()) {
        // The recipient stays chosen, so that Share can simply be pressed again.
        showResult(tr("Failed to share: %1").arg(failureText(job)), false);
        setStatusStyle(statusStyle(StatusKind::Failure));
        return;
    }
    _accessChanged = true;
    // Cleared before the result is shown, so that whatever reacts to the text change cannot
    // replace the success message.
    _recipientInput->clear();
    showResult(tr("Successfully shared with %1").arg(label), true);
    setStatusStyle(statusStyle(StatusKind::Success));
    fetchShares();
}

} // namespace VXS
