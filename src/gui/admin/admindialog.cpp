/*
 * Builds the administration dialogs in steps that must run in order: createAdminDialog makes the
 * window with its style sheet and header, the caller adds the content, addDialogButtons appends
 * the button row, and showAdminDialog fits the finished dialog into the visible window area and
 * opens it. The close button and the button box both cancel through reject, while accepting is
 * left to the caller. The colour set is chosen once at creation; showAdminDialog recognises it by
 * comparing style sheets, so the dialog's own sheet must not change in between.
 */
#include "admindialog.h"

#include "gui/admin/pavoroadminwidget.h"
#include "gui/widgets/pavoroicons.h"
#include "gui/widgets/pavoromenu.h"
#include "gui/widgets/readablecolours.h"
#include "gui/widgets/visiblewindowarea.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QPalette>
#include <QtWidgets/QDialog>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStyle>
#include <QtWidgets/QVBoxLayout>

namespace VXS {

namespace {

    // Placeholders: %1 background, %2 text, %3 borders, %4 description and disabled text, %5 accent,
    // %6 primary hover, %7 error and danger, %8 hover and selection, %9 combo box arrow image, %10 disabled button text
    // (fainter than the description, or a disabled "Remove member" would read as strong as the enabled one).
    const char *const dialogRules[] = {
        "QDialog { background: %1; color: %2; }",
        // No rule reaches a tooltip window: plain labels (".QLabel") are not the class of a tooltip's label, and the scroll
        // areas' own widgets go by name.
        "QWidget#adminDialogHeader, QWidget#adminFormFields, QScrollArea, QScrollArea > QWidget#qt_scrollarea_viewport,"
        " QWidget#qt_scrollarea_viewport > QWidget { background: transparent; }",
        ".QLabel, QCheckBox { color: %2; background: transparent; }",
        "QLabel#adminDialogDescription { color: %4; }",
        "QLabel#adminFormError { color: %7; }",
        "QLineEdit, QComboBox, QListWidget { color: %2; background: %1; border: 1px solid %3; border-radius: 7px; padding: 9px 11px; }",
        "QLineEdit:focus, QComboBox:focus { border-color: %5; }",
        "QComboBox { padding-right: 30px; combobox-popup: 0; }",
        "QComboBox::drop-down { subcontrol-origin: padding; subcontrol-position: center right; width: 28px; border: none; }",
        "QComboBox::down-arrow { image: url(:/pavoro/icons/%9.svg); width: 12px; height: 12px; }",
        "QComboBox QLineEdit { border: none; background: transparent; padding: 0; }",
        "QComboBox QAbstractItemView { background: %1; color: %2; selection-background-color: %8; selection-color: %2; border: 1px solid %3; padding: 4px; "
        "outline: none; }",
        "QComboBox QAbstractItemView::item { min-height: 28px; padding: 4px 8px; }",
        "QLineEdit:disabled, QComboBox:disabled { color: %4; border-color: %3; }",
        "QListWidget::item { padding: 8px 4px; border-radius: 4px; }",
        "QListWidget::item:selected { background: %8; color: %2; }",
        "QPushButton { color: %2; background: transparent; border: 1px solid %3; border-radius: 7px; padding: 9px 16px; }",
        "QPushButton:hover { background: %8; }",
        "QPushButton:focus { border-color: %5; }",
        "QPushButton[dialogAction=primary] { color: white; background: %5; border-color: %5; font-weight: 600; }",
        "QPushButton[dialogAction=primary]:hover { background: %6; border-color: %6; }",
        "QPushButton[dialogAction=danger] { color: %7; border-color: %7; }",
        "QPushButton:disabled { color: %10; background: transparent; border-color: %3; }",
        "QPushButton#adminDialogClose { border: none; padding: 6px; }",
        "QFrame#adminDialogRule { background: %3; border: none; max-height: 1px; }",
        "QScrollArea { border: none; }",
    };

    // The position decides the placeholder, so the order is fixed: the first entry fills %1, the
    // last fills %10, and chevron-light turns into :/pavoro/icons/chevron-light.svg. Both sets
    // share the accent and its hover colour, and the primary button's text is white on either.
    const char *const lightSet[] = {"#FFFFFF", "#2B3035", "#CCD4CE", "#5D6861", "#00856B", "#006C57", "#B42332", "#EDF4EF", "chevron-light", "#7D8781"};
    const char *const darkSet[] = {"#292929", "#EDEEF0", "#535A56", "#ABB4AE", "#00856B", "#006C57", "#FF9B9B", "#353C38", "chevron-dark", "#939D97"};

