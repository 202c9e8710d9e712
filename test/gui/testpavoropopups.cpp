// The popups of the main window's header: the account popup under the profile
// button (order, tick, sizes, keyboard, placement) and the notification popup
// under the bell (rows, times, activation, marking read); a real window with
// loopback accounts and the browser's notifier filled by the test.

#include "foldermanfixture.h"
#include "mainwindowlook.h"

#include "common/utility.h"
#include "gui/accounts/accountmanager.h"
#include "gui/accounts/accountstate.h"
#include "gui/app/application.h"
#include "gui/app/tessaryngui.h"
#include "gui/filebrowser/pavorofilebrowser.h"
#include "gui/filebrowser/pavoroincomingsharesnotifier.h"
#include "gui/folders/folderman.h"
#include "gui/mainwindow/notificationbadgebutton.h"
#include "gui/mainwindow/notificationrowwidget.h"
#include "gui/mainwindow/pavoronotificationpopup.h"
#include "gui/mainwindow/settingsdialog.h"
#include "gui/widgets/visiblewindowarea.h"
#include "libsync/account.h"
#include "libsync/configfile.h"

#include "server/testserver.h"
#include "support/readability.h"
#include "support/screenshot.h"
#include "support/testcredentials.h"
#include "support/testmain.h"

#include <QtGui/QTextDocument>
#include <QtTest/QSignalSpy>
#include <QtGui/QScreen>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>

using namespace VXS;
using namespace VXS::Test;
using Page = SettingsDialog::SettingsPage;

namespace {
/** Whether the top edge of the row carries the green keyboard outline. */
bool hasFocusOutline(QWidget *row)
{
    // Samples the second pixel row at the middle of the top edge, away from the corners. Green
    // must exceed red by more than 60, so a grey or white edge, where the two are equal, does not
    // count as an outline.
    const QImage image = row->grab().toImage();
    const QColor edge = image.pixelColor(image.width() / 2, 1);
    return edge.alpha() > 0 && edge.green() - edge.red() > 60;
}

// The reference time of the share items. Tests that check a time text set the row clock to it, so
// the text does not depend on when the test runs.
const QDateTime fixedNow = QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);

// The ids are the indexes "0", "1" and so on, and all items were shared 30 seconds before
// fixedNow. A count of 0 gives an empty list, which is used for the empty popup.
QList<IncomingShareItem> unreadShares(int count)
{
    QList<IncomingShareItem> items;
    for (int i = 0; i < count; ++i) {
        IncomingShareItem item;
        item.id = QString::number(i);
        item.name = QStringLiteral("report-%1.pdf").arg(i);
        item.sharer = QStringLiteral("Bob");
        item.sharerInitials = QStringLiteral("B");
        item.sharedAt = fixedNow.addSecs(-30);
        items.append(item);
    }
    return items;
}

// Returns what a reader would see of a rich text. Escaped markup comes back as literal characters,
// while markup that was left unescaped would be taken as tags and disappear, so a comparison with
// the raw name reveals it.
QString plainText(const QString &richText)
{
    QTextDocument document;
    document.setHtml(richText);
    return document.toPlainText();
}
}

// init() starts the server and its account, but each test starts the application itself, so that
// it can first rename or delete accounts or change the system colour. The helpers look the popups
// up anew by object name on each call, because a popup is destroyed when it closes.
class TestPavoroPopups : public QObject
{
    Q_OBJECT

    FolderManFixture _fixture;
    // Empty until a test calls startApplication(); window() and the helpers built on it must not
    // be used before that.
    std::unique_ptr<Application> _application;

    SettingsDialog *window() const { return _application->gui()->settingsDialog(); }
    QPushButton *profile() const { return window()->findChild<QPushButton *>(QStringLiteral("pavoroProfile")); }
    QFrame *accountPopup() const { return window()->findChild<QFrame *>(QStringLiteral("pavoroAccountPopup")); }
    // Needs an open popup. The rows come in the order in which they were added to their parent,
    // which the tests compare with the expected order.
    QList<QAbstractButton *> accountRows() const
    {
        return accountPopup()->findChildren<QAbstractButton *>(QStringLiteral("pavoroAccountCard"));
    }
    QAbstractButton *popupButton(const QString &name) const { return accountPopup()->findChild<QAbstractButton *>(name); }

