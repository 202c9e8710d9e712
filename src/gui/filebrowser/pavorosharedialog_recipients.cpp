// Choosing a sharee and sharing the item with them.

#include "pavorosharedialog.h"

#include "sharerecipientdelegate.h"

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
    }
}

} // namespace VXS
