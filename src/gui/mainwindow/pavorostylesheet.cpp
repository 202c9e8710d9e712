/*
 * Builds one Qt style sheet as text, in a dark or a light look. An ordered table of rules carries
 * two kinds of gaps: %1 to %12 for the values of a look, and @name@ markers for widget names
 * defined elsewhere. styleSheetTemplate() joins the rules and fills the markers, then styleSheet()
 * fills the numbered gaps with the values that colourSet() gives for the look. clearColour() reads
 * one entry of the same value tables, so their order binds both the rules and the code. The tables
 * stay constant once built, and no call depends on an earlier one.
 */
#include "pavorostylesheet.h"

#include "gui/filebrowser/browsernames.h"

#include <array>
#include <iterator>
#include <utility>
#include <vector>

namespace VXS::PavoroStyleSheet {

namespace {
    // One rule per entry, in the order the style engine must see them: later
    // rules win over earlier ones of equal specificity.
    constexpr std::array rules = {
        // The frame.
        "QWidget#page { background: %8; color: %2; }",
        "QStackedWidget#stack { border: 1px solid %3; border-radius: 16px; }",
        "QStackedWidget#stack { background: %1; }",

        // The workspace header.
        "QWidget#pavoroWorkspaceHeader { background: %8; color: %2; }",
        "QPushButton#pavoroHome { border: 1px solid transparent; border-radius: 8px; background: transparent; color: %2; }",
        "QPushButton#pavoroHome:hover { background: %4; }",
        "QPushButton#pavoroHome:focus { border-color: #40D979; }",
        "QWidget#pavoroWorkspaceHeader QPushButton#pavoroHeaderTool { border: 1px solid transparent; border-radius: 18px; background: transparent; color: %2; "
        "padding: 0; }",
        "QWidget#pavoroWorkspaceHeader QPushButton#pavoroHeaderTool:hover { background: %4; }",
        "QWidget#pavoroWorkspaceHeader QPushButton#pavoroHeaderTool:focus { border-color: #40D979; }",
        "QPushButton#pavoroProfile { border: none; border-radius: 17px; color: white; background: #92600D; font-weight: 600; }",
        "QPushButton#pavoroProfile:hover { background: #AE7516; }",
        "QPushButton#pavoroProfile:focus { border: 2px solid #40D979; }",
        "QLineEdit#@search@ { min-height: 20px; padding: 10px 12px; border: 1px solid %3; border-radius: 21px; background: %8; color: %2; "
        "selection-background-color: %4; selection-color: %11; }",
        "QLineEdit#@search@:hover { border-color: %10; }",
        "QLineEdit#@search@:focus { border-color: #00856B; }",
        "QLineEdit#@search@ QToolButton { border: none; border-radius: 9px; background: transparent; padding: 2px; }",
        "QLineEdit#@search@ QToolButton:hover, QLineEdit#@search@ QToolButton:pressed { background: %4; }",

        // Buttons and menus in the page stack.
        "QStackedWidget#stack QPushButton { min-height: 20px; padding: 6px 10px; border: 1px solid %3; border-radius: 8px; background: %1; color: %2; "
        "font-weight: 500; }",
        "QStackedWidget#stack QPushButton:hover, QStackedWidget#stack QPushButton:pressed { background: %4; border-color: #00856B; }",
        "QStackedWidget#stack QPushButton:focus { border-color: #00856B; }",
        "QStackedWidget#stack QPushButton:disabled { background: %6; color: %5; border-color: %3; }",
        "QStackedWidget#stack QPushButton::menu-indicator { image: url(:/pavoro/icons/%7.svg); width: 10px; height: 10px; subcontrol-origin: padding; "
        "subcontrol-position: center right; right: 8px; }",
        "QStackedWidget#stack QPushButton::menu-indicator:disabled { image: url(:/pavoro/icons/chevron-disabled.svg); }",
        "QStackedWidget#stack QPushButton[pavoroCompact=\"true\"] { min-height: 18px; padding: 4px 8px; }",
        "QStackedWidget#stack QPushButton[pavoroBreadcrumb=\"true\"] { min-height: 18px; padding: 4px 6px; border-radius: 6px; border: 1px solid transparent; "
        "background: transparent; color: %5; }",
        "QStackedWidget#stack QPushButton[pavoroBreadcrumb=\"true\"]:hover { background: %4; color: %2; }",
        "QStackedWidget#stack QPushButton[pavoroBreadcrumb=\"true\"]:focus { border-color: #00856B; }",
        "QStackedWidget#stack QPushButton[pavoroBreadcrumb=\"true\"]:disabled { background: transparent; border-color: transparent; color: %5; }",
        "QStackedWidget#stack QPushButton[pavoroBreadcrumb=\"true\"]::menu-indicator { image: none; width: 0; height: 0; }",
        "QStackedWidget#stack QPushButton[breadcrumbCurrent=\"true\"]:disabled { color: %2; font-weight: 600; }",
        "QStackedWidget#stack QPushButton[pavoroMenuButton=\"true\"] { padding-right: 26px; }",
        "QStackedWidget#stack QPushButton[pavoroPrimary=\"true\"] { background: #40D979; border: 1px solid #40D979; color: #12351D; font-weight: 600; }",
        "QStackedWidget#stack QPushButton[pavoroPrimary=\"true\"]:hover { background: #63E493; border-color: #63E493; }",
        "QStackedWidget#stack QPushButton[pavoroPrimary=\"true\"]:pressed { background: #30C86A; border-color: #30C86A; }",
        "QStackedWidget#stack QPushButton[pavoroPrimary=\"true\"]:focus { border-color: #007C58; }",
        "QStackedWidget#stack QPushButton[pavoroPrimary=\"true\"]::menu-indicator { image: url(:/pavoro/icons/chevron-primary.svg); }",
        "QStackedWidget#stack QPushButton[pavoroPrimary=\"true\"]:disabled { background: %6; border-color: %3; color: %5; }",
        "QStackedWidget#stack QPushButton[pavoroToolbarButton=\"true\"], QStackedWidget#stack QPushButton[@toolbarButtonProperty@=\"true\"] { min-height: 32px; padding: 0 10px; border: 1px solid transparent; border-radius: 8px; "
        "background: transparent; color: %2; font-size: 13px; font-weight: 500; }",
        "QStackedWidget#stack QPushButton[pavoroToolbarButton=\"true\"]:hover, QStackedWidget#stack QPushButton[pavoroToolbarButton=\"true\"]:pressed, "
        "QStackedWidget#stack QPushButton[@toolbarButtonProperty@=\"true\"]:hover, QStackedWidget#stack QPushButton[@toolbarButtonProperty@=\"true\"]:pressed { background: %4; }",
        "QStackedWidget#stack QPushButton[pavoroToolbarButton=\"true\"]:focus, QStackedWidget#stack QPushButton[@toolbarButtonProperty@=\"true\"]:focus { border-color: %11; }",
        "QStackedWidget#stack QPushButton[pavoroToolbarButton=\"true\"]:disabled, QStackedWidget#stack QPushButton[@toolbarButtonProperty@=\"true\"]:disabled { background: transparent; color: %5; }",
        "QStackedWidget#stack QMenu { padding: 6px; border: 1px solid %3; border-radius: 10px; background: %1; color: %2; }",
        "QStackedWidget#stack QMenu::item { padding: 6px 14px 6px 8px; border-radius: 6px; background: transparent; }",
        "QStackedWidget#stack QMenu::item:selected { background: %4; color: %2; }",
        "QStackedWidget#stack QMenu::item:disabled { color: %5; }",
        "QStackedWidget#stack QMenu::separator { height: 1px; background: %3; margin: 5px 6px; }",
        "QStackedWidget#stack QMenu#@newMenu@ { padding: 8px; border-radius: 12px; }",
        "QStackedWidget#stack QMenu#@newMenu@::item { min-height: 22px; padding: 7px 18px 7px 12px; margin: 1px 0; border-radius: 8px; font-size: 14px; "
        "font-weight: 500; }",
        "QStackedWidget#stack QMenu#@newMenu@::icon { left: 10px; }",
        "QStackedWidget#stack QMenu#@newMenu@::item:selected { background: %4; color: %11; }",
        "QStackedWidget#stack QMenu#@newMenu@::item:disabled { color: %5; }",
        "QStackedWidget#stack QGroupBox { border: 1px solid %3; border-radius: 12px; margin-top: 22px; padding: 12px; color: %2; }",
        "QStackedWidget#stack QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left; padding: 0 4px; color: %2; }",

        // The file browser and its previews.
        "QLabel#@heading@ { color: %2; font-size: 20px; font-weight: 700; }",
        "QLabel#pavoroBreadcrumbSeparator { color: %5; }",
        "QCheckBox#@selectAll@, QCheckBox#@workspaceSelectAll@, QCheckBox#@workspaceHeaderSelectAll@ { color: %2; spacing: 8px; "
        "padding-right: 4px; }",
        "QCheckBox#@selectAll@:disabled, QCheckBox#@workspaceSelectAll@:disabled, QCheckBox#@workspaceHeaderSelectAll@:disabled { color: %5; }",
        "QCheckBox#@selectAll@::indicator, QCheckBox#@workspaceSelectAll@::indicator, QCheckBox#@workspaceHeaderSelectAll@::indicator "
        "{ width: 18px; height: 18px; border: 1px solid #858585; border-radius: 4px; background: transparent; }",
        "QCheckBox#@selectAll@::indicator:hover, QCheckBox#@workspaceSelectAll@::indicator:hover, "
        "QCheckBox#@workspaceHeaderSelectAll@::indicator:hover { border-color: %11; }",
        "QCheckBox#@selectAll@::indicator:checked, QCheckBox#@workspaceSelectAll@::indicator:checked, "
        "QCheckBox#@workspaceHeaderSelectAll@::indicator:checked { border-color: #40D979; background: #40D979; "
        "image: url(:/client/resources/core/checkbox-check.svg); }",
        "QCheckBox#@selectAll@::indicator:indeterminate, QCheckBox#@workspaceSelectAll@::indicator:indeterminate, "
        "QCheckBox#@workspaceHeaderSelectAll@::indicator:indeterminate { border-color: #40D979; background: #40D979; "
        "image: url(:/client/resources/core/checkbox-partial.svg); }",
        "QCheckBox#@selectAll@::indicator:disabled, QCheckBox#@workspaceSelectAll@::indicator:disabled, "
        "QCheckBox#@workspaceHeaderSelectAll@::indicator:disabled { border-color: %3; background: %6; }",
        "QTreeView#@workspacesTable@, QTreeView#@files@ { border: none; background: %1; color: %2; padding: 0; outline: none; }",
        "QTreeView#@workspacesTable@::item, QTreeView#@files@::item { padding: 6px 8px; border-bottom: 1px solid %3; }",
        "QTreeView#@workspacesTable@::item:hover, QTreeView#@files@::item:hover { background: %6; }",
        "QTreeView#@workspacesTable@::item:selected, QTreeView#@files@::item:selected { background: %4; color: %2; }",
        "QTreeView#@workspacesTable@ QHeaderView::section, QTreeView#@files@ QHeaderView::section { background: %1; color: %5; border: none; "
        "border-bottom: 1px solid %3; padding: 12px 8px; }",
        "QListView#@tiles@ { border: none; background: %1; color: %2; outline: none; }",
        "QListView#@workspacesView@ { border: none; background: %1; color: %2; outline: none; }",
        "QPushButton#@learnWorkspaces@ { border: none; background: transparent; color: %11; padding: 0; min-height: 0; }",
        "QPushButton#@learnWorkspaces@:hover { text-decoration: underline; }",
        "QWidget#@workspaceControls@ { background: transparent; }",
        "QWidget#@workspaceControls@ QPushButton#@includeDisabled@ { border: 1px solid %5; border-radius: 14px; padding: 4px 14px; min-height: 20px; "
        "background: transparent; color: %2; font-weight: 400; font-size: 13px; }",
        "QWidget#@workspaceControls@ QPushButton#@includeDisabled@:hover { background: %4; }",
        "QWidget#@workspaceControls@ QPushButton#@includeDisabled@:checked { background: #40D979; border-color: #40D979; color: #102418; }",
        "QWidget#@workspaceControls@ QPushButton#@includeDisabled@:checked:hover { background: #4DE184; border-color: #4DE184; }",
        "QWidget#@workspaceControls@ QPushButton#@includeDisabled@:checked:pressed { background: #34CA6D; border-color: #34CA6D; }",
        "QWidget#@workspaceControls@ QLineEdit#@workspaceSearch@ { min-height: 20px; padding: 4px 10px; border: 1px solid %3; border-radius: 14px; "
        "background: %8; color: %2; }",
        "QWidget#@workspaceControls@ QLineEdit#@workspaceSearch@:focus { border-color: #00856B; }",
        "QWidget#@workspaceControls@ QComboBox#@workspaceSort@ { min-height: 20px; padding: 4px 28px 4px 10px; border: 1px solid %3; "
        "border-radius: 14px; background: %1; color: %2; }",
        "QWidget#@workspaceControls@ QComboBox#@workspaceSort@::drop-down { width: 24px; border: none; subcontrol-position: center right; }",
        "QWidget#@workspaceControls@ QComboBox#@workspaceSort@::down-arrow { image: url(:/pavoro/icons/%7.svg); width: 12px; height: 12px; }",
        "QFrame#@workspaceRule@ { background: %3; border: none; max-height: 1px; }",
        "QFrame#@workspaceTitleDivider@ { background: %3; border: none; max-width: 1px; }",
        "QLabel#@workspaceCount@ { color: %5; font-size: 13px; }",
        "QWidget#@workspaceBulkActions@ QToolButton { border: 1px solid transparent; border-radius: 8px; background: transparent; color: %2; "
        "padding: 4px 8px; }",
        "QWidget#@workspaceBulkActions@ QToolButton:hover { background: %4; }",
        "QWidget#@workspaceBulkActions@ QToolButton:disabled { color: %5; }",
        "QWidget#@workspaceHeaderActions@ QToolButton { border: 1px solid transparent; border-radius: 8px; background: transparent; color: %2; "
        "padding: 4px; }",
        "QWidget#@workspaceHeaderActions@ QToolButton:hover { background: %4; }",
        "QWidget#@workspaceHeaderActions@ QToolButton:focus { border-color: %11; }",
        "QToolButton#@workspaceViewMode@ { padding-right: 18px; }",
        "QToolButton#@workspaceViewMode@::menu-indicator { image: url(:/pavoro/icons/%7.svg); width: 10px; height: 10px; "
        "subcontrol-position: center right; right: 4px; }",
        "QWidget#@sharesNav@ { background: transparent; border-bottom: 1px solid %3; }",
        "QWidget#@sharesNav@ QPushButton[shareTab=\"true\"] { border: none; border-bottom: 2px solid transparent; border-radius: 0; padding: 6px 14px; "
        "background: transparent; color: %5; font-size: 13px; font-weight: 500; }",
        "QWidget#@sharesNav@ QPushButton[shareTab=\"true\"]:hover { color: %2; }",
        "QWidget#@sharesNav@ QPushButton[shareTab=\"true\"]:checked { border-bottom: 2px solid #40D979; color: %2; font-weight: 600; }",
        "QWidget#@sharesNav@ QToolButton#@shareSettings@ { border: 1px solid transparent; border-radius: 8px; background: transparent; color: %2; "
        "padding: 4px 18px 4px 8px; }",
        "QWidget#@sharesNav@ QToolButton#@shareSettings@::menu-indicator { image: url(:/pavoro/icons/%7.svg); width: 10px; height: 10px; "
        "subcontrol-position: center right; right: 4px; }",
        "QWidget#@sharesNav@ QToolButton#@shareSettings@:hover { background: %4; }",
        "QWidget#@sharesControls@ { background: transparent; }",
        "QWidget#@sharesControls@ QPushButton#@shareFilterShares@, QWidget#@sharesControls@ QPushButton#@shareFilterHidden@ "
        "{ border: 1px solid %5; border-radius: 14px; padding: 4px 14px; min-height: 20px; background: transparent; color: %2; font-weight: 400; "
        "font-size: 13px; }",
        "QWidget#@sharesControls@ QPushButton#@shareFilterShares@:hover, QWidget#@sharesControls@ QPushButton#@shareFilterHidden@:hover "
        "{ background: %4; }",
        "QWidget#@sharesControls@ QPushButton#@shareFilterShares@:checked { background: #40D979; border-color: #40D979; color: #12351D; "
        "font-weight: 600; }",
        "QWidget#@sharesControls@ QPushButton#@shareFilterHidden@:checked { background: %4; border-color: %11; color: %11; font-weight: 500; }",
        "QWidget#@sharesControls@ QLineEdit#@shareSearch@ { min-height: 20px; padding: 4px 10px; border: 1px solid %3; border-radius: 14px; "
        "background: %8; color: %2; }",
        "QWidget#@sharesControls@ QLineEdit#@shareSearch@:focus { border-color: #00856B; }",
        "QWidget#@sharesControls@ QComboBox#@shareTypeFilter@, QWidget#@sharesControls@ QComboBox#@shareByFilter@ { min-height: 20px; "
        "padding: 4px 28px 4px 10px; border: 1px solid %3; border-radius: 14px; background: %1; color: %2; }",
        "QWidget#@sharesControls@ QComboBox#@shareTypeFilter@::drop-down, QWidget#@sharesControls@ QComboBox#@shareByFilter@::drop-down "
        "{ width: 24px; border: none; subcontrol-position: center right; }",
        "QWidget#@sharesControls@ QComboBox#@shareTypeFilter@::down-arrow, QWidget#@sharesControls@ QComboBox#@shareByFilter@::down-arrow "
        "{ image: url(:/pavoro/icons/%7.svg); width: 12px; height: 12px; }",
        // A filter that does not apply to the list shown is greyed, as the other disabled controls are.
        "QWidget#@sharesControls@ QComboBox#@shareTypeFilter@:disabled, QWidget#@sharesControls@ QComboBox#@shareByFilter@:disabled "
        "{ background: %6; color: %5; }",
        "QWidget#@sharesControls@ QComboBox#@shareTypeFilter@::down-arrow:disabled, QWidget#@sharesControls@ QComboBox#@shareByFilter@::down-arrow:disabled "
        "{ image: url(:/pavoro/icons/chevron-disabled.svg); }",
        "QFrame#@sharesRule@ { background: %3; border: none; max-height: 1px; }",
        "QWidget#@emptyState@ { background: transparent; }",
        "QLabel#@emptyText@ { color: %5; font-size: 14px; }",
        "QPushButton#@refresh@ { min-height: 20px; padding: 6px 10px; }",
        "QPushButton#@viewMode@, QPushButton#@sort@ { padding-right: 26px; }",
        "QPushButton#@viewMode@::menu-indicator, QPushButton#@sort@::menu-indicator { image: url(:/pavoro/icons/%7.svg); width: 10px; "
        "height: 10px; subcontrol-origin: padding; subcontrol-position: center right; right: 8px; }",
        "QComboBox#@spaces@, QComboBox#languageDropdown, QComboBox#pdfZoom { min-height: 22px; border: 1px solid %3; border-radius: 9px; "
        "padding: 8px 38px 8px 12px; background: %1; color: %2; }",
        "QComboBox#@spaces@ { min-height: 20px; padding: 6px 28px 6px 10px; border-radius: 8px; border: 1px solid %10; background: %9; "
        "font-size: 13px; font-weight: 500; }",
        "QComboBox#@spaces@:hover { border-color: %11; }",
        "QComboBox#@spaces@:focus { border-color: %11; }",
        "QComboBox#@spaces@::drop-down { width: 24px; border: none; subcontrol-origin: padding; subcontrol-position: center right; }",
        "QComboBox#@spaces@::down-arrow { image: url(:/pavoro/icons/%7.svg); width: 12px; height: 12px; }",
        "QListView#@spacesPopup@ { border: 1px solid %10; border-radius: 8px; background: %9; color: %2; padding: 4px; outline: none; }",
        "QListView#@spacesPopup@::item { min-height: 24px; padding: 4px 8px; border-radius: 5px; }",
        "QListView#@spacesPopup@::item:hover, QListView#@spacesPopup@::item:selected { background: %4; color: %11; }",
        "QComboBox#pdfZoom:hover { border-color: #00856B; }",
        "QComboBox#pdfZoom:focus { border-color: #00856B; }",

        // Combo boxes.
        "QStackedWidget#stack QComboBox[pavoroCombo=\"true\"] { combobox-popup: 0; }",
        "QStackedWidget#stack QComboBox[pavoroCombo=\"true\"]::drop-down { width: 30px; border: none; subcontrol-origin: padding; "
        "subcontrol-position: center right; }",
        "QStackedWidget#stack QComboBox[pavoroCombo=\"true\"]::down-arrow { image: url(:/pavoro/icons/%7.svg); width: 14px; height: 14px; }",
        "QStackedWidget#stack QComboBox[pavoroCombo=\"true\"]:disabled { color: %5; background: %6; }",
        "QStackedWidget#stack QComboBox[pavoroCombo=\"true\"]::down-arrow:disabled { image: url(:/pavoro/icons/chevron-disabled.svg); }",
        "QStackedWidget#stack QComboBox[pavoroCombo=\"true\"] QAbstractItemView { background: %1; color: %2; selection-background-color: %4; "
        "selection-color: %11; border: 1px solid %3; border-radius: 8px; padding: 4px; outline: none; }",
        "QStackedWidget#stack QComboBox[pavoroCombo=\"true\"] QAbstractItemView::item { min-height: 24px; padding: 4px 8px; border-radius: 5px; }",
        "QStackedWidget#stack QComboBox[pavoroCombo=\"true\"] QAbstractItemView::item:hover { background: %6; color: %2; }",
        "QStackedWidget#stack QComboBox[pavoroCombo=\"true\"] QAbstractItemView::item:selected { background: %4; color: %11; }",
        "QComboBox#languageDropdown:hover { border-color: #00856B; }",
        "QComboBox#languageDropdown:focus { border-color: #00856B; }",
        "QListView#pavoroLanguagePopup { border: 1px solid %10; border-radius: 9px; background: %9; color: %2; padding: 5px; outline: none; }",
        "QListView#pavoroLanguagePopup::item { min-height: 24px; padding: 6px 10px; border-radius: 6px; }",
        "QListView#pavoroLanguagePopup::item:hover, QListView#pavoroLanguagePopup::item:selected { background: %4; color: %11; }",

        // The settings pages.
        "QWidget[pavoroNetwork=\"true\"] QGroupBox#proxyGroupBox { border: 1px solid %3; border-radius: 12px; margin-top: 22px; padding: 12px; "
        "background: %1; color: %2; }",
        "QWidget[pavoroNetwork=\"true\"] QGroupBox#proxyGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left; padding: 0 4px; "
        "color: %2; font-weight: 600; }",
        "QWidget[pavoroNetwork=\"true\"] QRadioButton, QWidget[pavoroNetwork=\"true\"] QCheckBox { color: %2; spacing: 8px; }",
        "QWidget[pavoroNetwork=\"true\"] QRadioButton::indicator { width: 16px; height: 16px; border: 1px solid %10; border-radius: 9px; background: %8; }",
        "QWidget[pavoroNetwork=\"true\"] QRadioButton::indicator:checked { border-color: %11; background: qradialgradient(cx: 0.5, cy: 0.5, radius: 0.5, "
        "fx: 0.5, fy: 0.5, stop: 0 #40D979, stop: 0.4 #40D979, stop: 0.41 %8, stop: 1 %8); }",
        "QWidget[pavoroNetwork=\"true\"] QRadioButton::indicator:hover, QWidget[pavoroNetwork=\"true\"] QRadioButton:focus::indicator "
        "{ border-color: %11; }",
        "QWidget[pavoroNetwork=\"true\"] QRadioButton::indicator:disabled { border-color: %3; background: %6; }",
        "QWidget[pavoroNetwork=\"true\"] QCheckBox::indicator { width: 16px; height: 16px; border: 1px solid %10; border-radius: 4px; background: %8; }",
        "QWidget[pavoroNetwork=\"true\"] QCheckBox::indicator:checked { border-color: #40D979; background: #40D979; "
        "image: url(:/client/resources/core/checkbox-check.svg); }",
        "QWidget[pavoroNetwork=\"true\"] QCheckBox::indicator:hover, QWidget[pavoroNetwork=\"true\"] QCheckBox:focus::indicator { border-color: %11; }",
        "QWidget[pavoroNetwork=\"true\"] QCheckBox::indicator:disabled { border-color: %3; background: %6; }",
        "QWidget[pavoroNetwork=\"true\"] QLineEdit[proxyInput=\"true\"], QWidget[pavoroNetwork=\"true\"] QSpinBox#portSpinBox { min-height: 20px; "
        "padding: 6px 10px; border: 1px solid %3; border-radius: 8px; background: %8; color: %2; }",
        "QWidget[pavoroNetwork=\"true\"] QLineEdit[proxyInput=\"true\"]:hover, QWidget[pavoroNetwork=\"true\"] QSpinBox#portSpinBox:hover "
        "{ border-color: %10; }",
        "QWidget[pavoroNetwork=\"true\"] QLineEdit[proxyInput=\"true\"]:focus, QWidget[pavoroNetwork=\"true\"] QSpinBox#portSpinBox:focus "
        "{ border-color: #00856B; }",
        "QWidget[pavoroNetwork=\"true\"] QLineEdit[proxyInput=\"true\"]:disabled, QWidget[pavoroNetwork=\"true\"] QSpinBox#portSpinBox:disabled "
        "{ background: %6; color: %5; border-color: %3; }",
        "QWidget[pavoroNetwork=\"true\"] QLineEdit[proxyHostMissing=\"true\"] { border-color: #D66A73; }",
        "QWidget[pavoroNetwork=\"true\"] QLabel#proxyHostHint { color: #D66A73; font-size: 12px; }",
        "QWidget[pavoroNetwork=\"true\"] QLabel#labelLocalhost { color: %5; font-size: 12px; }",
        "QWidget[pavoroNetwork=\"true\"] QComboBox#typeComboBox { min-height: 20px; padding: 6px 28px 6px 10px; border: 1px solid %3; border-radius: 8px; "
        "background: %1; color: %2; }",
        "QWidget[pavoroNetwork=\"true\"] QComboBox#typeComboBox:hover { border-color: #00856B; }",
        "QWidget[pavoroNetwork=\"true\"] QComboBox#typeComboBox:focus { border-color: #00856B; }",
        "QScrollArea#scrollArea { border: none; background: transparent; }",
        "QWidget#scrollAreaWidgetContents_2 { background: transparent; }",

        // The account view.
        "QWidget[pavoroSync=\"true\"] { background: transparent; color: %2; }",
        "QWidget[pavoroSync=\"true\"] QFrame#workspaceHeader { border: none; background: transparent; }",
        "QWidget[pavoroSync=\"true\"] QWidget#accountStatus { border: none; background: transparent; }",
        "QWidget[pavoroSync=\"true\"] .QLabel { background: transparent; color: %2; }",
        "QWidget[pavoroSync=\"true\"] QLabel#workspaceDescription { color: %5; }",
        "QLabel#syncSectionDescription { color: %5; font-size: 13px; }",
        "QLabel#syncedFolderCount { color: %5; font-size: 13px; }",
        "QStackedWidget#stack QPushButton[syncAction=\"true\"] { border: 1px solid %3; border-radius: 8px; padding: 6px 12px; background: transparent; "
        "color: %2; font-weight: 500; }",
        "QStackedWidget#stack QPushButton[syncAction=\"true\"]:hover, QStackedWidget#stack QPushButton[syncAction=\"true\"]:pressed "
        "{ background: %4; border-color: #00856B; }",
        "QStackedWidget#stack QPushButton[syncAction=\"true\"]:focus { border-color: #00856B; }",
        "QStackedWidget#stack QPushButton[syncAction=\"true\"]:disabled { background: transparent; color: %5; border-color: %3; }",
        "QTreeView#accountFoldersTreeView { border: 1px solid %3; border-radius: 12px; background: %1; color: %2; outline: none; }",

        // The administration page.
        "QWidget#pavoroAdministration { background: transparent; color: %2; }",
        "QWidget#pavoroAdministration .QLabel { background: transparent; color: %2; }",
        "QTreeView#pavoroAdminTable { border: 1px solid %3; border-radius: 12px; background: %1; color: %2; outline: none; }",
        "QTreeView#pavoroAdminTable::item { padding: 6px 8px; border-bottom: 1px solid %3; }",
        "QTreeView#pavoroAdminTable::item:selected { background: %4; color: %2; }",
        "QTreeView#pavoroAdminTable::indicator { width: 16px; height: 16px; border: 1px solid #858585; border-radius: 4px; background: transparent; }",
        "QTreeView#pavoroAdminTable::indicator:checked { border-color: #40D979; background: #40D979; "
        "image: url(:/client/resources/core/checkbox-check.svg); }",
        "QTreeView#pavoroAdminTable::indicator:indeterminate { border-color: #40D979; background: #40D979; "
        "image: url(:/client/resources/core/checkbox-partial.svg); }",
        "QTreeView#pavoroAdminTable QHeaderView::section { background: %1; color: %5; border: none; border-bottom: 1px solid %3; padding: 10px 8px; "
        "font-weight: 600; }",
        "QTabBar#pavoroAdminTabs::tab { background: transparent; color: %5; border: none; border-bottom: 2px solid transparent; padding: 8px 16px; "
        "font-weight: 500; }",
        "QTabBar#pavoroAdminTabs::tab:selected { color: %2; border-bottom: 2px solid #40D979; font-weight: 600; }",
        "QComboBox#pavoroAdminGroupFilter, QComboBox#pavoroAdminRoleFilter { min-height: 20px; padding: 4px 28px 4px 10px; border: 1px solid %3; "
        "border-radius: 8px; background: %1; color: %2; }",
        "QLineEdit#pavoroAdminSearch { min-height: 20px; padding: 6px 10px; border: 1px solid %3; border-radius: 8px; background: %8; color: %2; }",
        "QLineEdit#pavoroAdminSearch:focus { border-color: #00856B; }",
        "QLabel#pavoroAdminCount { color: %5; font-size: 13px; }",
        "QWidget#pavoroAdminDetailsBody { background: %1; color: %2; }",
        "QScrollArea#pavoroAdminDetails { border: 1px solid %3; border-radius: 12px; background: %1; }",
        "QFrame#pavoroAdminDetailsRule { background: %3; border: none; max-height: 1px; }",
        "QWidget#pavoroAdminUserEditor QLineEdit, QWidget#pavoroAdminUserEditor QComboBox { min-height: 20px; padding: 6px 10px; border: 1px solid %3; "
        "border-radius: 8px; background: %8; color: %2; }",
        "QWidget#pavoroAdminUserEditor QLineEdit:focus, QWidget#pavoroAdminUserEditor QComboBox:focus { border-color: #00856B; }",
        "QWidget#pavoroAdminUserEditor QLineEdit:disabled, QWidget#pavoroAdminUserEditor QComboBox:disabled { background: %6; color: %5; }",
        "QPushButton#pavoroAdminUserCancel { background: transparent; border: 1px solid %3; color: %2; }",
        "QPushButton#pavoroAdminUserSave { background: #40D979; color: #102418; border: 1px solid #40D979; font-weight: 600; }",
        "QPushButton#pavoroAdminUserSave:disabled { background: %8; color: %5; border: 1px solid %3; }",
        "QLabel#pavoroAdminUserEditError { color: #C74848; font-size: 12px; }",
        "QPushButton#pavoroAdminDetailsEdit { background: transparent; border: 1px solid %3; color: %2; }",

        // The activity page.
        "QTabWidget#activityTabWidget::pane { border: none; background: transparent; }",
        "QTabBar#activityTabBar { background: transparent; border-bottom: 1px solid %3; }",
        "QTabBar#activityTabBar::tab { background: transparent; color: %5; border: none; border-bottom: 2px solid transparent; padding: 8px 16px; "
        "font-size: 13px; font-weight: 500; margin-right: 8px; }",
        "QTabBar#activityTabBar::tab:hover { color: %2; background: %4; border-top-left-radius: 6px; border-top-right-radius: 6px; }",
        "QTabBar#activityTabBar::tab:selected { color: %2; border-bottom: 2px solid #40D979; font-weight: 600; }",
        "QTableView#activityTableView { border: 1px solid %3; border-radius: 12px; background: %1; color: %2; alternate-background-color: %12; "
        "gridline-color: transparent; outline: none; selection-background-color: %4; selection-color: %2; }",
        "QTableView#activityTableView::item { padding: 8px 10px; border-bottom: 1px solid %3; }",
        "QTableView#activityTableView::item:hover { background: %6; }",
        "QTableView#activityTableView::item:selected { background: %4; color: %2; }",
        "QTableView#activityTableView QHeaderView { background: transparent; border: none; border-top-left-radius: 11px; border-top-right-radius: 11px; }",
        "QTableView#activityTableView QHeaderView::section { background: %1; color: %5; border: none; border-bottom: 1px solid %3; padding: 10px 12px; "
        "font-weight: 600; font-size: 12px; }",
        "QTableView#activityTableView QHeaderView::section:hover { color: %2; }",
        "QTableView#activityTableView QTableCornerButton::section { background: %1; border: none; }",
        "QPushButton#activityFilterButton { border: 1px solid %3; border-radius: 14px; min-height: 20px; padding: 4px 14px; background: %1; color: %2; "
        "font-size: 13px; font-weight: 500; }",
        "QPushButton#activityFilterButton:hover { background: %4; border-color: %11; }",
        "QPushButton#activityFilterButton:focus { border-color: %11; }",
        "QPushButton#activityFilterButton[filterActive=\"true\"] { background: %4; border-color: %11; color: %11; font-weight: 600; }",
        "QLabel#activityItemCount { color: %5; font-size: 13px; }",
        "QWidget#activityEmptyState { background: %1; border: 1px solid %3; border-radius: 12px; }",
        "QLabel#activityEmptyTitle { color: %2; font-size: 17px; font-weight: 600; }",
        "QLabel#activityEmptySubtitle { color: %5; font-size: 13px; }",
        "QLabel#_tooManyIssuesWarning, QLabel#_conflictHelp { color: #E53E3E; font-size: 12px; padding: 4px 0; }",
    };
    // Adjacent string literals join into one entry, so a comma forgotten between two rules would
    // fuse them without a compile error, and a stray one between the pieces of a rule would cut it
    // in two. The count catches either slip: 226 or 228 entries stop the build. Commas inside the
    // quotes, as in a selector list, do not matter. Whoever adds or removes a rule changes the
    // number in the same step. The check sees nothing but the number, so order, spelling and
    // braces are left to the author.
    static_assert(rules.size() == 227, "the look is made of 227 rules");