    NotificationBadgeButton *bell() const { return bellOf(window()); }
    PavoroNotificationPopup *notificationPopup() const
    {
        // Null when no popup exists, and also when the frame found under this name has another
        // type.
        return dynamic_cast<PavoroNotificationPopup *>(window()->findChild<QFrame *>(QStringLiteral("pavoroNotificationPopup")));
    }
    // Belongs to the file browser of the fixture's account. It must not be called once that
    // browser has been deleted, because fileBrowser() then returns null.
    PavoroIncomingSharesNotifier *notifier() const { return window()->fileBrowser(_fixture.account())->notifier(); }
    // The bell toggles, so the popup must be closed before this is called. Null stands for both
    // failures, no popup created and popup not shown in time, so one QVERIFY in the test covers
    // them.
    PavoroNotificationPopup *openNotificationPopup()
    {
        bell()->click();
        auto *popup = notificationPopup();
        return popup && QTest::qWaitForWindowExposed(popup) ? popup : nullptr;
    }
    static QString timeText(NotificationRowWidget *row)
    {
        return row->findChild<QLabel *>(QStringLiteral("pavoroNotificationTime"))->text();
    }
    // isHidden() asks about the dot itself, whereas isVisible() would also be false while a parent
    // is not shown.
    static bool dotShown(NotificationRowWidget *row) { return !row->findChild<QWidget *>(QStringLiteral("pavoroNotificationDot"))->isHidden(); }

    void startApplication() { _application = Application::createInstance(nullptr, QString(), false); }

    /** Further accounts of the test user, shown under the given names. */
    QList<Account *> addAccounts(const QStringList &names)
    {
        // release() hands each account over to the account manager, so the returned pointers do
        // not own anything. Tests that rely on a certain current account set it after this call.
        QList<Account *> accounts;
        for (const auto &name : names) {
            auto account = makeTestAccount(*_fixture.server(), false);
            account->setDavDisplayName(name);
            accounts.append(AccountManager::instance()->addAccount(account.release())->account());
        }
        return accounts;
    }

    // Works like openNotificationPopup(): the profile button toggles as well, so the popup has to
    // be closed beforehand, and null means that it was not created or not shown in time.
    QFrame *openAccountPopup()
    {
        profile()->click();
        auto *popup = accountPopup();
        return popup && QTest::qWaitForWindowExposed(popup) ? popup : nullptr;
    }

private Q_SLOTS:
    void init()
    {
        // A light colour before each test, since darkLook() changes it and the system's own colour
        // may differ.
        setSystemWindowColour(QColor(0xF0, 0xF0, 0xF0));
        QVERIFY(_fixture.start());
        _fixture.folderMan()->setSyncEnabled(false);
    }
    void cleanup()
    {
        // The clocks set by the tests capture a local variable by reference. They must go first,
        // because rows of a popup that is still open renew their times and would read a variable
        // that no longer exists.
        NotificationRowWidget::setClock({});
        // The application uses the accounts and the server of the fixture, so it goes before they
        // do.
        _application.reset();
        _fixture.stop();
        // Removes what a test left in the settings under this group, so that the next one starts
        // without it.
        ConfigFile::makeQSettings().remove(QStringLiteral("Pavoro"));
    }

