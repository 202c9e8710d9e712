// The rows of the access list: people and public links, compact in the
// stand-alone dialog and as cards in the details panel, with their menus,
// the empty-state texts and the heights of the embedded lists.

#include "pavorosharedialog.h"

#include "gui/guiutility.h"
#include "gui/widgets/pavoromenu.h"
#include "gui/widgets/ownstylesheet.h"
#include "gui/widgets/plaintooltip.h"
#include "lightpalette.h"
#include "shareavatar.h"
#include "shareroleitemdelegate.h"

#include "gui/widgets/pavorocombobox.h"
#include "gui/widgets/pavoroicons.h"

#include <QtCore/QDate>
#include <QtCore/QJsonObject>
#include <QtCore/QLocale>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace VXS {

namespace {
    // Builds the access list's rows and recolours them later. Each row takes one of two shapes
    // chosen by _embedded: a card or a compact line. addPersonRow and addLinkRow append to their
    // own layouts, and finishAccessLists has to come after them, as it adds the empty texts, the
    // closing stretch and the embedded heights. Colours are baked into style sheets and pixmaps
    // when a row is built, so a theme change goes through restyleAccessRows, which finds the
    // widgets again by object name.
    struct RowColours
    {
        QString background, text, secondary, border, hover, chevron, badge;
    };

    // The values follow the field order of RowColours, so a field inserted there has to be
    // inserted in both lists. The chevron entry is no colour but the base name of an icon file,
    // completed with ".svg" in styleCardRoleCombo.
    RowColours rowColours(bool light)
    {
        if (light) {
            return {QStringLiteral("#FFFFFF"), QStringLiteral("#1F2328"), QStringLiteral("#59636E"), QStringLiteral("#D0D7DE"),
                QStringLiteral("#E5E7EB"), QStringLiteral("chevron-light"), QStringLiteral("#F3F4F6")};
        }
        return {QStringLiteral("#242528"), QStringLiteral("#EDEDED"), QStringLiteral("#9BA3AF"), QStringLiteral("#3E4146"),
            QStringLiteral("#383B40"), QStringLiteral("chevron-dark"), QStringLiteral("#2E3135")};
    }

    constexpr int titleLimit = 256;
    constexpr int compactArrowWidth = 22;

    // Takes the first of "name" and "label" that holds more than whitespace, then the fallback
    // text. The result has at most titleLimit characters, and inner line breaks become single
    // spaces.
    QString linkTitle(const QJsonObject &share)
    {
        QString title = share.value(QLatin1String("name")).toString().trimmed();
        if (title.isEmpty()) {
            title = share.value(QLatin1String("label")).toString().trimmed();
        }
        if (title.isEmpty()) {
            title = PavoroShareDialog::tr("Unnamed link");
        }
        return title.left(titleLimit).simplified();
    }

    // Accepts the forms in which a share can carry the information: a true "password_protected", a
    // non-empty "share_with" string or a true "share_with". An empty "share_with" string therefore
    // counts as no password.
    bool isPasswordProtected(const QJsonObject &share)
    {
        const QJsonValue with = share.value(QLatin1String("share_with"));
        return share.value(QLatin1String("password_protected")).toBool() || (with.isString() && !with.toString().isEmpty())
            || (with.isBool() && with.toBool());
    }

    // Only the date part is read: "2031-05-04 00:00:00" is cut to "2031-05-04". A missing or
    // malformed value gives an invalid date, which the callers treat as no expiry.
    QDate expiryOf(const QJsonObject &share)
    {
        return QDate::fromString(share.value(QLatin1String("expiration")).toString().left(10), Qt::ISODate);
    }

    // Names come from the server or from other people, so the text is set as plain text and markup
    // in it is shown literally. The label has no parent until the caller puts it into a layout.
    QLabel *plainLabel(const QString &text, const QString &objectName, const QString &declarations, bool wrap)
    {
        auto *label = new QLabel(text);
        label->setObjectName(objectName);
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(wrap);
        setOwnStyleSheet(label, declarations);
        return label;
    }

