// The header's popups. The account popup under the profile button: the
// accounts with the selected one first and ticked, then adding an account,
// managing the selected one and, for administrators, the administration page;
// self-painted rows the keyboard drives completely. The notification popup
// under the bell: the incoming shares of the shown account.

#include "settingsdialog.h"

#include "gui/accounts/accountmanager.h"
#include "gui/accounts/accountstate.h"
#include "gui/widgets/pavoroicons.h"
#include "gui/widgets/visiblewindowarea.h"
#include "gui/widgets/windowtranslucency.h"
#include "notificationbadgebutton.h"
#include "pavoronotificationpopup.h"

#include "gui/filebrowser/pavorofilebrowser.h"
#include "gui/filebrowser/pavoroincomingsharesnotifier.h"
#include "libsync/account.h"
#include "ui_settingsdialog.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

namespace VXS {

namespace {
    constexpr int addAccountIcon = 0;
    constexpr int manageIcon = 30;
    constexpr int adminIcon = 36;
    // One account row is 52 pixels high and the layout adds 2 pixels between rows, so n rows take
    // n * 54 - 2 pixels: 160 for three. Change it together with the row height and the spacing.
    constexpr int rowPitch = 54;
    constexpr int popupWidth = 344;
    constexpr int notificationPopupWidth = 380;

    // Qt's lightness runs from 0 to 255, so the palette counts as dark when its window colour lies
    // in the lower half.
    bool isDark(const QPalette &palette)
    {
        return palette.color(QPalette::Window).lightness() < 128;
    }

    struct PopupColours
    {
        // popupColours fills these by position, so a new or moved field needs the same change in
        // both of its lists.
        QColor background, outline, title, hint, divider, pressed, hover, check, focus;
    };

    // Called again at each paint, so the painted rows and frame follow a palette change while the
    // popup is open. The style sheet takes its colours just once, when the popup is built.
    PopupColours popupColours(const QPalette &palette)
    {
        if (isDark(palette)) {
            return {QColor(0x2B2D2F), QColor(0x464B48), QColor(0xEDEEF0), QColor(0xAFB8B2), QColor(0x404642), QColor(0x404244), QColor(0x383A3C),
                QColor(0x63E493), QColor(0x40D979)};
        }
        return {QColor(0xFFFFFF), QColor(0xDFE6E1), QColor(0x24332C), QColor(0x64776B), QColor(0xE3EAE6), QColor(0xE4E6E5), QColor(0xF0F1F0),
            QColor(0x008051), QColor(0x40D979)};
    }

    /** One row of the popup: a title, an optional second line, an optional icon and a check mark. */
    class AccountPopupButton : public QAbstractButton
    {
    public:
        AccountPopupButton(const QString &title, const QString &subtitle, const QIcon &icon, QWidget *parent)
            : QAbstractButton(parent)
            , _subtitle(subtitle)
            , _icon(icon)
        {
            setText(title);
            // The painted text may be elided, so the accessible name and the tooltip carry the
            // title and subtitle in full.
            setAccessibleName(subtitle.isEmpty() ? title : title + QStringLiteral(", ") + subtitle);
            setToolTip(subtitle.isEmpty() ? title : title + QLatin1Char('\n') + subtitle);
            setFocusPolicy(Qt::StrongFocus);
            setCursor(Qt::PointingHandCursor);
            setAttribute(Qt::WA_Hover);
            setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            // 52 pixels hold two lines of text and 36 hold one. The list height in
            // showAccountPopup counts on the 52.
            setFixedHeight(subtitle.isEmpty() ? 36 : 52);
        }

        // The flag is not cleared when focus leaves, so hasFocus has to be asked as well;
        // otherwise a row left by Tab would keep its outline.
        bool showsKeyboardFocus() const { return _keyboardFocus && hasFocus(); }