    void selectedAccountFirstAndTicked()
    {
        _fixture.account()->setDavDisplayName(QStringLiteral("Zoe"));
        startApplication();
        QVERIFY(showActive(window()));
        // Added in the order bert, Anna, so the expected order cannot come from the order of
        // adding. Zoe would be last by name and can be first only as the current account.
        addAccounts({QStringLiteral("bert"), QStringLiteral("Anna")});
        window()->setCurrentAccount(_fixture.account());
        QVERIFY(openAccountPopup());

        QStringList titles;
        QList<bool> ticks;
        for (auto *row : accountRows()) {
            titles.append(row->text());
            ticks.append(row->isChecked());
        }
        QCOMPARE(titles, (QStringList{QStringLiteral("Zoe"), QStringLiteral("Anna"), QStringLiteral("bert")}));
        QCOMPARE(ticks, (QList<bool>{true, false, false}));
        QCOMPARE(accountRows().first()->property("accountId").toUuid(), _fixture.account()->uuid());
        // Host and port without a user name, which is how the row's accessible name and tooltip
        // show the server.
        const QString authority = _fixture.account()->url().adjusted(QUrl::RemoveUserInfo).authority();
        QCOMPARE(accountRows().first()->accessibleName(), QStringLiteral("Zoe, ") + authority);
        QCOMPARE(accountRows().first()->toolTip(), QStringLiteral("Zoe\n") + authority);
        // The ticked row has the focus, given by the opening: no outline yet.
        QVERIFY(accountRows().first()->hasFocus());
        QVERIFY(!hasFocusOutline(accountRows().first()));
        QVERIFY(popupButton(QStringLiteral("pavoroPopupManageAccount")));
        QVERIFY(!saveScreenshot(accountPopup(), QStringLiteral("account-popup")).isEmpty());
    }

    void darkLook()
    {
        // Set before the application starts, so that the window is built with the dark look from
        // the beginning.
        setSystemWindowColour(QColor(0x20, 0x20, 0x20));
        startApplication();
        QVERIFY(showActive(window()));
        window()->setCurrentPage(Page::Files);
        addAccounts({QStringLiteral("Anna")});
        // No style sheet of the window reaches a tooltip shown over one of its widgets.
        QStringList faults = tooltipFaultsWithin(window());
        auto *accounts = openAccountPopup();
        QVERIFY(accounts);
        faults += tooltipFaultsWithin(accounts);
        // Samples the popup near its top edge at half its width. Lightness runs from 0 to 255, so
        // a value below 96 means a dark background.
        QVERIFY(accounts->grab().toImage().pixelColor(accounts->width() / 2, 6).lightness() < 96);
        QVERIFY(!saveScreenshot(accounts, QStringLiteral("account-popup-dark")).isEmpty());
        accounts->close();

        window()->setCurrentAccount(_fixture.account());
        notifier()->setNotifications(unreadShares(2));
        auto *notifications = openNotificationPopup();
        QVERIFY(notifications);
        QCOMPARE(notifications->rows().size(), 2);
        QVERIFY(notifications->grab().toImage().pixelColor(notifications->width() / 2, 6).lightness() < 96);
        QVERIFY(!saveScreenshot(notifications, QStringLiteral("notification-popup-dark")).isEmpty());
        // The faults of the window and of both popups are collected and checked at the end, so one
        // run reports them all.
        faults += tooltipFaultsWithin(notifications);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    }