    /**
     * A card's title stays on one line; it gives way to the row's buttons
     * instead of widening the list, which would push them out of sight.
     */
    QString cardTitleSheet(const RowColours &colours)
    {
        return QStringLiteral("font-weight: 600; font-size: 13px; color: %1;").arg(colours.text);
    }

    QString linkStatusSheet(const RowColours &colours)
    {
        return QStringLiteral("font-size: 12px; color: %1;").arg(colours.secondary);
    }

    // Only the embedded text follows the theme; the stand-alone dialog uses the same grey for
    // light and dark.
    QString emptyTextSheet(bool embedded, bool light)
    {
        return embedded ? QStringLiteral("color: %1; font-size: 12px; font-weight: 400;").arg(rowColours(light).secondary)
                        : QStringLiteral("color: #9BA3AF; font-size: 12px; font-style: italic;");
    }

    // The radius is half of the 36 pixel badge, which makes it a circle. The icon is drawn in the
    // text colour, so a new style sheet alone would not recolour it and the pixmap is made again
    // as well.
    void styleLinkBadge(QLabel *badge, const RowColours &colours)
    {
        setOwnStyleSheet(badge, QStringLiteral("background: %1; border-radius: 18px;").arg(colours.badge));
        badge->setPixmap(PavoroIcons::icon(17, false, QColor(colours.text)).pixmap(18, 18));
    }

    QLabel *cardTitle(const QString &title, const QString &objectName, const RowColours &colours)
    {
        QLabel *label = plainLabel(title, objectName, cardTitleSheet(colours), false);
        // Ignored takes the text's width out of the layout's calculation: a long title gets
        // whatever space is left and is clipped there.
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        return label;
    }

    // Compact rows keep the style's default spacing here; addLinkRow then sets its own.
    QHBoxLayout *rowLayout(QWidget *row, bool card)
    {
        auto *layout = new QHBoxLayout(row);
        if (card) {
            layout->setContentsMargins(0, 6, 0, 6);
            layout->setSpacing(10);
        } else {
            layout->setContentsMargins(4, 2, 4, 2);
        }
        return layout;
    }

    QVBoxLayout *textColumn()
    {
        auto *column = new QVBoxLayout;
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(1);
        return column;
    }

    QString cardMenuSheet(const RowColours &colours, bool withSeparator)
    {
        QString sheet = QStringLiteral("QMenu { background: %1; color: %2; border: 1px solid %3; border-radius: 8px; padding: 4px; }"
                                       "QMenu::item { padding: 6px 14px 6px 8px; border-radius: 4px; }QMenu::item:selected { background: %4; }")
                            .arg(colours.background, colours.text, colours.border, colours.hover);
        if (withSeparator) {
            // The separator rule gets its own arg call, so its %1 is the border colour and not the
            // background that %1 means in the sheet above.
            sheet += QStringLiteral("QMenu::separator { height: 1px; background: %1; margin: 4px; }").arg(colours.border);
        }
        return sheet;
    }

    QString compactMenuSheet(bool light)
    {
        // The four positions are background, text, border and highlighted item; the border colour
        // also draws the separator.
        const QStringList c = light ? QStringList{"#FFFFFF", "#1F2328", "#D0D7DE", "#F0F2F4"} : QStringList{"#303030", "#EDEDED", "#454545", "#414141"};
        return QStringLiteral("QMenu { background: %1; color: %2; border: 1px solid %3; border-radius: 8px; padding: 5px; menu-scrollable: 1; }"
                              "QMenu::item { padding: 9px 18px 9px 10px; border-radius: 5px; }QMenu::item:selected { background: %4; }"
                              "QMenu::separator { height: 1px; background: %3; margin: 5px; }")
            .arg(c[0], c[1], c[2], c[3]);
    }

