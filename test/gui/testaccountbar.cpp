// The account bar that another branding gets above the pages: its buttons as
// accounts come and go, keyboard hand-over, avatars (QML pixels from the
// framebuffer), check marks, tool tips and the branding's links; a real window
// with loopback accounts.

#include "foldermanfixture.h"
#include "mainwindowlook.h"

#include "gui/accounts/accountmanager.h"
#include "gui/accounts/accountstate.h"
#include "gui/app/application.h"
#include "gui/app/tessaryngui.h"
#include "gui/folders/folderman.h"
#include "gui/mainwindow/settingsdialog.h"
#include "libsync/account.h"
#include "libsync/configfile.h"
#include "libsync/theme.h"

#include "server/testserver.h"
#include "support/scopedtheme.h"
#include "support/screenshot.h"
#include "support/testcredentials.h"
#include "support/testmain.h"
#include "support/urlrecorder.h"

#include <QtGui/QPainter>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlProperty>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtQuickWidgets/QQuickWidget>
#include <QtWidgets/QPushButton>

using namespace VXS;
using namespace VXS::Test;
using Page = SettingsDialog::SettingsPage;

namespace {
// Runs the real application window under a replaced theme and checks the QML account bar inside
// it. init() installs the theme before the fixture starts, and a test then changes the branding or
// the accounts before startApplication() builds the window. Items are looked up by object name in
// the scene of the window's QQuickWidget, operated through their clicked signal or real focus
// changes, and judged by properties and framebuffer pixels. The application, the fixture and the
// theme are shared through members that cleanup() takes down in reverse order.
class OtherBrandingAccountBar : public Theme
{
public:
    // Read at each call of multiAccount(). Tests set it before startApplication(), and init() puts
    // it back to false so that one data row does not leak into the next.
    bool multi = false;
    QString appNameGUI() const override { return QStringLiteral("Other Sync"); }
    bool multiAccount() const override { return multi; }
    QList<UrlButton> urlButtons() const override
    {
        // The .invalid top-level domain is reserved and never resolves, so this address can lead
        // to no real host.
        return {UrlButton{QStringLiteral("help"), QStringLiteral("Help"), QUrl(QStringLiteral("https://help.invalid/start"))}};
    }
};

// Collects matches depth first, a parent before its children, so the result follows the order of
// the scene. A null root gives an empty list, which covers a QML scene that has not loaded.
QList<QQuickItem *> findItems(QQuickItem *root, const QString &name)
{
    QList<QQuickItem *> found;
    if (!root) {
        return found;
    }
    if (root->objectName() == name) {
        found.append(root);
    }
    // Walks the visual tree. Items made by a QML repeater hang there under their visual parent and
    // need not be QObject children of it, so findChildren() could miss them.
    const auto children = root->childItems();
    for (auto *child : children) {
        found.append(findItems(child, name));
    }
    return found;
}

// Attached properties such as "Accessible.name" are resolved through the item's QML context; plain
// QObject::property() does not know them.
QVariant attachedAccountBar(QObject *item, const QString &name)
{
    return QQmlProperty::read(item, name, qmlContext(item));
}

// One solid colour keeps the middle pixel exactly red however the icon is scaled, so tests can
// compare for equality.
QIcon redSquare()
{
    QPixmap pixmap(64, 64);
    pixmap.fill(QColor(0xFF, 0x00, 0x00));
    return QIcon(pixmap);
}
}

class TestAccountBar : public QObject
{
    Q_OBJECT

    FolderManFixture _fixture;
    // Declared before _theme, which is given its address, so that it is destroyed after it.
    OtherBrandingAccountBar _branding;
    std::unique_ptr<ScopedTheme> _theme;
    std::unique_ptr<Application> _application;

    // Valid only after startApplication(), because _application is null until then.
    SettingsDialog *window() const { return _application->gui()->settingsDialog(); }
    QQuickWidget *quickHost() const { return quickHostOf(window()); }
    QList<QQuickItem *> items(const QString &name) const { return findItems(quickHost()->rootObject(), name); }
    // Gives the first match in scene order, or null if there is none. Hidden items are found too,
    // since visibility is not looked at.
    QQuickItem *item(const QString &name) const
    {
        const auto all = items(name);
        return all.isEmpty() ? nullptr : all.first();
    }
    // Searches again on each call, so the list follows accounts that were added since the last
    // one.
    QList<QQuickItem *> accountButtons() const { return items(QStringLiteral("accountBarAccount")); }

    void startApplication() { _application = Application::createInstance(nullptr, QString(), false); }