    // A row takes 52 pixels and a gap of 2 follows it, so n rows need 54 x n - 2: 52 for one and
    // 106 for two. Seven would need 376, but the list stops at 268, the height of five rows.
    void listSize_data()
    {
        QTest::addColumn<int>("accounts");
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("hint");
        QTest::newRow("1") << 1 << 52 << false;
        QTest::newRow("2") << 2 << 106 << true;
        QTest::newRow("7") << 7 << 268 << true;
    }
    void listSize()
    {
        QFETCH(int, accounts);
        QFETCH(int, height);
        QFETCH(bool, hint);
        startApplication();
        QVERIFY(showActive(window()));
        QStringList names;
        // Starts at 1 because the fixture's account is already the first one.
        for (int i = 1; i < accounts; ++i) {
            names.append(QStringLiteral("user %1").arg(i));
        }
        addAccounts(names);
        // With less room on the screen the popup could not be expected to reach its full height,
        // and the sizes below would not apply.
        QVERIFY(visibleWindowArea(window()).height() >= 468);
        auto *popup = openAccountPopup();
        QVERIFY(popup);
        QCOMPARE(popup->width(), 344);
        QCOMPARE(accountRows().size(), accounts);
        auto *list = popup->findChild<QScrollArea *>(QStringLiteral("pavoroAccountList"));
        QCOMPARE(list->height(), height);
        // The list may scroll only when the rows do not fit: 376 > 268 for seven accounts, but not
        // 106 > 106 for two.
        QCOMPARE(list->verticalScrollBar()->maximum() > 0, accounts * 54 - 2 > height);
        auto *hintLabel = popup->findChild<QLabel *>(QStringLiteral("pavoroAccountHint"));
        // The hint about switching makes sense only with a second account, so with one account the
        // label must not exist at all.
        QCOMPARE(hintLabel != nullptr, hint);
        if (hintLabel) {
            QCOMPARE(hintLabel->text(), QStringLiteral("Switch between your accounts."));
        }
    }

    void profileButtonToggles()
    {
        startApplication();
        QVERIFY(showActive(window()));
        QPointer<QFrame> popup = openAccountPopup();
        QVERIFY(popup);
        // The click on the button must close the open popup and not close and reopen it. The
        // QPointer turns null once the popup is destroyed, which may happen only after the event
        // loop has run, hence the retrying check.
        profile()->click();
        QTRY_VERIFY(!popup);
        QVERIFY(openAccountPopup());
    }

    void rowShowsThatAccountsFiles()
    {
        startApplication();
        QVERIFY(showActive(window()));
        auto *other = addAccounts({QStringLiteral("other")}).first();
        window()->setCurrentAccount(_fixture.account());
        // Starts on another page, so that the change to the files page is really caused by the
        // row.
        window()->setCurrentPage(Page::Activity);
        QPointer<QFrame> popup = openAccountPopup();
        QVERIFY(popup);
        QAbstractButton *row = nullptr;
        for (auto *candidate : accountRows()) {
            // The row is found by the id of its account, independent of its position and its text.
            if (candidate->property("accountId").toUuid() == other->uuid()) {
                row = candidate;
            }
        }
        QVERIFY(row);
        QTest::mouseClick(row, Qt::LeftButton);
        QTRY_VERIFY(!popup);
        QCOMPARE(window()->currentAccount(), other);
        QCOMPARE(window()->currentPage(), Page::Files);
    }

    void withoutAccounts()
    {
        // Done before the application starts, so the window never knows an account.
        AccountManager::instance()->deleteAccount(_fixture.accountState());
        startApplication();
        QVERIFY(showActive(window()));
        auto *popup = openAccountPopup();
        QVERIFY(popup);
        QCOMPARE(popup->findChild<QLabel *>(QStringLiteral("pavoroAccountTitle"))->text(), QStringLiteral("Accounts"));
        QVERIFY(popup->findChild<QFrame *>(QStringLiteral("pavoroAccountDivider")));
        QVERIFY(!popup->findChild<QScrollArea *>(QStringLiteral("pavoroAccountList")));
        QVERIFY(!popup->findChild<QLabel *>(QStringLiteral("pavoroAccountHint")));
        // Searches for buttons of every kind: account rows and the button for managing an account
        // must be missing too.
        const auto buttons = popup->findChildren<QAbstractButton *>();
        QCOMPARE(buttons.size(), 1);
        QCOMPARE(buttons.first()->objectName(), QStringLiteral("pavoroPopupAddAccount"));
        QCOMPARE(buttons.first()->text(), QStringLiteral("Add account"));
        QTRY_VERIFY(buttons.first()->hasFocus());
    }

