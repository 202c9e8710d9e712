/*
 * Gives the administration page its colours and keeps them in step with the application palette.
 * adminStyleSheet fills one rule template from a light or a dark colour table; AdminLook applies
 * the result to the page and watches, as an event filter, for palette changes that call for the
 * other table. Since a style sheet set on the page causes palette events itself, apply records the
 * chosen set first and ignores calls that bring nothing new.
 */
#include "adminlook.h"

#include "gui/widgets/readablecolours.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QPalette>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QWidget>

namespace VXS {

namespace {

    // The tables below fill this struct by position, so a field added or moved here must move in
    // both of them and in the arg call of adminStyleSheet.
    struct AdminColours
    {
        const char *panel;
        const char *text;
        const char *line;
        const char *tint;
        // Disabled text, unselected tabs and the count, and also the hints of disabled editor
        // fields in apply.
        const char *muted;
        const char *fieldBorder;
        const char *accent;
        // The search field and the panel of the user editor, whose own fields take the panel
        // colour instead.
        const char *fieldBackground;
        // Used for the disabled Save button; the page itself is transparent in the rules.
        const char *pageBackground;
        // The administration dialogs' form errors: one red for both looks (#C74848) read 2.5:1 on the dark editor.
        const char *error;
    };

    constexpr AdminColours lightColours{"#FFFFFF", "#2B3035", "#E1E5E8", "#EAF8EF", "#7D8781", "#CCD4CE", "#007C58", "#F4F5F4", "#F6F7F8", "#B42332"};
    // The green of checked boxes and of the Save button is written into the rules, so changing the
    // accent here leaves them as they are.
    constexpr AdminColours darkColours{"#292929", "#EDEEF0", "#414141", "#323E35", "#939D97", "#535A56", "#40D979", "#383838", "#202020", "#FF9B9B"};

    // Placeholders: %1 panel, %2 text, %3 line, %4 tint, %5 muted, %6 field border, %7 accent, %8 field background, %9 page background,
    // %10 error.
    const char *const rules = R"(
#pavoroAdminPage, #pavoroAdminPage .QLabel { background: transparent; color: %2; }
#pavoroAdminPage QPushButton[pavoroToolbarButton="true"] { min-height: 32px; padding: 0 10px; border: 1px solid transparent; border-radius: 8px; background: transparent; color: %2; font-size: 13px; font-weight: 500; }
#pavoroAdminPage QPushButton[pavoroToolbarButton="true"]:hover, #pavoroAdminPage QPushButton[pavoroToolbarButton="true"]:pressed { background: %4; }
#pavoroAdminPage QPushButton[pavoroToolbarButton="true"]:focus { border-color: %7; }
#pavoroAdminPage QPushButton[pavoroToolbarButton="true"]:disabled { background: transparent; color: %5; }
QComboBox#adminGroupFilter, QComboBox#adminRoleFilter { background: transparent; color: %2; border: 1px solid %3; border-radius: 14px; padding: 4px 26px 4px 12px; }
QComboBox#adminGroupFilter:disabled, QComboBox#adminRoleFilter:disabled { color: %5; }
QLineEdit#adminSearch { background: %8; color: %2; border: 1px solid %6; border-radius: 7px; padding: 9px 10px; }
QLineEdit#adminSearch:focus { border-color: %7; }
QLineEdit#adminSearch:disabled { background: transparent; color: %5; }
QLabel#adminCount { color: %5; font-size: 12px; }
QTabBar#adminTabs::tab { background: transparent; color: %5; border-bottom: 2px solid transparent; padding: 8px 14px; }
QTabBar#adminTabs::tab:selected { color: %2; border-bottom: 2px solid %7; }
QTreeView#adminTable { border: none; background: %1; color: %2; outline: none; }
QTreeView#adminTable::item { padding: 5px 8px; border-bottom: 1px solid %3; }
QTreeView#adminTable::item:selected { background: %4; color: %2; }
QTreeView#adminTable QHeaderView::section { background: %1; color: %2; border: none; border-bottom: 1px solid %3; padding: 10px 8px; }
QTreeView#adminTable::indicator, QTreeView#adminTable QHeaderView::indicator { width: 18px; height: 18px; border: 1.5px solid %6; border-radius: 4px; background: transparent; }
QTreeView#adminTable::indicator:checked { border-color: #40D979; background: #40D979; image: url(:/client/resources/core/checkbox-check.svg); }
QTreeView#adminTable::indicator:indeterminate { border-color: #40D979; background: #40D979; image: url(:/client/resources/core/checkbox-partial.svg); }
QScrollArea#adminDetails { background: %1; border: none; border-left: 1px solid %3; }
QWidget#adminDetailsBody { background: %1; }
QFrame#adminDetailsRule { background: %3; border: none; }
#pavoroAdminPage QPushButton#adminDetailsEdit { text-align: left; padding: 10px 6px; }
QWidget#adminUserEditor { background: %8; border-radius: 8px; }
#adminUserEditor QLineEdit, #adminUserEditor QComboBox { background: %1; color: %2; border: 1px solid %6; border-radius: 5px; padding: 8px; min-width: 0; }
#adminUserEditor QComboBox { padding-right: 26px; }
#adminUserEditor QLineEdit:focus, #adminUserEditor QComboBox:focus { border-color: %7; }
#adminUserEditor QLineEdit:disabled, #adminUserEditor QComboBox:disabled { color: %5; background: transparent; }
#adminUserEditor QPushButton { border: 1px solid %6; border-radius: 6px; padding: 9px 10px; }
#adminUserEditor QPushButton#adminUserSave { background: #40D979; color: #102418; border-color: #40D979; }
#adminUserEditor QPushButton#adminUserSave:disabled { background: %9; color: %5; border-color: %3; }
#pavoroAdminPage QLabel#adminUserEditorError { color: %10; }
)";