    QString moreButtonSheet(bool card)
    {
        return QStringLiteral("QToolButton { border: none; border-radius: %1; background: transparent; padding: %2; } "
                              "QToolButton:hover, QToolButton:pressed, QToolButton:open { background: transparent; } "
                              "QToolButton::menu-indicator { image: none; }")
            .arg(card ? QStringLiteral("4px") : QStringLiteral("6px"), card ? QStringLiteral("4px") : QStringLiteral("6px"));
    }

    // The width is fixed, so it does not follow a later change of text and has to be computed
    // again each time. A text 50 pixels wide gives a combo of 76. The font must already be the
    // final one, which is why callers polish the combo first.
    void fitToCurrentText(QComboBox *combo)
    {
        combo->setFixedWidth(QFontMetrics(combo->font()).horizontalAdvance(combo->currentText()) + 26);
    }
}

// Index 0 is viewing and index 1 is editing, and each item carries its permission value as data,
// which the rows send when a choice is made. The combo has no parent yet; the row's layout gives
// it one.
PavoroComboBox *PavoroShareDialog::makeRowRoleCombo(const QString &objectName, int roleIndex)
{
    auto *combo = new PavoroComboBox;
    combo->setObjectName(objectName);
    combo->setProperty("pavoroCombo", true);
    combo->setCursor(Qt::PointingHandCursor);
    configureRoleCombo(combo);
    combo->addItem(tr("Can view"), ShareRoleItemDelegate::viewPermissions);
    combo->addItem(tr("Can edit"), ShareRoleItemDelegate::editPermissions);
    // Set before the callers connect their signals, so showing the current role does not trigger
    // any of their handlers.
    combo->setCurrentIndex(roleIndex);
    return combo;
}

// The rules select the combo by its object name, so the name has to be set before this runs. It
// reads _rowsLight rather than taking a theme, and can be called again on the same combo to
// recolour it.
void PavoroShareDialog::styleCardRoleCombo(PavoroComboBox *combo)
{
    const RowColours colours = rowColours(_rowsLight);
    QFont font = combo->font();
    font.setPixelSize(12);
    combo->setFont(font);
    combo->setFixedHeight(18);
    combo->setStyleSheet(QStringLiteral("QComboBox#%4 {    border: none; background: transparent; padding: 0 14px 0 0;    color: %1; font-size: 12px; "
                                        "font-weight: 400; combobox-popup: 0;}QComboBox#%4:hover { color: %2; }QComboBox#%4::drop-down { "
                                        "subcontrol-origin: border; subcontrol-position: center right; width: 12px; border: none; }"
                                        "QComboBox#%4::down-arrow { image: url(:/pavoro/icons/%3.svg); width: 8px; height: 8px; }")
                             .arg(colours.secondary, colours.text, colours.chevron, combo->objectName()));
}

void PavoroShareDialog::fitPersonRoleCombo(QComboBox *combo)
{
    fitToCurrentText(combo);
}

void PavoroShareDialog::fitLinkRoleCombo(QComboBox *combo)
{
    fitToCurrentText(combo);
}

// The menu is attached by the caller. With InstantPopup a press opens it at once, so the button
// needs no click handler of its own.
QToolButton *PavoroShareDialog::makeMoreButton(const QString &objectName, const QString &toolTip, bool card)
{
    auto *button = new QToolButton;
    button->setObjectName(objectName);
    button->setIcon(PavoroIcons::icon(32));
    button->setIconSize(QSize(16, 16));
    button->setToolTip(toolTip);
    button->setPopupMode(QToolButton::InstantPopup);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(moreButtonSheet(card));
    return button;
}