    void arrowKeysWrapAndSkip()
    {
        startApplication();
        QVERIFY(showActive(window()));
        addAccounts({QStringLiteral("zz other")});
        window()->setCurrentAccount(_fixture.account());
        QVERIFY(openAccountPopup());
        const auto rows = accountRows();
        QCOMPARE(rows.size(), 2);
        auto *addAccount = popupButton(QStringLiteral("pavoroPopupAddAccount"));
        auto *manage = popupButton(QStringLiteral("pavoroPopupManageAccount"));
        QVERIFY(addAccount && manage);
        // This button would be one more stop for the arrow keys, so the sequence below holds only
        // without it.
        QVERIFY(!popupButton(QStringLiteral("pavoroPopupAdminSettings")));
        QTRY_VERIFY(rows.at(0)->hasFocus());

        // The focus widget is looked up at each press, so each key starts from the button that the
        // previous one reached.
        const auto press = [](Qt::Key key) { QTest::keyClick(QApplication::focusWidget(), key); };
        press(Qt::Key_Down);
        QVERIFY(rows.at(1)->hasFocus());
        QVERIFY(hasFocusOutline(rows.at(1)));
        press(Qt::Key_Down);
        QVERIFY(addAccount->hasFocus());
        press(Qt::Key_Down);
        QVERIFY(manage->hasFocus());
        // Manage account is the last stop, so Down wraps to the first row. The outline now appears
        // on that row, since a key brought the focus there and not the opening of the popup.
        press(Qt::Key_Down);
        QVERIFY(rows.at(0)->hasFocus());
        QVERIFY(hasFocusOutline(rows.at(0)));
        press(Qt::Key_Up);
        QVERIFY(manage->hasFocus());

        // Disabled and hidden buttons are passed over.
        manage->setEnabled(false);
        rows.at(1)->hide();
        // Focus given by the mouse must take the outline away again.
        rows.at(0)->setFocus(Qt::MouseFocusReason);
        QVERIFY(!hasFocusOutline(rows.at(0)));
        // Only the first row and "Add account" are left. Up wraps past the disabled button, and
        // Down then alternates between these two.
        press(Qt::Key_Up);
        QVERIFY(addAccount->hasFocus());
        press(Qt::Key_Down);
        QVERIFY(rows.at(0)->hasFocus());
        press(Qt::Key_Down);
        QVERIFY(addAccount->hasFocus());

        // Taken before Escape, because the popup can no longer be looked up once it has gone.
        QPointer<QFrame> popup = accountPopup();
        press(Qt::Key_Escape);
        QTRY_VERIFY(!popup);
    }

    void closedByAccountChange()
    {
        startApplication();
        QVERIFY(showActive(window()));
        auto *other = addAccounts({QStringLiteral("other")}).first();
        window()->setCurrentAccount(_fixture.account());
        QPointer<QFrame> popup = openAccountPopup();
        QVERIFY(popup);
        // First cause for closing: another account becomes the current one, which changes the row
        // that is ticked and comes first.
        window()->setCurrentAccount(other);
        QTRY_VERIFY(!popup);

        popup = openAccountPopup();
        QVERIFY(popup);
        // Second cause: the set of accounts changes while the popup lists the old one.
        addAccounts({QStringLiteral("third")});
        QTRY_VERIFY(!popup);
    }