    protected:
        void focusInEvent(QFocusEvent *event) override
        {
            // Only the keyboard earns the outline; the mouse and the opening focus do not.
            const auto reason = event->reason();
            // The arrow keys earn the outline too, because AccountPopup::moveFocus hands focus on
            // with the Tab and Backtab reasons.
            _keyboardFocus = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason;
            QAbstractButton::focusInEvent(event);
            update();
        }
        void enterEvent(QEnterEvent *event) override
        {
            QAbstractButton::enterEvent(event);
            update();
        }
        void leaveEvent(QEvent *event) override
        {
            QAbstractButton::leaveEvent(event);
            update();
        }
        void paintEvent(QPaintEvent *) override
        {
            const auto colours = popupColours(palette());
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(showsKeyboardFocus() ? QPen(colours.focus, 1.5) : QPen(Qt::NoPen));
            // Pressed is tested before hover, since a row held down by the mouse is usually under
            // it as well.
            painter.setBrush(isDown() ? colours.pressed : underMouse() ? colours.hover : QColor(Qt::transparent));
            // The inset of one pixel keeps the 1.5 pixel focus outline from being cut off at the
            // widget's edge.
            painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);

            if (!_icon.isNull()) {
                _icon.paint(&painter, QRect(8, (height() - 20) / 2, 20, 20));
            }
            const int textX = _icon.isNull() ? 8 : 36;
            // A checkable row keeps 30 pixels free for the tick even while unticked, so text is
            // cut at the same place in all account rows. A row 328 wide without an icon gets 328 -
            // 8 - 30 = 290 pixels of text; a very narrow one gets 0, never a negative width.
            const int textWidth = std::max(0, width() - textX - (isCheckable() ? 30 : 8));
            const QRect textArea(textX, 4, textWidth, height() - 8);

            QFont titleFont = font();
            titleFont.setPixelSize(_subtitle.isEmpty() ? 13 : 14);
            titleFont.setWeight(QFont::DemiBold);
            painter.setFont(titleFont);
            painter.setPen(colours.title);
            if (_subtitle.isEmpty()) {
                painter.drawText(textArea, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWrapAnywhere, text());
            } else {
                QFont subtitleFont = font();
                subtitleFont.setPixelSize(12);
                const QFontMetrics titleMetrics(titleFont);
                const QFontMetrics subtitleMetrics(subtitleFont);
                const int h1 = titleMetrics.height();
                const int h2 = subtitleMetrics.height();
                // Centres both lines and the 2 pixel gap between them as one block. With line
                // heights of 17 and 15 in a 52 pixel row, the title starts at (52 - 15 - 17 - 2) /
                // 2 = 9 and the subtitle at 9 + 17 + 2 = 28.
                const int top = (height() - h2 - h1 - 2) / 2;
                painter.drawText(QRect(textX, top, textWidth, h1), Qt::AlignLeft | Qt::AlignVCenter, titleMetrics.elidedText(text(), Qt::ElideRight, textWidth));
                painter.setFont(subtitleFont);
                painter.setPen(colours.hint);
                // The subtitle loses its middle rather than its end, so both the start of a long
                // host name and its domain or port stay readable.
                painter.drawText(QRect(textX, top + h1 + 2, textWidth, h2), Qt::AlignLeft | Qt::AlignVCenter,
                    subtitleMetrics.elidedText(_subtitle, Qt::ElideMiddle, textWidth));
            }

            // A button that is not checkable is never checked, so the action rows get no tick. In
            // a row of 328 by 52 the mark runs from (306, 26) down to (309, 29) and up to (314,
            // 23), inside the 30 pixels kept free of text.
            if (isChecked()) {
                QPen pen(colours.check, 1.8);
                pen.setCapStyle(Qt::RoundCap);
                pen.setJoinStyle(Qt::RoundJoin);
                painter.setPen(pen);
                painter.setBrush(Qt::NoBrush);
                const int w = width();
                const int m = height() / 2;
                QPainterPath mark(QPointF(w - 22, m));
                mark.lineTo(w - 19, m + 3);
                mark.lineTo(w - 14, m - 3);
                painter.drawPath(mark);
            }
        }