// Both shapes create the same combo and the same remove button and connect them before branching,
// so permission changes and removal behave alike; the branches differ only in arrangement and
// styling. The share id is captured by value because the handlers run long after this call.
void PavoroShareDialog::addPersonRow(const QString &shareId, const QString &title, int roleIndex)
{
    const bool card = _embedded;
    const RowColours colours = rowColours(_rowsLight);
    auto *row = new QWidget(_sharesContainer);
    QHBoxLayout *layout = rowLayout(row, card);

    const int avatarSize = card ? 36 : 28;
    auto *avatar = new QLabel;
    avatar->setFixedSize(avatarSize, avatarSize);
    // Drawn for the screen's pixel ratio: at a ratio of 2, a 36 pixel avatar needs 72 device
    // pixels to look sharp.
    avatar->setPixmap(avatarPixmap(title, avatarSize, devicePixelRatioF()));
    layout->addWidget(avatar, 0, Qt::AlignVCenter);

    PavoroComboBox *combo = makeRowRoleCombo(QStringLiteral("sharePersonRoleCombo"), roleIndex);
    combo->setAccessibleName(tr("Access for %1").arg(title));
    // QComboBox emits activated only when the user picks an item, so setting the index from code
    // sends no request.
    connect(combo, &QComboBox::activated, this, [this, shareId, combo](int index) { updatePermissions(shareId, combo->itemData(index).toInt()); });

    auto *remove = new QPushButton(card ? QString() : tr("Remove"));
    remove->setObjectName(QStringLiteral("shareRemovePerson"));
    // Push buttons in a dialog are auto-default, so without this the Enter key could land on a
    // remove button and revoke someone's access.
    remove->setAutoDefault(false);
    connect(remove, &QPushButton::clicked, this, [this, shareId] { revokeShare(shareId); });

    if (card) {
        QVBoxLayout *column = textColumn();
        column->addWidget(cardTitle(title, QStringLiteral("sharePersonName"), colours));
        styleCardRoleCombo(combo);
        // The width is fixed to the current text, so it is fitted again when the role changes;
        // this signal also covers changes made from code.
        connect(combo, &QComboBox::currentIndexChanged, this, [this, combo] { fitPersonRoleCombo(combo); });
        column->addWidget(combo, 0, Qt::AlignLeft);
        layout->addLayout(column, 1);
        // The menu's action stands in for the button, so that both presentations revoke the same way.
        remove->hide();
        layout->addWidget(remove);
        QToolButton *more = makeMoreButton(QStringLiteral("sharePersonMoreButton"), plainToolTip(tr("More options for %1").arg(title)), true);
        // The button owns the menu, so it goes away with the row and restyleAccessRows can reach
        // it as a descendant of the list.
        auto *menu = new PavoroMenu(more);
        menu->setObjectName(QStringLiteral("sharePersonMenu"));
        menu->setStyleSheet(cardMenuSheet(colours, false));
        QAction *action = menu->addAction(PavoroIcons::icon(12, false, QColor("#EF4444")), tr("Remove access"));
        action->setObjectName(QStringLiteral("sharePersonRemoveAction"));
        // A hidden button still reacts to click(), but a disabled one does not, so disabling the
        // button also stops the menu action.
        connect(action, &QAction::triggered, remove, &QPushButton::click);
        more->setMenu(menu);
        layout->addWidget(more, 0, Qt::AlignVCenter);
    } else {
        QLabel *name = plainLabel(title, QStringLiteral("sharePersonName"), QStringLiteral("font-weight: 500; font-size: 13px;"), true);
        name->setMinimumWidth(0);
        layout->addWidget(name, 1);
        QFont font = combo->font();
        font.setPixelSize(12);
        combo->setFont(font);
        layout->addWidget(combo);
        remove->setAccessibleName(tr("Remove access for %1").arg(title));
        remove->setCursor(Qt::PointingHandCursor);
        setOwnStyleSheet(remove, QStringLiteral("color: #EF4444; border: none; background: transparent; font-size: 12px; font-weight: 500; padding: 2px 6px;"));
        layout->addWidget(remove);
    }
    _sharesLayout->addWidget(row);
    // Widths are measured with the font the dialog's style sheet gives the combo.
    combo->ensurePolished();
    if (card) {
        fitPersonRoleCombo(combo);
        // A widget that has not been shown counts as empty in its layout. Showing the row now lets
        // fitEmbeddedListHeights include it in the size hint.
        row->show();
    } else {
        // The compact combo is sized for the wider of the two roles, so it keeps its width when
        // the role changes. With texts of 45 and 48 pixels it becomes 48 + 40 + 22 = 110 wide.
        const QFontMetrics metrics(combo->font());
        // The dialog's sheet takes the arrow's width from the text area on top of the right padding, so the arrow is added here.
        combo->setFixedWidth(qMax(metrics.horizontalAdvance(tr("Can edit")), metrics.horizontalAdvance(tr("Can view"))) + 40 + compactArrowWidth);
    }
}