    void placement_data()
    {
        QTest::addColumn<int>("visibleHeight");
        QTest::addColumn<bool>("below");
        QTest::newRow("room below") << 0 << true;
        // 240 is the part of the window, in pixels, that stays above the bottom of the screen; 0
        // in the other row leaves the window where it is.
        QTest::newRow("no room below") << 240 << false;
    }
    void placement()
    {
        QFETCH(int, visibleHeight);
        QFETCH(bool, below);
        startApplication();
        QVERIFY(showActive(window()));
        if (visibleHeight > 0) {
            // Most of the window hangs below the screen's bottom edge.
            const QRect screen = window()->screen()->availableGeometry();
            // QRect::bottom() is the last pixel row inside the screen, hence the 1. On a screen
            // with rows 0 to 1079 the window's top goes to 1079 + 1 - 240 = 840.
            window()->move(screen.left(), screen.bottom() + 1 - visibleHeight);
            // A window manager may carry out the move later, and the positions below mean
            // something only after that.
            QTRY_COMPARE(window()->frameGeometry().top(), screen.bottom() + 1 - visibleHeight);
        }
        auto *popup = openAccountPopup();
        QVERIFY(popup);
        const QRect area = visibleWindowArea(window());
        // The point where the popup's top right corner belongs, 8 pixels below the button.
        // QRect::right() is the last column inside a rectangle, so a popup that ends at x = 1000
        // has 999 as its right(), which explains the 1 subtracted below.
        const QPoint anchor = profile()->mapToGlobal(QPoint(profile()->width(), profile()->height() + 8));
        // Right-aligned to the button where it fits, always 8 pixels inside the visible area.
        QCOMPARE(popup->geometry().right(), std::min(anchor.x(), area.right() - 8) - 1);
        QVERIFY(popup->geometry().bottom() <= area.bottom() - 8);
        QVERIFY(popup->y() >= area.top() + 8);
        // With enough room the popup starts right at the anchor. Without it the popup is moved up
        // far enough to keep its distance from the lower edge.
        QCOMPARE(popup->y() == anchor.y(), below);
        if (!below) {
            QVERIFY(popup->y() < anchor.y());
        }
    }

    // Without shares the list area has a fixed height of 120 for the empty text, and two rows need
    // 164. Sixty shares show two limits at once: at most 50 rows are made, and the list stays at
    // 380 and scrolls.
    void notificationListSize_data()
    {
        QTest::addColumn<int>("shares");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("height");
        QTest::newRow("none") << 0 << 0 << 120;
        QTest::newRow("2") << 2 << 2 << 164;
        QTest::newRow("60") << 60 << 50 << 380;
    }
    void notificationListSize()
    {
        QFETCH(int, shares);
        QFETCH(int, rows);
        QFETCH(int, height);
        startApplication();
        QVERIFY(showActive(window()));
        window()->setCurrentPage(Page::Files);
        notifier()->setNotifications(unreadShares(shares));
        auto *popup = openNotificationPopup();
        QVERIFY(popup);
        QCOMPARE(popup->width(), 380);
        QCOMPARE(popup->rows().size(), rows);
        QCOMPARE(popup->findChild<QScrollArea *>(QStringLiteral("pavoroNotificationList"))->height(), height);
        // All shares of this test are unread, so the button is enabled as soon as there is one.
        QCOMPARE(popup->findChild<QPushButton *>(QStringLiteral("pavoroNotificationMarkAll"))->isEnabled(), shares > 0);
        QCOMPARE(popup->findChild<QLabel *>(QStringLiteral("pavoroNotificationEmpty")) != nullptr, shares == 0);
        if (shares == 2) {
            QVERIFY(!saveScreenshot(popup, QStringLiteral("notification-popup")).isEmpty());
        }
    }

    void relativeTime_data()
    {
        QTest::addColumn<QDateTime>("sharedAt");
        QTest::addColumn<QString>("text");
        // The singular has its own row, because "1 seconds ago" would be the result of a plain
        // count.
        QTest::newRow("1 s") << fixedNow.addSecs(-1) << QStringLiteral("1 second ago");
        QTest::newRow("45 s") << fixedNow.addSecs(-45) << QStringLiteral("45 seconds ago");
        // A share time ahead of the local clock, as happens when server and computer disagree,
        // must not give a negative count.
        QTest::newRow("future") << fixedNow.addSecs(30) << QStringLiteral("now");
        // From some point the row uses the wording of Utility::timeAgoInWords(), so the expected
        // text is taken from there and not written out.
        QTest::newRow("3 minutes") << fixedNow.addSecs(-180) << Utility::timeAgoInWords(fixedNow.addSecs(-180), fixedNow);
        QTest::newRow("invalid") << QDateTime() << QStringLiteral("Time unavailable");
    }
    void relativeTime()
    {
        QFETCH(QDateTime, sharedAt);
        QFETCH(QString, text);
        QDateTime now = fixedNow;
        // Must come before the row is made, as the time text is checked right after construction.
        NotificationRowWidget::setClock([&now] { return now; });
        IncomingShareItem item;
        item.id = QStringLiteral("1");
        item.sharedAt = sharedAt;
        NotificationRowWidget row(item, {}, nullptr);
        QCOMPARE(timeText(&row), text);
        // Only a valid time has a tooltip; for an invalid one there is nothing more to show.
        QCOMPARE(row.findChild<QLabel *>(QStringLiteral("pavoroNotificationTime"))->toolTip().isEmpty(), !sharedAt.isValid());
    }