    private:
        QString _subtitle;
        QIcon _icon;
        bool _keyboardFocus = false;
    };

    /** The frameless popup; Escape closes it, Up and Down walk its buttons with wrap-around. */
    class AccountPopup : public QFrame
    {
    public:
        explicit AccountPopup(QWidget *parent)
            : QFrame(parent, Qt::Popup | Qt::FramelessWindowHint)
        {
            setObjectName(QStringLiteral("pavoroAccountPopup"));
            setFrameShape(QFrame::NoFrame);
            // Closing also destroys the popup, but through deferred deletion, so a click handler
            // may call close() first and still finish its work.
            setAttribute(Qt::WA_DeleteOnClose);
            WindowTranslucency::applyTo(this);
            // The press that closes the popup is not passed on to the widget beneath. Otherwise a
            // press on the profile button would close the popup and open it again at once.
            setAttribute(Qt::WA_NoMouseReplay);
        }

        // Stays null when there are no accounts, so moveFocus has to test it. The popup owns the
        // area as its child.
        QScrollArea *list = nullptr;

        // Installed on each button by showAccountPopup. QAbstractButton handles the arrow keys
        // itself, so they must be caught here before the focused button sees them.
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (event->type() == QEvent::KeyPress) {
                if (auto *button = qobject_cast<QAbstractButton *>(watched)) {
                    if (handleKey(static_cast<QKeyEvent *>(event)->key(), button)) {
                        return true;
                    }
                }
            }
            return QFrame::eventFilter(watched, event);
        }

    protected:
        // Takes the keys that reach the popup itself, for example while no button has focus.
        // focusWidget() may then be null, which moveFocus accepts.
        void keyPressEvent(QKeyEvent *event) override
        {
            if (handleKey(event->key(), focusWidget())) {
                event->accept();
                return;
            }
            QFrame::keyPressEvent(event);
        }
        void paintEvent(QPaintEvent *) override
        {
            const auto colours = popupColours(palette());
            paintPopupFrame(this, colours.background, colours.outline);
        }

    private:
        // Returns true when the key is used up; any other key, such as Space or Tab, goes on to
        // Qt's normal handling.
        bool handleKey(int key, QWidget *from)
        {
            switch (key) {
            case Qt::Key_Escape:
                close();
                return true;
            case Qt::Key_Up:
            case Qt::Key_Down:
                moveFocus(from, key == Qt::Key_Down);
                return true;
            default:
                return false;
            }
        }