    // Position is meaning here: entry n - 1 fills %n. In the rules, %1 lies behind buttons and
    // tables, %2 is the main text, %3 draws borders and dividers, %4 marks hover and selection, %8
    // is the page and %12 the alternate rows of the activity table. %7 is no colour but a file
    // name: ":/pavoro/icons/%7.svg" becomes ":/pavoro/icons/chevron-dark.svg". Both looks must
    // keep the same order. One entry too many fails to compile, but one too few leaves a null
    // pointer at the end.
    const std::array<const char *, 12> dark = {"#292929", "#EDEEF0", "#414141", "#323E35", "#939D97", "#303431", "chevron-dark", "#202020",
        "#303330", "#535A56", "#40D979", "#383838"};
    // The light look's secondary text is a darker grey than its disabled text, so that it reads at 4.5:1 on every page white.
    const std::array<const char *, 12> light = {"#FFFFFF", "#2B3035", "#E1E5E8", "#EAF8EF", "#636D67", "#F3F5F4", "chevron-light", "#F6F7F8",
        "#FAFCFB", "#CCD4CE", "#007C58", "#F4F5F4"};

    /**
     * The file browser's widgets are selected by the names the page gives them:
     * a rule writes "@" + the constant's name + "@" where the name goes.
     */
    const std::vector<std::pair<const char *, QString>> &browserNames()
    {
        // The first call fills the table and later calls reuse it, so the names are read when a
        // template is first built and not while this file's globals are set up. The left column is
        // the token as the rules spell it, without the @ signs. The last row differs from the
        // rest: it is the name of a property, which the rules put in brackets, as in
        // QPushButton[@toolbarButtonProperty@="true"], while the other names follow a # as object
        // names. A rule that uses a new token needs a new row here.
        static const std::vector<std::pair<const char *, QString>> names = {
            {"emptyState", BrowserNames::emptyState},
            {"emptyText", BrowserNames::emptyText},
            {"files", BrowserNames::files},
            {"heading", BrowserNames::heading},
            {"includeDisabled", BrowserNames::includeDisabled},
            {"learnWorkspaces", BrowserNames::learnWorkspaces},
            {"newMenu", BrowserNames::newMenu},
            {"refresh", BrowserNames::refresh},
            {"search", BrowserNames::search},
            {"selectAll", BrowserNames::selectAll},
            {"shareByFilter", BrowserNames::shareByFilter},
            {"shareFilterHidden", BrowserNames::shareFilterHidden},
            {"shareFilterShares", BrowserNames::shareFilterShares},
            {"shareSearch", BrowserNames::shareSearch},
            {"shareSettings", BrowserNames::shareSettings},
            {"shareTypeFilter", BrowserNames::shareTypeFilter},
            {"sharesControls", BrowserNames::sharesControls},
            {"sharesNav", BrowserNames::sharesNav},
            {"sharesRule", BrowserNames::sharesRule},
            {"sort", BrowserNames::sort},
            {"spaces", BrowserNames::spaces},
            {"spacesPopup", BrowserNames::spacesPopup},
            {"tiles", BrowserNames::tiles},
            {"viewMode", BrowserNames::viewMode},
            {"workspaceBulkActions", BrowserNames::workspaceBulkActions},
            {"workspaceControls", BrowserNames::workspaceControls},
            {"workspaceCount", BrowserNames::workspaceCount},
            {"workspaceHeaderActions", BrowserNames::workspaceHeaderActions},
            {"workspaceHeaderSelectAll", BrowserNames::workspaceHeaderSelectAll},
            {"workspaceRule", BrowserNames::workspaceRule},
            {"workspaceSearch", BrowserNames::workspaceSearch},
            {"workspaceSelectAll", BrowserNames::workspaceSelectAll},
            {"workspaceSort", BrowserNames::workspaceSort},
            {"workspaceTitleDivider", BrowserNames::workspaceTitleDivider},
            {"workspaceViewMode", BrowserNames::workspaceViewMode},
            {"workspacesTable", BrowserNames::workspacesTable},
            {"workspacesView", BrowserNames::workspacesView},
            {"toolbarButtonProperty", QString::fromLatin1(BrowserNames::toolbarButtonProperty)},
        };
        // The reference stays valid for the rest of the run, so the loop in styleSheetTemplate()
        // copies no strings.
        return names;
    }
}

// Gives the sheet with the widget names in place and %1 to %12 still open, so that one text serves
// both looks. The rules are joined in table order first, then each marker is swapped for its name
// throughout. The names are thus in the text before styleSheet() looks for numbered gaps, and a
// name that held a percent sign and a digit would be taken for one. Nothing is kept between calls:
// each call joins and replaces anew.
QString styleSheetTemplate()
{
    // The list keeps the table's order, which decides between rules of equal weight. The box
    // QComboBox#@spaces@ shows it: a rule shared with two other boxes gives it a minimum height of
    // 22px and a radius of 9px, and the rule right after sets 20px and 8px. Both select by one
    // type and one object name, so the later one wins. Sorting or regrouping the rules would turn
    // such results round.
    QStringList lines;
    lines.reserve(static_cast<qsizetype>(rules.size()));
    // Where selectors differ in weight, the heavier one wins wherever it stands.
    // "QStackedWidget#stack QPushButton" styles the buttons of the stack, and a condition such as
    // [pavoroPrimary="true"] adds the weight that lets the green fill win over %1. A new kind of
    // button therefore needs a condition or a name of its own. Qt matches these properties when it
    // polishes a widget, so code that changes one on a live widget has to polish it again before
    // the look follows.
    for (const char *rule : rules) {
        // fromLatin1() turns each byte into one character, which suits the plain ASCII of the
        // table. A character outside ASCII, saved as UTF-8, takes two bytes or more and would come
        // out as that many wrong characters.
        lines.append(QString::fromLatin1(rule));
    }
    // To the style parser the newline is mere white space. As no rule holds a line break, the text
    // has one line per rule, and a line of the sheet can be traced to its entry by position. Rules
    // spread over several source lines are still one line here, since the compiler has joined
    // their pieces.
    QString sheet = lines.join(QLatin1Char('\n'));
    // Each pass handles one name over the whole text. The order of the passes has no effect,
    // because a marker is matched together with both its @ signs: @sort@ is not found in
    // @workspaceSort@, nor @spaces@ in @spacesPopup@. This holds as long as the names put in
    // contain no @ themselves.
    for (const auto &[token, name] : browserNames()) {
        // Replaces all occurrences at once and minds the case: @selectAll@ stands in several rules
        // and gets its name in each, while @workspaceSelectAll@ waits for its own pass. Nothing
        // checks the outcome. A marker that is spelt differently from its row, or has no row,
        // stays in the text as it is, and its rule then cannot reach the widget it was written
        // for. A row that no rule uses changes nothing.
        sheet.replace(QLatin1Char('@') + QLatin1String(token) + QLatin1Char('@'), name);
    }
    // The text is not ready to be set on a widget yet, since "background: %1" holds no valid
    // value; styleSheet() gives the finished form.
    return sheet;
}

// Counts the entries of the table, not selectors or widgets: a rule that names three check boxes
// before its braces counts once. The number comes from the array's type, so asking for it does not
// build the sheet. It equals the number of lines in styleSheetTemplate(), provided no widget name
// carries a line break, which allows a simple check that the joining lost no rule.
int ruleCount()
{
    // The cast goes from the unsigned size type to the int of the interface; the assertion fixes
    // the value at 227, far inside its range.
    return static_cast<int>(rules.size());
}

// Gives the twelve values of a look in the order of the placeholders: index 0 belongs to %1 and
// index 11 to %12. Index 6 holds the chevron's file name, so a caller that turns the set into
// QColor objects has to leave that one out. The list is a fresh copy, and changing it leaves the
// tables as they are. styleSheet() relies on the length, as it reads c[0] to c[11] without asking
// for the size.
QStringList colourSet(bool darkLook)
{
    // Both tables are constant arrays of twelve pointers, so the conditional refers to one of them
    // and copies nothing. A table of another length would be another type and stop the build here,
    // which keeps the two looks equal in size.
    const auto &values = darkLook ? dark : light;
    QStringList set;
    for (const char *value : values) {
        // Appending in array order is what makes the index fit the placeholder. A last slot left
        // null by too short a table would become an empty string here, and
        // "alternate-background-color: %12" would lose its value without an error.
        set.append(QString::fromLatin1(value));
    }
    return set;
}

// Gives the finished sheet of a look. In the dark look "QStackedWidget#stack { background: %1; }"
// gets #292929, in the light one #FFFFFF. Some colours do not pass through here: those written out
// in the rules, such as the #40D979 of the primary buttons, are alike in both looks. The same
// #40D979 is also the dark look's %11, so a change to that entry leaves the written-out uses
// behind. A new rule needs a numbered gap wherever the looks are to differ.
QString styleSheet(bool darkLook)
{
    // On a const list the brackets below are plain reads; on a non-const one they would first make
    // sure that the list is not shared. The index is one less than the number of the gap.
    const QStringList c = colourSet(darkLook);
    // A single arg() call fills the gaps in one pass and reads two digits, so %10 gets c[9],
    // #535A56 in the dark look, and not c[0] followed by a zero. The values go to the distinct
    // numbers found in the text, lowest first. Each of %1 to %12 must therefore stand in at least
    // one rule: if the last %9 went, c[8] would fill %10 and the later gaps would shift too. %12
    // has a single use, in the activity table. A percent sign before a digit in a rule would count
    // as a gap.
    return styleSheetTemplate().arg(c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8], c[9], c[10], c[11]);
}

// Gives the page's background as a QColor instead of sheet text. It is the value of %8, which the
// rules give to QWidget#page and to the workspace header: #202020 in the dark look and #F6F7F8 in
// the light one. Because it comes from the same tables, a change to that entry reaches the sheet
// and this colour together.
QColor clearColour(bool darkLook)
{
    // Index 7 counts from zero and so means %8. If the tables are reordered, this index has to
    // move along, and the compiler will not point it out. One place earlier stands the chevron's
    // name, from which QColor would come out invalid. Reading the array directly avoids building
    // the list of strings that colourSet() returns.
    return QColor(darkLook ? dark[7] : light[7]);
}

} // namespace VXS::PavoroStyleSheet