    void timesRenewedEachSecond()
    {
        QDateTime now = fixedNow;
        // The lambda holds a reference to `now`, so a later assignment moves the time that the
        // open row sees.
        NotificationRowWidget::setClock([&now] { return now; });
        startApplication();
        QVERIFY(showActive(window()));
        window()->setCurrentPage(Page::Files);
        notifier()->setNotifications(unreadShares(1));
        auto *popup = openNotificationPopup();
        QVERIFY(popup);
        auto *row = popup->rows().first();
        QCOMPARE(timeText(row), QStringLiteral("30 seconds ago"));
        // Nothing tells the row about the new time. It has to renew its text by itself, from 30 to
        // 31 seconds.
        now = fixedNow.addSecs(1);
        QTRY_COMPARE(timeText(row), QStringLiteral("31 seconds ago"));
    }

    void namesShownSafely_data()
    {
        QTest::addColumn<QString>("sharer");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shown");
        // 70 characters are shortened to 63 plus the ellipsis, 64 in all.
        const QString longSharer(70, QLatin1Char('s'));
        QTest::newRow("long sharer") << longSharer << QStringLiteral("a.txt") << QString(63, QLatin1Char('s')) + QChar(0x2026) + QStringLiteral(" shared a.txt with you");
        QTest::newRow("markup") << QStringLiteral("<i>Eve</i>") << QStringLiteral("<img src=x>.txt") << QStringLiteral("<i>Eve</i> shared <img src=x>.txt with you");
        // A sharer that consists of a space counts as missing and is replaced by "Someone".
        QTest::newRow("no sharer") << QStringLiteral(" ") << QStringLiteral("<b>b</b>") << QStringLiteral("Someone shared <b>b</b> with you");
    }
    void namesShownSafely()
    {
        QFETCH(QString, sharer);
        QFETCH(QString, name);
        QFETCH(QString, shown);
        IncomingShareItem item;
        item.id = QStringLiteral("1");
        item.sharer = sharer;
        item.name = name;
        NotificationRowWidget row(item, {}, nullptr);
        // The label holds rich text, so the comparison is made on what it displays.
        QCOMPARE(plainText(row.findChild<QLabel *>(QStringLiteral("pavoroNotificationMessage"))->text()), shown);
    }

    void rowLeadsToSharedWithMe()
    {
        startApplication();
        QVERIFY(showActive(window()));
        window()->setCurrentPage(Page::Activity);
        auto *browser = window()->fileBrowser(_fixture.account());
        // Looked up while the activity page is showing, so that the page check after the click has
        // a real change to find.
        notifier()->setNotifications(unreadShares(3));
        QCOMPARE(bell()->unreadCount(), 3);
        QPointer<PavoroNotificationPopup> popup = openNotificationPopup();
        QVERIFY(popup);
        auto *row = popup->rows().at(1);
        QVERIFY(dotShown(row));
        // The spy must exist before the click, since the section may change during it.
        QSignalSpy sections(browser, &PavoroFileBrowser::sectionChanged);
        QTest::mouseClick(row, Qt::LeftButton);
        // Checked without waiting: the row drops its dot during the click itself, before the popup
        // has gone.
        QVERIFY(!dotShown(row));
        QTRY_VERIFY(!popup);
        QCOMPARE(bell()->unreadCount(), 2);
        QCOMPARE(pageStackOf(window())->currentWidget(), browser);
        QVERIFY(!sections.isEmpty());
        // Only the last change counts, as the browser may pass through other sections on the way.
        QCOMPARE(sections.last().first().value<PavoroFileBrowser::Section>(), PavoroFileBrowser::Section::Shares);
        QVERIFY(notifier()->notifications().at(1).read);
        // Marking one item as read must leave its neighbours alone, which fits the bell going from
        // 3 to 2.
        QVERIFY(!notifier()->notifications().at(0).read);
    }