// Expiry and password state are read once and used for both the status text and the menu's
// wording, so a row cannot say "Password protected" while its menu offers "Add password".
void PavoroShareDialog::addLinkRow(const QString &shareId, const QJsonObject &share, int roleIndex)
{
    const bool card = _embedded;
    const RowColours colours = rowColours(_rowsLight);
    const QString title = linkTitle(share);
    const QString url = share.value(QLatin1String("url")).toString();
    const QDate expiry = expiryOf(share);
    const bool passwordProtected = isPasswordProtected(share);
    // Holds zero to two parts. With both, the status joins them with a middle dot, password first;
    // with none, no status label is created, so no gap is left in the row.
    QStringList details;
    if (passwordProtected) {
        details.append(tr("Password protected"));
    }
    if (expiry.isValid()) {
        details.append(tr("Expires %1").arg(Utility::dateToString(expiry)));
    }

    auto *row = new QWidget(_linksContainer);
    QHBoxLayout *layout = rowLayout(row, card);
    if (!card) {
        layout->setSpacing(8);
    }
    auto *icon = new QLabel;
    QLabel *name = nullptr;
    QLabel *status = nullptr;
    const QString statusSheet = linkStatusSheet(colours);
    PavoroComboBox *combo = makeRowRoleCombo(QStringLiteral("publicLinkRoleCombo"), roleIndex);
    // As in the person rows, only a choice by the user sends a request. Links go through their own
    // update method, not the one for people.
    connect(combo, &QComboBox::activated, this,
        [this, shareId, combo](int index) { updatePublicLinkPermissions(shareId, combo->itemData(index).toInt()); });

    if (card) {
        icon->setFixedSize(36, 36);
        icon->setAlignment(Qt::AlignCenter);
        icon->setObjectName(QStringLiteral("publicLinkBadge"));
        styleLinkBadge(icon, colours);
        layout->addWidget(icon, 0, Qt::AlignVCenter);
        QVBoxLayout *column = textColumn();
        name = cardTitle(title, QStringLiteral("publicLinkName"), colours);
        column->addWidget(name);
        if (!details.isEmpty()) {
            status = plainLabel(details.join(QStringLiteral(" \u00B7 ")), QStringLiteral("publicLinkStatus"), statusSheet, false);
            column->addWidget(status);
        }
        styleCardRoleCombo(combo);
        connect(combo, &QComboBox::currentIndexChanged, this, [this, combo] { fitLinkRoleCombo(combo); });
        column->addWidget(combo, 0, Qt::AlignLeft);
        layout->addLayout(column, 1);
    } else {
        icon->setObjectName(QStringLiteral("publicLinkIcon"));
        icon->setPixmap(PavoroIcons::icon(17).pixmap(16, 16));
        layout->addWidget(icon);
        name = plainLabel(title, QStringLiteral("publicLinkName"), QStringLiteral("font-weight: 500; font-size: 13px;"), true);
        name->setMinimumWidth(0);
        layout->addWidget(name, 1);
        if (!details.isEmpty()) {
            status = plainLabel(details.join(QStringLiteral(" \u00B7 ")), QStringLiteral("publicLinkStatus"), statusSheet, true);
            layout->addWidget(status);
        }
        layout->addWidget(combo);
    }
    name->setObjectName(QStringLiteral("publicLinkName"));
    if (status) {
        status->setObjectName(QStringLiteral("publicLinkStatus"));
    }

    auto *copy = new QToolButton;
    copy->setObjectName(QStringLiteral("publicLinkActionButton"));
    copy->setIcon(PavoroIcons::icon(10));
    copy->setIconSize(QSize(16, 16));
    copy->setCursor(Qt::PointingHandCursor);
    copy->setToolTip(tr("Copy link"));
    // The address is captured when the row is built, so copying works without another request.
    connect(copy, &QToolButton::clicked, this, [this, url] { copyPublicLink(url); });
    layout->addWidget(copy, 0, Qt::AlignVCenter);

    QToolButton *more = makeMoreButton(QStringLiteral("publicLinkMoreButton"), tr("Link settings"), card);
    more->setAccessibleName(tr("Settings for %1").arg(title));
    buildLinkMenu(more, shareId, share, expiry.isValid(), passwordProtected, card);
    layout->addWidget(more, 0, Qt::AlignVCenter);

    _linksLayout->addWidget(row);
    if (card) {
        // The style sheet's font has to be applied before the text is measured, or the fixed width
        // would fit the wrong font.
        combo->ensurePolished();
        fitLinkRoleCombo(combo);
        row->show();
    }
}

