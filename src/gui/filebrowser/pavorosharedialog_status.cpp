// The status line, the busy state and the results of the dialog's operations.

#include "pavorosharedialog.h"

#include "sharerequests.h"

#include "gui/accounts/accountstate.h"
#include "gui/widgets/ownstylesheet.h"
#include "gui/widgets/pavorotoast.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

namespace VXS {

void PavoroShareDialog::setBusy(bool busy)
{
    _busy = busy;
    _linksContainer->setEnabled(!busy);
    _addLinkButton->setEnabled(!busy);
    updateConfirmButton();
}

void PavoroShareDialog::updateConfirmButton()
{
    _confirmButton->setEnabled(!_busy && !_recipientId.isEmpty());
}

void PavoroShareDialog::setStatus(const QString &text)
{
    _statusLabel->setText(text);
    _statusLabel->setVisible(!text.isEmpty());
}

void PavoroShareDialog::showResult(const QString &message, bool success)
{
    // The toast carries the result; the hidden label keeps it for the access list's later texts.
    _statusLabel->setText(message);
    _statusLabel->hide();
    PavoroToast::show(this, message, success ? PavoroToast::Success : PavoroToast::Error);
}

void PavoroShareDialog::setStatusStyle(const QString &styleSheet)
{
    _statusLabel->setStyleSheet(ownStyleSheet(_statusLabel, styleSheet));
}

QString PavoroShareDialog::statusStyle(StatusKind kind) const
{
    // The bright blue, green and red of the edition read at 4.5:1 on neither background: each look has its own shade.
    QString colour;
    switch (kind) {
    case StatusKind::Progress:
        colour = _light ? QStringLiteral("#1D4ED8") : QStringLiteral("#60A5FA");
        break;
    case StatusKind::Success:
        colour = _light ? QStringLiteral("#15803D") : QStringLiteral("#4ADE80");
        break;
    case StatusKind::Failure:
        colour = _light ? QStringLiteral("#B91C1C") : QStringLiteral("#F87171");
        break;
    }
    return QStringLiteral("color: %1; font-size: 12px;").arg(colour);
}

QString PavoroShareDialog::neutralStatusStyle() const
{
    return _embedded ? QStringLiteral("font-size: 12px;") : QStringLiteral("font-size: 12px; min-height: 16px;");
}

QString PavoroShareDialog::requestPath() const
{
    return _path.startsWith(QLatin1Char('/')) ? _path : QLatin1Char('/') + _path;
}

ShareRequests PavoroShareDialog::shareRequests() const
{
    return ShareRequests(_accountState->account(), _spaceId);
}

} // namespace VXS