        void moveFocus(QWidget *from, bool forward)
        {
            QList<QAbstractButton *> candidates;
            // The walk follows the order of the child tree, so buttons have to be created in the
            // order in which they are shown: account rows first, then the actions.
            const auto buttons = findChildren<QAbstractButton *>();
            for (auto *button : buttons) {
                // Rows scrolled out of the list still count as visible to Qt, so the keyboard
                // reaches them too.
                if (button->isEnabled() && button->isVisible()) {
                    candidates.append(button);
                }
            }
            if (candidates.isEmpty()) {
                return;
            }
            const auto index = candidates.indexOf(from);
            const auto count = candidates.size();
            // Adding count before the modulo keeps the step back from going negative: of 4
            // buttons, up from 0 gives (0 - 1 + 4) % 4 = 3 and down from 3 gives 0. When the focus
            // is on none of them, both directions start at the first.
            const auto target = index < 0 ? 0 : forward ? (index + 1) % count : (index - 1 + count) % count;
            auto *button = candidates.at(target);
            button->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            // Only the account rows live inside the scroll area; the action buttons below it need
            // no scrolling.
            if (list && list->widget() && list->widget()->isAncestorOf(button)) {
                list->ensureWidgetVisible(button, 50, 50);
            }
        }
    };

    /**
     * Where a popup of that size goes under the anchor point (above the button's
     * top when it does not fit below), kept 8 pixels inside the visible area.
     */
    QPoint popupPosition(const QRect &area, const QSize &size, const QPoint &anchor, int aboveY)
    {
        // In an area from x = 0 to 999, a popup 344 wide anchored at 800 moves left to 999 - 344 -
        // 8 = 647. The left limit is applied last, so it wins when the popup is wider than the
        // area.
        const int x = std::max(std::min(anchor.x(), area.right() - size.width() - 8), area.left() + 8);
        int y = anchor.y();
        if (area.bottom() - 8 < y + size.height()) {
            y = aboveY - size.height();
        }
        // Moving above the button may overshoot the top, so the result is clamped again. The top
        // limit wins when the popup is too tall, which keeps its heading in view.
        y = std::max(std::min(y, area.bottom() - size.height() - 8), area.top() + 8);
        return {x, y};
    }

    QString accountTitle(const Account *account)
    {
        return account->davDisplayName().isEmpty() ? account->hostName() : account->davDisplayName();
    }

    /** The selected account first, the rest by name and host regardless of case; equal names keep their order. */
    QList<Account *> popupOrder(const QList<AccountState *> &states, const Account *selected)
    {
        QList<Account *> accounts;
        for (auto *state : states) {
            accounts.append(state->account());
        }
        std::stable_sort(accounts.begin(), accounts.end(), [selected](const Account *a, const Account *b) {
            // Decides only when exactly one of the two is the selected account. With a null
            // selection this never applies and names alone set the order.
            if ((a == selected) != (b == selected)) {
                return a == selected;
            }
            return a->displayNameWithHost().compare(b->displayNameWithHost(), Qt::CaseInsensitive) < 0;
        });
        return accounts;
    }
}

