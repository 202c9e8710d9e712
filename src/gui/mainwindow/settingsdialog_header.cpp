// The workspace header of the main window: the brand with the home button, the
// search area that follows the shown browser, the bell, the page tools and the
// profile button; and the figures the sidebar shows beside it (storage, New).

#include "settingsdialog.h"
#include "ui_settingsdialog.h"

#include "gui/widgets/iconlabel.h"
#include "gui/widgets/pavoroicons.h"
#include "notificationbadgebutton.h"

#include "gui/accounts/accountstate.h"

#include "gui/admin/pavoroadminwidget.h"
#include "gui/filebrowser/browsernames.h"
#include "gui/filebrowser/pavorofilebrowser.h"
#include "gui/filebrowser/pavoroincomingsharesnotifier.h"
#include "libsync/account.h"
#include "libsync/configfile.h"
#include "libsync/graphapi/space.h"
#include "libsync/graphapi/spacesmanager.h"
#include "resources/resources.h"

#include "common/utility.h"

#include <QtCore/QLocale>
#include <QtQuick/QQuickItem>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedWidget>

#include <algorithm>

namespace VXS {

namespace {
    // A space counts as personal only when its sortPriority() equals this value exactly; without a
    // match personalSpaces() comes back empty and the storage label reads as unavailable.
    constexpr uint32_t personalSpacePriority = 100;
    constexpr int activityIcon = 31;
    constexpr int settingsIcon = 30;

    /** The personal spaces that count for the storage figures, in the manager's order. */
    QList<GraphApi::Space *> personalSpaces(Account *account)
    {
        // A null account or an account without a spaces manager gives an empty list, so callers
        // loop zero times and reach their own fallback.
        QList<GraphApi::Space *> spaces;
        auto *manager = account ? account->spacesManager() : nullptr;
        if (!manager) {
            return spaces;
        }
        for (auto *space : manager->spaces()) {
            if (space->sortPriority() == personalSpacePriority && !space->disabled()) {
                spaces.append(space);
            }
        }
        return spaces;
    }