// The wording depends on the link's state, but the field names and object names do not. The menu
// describes the share as it was when the row was built, so a changed link needs a new row for its
// menu to be right.
void PavoroShareDialog::buildLinkMenu(QToolButton *button, const QString &shareId, const QJsonObject &share, bool expires, bool passwordProtected, bool card)
{
    auto *menu = new PavoroMenu(button);
    menu->setObjectName(QStringLiteral("publicLinkMenu"));
    if (card) {
        menu->setStyleSheet(cardMenuSheet(rowColours(_rowsLight), true));
    } else {
        menu->setStyleSheet(compactMenuSheet(_rowsLight));
        menu->setAttribute(Qt::WA_TranslucentBackground, false);
    }
    addLinkEditAction(menu, 9, tr("Rename"), QStringLiteral("name"), QStringLiteral("publicLinkRename"), shareId, share);
    addLinkEditAction(menu, 44, expires ? tr("Change expiration date") : tr("Set expiration date"), QStringLiteral("expireDate"),
        QStringLiteral("publicLinkExpiration"), shareId, share);
    addLinkEditAction(menu, 45, passwordProtected ? tr("Change password") : tr("Add password"), QStringLiteral("password"),
        QStringLiteral("publicLinkPassword"), shareId, share);
    menu->addSeparator();
    QAction *remove = menu->addAction(PavoroIcons::icon(12), tr("Delete link"));
    remove->setObjectName(QStringLiteral("publicLinkDelete"));
    connect(remove, &QAction::triggered, this, [this, shareId] { deleteShare(shareId); });
    button->setMenu(menu);
}

// The field name tells editPublicLink what to edit: "name", "expireDate" or "password". The share
// is captured by value, so the action keeps its own copy after the caller's object is gone.
void PavoroShareDialog::addLinkEditAction(
    QMenu *menu, int iconKind, const QString &text, const QString &field, const QString &objectName, const QString &shareId, const QJsonObject &share)
{
    QAction *action = menu->addAction(PavoroIcons::icon(iconKind), text);
    action->setObjectName(objectName);
    connect(action, &QAction::triggered, this, [this, shareId, share, field] { editPublicLink(shareId, share, field); });
}

