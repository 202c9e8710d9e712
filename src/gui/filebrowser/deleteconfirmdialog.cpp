/*
 * Builds a modal question whose title, texts and confirm button depend on the kind of deletion.
 * The dialog deletes nothing: it ends as accepted or rejected, and the caller acts on that. The
 * constructor picks the wording, applies the style sheet for the current look and then lays out
 * texts above buttons. The object names set on the way are what the selectors in styleSheetFor
 * match, so both have to change together.
 */
#include "deleteconfirmdialog.h"

#include "gui/widgets/lookwatcher.h"
#include "gui/widgets/visiblewindowarea.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QPalette>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace VXS {

namespace {
    // QColor lightness runs from 0 to 255, so this is the middle: a window colour of #F0F0F0 (240)
    // counts as light, #202020 (32) as dark.
    constexpr int lightThreshold = 128;

    QLabel *wrappedLabel(const QString &text, const QString &objectName, QWidget *parent)
    {
        auto *label = new QLabel(text, parent);
        label->setObjectName(objectName);
        // The heading contains an item name, and a name such as "<b>x</b>" must appear as typed
        // instead of being rendered as markup.
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        return label;
    }
}

DeleteConfirmDialog::DeleteConfirmDialog(const QString &itemName, bool isFolder, QWidget *parent, bool permanently, int trashItemCount)
    : QDialog(parent)
{
    QString title;
    QString confirmText;
    QString heading;
    QString message;
    // The trash count is tested first, so with 1 or more neither permanently nor isFolder has any
    // effect; the default of 0 leaves the choice to them.
    if (trashItemCount >= 1) {
        title = confirmText = tr("Empty trash");
        heading = tr("Empty Deleted files in “%1”?").arg(itemName);
        // tr puts trashItemCount in place of %n and lets translations choose the plural form by
        // it.
        message = tr("All %n item(s) in this space’s Deleted files will be permanently deleted, including items hidden by search and the contents "
                     "of deleted folders. This action cannot be undone.",
            nullptr, trashItemCount);
    } else if (permanently) {
        title = confirmText = tr("Delete permanently");
        heading = tr("Permanently delete “%1”?").arg(itemName);
        message = isFolder ? tr("This folder and all of its contents will be permanently deleted. This action cannot be undone.")
                           : tr("This item will be permanently deleted. This action cannot be undone.");
    } else {
        // Only here do title and button differ: the title names the destination, the button stays
        // short.
        title = tr("Move to Deleted files");
        confirmText = tr("Delete");
        heading = tr("Move “%1” to Deleted files?").arg(itemName);
        message = isFolder ? tr("All contents inside this folder will also be moved to Deleted files. You can restore them anytime.")
                           : tr("This item will be moved to Deleted files. You can restore it anytime.");
    }

    setObjectName(QStringLiteral("deleteConfirmDialog"));
    setWindowTitle(title);
    setModal(true);
    setWindowFlags((windowFlags() & ~Qt::WindowContextHelpButtonHint) | Qt::Dialog);
    setMinimumWidth(440);
    // The palette is read anew on each call, so the same lambda serves the first styling and later
    // changes of look.
    const auto applyLook = [this] { setStyleSheet(styleSheetFor(QGuiApplication::palette().color(QPalette::Window).lightness() >= lightThreshold)); };
    applyLook();
    // A change of look while the question is open must not leave its texts in the old colours.
    connect(new LookWatcher(this), &LookWatcher::lookChanged, this, applyLook);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 16);
    layout->setSpacing(18);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(5);
    texts->setAlignment(Qt::AlignVCenter);
    texts->addWidget(wrappedLabel(heading, QStringLiteral("confirmTitle"), this));
    texts->addWidget(wrappedLabel(message, QStringLiteral("confirmMessage"), this));
    layout->addLayout(texts);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    // The stretch takes the spare width and pushes both buttons to the right edge.
    buttons->addStretch();
    auto *cancel = new QPushButton(tr("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cancelDeleteButton"));
    auto *confirm = new QPushButton(confirmText, this);
    confirm->setObjectName(QStringLiteral("confirmDeleteButton"));
    for (auto *button : {cancel, confirm}) {
        button->setCursor(Qt::PointingHandCursor);
        buttons->addWidget(button);
    }
    layout->addLayout(buttons);
    // A destroying action is never what Return chooses by itself.
    confirm->setAutoDefault(false);
    // Push buttons in a dialog are auto-default, so a confirm button with the focus would
    // otherwise take over Return. With that switched off Return goes to Cancel even then, while
    // Space or a click still confirms.
    cancel->setDefault(true);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(confirm, &QPushButton::clicked, this, &QDialog::accept);
    keepContentWhole(this);
}

QString DeleteConfirmDialog::styleSheetFor(bool light)
{
    // Both lists hold six colours in the order of the placeholders: dialog background, cancel
    // border, title and cancel text, message text, cancel background, cancel background on hover.
    // A colour added to one list needs its counterpart at the same position in the other.
    const QStringList colours = light ? QStringList{QStringLiteral("#FFFFFF"), QStringLiteral("#D0D7DE"), QStringLiteral("#1F2328"),
                                            QStringLiteral("#59636E"), QStringLiteral("#F3F4F6"), QStringLiteral("#E5E7EB")}
                                      : QStringList{QStringLiteral("#242528"), QStringLiteral("#3E4146"), QStringLiteral("#EDEDED"),
                                            QStringLiteral("#9BA3AF"), QStringLiteral("#2E3135"), QStringLiteral("#383B40")};
    // The red of the confirm button and the green focus border are written out because they are
    // the same in both looks.
    return QStringLiteral("QDialog#deleteConfirmDialog { background-color: %1; }"
                          "QLabel#confirmTitle { color: %3; font-size: 14px; font-weight: 600; }"
                          "QLabel#confirmMessage { color: %4; font-size: 12px; }"
                          "QPushButton#cancelDeleteButton { background-color: %5; color: %3; border: 1px solid %2; border-radius: 8px; "
                          "padding: 7px 16px; font-size: 13px; font-weight: 500; min-width: 80px; }"
                          "QPushButton#cancelDeleteButton:hover { background-color: %6; }"
                          "QPushButton#cancelDeleteButton:focus { border: 1px solid #40D979; }"
                          // White reads at 4.4:1 only on #E03838 and 3.8:1 on #EF4444: the red is a shade deeper, and deeper still on hover.
                          "QPushButton#confirmDeleteButton { background-color: #DC2626; color: #FFFFFF; border: none; border-radius: 8px; "
                          "padding: 7px 18px; font-size: 13px; font-weight: 600; min-width: 80px; }"
                          "QPushButton#confirmDeleteButton:hover { background-color: #C81E1E; }"
                          "QPushButton#confirmDeleteButton:pressed { background-color: #B91C1C; }"
                          "QPushButton#confirmDeleteButton:focus { border: 2px solid #FCA5A5; }")
        .arg(colours.at(0), colours.at(1), colours.at(2), colours.at(3), colours.at(4), colours.at(5));
}

} // namespace VXS