// Works as a toggle: a call while the popup is shown only closes it. Otherwise the popup is built
// afresh from the current accounts, placed under the profile button, shown and given the focus.
void SettingsDialog::showAccountPopup()
{
    if (_accountPopup && _accountPopup->isVisible()) {
        _accountPopup->close();
        return;
    }
    auto *popup = new AccountPopup(this);
    _accountPopup = popup;
    const QRect area = visibleWindowArea(this);
    popup->setFixedWidth(std::min(area.width() - 20, popupWidth));

    const auto colours = popupColours(palette());
    // The rules find their widgets by object name, so each name here must match a setObjectName
    // call below or in AccountPopup.
    popup->setStyleSheet(QStringLiteral("QFrame#pavoroAccountPopup { background: %4; border: none; border-radius: 14px; }"
                                        "QLabel#pavoroAccountTitle { color: %1; font-size: 15px; font-weight: 700; padding: 0 4px; }"
                                        "QLabel#pavoroAccountHint { color: %2; font-size: 12px; padding: 0 4px; }"
                                        "QScrollArea#pavoroAccountList, QWidget#pavoroAccountRows { background: transparent; border: none; }"
                                        "QFrame#pavoroAccountDivider { background: %3; border: none; }")
                                 .arg(colours.title.name(), colours.hint.name(), colours.divider.name(), colours.background.name())
        + WindowTranslucency::squareCornersRule(QStringLiteral("QFrame#pavoroAccountPopup")));

    auto *layout = new QVBoxLayout(popup);
    layout->setContentsMargins(8, 10, 8, 6);
    layout->setSpacing(2);
    auto *title = new QLabel(tr("Accounts"), popup);
    title->setObjectName(QStringLiteral("pavoroAccountTitle"));
    title->setTextFormat(Qt::PlainText);
    layout->addWidget(title);
    const auto states = AccountManager::instance()->accounts();
    if (states.size() > 1) {
        auto *hint = new QLabel(tr("Switch between your accounts."), popup);
        hint->setObjectName(QStringLiteral("pavoroAccountHint"));
        hint->setTextFormat(Qt::PlainText);
        hint->setWordWrap(true);
        layout->addWidget(hint);
    }
    layout->addSpacing(4);

    // Ends up as the selected account's row, or the first row when none is ticked. It stays null
    // without accounts, and the add button then takes the focus.
    QAbstractButton *focusRow = nullptr;
    if (!states.isEmpty()) {
        auto *list = new QScrollArea(popup);
        list->setObjectName(QStringLiteral("pavoroAccountList"));
        list->setWidgetResizable(true);
        list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The list shows at most five rows (5 * 54 - 2 = 268) and at least one (52). In an area
        // 400 high the room is 200: three accounts take their 160, ten would need 538 and scroll.
        const int room = std::clamp(area.height() - 200, 52, 268);
        list->setFixedHeight(std::min(int(states.size()) * rowPitch - 2, room));
        auto *rows = new QWidget(list);
        rows->setObjectName(QStringLiteral("pavoroAccountRows"));
        auto *rowsLayout = new QVBoxLayout(rows);
        rowsLayout->setContentsMargins(0, 0, 0, 0);
        rowsLayout->setSpacing(2);
        rowsLayout->setAlignment(Qt::AlignTop);
        for (auto *account : popupOrder(states, _selectedAccount)) {
            // Leaves the host and, if given, the port; a user name in the address is not shown.
            const QString subtitle = account->url().adjusted(QUrl::RemoveUserInfo).authority();
            auto *row = new AccountPopupButton(accountTitle(account), subtitle, QIcon(), rows);
            row->setObjectName(QStringLiteral("pavoroAccountCard"));
            row->setProperty("accountId", account->uuid());
            row->setCheckable(true);
            row->setChecked(account == _selectedAccount);
            if (!focusRow || row->isChecked()) {
                focusRow = row;
            }
            // The handler keeps the id instead of the account pointer and looks the account up at
            // the click, so an account removed meanwhile leads to no switch.
            const QUuid uuid = account->uuid();
            connect(row, &QAbstractButton::clicked, this, [this, popup, uuid] {
                // The click has already toggled the row's tick, which does not matter because the
                // popup closes at once.
                popup->close();
                auto *state = AccountManager::instance()->accountState(uuid);
                if (state && _accountViews.contains(uuid)) {
                    setCurrentAccount(state->account());
                    setCurrentPage(SettingsPage::Files);
                }
            });
            rowsLayout->addWidget(row);
        }
        list->setWidget(rows);
        list->ensureWidgetVisible(focusRow, 50, 50);
        popup->list = list;
        layout->addWidget(list);
    }

    layout->addSpacing(4);
    auto *divider = new QFrame(popup);
    divider->setObjectName(QStringLiteral("pavoroAccountDivider"));
    divider->setFixedHeight(1);
    layout->addWidget(divider);
    layout->addSpacing(4);

    auto *addAccount = new AccountPopupButton(tr("Add account"), QString(), PavoroIcons::icon(addAccountIcon), popup);
    addAccount->setObjectName(QStringLiteral("pavoroPopupAddAccount"));
    connect(addAccount, &QAbstractButton::clicked, this, [this, popup] {
        popup->close();
        createNewAccount();
    });
    layout->addWidget(addAccount);
    if (_selectedAccount) {
        auto *manage = new AccountPopupButton(tr("Manage account and sync"), QString(), PavoroIcons::icon(manageIcon), popup);
        manage->setObjectName(QStringLiteral("pavoroPopupManageAccount"));
        connect(manage, &QAbstractButton::clicked, this, [this, popup] {
            popup->close();
            // Asked again at the click, because the selection may have been cleared since the row
            // was built.
            if (_selectedAccount) {
                setCurrentPage(SettingsPage::Account);
            }
        });
        layout->addWidget(manage);
        if (canAdminister()) {
            auto *admin = new AccountPopupButton(tr("Admin settings"), QString(), PavoroIcons::icon(adminIcon), popup);
            admin->setObjectName(QStringLiteral("pavoroPopupAdminSettings"));
            connect(admin, &QAbstractButton::clicked, this, [this, popup] {
                popup->close();
                setCurrentPage(SettingsPage::Administration);
            });
            layout->addWidget(admin);
        }
    }

    // Has to run after the last button is created; a button added later would miss the popup's
    // arrow and Escape handling.
    const auto buttons = popup->findChildren<QAbstractButton *>();
    for (auto *button : buttons) {
        button->installEventFilter(popup);
    }
    // The rows are a snapshot, so a change to the accounts or the selection closes the popup
    // instead of updating it.
    connect(AccountManager::instance(), &AccountManager::accountsChanged, popup, &QWidget::close);
    connect(this, &SettingsDialog::currentAccountChanged, popup, &QWidget::close);

    // The size has to be settled before the position is worked out from it.
    popup->adjustSize();
    // The anchor is the button's lower right corner plus 8 pixels, and taking off the popup's
    // width lines up the right edges. A 40 by 40 button at (900, 10) gives (940, 58), so a popup
    // 344 wide starts at x = 596.
    const QPoint anchor = _profileButton->mapToGlobal(QPoint(_profileButton->width(), _profileButton->height() + 8));
    popup->move(popupPosition(area, popup->size(), anchor - QPoint(popup->width(), 0), _profileButton->mapToGlobal(QPoint(0, -8)).y()));
    // Focus is set after showing, with a reason that draws no outline until a key moves it.
    popup->show();
    (focusRow ? focusRow : addAccount)->setFocus(Qt::PopupFocusReason);
}

