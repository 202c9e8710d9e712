/*
 * Builds a small yes-or-no dialog in code and styles it with one style sheet. The buttons map
 * straight to accept and reject, so the caller reads the answer from exec. The style rules find
 * the dialog, the label and the buttons by object name, so a name changed in buildLayout must also
 * change in applyStyle.
 */
#include "confirmremoveaccountdialog.h"

#include "gui/widgets/lookwatcher.h"
#include "gui/widgets/visiblewindowarea.h"

#include "common/utility.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QPalette>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace VXS {

ConfirmRemoveAccountDialog::ConfirmRemoveAccountDialog(const QString &accountName, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("confirmRemoveAccountDialog"));
    setWindowTitle(tr("Confirm Account Removal"));
    setModal(true);
    // The flags are changed as a whole set: the help button is taken out, the others are kept, and
    // Dialog keeps this a window of its own despite its parent.
    setWindowFlags((windowFlags() & ~Qt::WindowContextHelpButtonHint) | Qt::Dialog);
    setMinimumWidth(440);
    applyStyle();
    buildLayout(accountName);
    keepContentWhole(this);
    // The colours are worked out from the palette at the time of the call, so a change of look
    // needs a new run; the layout is built once and stays.
    connect(new LookWatcher(this), &LookWatcher::lookChanged, this, &ConfirmRemoveAccountDialog::applyStyle);
}

void ConfirmRemoveAccountDialog::applyStyle()
{
    // Lightness runs from 0 to 255, so 128 splits the range in half: a white window at 255 takes
    // the light set, and one at 32 takes the dark set.
    const bool light = QGuiApplication::palette().color(QPalette::Window).lightness() >= 128;
    // The position in the list is the placeholder number: dialog background, border, text, then
    // the cancel button at rest, hovered and pressed. Both sets need the same six entries in this
    // order, because the arg call below indexes them one by one.
    const QStringList colours = light
        ? QStringList{QStringLiteral("#FFFFFF"), QStringLiteral("#D0D7DE"), QStringLiteral("#1F2328"), QStringLiteral("#F3F4F6"),
            QStringLiteral("#E5E7EB"), QStringLiteral("#D1D5DB")}
        : QStringList{QStringLiteral("#242528"), QStringLiteral("#3E4146"), QStringLiteral("#EDEDED"), QStringLiteral("#2E3135"),
            QStringLiteral("#383B40"), QStringLiteral("#25282B")};
    // One substitution: a colour can never be read as a later placeholder.
    setStyleSheet(
        QStringLiteral(
            "QDialog#confirmRemoveAccountDialog { background-color: %1; }"
            "QLabel#confirmRemoveAccountMessage { color: %3; font-size: 13px; line-height: 1.4; }"
            "QPushButton#cancelRemoveAccountButton { background-color: %4; color: %3; border: 1px solid %2; border-radius: 8px; padding: 7px 16px; "
            "font-size: 13px; font-weight: 500; min-width: 80px; min-height: 20px; }"
            "QPushButton#cancelRemoveAccountButton:hover { background-color: %5; }"
            "QPushButton#cancelRemoveAccountButton:pressed { background-color: %6; }"
            "QPushButton#cancelRemoveAccountButton:focus { border: 1px solid #22C55E; }"
            // White reads at 4.4:1 only on #E03838 and 3.8:1 on #EF4444: the red is a shade deeper, and deeper still on hover.
            "QPushButton#removeAccountButton { background-color: #DC2626; color: #FFFFFF; border: none; border-radius: 8px; padding: 7px 18px; "
            "font-size: 13px; font-weight: 600; min-width: 110px; min-height: 20px; }"
            "QPushButton#removeAccountButton:hover { background-color: #C81E1E; }"
            "QPushButton#removeAccountButton:pressed { background-color: #B91C1C; }"
            "QPushButton#removeAccountButton:focus { border: 2px solid #FCA5A5; }")
            .arg(colours[0], colours[1], colours[2], colours[3], colours[4], colours[5]));
}

void ConfirmRemoveAccountDialog::buildLayout(const QString &accountName)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(22, 20, 22, 16);
    layout->setSpacing(18);

    auto *message = new QLabel(this);
    message->setObjectName(QStringLiteral("confirmRemoveAccountMessage"));
    message->setTextFormat(Qt::RichText);
    message->setWordWrap(true);
    // The name comes from the server: shown as text, never read as markup.
    message->setText(tr("<p>Do you really want to remove the connection to the account <i>%1</i>?</p>"
                        "<p><b>Note:</b> This will <b>not</b> delete any files.</p>")
                         .arg(Utility::escape(accountName)));
    layout->addWidget(message);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    // The stretch takes the spare width on the left and pushes both buttons to the right edge.
    buttons->addStretch(1);

    auto *cancel = new QPushButton(tr("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cancelRemoveAccountButton"));
    cancel->setCursor(Qt::PointingHandCursor);
    // Enter then cancels unless another button has the focus, so a hasty key press does not remove
    // the account.
    cancel->setDefault(true);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);

    auto *remove = new QPushButton(tr("Remove connection"), this);
    remove->setObjectName(QStringLiteral("removeAccountButton"));
    remove->setCursor(Qt::PointingHandCursor);
    // Accepting only closes the dialog with a positive result; nothing is removed here.
    connect(remove, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(remove);

    layout->addLayout(buttons);
}

} // namespace VXS