// Call this once after the last row of a fill. The counts, not the layouts, decide whether an
// empty text appears, so they must match the rows added. The links part is skipped when the dialog
// has no links layout.
void PavoroShareDialog::finishAccessLists(int people, int links)
{
    const QString emptySheet = emptyTextSheet(_embedded, paletteIsLight());
    const auto addEmptyText = [&emptySheet](QWidget *list, QVBoxLayout *layout, const QString &text) {
        auto *label = new QLabel(text, list);
        label->setObjectName(QStringLiteral("shareEmptyText"));
        setOwnStyleSheet(label, emptySheet);
        layout->addWidget(label);
    };
    if (people == 0) {
        addEmptyText(_sharesContainer, _sharesLayout, _embedded ? tr("No people added yet.") : tr("Not shared with anyone yet."));
    }
    // The stretch takes the spare height and keeps the rows at the top; a row appended after it
    // would be pushed to the bottom.
    _sharesLayout->addStretch(1);
    if (_linksLayout) {
        if (links == 0) {
            addEmptyText(_linksContainer, _linksLayout, _embedded ? tr("No public links created.") : tr("This file has no public link."));
        }
        _linksLayout->addStretch(1);
    }
    if (_embedded) {
        fitEmbeddedListHeights();
    }
}

// Searches the whole dialog, so combos outside the access rows are restyled too.
void PavoroShareDialog::restyleRoleCombos()
{
    for (auto *combo : findChildren<PavoroComboBox *>()) {
        styleRolePopup(combo);
    }
}

// Recolours the existing rows in place, without fetching or rebuilding, so open choices are kept.
// Widgets are recognised by the object names given when the rows were built; a renamed widget
// would silently keep its old colours.
void PavoroShareDialog::restyleAccessRows()
{
    // Has to come first: styleCardRoleCombo takes its colours from _rowsLight and would otherwise
    // repaint the combos in the previous theme.
    _rowsLight = _light;
    const RowColours colours = rowColours(_rowsLight);
    for (QWidget *list : {_sharesContainer, _linksContainer}) {
        if (!list) {
            continue;
        }
        for (auto *label : list->findChildren<QLabel *>()) {
            const QString name = label->objectName();
            // Titles in compact rows are left alone because their own style sheet sets no colour.
            if (_embedded && (name == QLatin1String("sharePersonName") || name == QLatin1String("publicLinkName"))) {
                setOwnStyleSheet(label, cardTitleSheet(colours));
            } else if (name == QLatin1String("publicLinkStatus")) {
                setOwnStyleSheet(label, linkStatusSheet(colours));
            } else if (name == QLatin1String("publicLinkBadge")) {
                styleLinkBadge(label, colours);
            } else if (name == QLatin1String("publicLinkIcon")) {
                label->setPixmap(PavoroIcons::icon(17).pixmap(16, 16));
            } else if (name == QLatin1String("shareEmptyText")) {
                setOwnStyleSheet(label, emptyTextSheet(_embedded, _rowsLight));
            }
        }
        if (_embedded) {
            for (auto *combo : list->findChildren<PavoroComboBox *>()) {
                styleCardRoleCombo(combo);
            }
        }
        // The menus belong to the rows' buttons, so the search through the list's descendants
        // finds them although they open as separate windows.
        for (auto *menu : list->findChildren<QMenu *>()) {
            if (menu->objectName() == QLatin1String("sharePersonMenu")) {
                menu->setStyleSheet(cardMenuSheet(colours, false));
            } else if (menu->objectName() == QLatin1String("publicLinkMenu")) {
                // The same shape has to be chosen here as in buildLinkMenu, or a theme change
                // would also alter the menu's padding.
                menu->setStyleSheet(_embedded ? cardMenuSheet(colours, true) : compactMenuSheet(_rowsLight));
            }
        }
    }
}

// The scroll areas are looked up by object name, and a missing area or layout is skipped.
void PavoroShareDialog::fitEmbeddedListHeights()
{
    for (const auto &[name, layout] : {std::pair{QStringLiteral("sharesScrollArea"), _sharesLayout}, {QStringLiteral("publicLinksScrollArea"), _linksLayout}}) {
        auto *area = findChild<QScrollArea *>(name);
        if (area && layout) {
            // The height follows the content within limits: a hint of 20 gives 40, a hint of 100
            // gives 102, and a hint of 500 stops at 240, beyond which the list scrolls.
            area->setFixedHeight(qBound(40, layout->sizeHint().height() + 2, 240));
        }
    }
}

} // namespace VXS