    // Searches depth first, the root included, and returns the first match. It walks childItems(),
    // the visual tree, which in QML can differ from the QObject tree that findChild() follows. A
    // null root, as when no QML is loaded, gives null.
    QQuickItem *findItem(QQuickItem *root, const QString &objectName)
    {
        if (!root) {
            return nullptr;
        }
        if (root->objectName() == objectName) {
            return root;
        }
        const auto children = root->childItems();
        for (auto *child : children) {
            if (auto *found = findItem(child, objectName)) {
                return found;
            }
        }
        return nullptr;
    }
}

// Builds the header and then rearranges the page around it. The brand has to exist before the
// stored sidebar state is applied at the end, because setSidebarVisible() also resizes the brand.
void SettingsDialog::createWorkspaceHeader()
{
    auto *header = new QWidget(_ui->page);
    header->setObjectName(QStringLiteral("pavoroWorkspaceHeader"));
    auto *headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(18, 6, 18, 8);
    headerLayout->setSpacing(12);
    headerLayout->addWidget(createBrand(header));

    _headerSearchStack = new QStackedWidget(header);
    _headerSearchStack->setObjectName(QStringLiteral("pavoroHeaderSearch"));
    _headerSearchStack->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    _headerSearchStack->setFixedHeight(44);
    // The placeholder must stay at index 0 of the stack: updateWorkspaceHeader() falls back to
    // that index and looks for account pages from index 1 on. It carries the same object name as
    // the browsers' search fields, so updatePavoroAppearance() finds it too and sets its hint
    // colours.
    auto *placeholder = new QLineEdit;
    placeholder->setObjectName(BrowserNames::search);
    placeholder->setPlaceholderText(tr("Select an account to search files"));
    placeholder->setEnabled(false);
    _headerSearchStack->addWidget(placeholder);
    headerLayout->addWidget(_headerSearchStack, 1);

    _notificationButton = new NotificationBadgeButton(header);
    connect(_notificationButton, &QPushButton::clicked, this, &SettingsDialog::showNotificationPopup);
    headerLayout->addWidget(_notificationButton);
    headerLayout->addWidget(addHeaderTool(header, tr("Activity"), activityIcon, SettingsPage::Activity));
    headerLayout->addWidget(addHeaderTool(header, tr("Settings"), settingsIcon, SettingsPage::Settings));

    _profileButton = new QPushButton(header);
    _profileButton->setObjectName(QStringLiteral("pavoroProfile"));
    _profileButton->setFixedSize(34, 34);
    _profileButton->setAccessibleName(tr("Switch or manage accounts"));
    _profileButton->setToolTip(tr("Switch or manage accounts"));
    connect(_profileButton, &QPushButton::clicked, this, &SettingsDialog::showAccountPopup);
    headerLayout->addWidget(_profileButton);

    // The page layout becomes the header over a row of the navigation and the pages.
    auto *pageLayout = _ui->verticalLayout_2;
    // Taking a widget out of a layout neither deletes nor reparents it, so both can go into the
    // new row below. They must leave this layout first, as a widget belongs to one layout at a
    // time.
    pageLayout->removeWidget(_ui->quickWidget);
    pageLayout->removeWidget(_ui->stack);
    pageLayout->setDirection(QBoxLayout::TopToBottom);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->setSpacing(0);
    pageLayout->addWidget(header);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(10, 0, 10, 10);
    row->setSpacing(12);
    row->addWidget(_ui->quickWidget);
    row->addWidget(_ui->stack, 1);
    pageLayout->addLayout(row, 1);

    // Both signals lead to the same refresh. The refresh itself emits workspaceChanged and neither
    // of these two, so it does not trigger itself again.
    connect(this, &SettingsDialog::currentPageChanged, this, &SettingsDialog::updateWorkspaceHeader);
    connect(this, &SettingsDialog::currentAccountChanged, this, &SettingsDialog::updateWorkspaceHeader);
    // Only a stored false needs action: _sidebarVisible starts as true, and setSidebarVisible()
    // returns at once when nothing changes. A missing key counts as visible.
    if (!ConfigFile::makeQSettings().value(sidebarVisibleKey(), true).toBool()) {
        setSidebarVisible(false);
    }
}

QWidget *SettingsDialog::createBrand(QWidget *header)
{
    _brandWidget = new QWidget(header);
    _brandWidget->setObjectName(QStringLiteral("pavoroBrand"));
    // The same width as expandedBrandWidth in settingsdialog_look.cpp, which setSidebarVisible()
    // restores on expanding; change both together or the brand jumps after the first toggle.
    _brandWidget->setFixedWidth(224);
    auto *brandLayout = new QHBoxLayout(_brandWidget);
    brandLayout->setContentsMargins(0, 0, 0, 0);
    brandLayout->setSpacing(8);

    auto *home = new QPushButton(_brandWidget);
    home->setObjectName(QStringLiteral("pavoroHome"));
    home->setFixedHeight(40);
    home->setCursor(Qt::PointingHandCursor);
    home->setAccessibleName(tr("Go to Personal"));
    home->setToolTip(tr("Go to Personal"));
    auto *homeLayout = new QHBoxLayout(home);
    homeLayout->setContentsMargins(4, 4, 8, 4);
    homeLayout->setSpacing(8);
    // Drawn from the icon when shown: the main window is built at start-up, and
    // the application icon is a large bitmap that a user who never opens the
    // window does not need decoded.
    auto *logo = new IconLabel(Resources::themeUniversalIcon(QStringLiteral("pavoro-icon"), Resources::BrandedIconWithFallbackToVanillaIcon), QSize(30, 30), home);
    logo->setObjectName(QStringLiteral("pavoroLogo"));
    // Lets clicks on the logo fall through to the home button beneath it; the name label does the
    // same.
    logo->setAttribute(Qt::WA_TransparentForMouseEvents);
    homeLayout->addWidget(logo);
    auto *name = new QLabel(home);
    name->setAttribute(Qt::WA_TransparentForMouseEvents);
    name->setTextFormat(Qt::RichText);
    name->setText(QStringLiteral("<span style='color:#00B889'>P</span>avoro"));
    QFont font = name->font();
    font.setPointSize(17);
    font.setWeight(QFont::Bold);
    name->setFont(font);
    homeLayout->addWidget(name);
    // A push button's own size hint covers its text and icon, not a layout placed inside it, so
    // the width comes from the layout. This has to follow the font change and both addWidget()
    // calls to measure the final contents.
    home->setFixedWidth(homeLayout->sizeHint().width());
    connect(home, &QPushButton::clicked, this, [this] {
        setCurrentPage(SettingsPage::Files);
        // Read after the page switch, so that it sees the widget now shown. If that is not a file
        // browser, the click does no more than switch the page.
        if (auto *browser = qobject_cast<PavoroFileBrowser *>(_ui->stack->currentWidget())) {
            browser->showHome();
        }
    });
    brandLayout->addWidget(home);
    brandLayout->addStretch();
    return _brandWidget;
}

// The button shows only an icon, so the text serves as tool tip and accessible name. The header
// owns the button; the caller still has to put it in the layout.
QPushButton *SettingsDialog::addHeaderTool(QWidget *header, const QString &text, int iconKind, SettingsPage page)
{
    auto *button = new QPushButton(header);
    button->setObjectName(QStringLiteral("pavoroHeaderTool"));
    button->setIcon(PavoroIcons::icon(iconKind));
    button->setIconSize(QSize(20, 20));
    button->setFixedSize(36, 36);
    button->setToolTip(text);
    button->setAccessibleName(text);
    connect(button, &QPushButton::clicked, this, [this, page] { setCurrentPage(page); });
    return button;
}

void SettingsDialog::updateWorkspaceHeader()
{
    // This check covers _profileButton as well, which is created in the same method as the stack
    // and used below without a check of its own.
    if (!_headerSearchStack) {
        return;
    }
    QWidget *target = nullptr;
    if (auto *browser = qobject_cast<PavoroFileBrowser *>(_ui->stack->currentWidget())) {
        // The browser's own search field is the first candidate; a stack page whose accountId
        // matches the browser's account replaces it.
        target = browser->findChild<QLineEdit *>(BrowserNames::search);
        const QUuid uuid = browser->accountState() && browser->accountState()->account() ? browser->accountState()->account()->uuid() : QUuid();
        for (int i = 1; i < _headerSearchStack->count(); ++i) {
            // The account's page is the tool bar that holds its search field.
            if (_headerSearchStack->widget(i)->property("accountId").toUuid() == uuid) {
                target = _headerSearchStack->widget(i);
                break;
            }
        }
    }
    if (auto *placeholder = qobject_cast<QLineEdit *>(_headerSearchStack->widget(0))) {
        placeholder->setPlaceholderText(_selectedAccount ? tr("Search in Pavoro") : tr("Select an account to search files"));
    }
    // Without a browser the placeholder shows. A target that is not a page of the stack leaves the
    // current page as it is, since setCurrentWidget() needs a widget the stack contains.
    if (!target) {
        _headerSearchStack->setCurrentIndex(0);
    } else if (_headerSearchStack->indexOf(target) >= 0) {
        _headerSearchStack->setCurrentWidget(target);
    }
    // Upper-cased before the cut, because upper-casing can lengthen a text; "abcd" becomes "ABC".
    // Without an account the button shows a plus sign.
    _profileButton->setText(_selectedAccount ? _selectedAccount->initials().toUpper().left(3) : QStringLiteral("+"));
    updateNotificationBadge();
    // Makes QML read again the properties that notify through this signal, among them the storage
    // figures and canCreateFiles.
    Q_EMIT workspaceChanged();
}

void SettingsDialog::updateNotificationBadge()
{
    if (!_notificationButton) {
        return;
    }
    auto *browser = qobject_cast<PavoroFileBrowser *>(_ui->stack->currentWidget());
    // On pages that are not a file browser, the count comes from the selected account's browser,
    // so the badge stays in place there. Without a browser or notifier it is set to 0.
    if (!browser && _selectedAccount) {
        browser = fileBrowser(_selectedAccount);
    }
    auto *notifier = browser ? browser->notifier() : nullptr;
    _notificationButton->setUnreadCount(notifier ? notifier->unreadCount() : 0);
}

QString SettingsDialog::storageLabel() const
{
    if (!_selectedAccount) {
        return tr("No account connected");
    }
    for (auto *space : personalSpaces(_selectedAccount)) {
        const auto quota = space->quota();
        // The first personal space with a valid, non-negative used figure decides the label and
        // later ones are not read. If its total is invalid or 0, the label names the used amount
        // alone.
        if (!quota.isUsedValid() || quota.getUsed() < 0) {
            continue;
        }
        const QString used = Utility::octetsToString(quota.getUsed());
        if (quota.isTotalValid() && quota.getTotal() > 0) {
            return tr("%1 of %2 used").arg(used, Utility::octetsToString(quota.getTotal()));
        }
        return tr("%1 used").arg(used);
    }
    return tr("Storage information unavailable");
}

double SettingsDialog::storageFraction() const
{
    if (!_selectedAccount) {
        return 0.0;
    }
    for (auto *space : personalSpaces(_selectedAccount)) {
        const auto quota = space->quota();
        if (quota.isUsedValid() && quota.isTotalValid() && quota.getTotal() > 0) {
            // The total above 0 rules out a division by zero, and the casts avoid an integer
            // division that would drop the fraction. The clamp keeps the bar in range: 12 used of
            // 10 gives 1.2, returned as 1.0.
            return std::clamp(static_cast<double>(quota.getUsed()) / static_cast<double>(quota.getTotal()), 0.0, 1.0);
        }
    }
    return 0.0;
}

void SettingsDialog::openNewFileMenu()
{
    // The administration page has its own creation action and never reaches the file menu, even
    // when the account has no admin widget.
    if (_currentPage == SettingsPage::Administration && _selectedAccount) {
        if (auto *admin = adminWidget(_selectedAccount)) {
            admin->createNew();
        }
        return;
    }
    auto *browser = qobject_cast<PavoroFileBrowser *>(_ui->stack->currentWidget());
    auto *newItem = findItem(_ui->quickWidget->rootObject(), QStringLiteral("pavoroNew"));
    // The menu is anchored to the QML item, so without a visible one there is nowhere to open it.
    // isVisible() is also false when a parent item is hidden.
    if (!browser || !newItem || !newItem->isVisible()) {
        return;
    }
    if (browser->isWorkspacesOverview()) {
        browser->createWorkspace();
        return;
    }
    // Goes from item to scene coordinates, which in a QQuickWidget are the widget's own, and then
    // to the screen. An item at (12, 20) sized 200 by 40 gives the point (12, 68), 8 pixels below
    // its bottom edge, and a menu width of 200.
    const QRectF rect = newItem->mapRectToScene(QRectF(0, 0, newItem->width(), newItem->height()));
    const QPoint below(qRound(rect.left()), qRound(rect.bottom()) + 8);
    browser->showMenu(_ui->quickWidget->mapToGlobal(below), qRound(rect.width()));
}

} // namespace VXS