    /** The colour in the middle of the button's icon slot. */
    QColor iconPixel(QQuickItem *button, qreal dx) const
    {
        // dx shifts the point sideways from the button's middle. For a button 80 wide with a top
        // padding of 8, dx 0 reads (40, 24), dx -11 reads (29, 24), and dx -80 / 2 + 4 reads (4,
        // 24), close to the left edge. The scene point is used as an image pixel unchanged, which
        // fits a device pixel ratio of 1.
        const QPointF point = button->mapToScene(QPointF(button->width() / 2 + dx, button->property("topPadding").toReal() + 16));
        // grabFramebuffer() renders a fresh frame, so the pixel shows the scene as it is at this
        // moment.
        return quickHost()->grabFramebuffer().pixelColor(point.toPoint());
    }
    QColor iconCentre(QQuickItem *button) const { return iconPixel(button, 0); }

private Q_SLOTS:
    void init()
    {
        // Pins the window colour so that the pixel comparisons do not hang on the desktop's own
        // colours.
        setSystemWindowColour(QColor(0xF0, 0xF0, 0xF0));
        _branding.multi = false;
        _theme = std::make_unique<ScopedTheme>(&_branding);
        QVERIFY(_fixture.start());
        _fixture.folderMan()->setSyncEnabled(false);
    }
    void cleanup()
    {
        // The application goes first, while the account and the theme it works with still exist.
        _application.reset();
        _fixture.stop();
        _theme.reset();
        ConfigFile::makeQSettings().remove(QStringLiteral("Pavoro"));
    }

    void addAccountButton_data()
    {
        QTest::addColumn<bool>("multiAccount");
        QTest::addColumn<bool>("withAccount");
        QTest::addColumn<bool>("shown");
        // The button disappears only where the branding allows a single account and that account
        // is already there.
        QTest::newRow("single, no account") << false << false << true;
        QTest::newRow("single, one account") << false << true << false;
        QTest::newRow("multi, one account") << true << true << true;
    }
    void addAccountButton()
    {
        QFETCH(bool, multiAccount);
        QFETCH(bool, withAccount);
        QFETCH(bool, shown);
        _branding.multi = multiAccount;
        // Deleted before the application is created, so the bar is built without an account
        // instead of losing one.
        if (!withAccount) {
            AccountManager::instance()->deleteAccount(_fixture.accountState());
        }
        startApplication();
        QVERIFY(showActive(window()));
        QVERIFY(quickHost()->source().toString().endsWith(QStringLiteral("AccountBar.qml")));
        QCOMPARE(accountButtons().size(), withAccount ? 1 : 0);
        // The item is dereferenced in every row, so a hidden button still has to exist in the
        // scene.
        QCOMPARE(item(QStringLiteral("accountBarAddAccount"))->isVisible(), shown);
        QCOMPARE(item(QStringLiteral("accountBarAddAccount"))->property("text").toString(), QStringLiteral("Add Account"));
        for (auto *button : items(QStringLiteral("accountBarQuit")) + accountButtons()) {
            // Limits the width in proportion to the height, with half a pixel for rounding: a
            // button 50 high may be at most 80.9 + 0.5 = 81.4 wide.
            QVERIFY(button->width() <= button->height() * 1.618 + 0.5);
        }
        QVERIFY(!saveScreenshot(quickHost(), withAccount ? QStringLiteral("account-bar") : QStringLiteral("account-bar-empty")).isEmpty());
    }

    void keyboardEntersAtTheEnds_data()
    {
        QTest::addColumn<bool>("withAccount");
        QTest::newRow("account") << true;
        QTest::newRow("no account") << false;
    }
    void keyboardEntersAtTheEnds()
    {
        QFETCH(bool, withAccount);
        if (!withAccount) {
            AccountManager::instance()->deleteAccount(_fixture.accountState());
        }
        startApplication();
        QVERIFY(showActive(window()));
        // Without an account button the bar begins with the add button, so that is where Tab has
        // to arrive.
        auto *first = withAccount ? accountButtons().first() : item(QStringLiteral("accountBarAddAccount"));
        QVERIFY(first);
        // Takes the focus out of the bar first. setFocus() on a widget that already has it sends
        // no focus event, and the reason would never reach the bar.
        window()->setFocus();
        quickHost()->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(first->hasActiveFocus());
        window()->setFocus();
        // The focus reason carries the direction: Tab enters at the first button, Backtab at the
        // last.
        quickHost()->setFocus(Qt::BacktabFocusReason);
        QTRY_VERIFY(item(QStringLiteral("accountBarQuit"))->hasActiveFocus());
        // Tab on Quit and Backtab on the first button leave the bar.
        QTest::keyClick(quickHost()->quickWindow(), Qt::Key_Tab);
        QTRY_VERIFY(!quickHost()->hasFocus());
        quickHost()->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(first->hasActiveFocus());
        QTest::keyClick(quickHost()->quickWindow(), Qt::Key_Backtab, Qt::ShiftModifier);
        QTRY_VERIFY(!quickHost()->hasFocus());
    }

