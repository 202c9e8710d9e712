/*
 * Builds a small modal prompt around one line edit and returns what was typed, trimmed. getText()
 * runs the dialog on the stack and reads textValue() once it is accepted. Unless empty text is
 * allowed, each edit passes through updateOkButton(), and the button's enabled state is the single
 * gate: a click needs it, and acceptOnReturn() asks it before accepting. The style sheet is built
 * from the current palette and set again when the look changes.
 */
#include "pavoroinputdialog.h"

#include "gui/widgets/lookwatcher.h"

#include "lightpalette.h"

#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

namespace VXS {

namespace {

// The field's hint is the label without its closing colon, so "Folder name:" becomes "Folder
// name".
QString placeholderFor(QString label)
{
    if (label.endsWith(QLatin1Char(':'))) {
        label.chop(1);
    }
    return label.trimmed();
}

} // namespace

PavoroInputDialog::PavoroInputDialog(
    const QString &title, const QString &label, const QString &text, const QString &okText, QWidget *parent, bool allowEmpty)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("pavoroInputDialog"));
    setWindowTitle(title);
    setModal(true);
    setWindowFlags((windowFlags() & ~Qt::WindowContextHelpButtonHint) | Qt::Dialog);
    setFixedWidth(400);
    setStyleSheet(styleSheetFor(paletteIsLight()));
    // The colours are fixed in the style sheet text, so a switch between light and dark needs a
    // freshly built sheet. The watcher is a child of the dialog and goes with it.
    connect(new LookWatcher(this), &LookWatcher::lookChanged, this, [this] { setStyleSheet(styleSheetFor(paletteIsLight())); });

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 22, 24, 20);
    outer->setSpacing(16);

    auto *textBlock = new QVBoxLayout;
    textBlock->setSpacing(6);
    auto *titleLabel = new QLabel(title, this);
    titleLabel->setObjectName(QStringLiteral("inputDialogTitle"));
    // Titles and labels can carry file names, and as plain text any markup in them is shown
    // literally.
    titleLabel->setTextFormat(Qt::PlainText);
    textBlock->addWidget(titleLabel);
    if (!label.isEmpty()) {
        auto *labelWidget = new QLabel(label, this);
        labelWidget->setObjectName(QStringLiteral("inputDialogLabel"));
        labelWidget->setTextFormat(Qt::PlainText);
        labelWidget->setWordWrap(true);
        textBlock->addWidget(labelWidget);
    }
    outer->addLayout(textBlock);

    _lineEdit = new QLineEdit(text, this);
    _lineEdit->setObjectName(QStringLiteral("inputDialogField"));
    _lineEdit->setClearButtonEnabled(true);
    if (!label.isEmpty()) {
        _lineEdit->setPlaceholderText(placeholderFor(label));
    }
    // A given text is selected whole, so typing replaces it at once while an arrow key keeps it
    // for editing.
    if (!text.isEmpty()) {
        _lineEdit->selectAll();
    }
    outer->addWidget(_lineEdit);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addStretch(1);
    auto *cancelButton = new QPushButton(tr("Cancel"), this);
    cancelButton->setObjectName(QStringLiteral("inputCancelButton"));
    cancelButton->setCursor(Qt::PointingHandCursor);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancelButton);
    _okButton = new QPushButton(okText.isEmpty() ? tr("OK") : okText, this);
    _okButton->setObjectName(QStringLiteral("inputConfirmButton"));
    _okButton->setCursor(Qt::PointingHandCursor);
    _okButton->setDefault(true);
    connect(_okButton, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(_okButton);
    outer->addLayout(buttons);

    // With allowEmpty the button is never disabled, so blank text passes by click and by Return.
    // Otherwise the first call sets the state for the initial text, for which textChanged has sent
    // nothing.
    if (!allowEmpty) {
        connect(_lineEdit, &QLineEdit::textChanged, this, &PavoroInputDialog::updateOkButton);
        updateOkButton();
    }
    connect(_lineEdit, &QLineEdit::returnPressed, this, &PavoroInputDialog::acceptOnReturn);
    _lineEdit->setFocus(Qt::OtherFocusReason);
}