    // Lightness runs from 0 to 255: 127 is dark, 128 is light.
    bool paletteIsDark()
    {
        return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
    }

} // namespace

// The values go in with one arg call, so a percent sign followed by a digit anywhere in the rules
// is taken for a placeholder.
QString adminStyleSheet(bool dark)
{
    const AdminColours &c = dark ? darkColours : lightColours;
    return QString::fromLatin1(rules).arg(QLatin1String(c.panel), QLatin1String(c.text), QLatin1String(c.line), QLatin1String(c.tint),
        QLatin1String(c.muted), QLatin1String(c.fieldBorder), QLatin1String(c.accent), QLatin1String(c.fieldBackground), QLatin1String(c.pageBackground),
        QLatin1String(c.error));
}

// The page owns this object and must not be null. The first apply runs before the filters are
// installed, so the page has its colours from the start.
AdminLook::AdminLook(QWidget *page)
    : QObject(page)
    , _page(page)
{
    apply();
    page->installEventFilter(this);
    // A page inside a window hears of a new application palette only when its own palette
    // resolves differently, which its style sheet prevents: the application tells us directly.
    QCoreApplication::instance()->installEventFilter(this);
}

// Installed on the application, the filter sees the events of other objects too, so watched is
// tested along with the type. A palette change of the page arrives twice, through the
// application's filter and the page's own; the second apply finds nothing to do. Returning the
// base class result lets the event go on to its receiver.
bool AdminLook::eventFilter(QObject *watched, QEvent *event)
{
    const bool applicationPalette = event->type() == QEvent::ApplicationPaletteChange && watched == QCoreApplication::instance();
    if (applicationPalette || (watched == _page && event->type() == QEvent::PaletteChange)) {
        apply();
    }
    return QObject::eventFilter(watched, event);
}

void AdminLook::apply()
{
    const bool dark = paletteIsDark();
    // Setting a style sheet sends palette events of its own: only a new colour set is applied.
    if (_applied && dark == _dark) {
        return;
    }
    // Both members are set before setStyleSheet, whose events can lead straight back into apply;
    // set later, they would let it recurse.
    _dark = dark;
    _applied = true;
    _page->setStyleSheet(adminStyleSheet(dark));
    // A field the editor disables keeps a hint of 3:1 on the editor's panel, which shows through it.
    if (QWidget *editor = _page->findChild<QWidget *>(QStringLiteral("adminUserEditor"))) {
        const auto fields = editor->findChildren<QLineEdit *>();
        for (QLineEdit *field : fields) {
            ReadableColours::setHintColours(field, ReadableColours::hintText(dark), QColor(QLatin1String((dark ? darkColours : lightColours).muted)));
        }
    }
}

} // namespace VXS