    QLabel *makeDialogLabel(const QString &text, const char *objectName, QWidget *parent)
    {
        QLabel *label = makeLabel(text, parent);
        label->setObjectName(QLatin1String(objectName));
        return label;
    }

} // namespace

// The ten values go into one arg call, which replaces the markers in a single pass and reads %10
// as a marker of its own, not as %1 and a zero.
QString adminDialogStyleSheet(bool dark)
{
    const char *const *set = dark ? darkSet : lightSet;
    QString sheet;
    for (const char *rule : dialogRules) {
        sheet += QString::fromLatin1(rule);
    }
    return sheet.arg(QLatin1String(set[0]), QLatin1String(set[1]), QLatin1String(set[2]), QLatin1String(set[3]), QLatin1String(set[4]),
        QLatin1String(set[5]), QLatin1String(set[6]), QLatin1String(set[7]), QLatin1String(set[8]), QLatin1String(set[9]));
}

// The dialog deletes itself once closed, by reject as well, so a plain pointer to it must not be
// used after that. The parent also gives the window area to measure against.
QDialog *createAdminDialog(QWidget *parent, const QString &title, const QString &description, int iconKind)
{
    auto *dialog = new QDialog(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setWindowTitle(title);
    // Leaves 24 pixels free in a narrow window: an area 1000 wide gives a minimum of 480, one 400
    // wide gives 376.
    dialog->setMinimumWidth(qMin(480, visibleWindowArea(parent).width() - 24));
    // Lightness runs from 0 to 255; 128 and above picks the light set, the same border as on the
    // administration page.
    const bool light = QGuiApplication::palette().color(QPalette::Window).lightness() > 127;
    dialog->setStyleSheet(adminDialogStyleSheet(!light));

    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(24, 24, 24, 20);
    layout->setSpacing(20);

    auto *header = new QWidget(dialog);
    header->setObjectName(QStringLiteral("adminDialogHeader"));
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    QLabel *icon = makeLabel(QString(), header);
    icon->setPixmap(PavoroIcons::icon(iconKind).pixmap(26, 26));
    row->addWidget(icon, 0, Qt::AlignTop);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(6);
    QLabel *titleLabel = makeDialogLabel(title, "adminDialogTitle", header);
    QFont font = titleLabel->font();
    font.setPointSize(17);
    font.setWeight(QFont::Bold);
    titleLabel->setFont(font);
    texts->addWidget(titleLabel);
    texts->addWidget(makeDialogLabel(description, "adminDialogDescription", header));
    row->addLayout(texts, 1);

    auto *close = new QPushButton(header);
    close->setObjectName(QStringLiteral("adminDialogClose"));
    close->setIcon(PavoroIcons::icon(18));
    close->setAccessibleName(QObject::tr("Close dialog"));
    close->setToolTip(QObject::tr("Close"));
    // A push button in a dialog is auto-default unless told otherwise, so Enter in a field could
    // press this one and drop the input.
    close->setAutoDefault(false);
    close->setFixedSize(30, 30);
    row->addWidget(close, 0, Qt::AlignTop);
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::reject);

    layout->addWidget(header);
    return dialog;
}

// Appends at the end of the dialog's layout, so the content has to be in place by then. Only
// rejected is connected here: the caller must connect accepted of the returned box, or Save has no
// effect.
QDialogButtonBox *addDialogButtons(QDialog *dialog, QDialogButtonBox::StandardButtons buttons)
{
    auto *rule = new QFrame(dialog);
    rule->setObjectName(QStringLiteral("adminDialogRule"));
    rule->setFixedHeight(1);
    auto *box = new QDialogButtonBox(buttons, dialog);
    dialog->layout()->addWidget(rule);
    dialog->layout()->addWidget(box);
    if (QPushButton *save = box->button(QDialogButtonBox::Save)) {
        save->setProperty("dialogAction", QStringLiteral("primary"));
        save->setDefault(true);
    }
    QObject::connect(box, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return box;
}

// Works in a fixed order: styles first, since their paddings count in the size hints, then the
// size, the place and the opening. open() returns at once, so the outcome reaches the caller
// through the dialog's signals.
void showAdminDialog(QDialog *dialog)
{
    // A "dialogAction" set after the style sheet took hold needs a fresh polish to show.
    const auto buttons = dialog->findChildren<QPushButton *>();
    for (QPushButton *button : buttons) {
        button->style()->unpolish(button);
        button->style()->polish(button);
    }
    // The hints take the colour set the dialog was made with.
    const bool dark = dialog->styleSheet() == adminDialogStyleSheet(true);
    const auto fields = dialog->findChildren<QLineEdit *>();
    for (QLineEdit *field : fields) {
        ReadableColours::setHintColours(field, ReadableColours::hintText(dark), ReadableColours::disabledHintText(dark));
    }
    const QRect area = visibleWindowArea(dialog->parentWidget());
    // Centred in the area, the largest dialog keeps 8 pixels free on each side: 800 by 600 allows
    // 784 by 584.
    const QSize bound = area.size() - QSize(16, 16);
    keepContentWhole(dialog, bound.height());
    dialog->setMaximumSize(bound);
    // The minimum hint is bounded as well, so the result never exceeds the bound: a size hint of
    // 500 by 900 with a bound of 784 by 584 gives 500 by 584.
    dialog->resize(dialog->sizeHint().boundedTo(bound).expandedTo(dialog->minimumSizeHint().boundedTo(bound)));
    QRect frame(QPoint(), dialog->size());
    frame.moveCenter(area.center());
    dialog->move(frame.topLeft());
    dialog->open();
    // Qt learns the size of the window frame when the window is shown, so this call belongs after
    // open().
    keepInsideScreen(dialog, dialog->parentWidget());
}

} // namespace VXS