PavoroInputDialog::~PavoroInputDialog() = default;

QString PavoroInputDialog::getText(
    QWidget *parent, const QString &title, const QString &label, const QString &text, const QString &okText, bool *ok, bool allowEmpty)
{
    PavoroInputDialog dialog(title, label, text, okText, parent, allowEmpty);
    // exec() runs its own event loop, so other events are handled and the caller's objects may
    // change before it returns.
    const bool accepted = dialog.exec() == QDialog::Accepted;
    if (ok) {
        *ok = accepted;
    }
    // A cancelled prompt and an accepted blank one both give an empty string; a caller that allows
    // empty text must look at ok to tell them apart.
    return accepted ? dialog.textValue() : QString();
}

QString PavoroInputDialog::textValue() const
{
    return _lineEdit ? _lineEdit->text().trimmed() : QString();
}

void PavoroInputDialog::updateOkButton()
{
    // Judged on the trimmed text, as textValue() returns it: three spaces count as empty and keep
    // the button disabled.
    _okButton->setEnabled(!_lineEdit->text().trimmed().isEmpty());
}

// Return in the field reaches this slot whatever the button's state, so blank text has to be
// stopped here as well.
void PavoroInputDialog::acceptOnReturn()
{
    if (_okButton->isEnabled()) {
        accept();
    }
}

QString PavoroInputDialog::styleSheetFor(bool light) const
{
    static const QLatin1String rules(
        "QDialog#pavoroInputDialog { background-color: %1; }"
        "QLabel#inputDialogTitle { color: %3; font-size: 15px; font-weight: 600; }"
        "QLabel#inputDialogLabel { color: %4; font-size: 13px; line-height: 1.4; }"
        "QLineEdit#inputDialogField { min-height: 22px; padding: 8px 12px; border: 1px solid %2; border-radius: 8px; "
        "background-color: %5; color: %3; font-size: 13px; selection-background-color: #00856B; selection-color: #FFFFFF; }"
        "QLineEdit#inputDialogField:focus { border: 1.5px solid #00856B; }"
        "QLineEdit#inputDialogField QToolButton { border: none; border-radius: 10px; padding: 2px; background: transparent; }"
        "QLineEdit#inputDialogField QToolButton:hover { background-color: %7; }"
        "QPushButton#inputCancelButton { background-color: %6; color: %3; border: 1px solid %2; border-radius: 8px; "
        "padding: 7px 18px; font-size: 13px; font-weight: 500; min-width: 80px; min-height: 22px; }"
        "QPushButton#inputCancelButton:hover { background-color: %7; }"
        "QPushButton#inputCancelButton:focus { border: 1.5px solid #00856B; outline: none; }"
        "QPushButton#inputConfirmButton { background-color: #00856B; color: #FFFFFF; border: none; border-radius: 8px; "
        "padding: 7px 20px; font-size: 13px; font-weight: 600; min-width: 80px; min-height: 22px; }"
        "QPushButton#inputConfirmButton:hover { background-color: #00997B; }"
        "QPushButton#inputConfirmButton:pressed { background-color: #00705A; }"
        "QPushButton#inputConfirmButton:disabled { background-color: %8; color: %9; }"
        "QPushButton#inputConfirmButton:focus { border: 2px solid #5EEAD4; outline: none; }");
    // The palette list must hold at least seven colours, which fill %1 to %7 in order; %8 and %9
    // are the disabled button's background and label, chosen here. All nine go in with one arg()
    // call.
    const QStringList c = dialogColours(light);
    return QString(rules).arg(c.at(0), c.at(1), c.at(2), c.at(3), c.at(4), c.at(5), c.at(6),
        // A disabled button is grey, not a paler green (whose white label read at 1.5:1), and its label reads at 3:1 or more.
        light ? QStringLiteral("#EEF1EF") : QStringLiteral("#2E3033"),
        light ? QStringLiteral("#6A736E") : QStringLiteral("#9AA19D"));
}

} // namespace VXS