void SettingsDialog::showNotificationPopup()
{
    if (_notificationPopup) {
        // Read before close(), which hides the popup. A visible one means the click was meant to
        // close it; a hidden leftover is just replaced.
        const bool wasVisible = _notificationPopup->isVisible();
        _notificationPopup->close();
        delete _notificationPopup;
        if (wasVisible) {
            return;
        }
    }
    if (!_notificationButton) {
        return;
    }
    auto *browser = qobject_cast<PavoroFileBrowser *>(_ui->stack->currentWidget());
    // When another page is in front, the selected account's browser supplies the shares. With no
    // account either, the popup is built with a null notifier.
    if (!browser && _selectedAccount) {
        browser = fileBrowser(_selectedAccount);
    }
    // The browser may be destroyed while the popup is open; the handler then finds null and does
    // nothing.
    const QPointer<PavoroFileBrowser> target = browser;
    auto *popup = new PavoroNotificationPopup(
        browser ? browser->notifier() : nullptr,
        [this, target](const QString &shareId) {
            if (!target) {
                return;
            }
            if (auto *notifier = target->notifier()) {
                notifier->markRead(shareId);
            }
            setCurrentPage(SettingsPage::Files);
            target->navigateToIncomingShares();
        },
        this);
    _notificationPopup = popup;
    connect(AccountManager::instance(), &AccountManager::accountsChanged, popup, &QWidget::close);
    connect(this, &SettingsDialog::currentAccountChanged, popup, &QWidget::close);

    const QRect area = visibleWindowArea(this);
    popup->setFixedWidth(std::min(area.width() - 20, notificationPopupWidth));
    popup->adjustSize();
    // The anchor is the middle of the bell and half the popup's width is taken off, which centres
    // the popup below it unless popupPosition has to push it back inside.
    const QPoint anchor = _notificationButton->mapToGlobal(QPoint(_notificationButton->width() / 2, _notificationButton->height() + 8));
    popup->move(popupPosition(area, popup->size(), anchor - QPoint(popup->width() / 2, 0), _notificationButton->mapToGlobal(QPoint(0, -8)).y()));
    popup->show();
}

} // namespace VXS
