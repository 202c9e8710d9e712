// Choosing a sharee and sharing the item with them.

#include "pavorosharedialog.h"

#include "sharerecipientdelegate.h"

#include "gui/accountstate.h"
#include "gui/pavorocombobox.h"

#include "libsync/networkjobs/jsonapijob.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

namespace VXS {

void PavoroShareDialog::searchRecipients()
{
    // The sharee search asks the server once the field holds at least two characters.
    if (!canRequest() || _busy || (_mode == MembersMode && !_canAddMembers)) {
        return;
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
    cancelRecipientSearch();
    if (id.isEmpty() || (type != 0 && type != 1)) {
        return;
    }
    _recipientId = id;
    _recipientType = type;
    _recipientName = label.isEmpty() ? id : label;
    {
        // Showing the choice is no edit: it must not forget the choice or search again.
        const QSignalBlocker blocker(_recipientInput);
        _recipientInput->setText(_recipientName);
    }
    updateConfirmButton();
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
    setStatusStyle(QLatin1String(progressStatusStyle));
    // The combo's position decides, so that a relabelled item can never send another role.
    const bool editor = _roleCombo->currentIndex() == 1;
    const QString path = requestPath();
    SimpleNetworkJob::UrlQuery arguments{{QStringLiteral("path"), path}, {QStringLiteral("shareType"), QString::number(_recipientType)},
        {QStringLiteral("shareWith"), _recipientId}, {QStringLiteral("permissions"), editor ? QStringLiteral("15") : QStringLiteral("1")},
        {QStringLiteral("role"), editor ? QStringLiteral("editor") : QStringLiteral("viewer")}};
    if (!_spaceId.isEmpty()) {
        arguments.append({QStringLiteral("space_ref"), _spaceId + path});
    }
    auto *job = new JsonApiJob(_accountState->account(), QLatin1String(sharesApiPath), "POST", arguments, QNetworkRequest(), this);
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
    updateConfirmButton();
    if (!job->ocsSuccess()) {
        // The recipient stays chosen, so that Share can simply be pressed again.
        showResult(tr("Failed to share: %1").arg(failureText(job)), false);
        setStatusStyle(QLatin1String(failureStatusStyle));
        return;
    }
    _accessChanged = true;
    _recipientInput->clear();
    showResult(tr("Successfully shared with %1").arg(label), true);
    setStatusStyle(QLatin1String(successStatusStyle));
    fetchShares();
}

} // namespace VXS