    void avatarReplacesInitials()
    {
        startApplication();
        QVERIFY(showActive(window()));
        auto *button = accountButtons().first();
        auto *placeholder = findItems(button, QStringLiteral("accountButtonPlaceholder")).first();
        QVERIFY(placeholder->isVisible());
        // Shows that red is absent beforehand, so red found later can only come from the avatar.
        // The check is retried because the scene may still be settling.
        QTRY_VERIFY(iconCentre(button) != QColor(0xFF, 0x00, 0x00));
        // The circle is filled beside the initials, where the button's own background would show.
        QTRY_VERIFY(iconPixel(button, -11) != iconPixel(button, -button->width() / 2 + 4));

        _fixture.account()->setAvatar(redSquare());
        QTRY_VERIFY(!placeholder->isVisible());
        QTRY_COMPARE(iconCentre(button), QColor(0xFF, 0x00, 0x00));

        // A null icon means no avatar, so the initials have to come back.
        _fixture.account()->setAvatar(QIcon());
        QTRY_VERIFY(placeholder->isVisible());
        QTRY_VERIFY(iconCentre(button) != QColor(0xFF, 0x00, 0x00));
    }

    void checksFollowThePage()
    {
        startApplication();
        QVERIFY(showActive(window()));
        // release() gives up the test's ownership of the account as it is handed to the manager.
        auto *state = AccountManager::instance()->addAccount(makeTestAccount(*_fixture.server(), false).release());
        QTRY_COMPARE(accountButtons().size(), 2);
        const auto buttons = accountButtons();
        // Finds the new button by the account it carries, so the test does not depend on where the
        // bar puts it.
        auto *added = *std::find_if(buttons.cbegin(), buttons.cend(), [state](QQuickItem *button) {
            return button->property("account").value<QObject *>() == state->account();
        });
        // Emits the signal directly instead of moving a mouse. The handlers run before the call
        // returns, so the checks below need no waiting.
        QMetaObject::invokeMethod(added, "clicked");
        QCOMPARE(window()->currentAccount(), state->account());
        for (auto *button : buttons) {
            QCOMPARE(button->property("checked").toBool(), button == added);
        }
        // Going to a page that belongs to no account has to clear the check from the account
        // buttons as well.
        for (const auto &[name, page] : {std::pair{QStringLiteral("accountBarActivity"), Page::Activity}, std::pair{QStringLiteral("accountBarSettings"), Page::Settings}}) {
            QMetaObject::invokeMethod(item(name), "clicked");
            QCOMPARE(window()->currentPage(), page);
            QVERIFY(item(name)->property("checked").toBool());
            for (auto *button : accountButtons()) {
                QVERIFY(!button->property("checked").toBool());
            }
        }
    }

    void accountToolTipIsPlainText()
    {
        // The name holds both a tag and an ampersand, so any reading as rich text would change
        // what is shown.
        _fixture.account()->setDavDisplayName(QStringLiteral("<b>Ann</b> & co"));
        startApplication();
        QVERIFY(showActive(window()));
        auto *button = accountButtons().first();
        QObject *tip = nullptr;
        // A QML tool tip is a popup and not an item of the visual tree, so it is searched among
        // the QObject children instead of with findItems().
        for (auto *child : button->findChildren<QObject *>()) {
            if (child->objectName() == QStringLiteral("accountBarToolTip")) {
                tip = child;
            }
        }
        QVERIFY(tip);
        QCOMPARE(tip->property("delay").toInt(), 500);
        const QString expected = QStringLiteral("<b>Ann</b> & co\n") + _fixture.account()->url().toString();
        QCOMPARE(tip->property("text").toString(), expected);
        // The content item is what draws the text. Its format must be plain, since automatic
        // detection would take the name for markup.
        auto *content = tip->property("contentItem").value<QQuickItem *>();
        QCOMPARE(content->property("textFormat").toInt(), int(Qt::PlainText));
        QCOMPARE(content->property("text").toString(), expected);
        QCOMPARE(attachedAccountBar(button, QStringLiteral("Accessible.name")).toString(), _fixture.account()->displayNameWithHost());
    }

    void linkButtonOpensItsUrl()
    {
        UrlRecorder recorder({QStringLiteral("https")});
        startApplication();
        QVERIFY(showActive(window()));
        // Starts from a known page, so the check after the click can show that the link left it
        // alone.
        window()->setCurrentPage(Page::Activity);
        auto *link = item(QStringLiteral("accountBarLink"));
        QVERIFY(link);
        QCOMPARE(link->property("text").toString(), QStringLiteral("Help"));
        QMetaObject::invokeMethod(link, "clicked");
        QCOMPARE(recorder.urls, QList<QUrl>{QUrl(QStringLiteral("https://help.invalid/start"))});
        QCOMPARE(window()->currentPage(), Page::Activity);
        // A link stands for no page, so it must not stay checked after being clicked.
        QVERIFY(!link->property("checked").toBool());
    }
};

VX_TEST_MAIN(TestAccountBar)
#include "testaccountbar.moc"