    void rowOfAGoneBrowserOnlyCloses()
    {
        startApplication();
        QVERIFY(showActive(window()));
        window()->setCurrentPage(Page::Activity);
        notifier()->setNotifications(unreadShares(2));
        QPointer<PavoroNotificationPopup> popup = openNotificationPopup();
        QVERIFY(popup);
        auto *row = popup->rows().at(0);
        QSignalSpy pages(window(), &SettingsDialog::currentPageChanged);
        // The browser goes away while the popup that lists its notifications is still open. The
        // row must notice this when it is clicked, as there is nothing left to mark as read or to
        // show.
        delete window()->fileBrowser(_fixture.account());
        QCOMPARE(window()->fileBrowser(_fixture.account()), nullptr);
        QTest::mouseClick(row, Qt::LeftButton);
        QTRY_VERIFY(!popup);
        QCOMPARE(window()->currentPage(), Page::Activity);
        // Not even a brief change of page is allowed, which the comparison of the current page
        // alone would miss.
        QVERIFY(pages.isEmpty());
    }

    void markAllAsRead()
    {
        startApplication();
        QVERIFY(showActive(window()));
        window()->setCurrentPage(Page::Files);
        notifier()->setNotifications(unreadShares(3));
        auto *popup = openNotificationPopup();
        QVERIFY(popup);
        auto *markAll = popup->findChild<QPushButton *>(QStringLiteral("pavoroNotificationMarkAll"));
        QTest::mouseClick(markAll, Qt::LeftButton);
        // With nothing left to mark, the button turns itself off, while the popup stays open,
        // unlike after a click on a row.
        QVERIFY(!markAll->isEnabled());
        QVERIFY(popup->isVisible());
        for (auto *row : popup->rows()) {
            QVERIFY(!dotShown(row));
        }
        // The notifier and the bell are checked separately, because the bell shows a count of its
        // own that has to follow.
        QCOMPARE(notifier()->unreadCount(), 0);
        QCOMPARE(bell()->unreadCount(), 0);
    }

    void notificationKeysAndToggle()
    {
        startApplication();
        QVERIFY(showActive(window()));
        window()->setCurrentPage(Page::Files);
        notifier()->setNotifications(unreadShares(3));
        QPointer<PavoroNotificationPopup> popup = openNotificationPopup();
        QVERIFY(popup);
        const auto rows = popup->rows();
        // Sent to the popup itself, where no row has the focus yet, so Down goes to the first one.
        // From there Up wraps to the last of the three rows, index 2, and Down wraps back.
        QTest::keyClick(popup, Qt::Key_Down);
        QVERIFY(rows.at(0)->hasFocus());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
        QVERIFY(rows.at(2)->hasFocus());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QVERIFY(rows.at(0)->hasFocus());
        // Return activates the focused row.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_VERIFY(!popup);
        QVERIFY(notifier()->notifications().at(0).read);

        popup = openNotificationPopup();
        QVERIFY(popup);
        // The popup was reopened just before, so this second click on the bell has to close it.
        bell()->click();
        QTRY_VERIFY(!popup);
    }
};

// As the class with Q_OBJECT is defined in this .cpp file, its moc output is included after it.
VX_TEST_MAIN(TestPavoroPopups)
#include "testpavoropopups.moc"
