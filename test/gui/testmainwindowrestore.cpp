// The main window minimized under a real window manager (openbox on the virtual
// X server) comes back on each way a person asks for it: a click on the tray
// icon, the tray menu's "Show", and a second copy started with "--show". What
// counts is the window manager's view: the window is no longer hidden and is
// the active one.

#include "gui/app/application.h"
#include "gui/app/tessaryngui.h"
#include "gui/mainwindow/settingsdialog.h"

#include "foldermanfixture.h"
#include "support/programprocess.h"
#include "support/screenshot.h"
#include "support/testmain.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QProcess>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtGui/QScreen>
#include <QtTest/QSignalSpy>
#include <QtWidgets/QMenu>
#include <QtWidgets/QSystemTrayIcon>

#include <xcb/xcb.h>

#include <memory>

// Named, not anonymous: the tests of the group compile as one unit.
namespace MainWindowRestore {

constexpr int waitMsRestore = 30000;

/** What the window manager says about the windows of the X server. */
class WindowManagerView
{
public:
    WindowManagerView()
        : _connection(xcb_connect(nullptr, nullptr))
    {
        if (!xcb_connection_has_error(_connection)) {
            _root = xcb_setup_roots_iterator(xcb_get_setup(_connection)).data->root;
        }
    }
    ~WindowManagerView() { xcb_disconnect(_connection); }
    WindowManagerView(const WindowManagerView &) = delete;
    WindowManagerView &operator=(const WindowManagerView &) = delete;

    bool isConnected() const { return _root != 0; }

    /** A window manager that follows the desktop conventions runs on the screen. */
    bool managerRuns() { return !windows(_root, "_NET_SUPPORTING_WM_CHECK").isEmpty(); }

    /** The managed windows of the process. */
    QList<xcb_window_t> windowsOf(qint64 pid)
    {
        QList<xcb_window_t> found;
        for (const xcb_window_t window : windows(_root, "_NET_CLIENT_LIST")) {
            const QList<quint32> owner = values(window, "_NET_WM_PID", XCB_ATOM_CARDINAL);
            if (!owner.isEmpty() && owner.first() == quint32(pid)) {
                found.append(window);
            }
        }
        return found;
    }

    bool isHidden(xcb_window_t window) { return values(window, "_NET_WM_STATE", XCB_ATOM_ATOM).contains(atom("_NET_WM_STATE_HIDDEN")); }
    bool isActive(xcb_window_t window) { return windows(_root, "_NET_ACTIVE_WINDOW").value(0) == window; }
    bool isShownAndActive(xcb_window_t window) { return !isHidden(window) && isActive(window); }
    /** Listed by the window manager and not minimized. */
    bool isShown(xcb_window_t window) { return windows(_root, "_NET_CLIENT_LIST").contains(window) && !isHidden(window); }

    /** Asks the window manager to minimize the window, as a window's own button does. */
    void minimize(xcb_window_t window)
    {
        xcb_client_message_event_t event = {};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = atom("WM_CHANGE_STATE");
        event.data.data32[0] = XCB_ICCCM_WM_STATE_ICONIC;
        xcb_send_event(_connection, 0, _root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
            reinterpret_cast<const char *>(&event));
        xcb_flush(_connection);
    }

private:
    static constexpr quint32 XCB_ICCCM_WM_STATE_ICONIC = 3;

    xcb_atom_t atom(const char *name)
    {
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&free)> reply(
            xcb_intern_atom_reply(_connection, xcb_intern_atom(_connection, 0, qstrlen(name), name), nullptr), &free);
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }

    QList<quint32> values(xcb_window_t window, const char *property, xcb_atom_t type)
    {
        std::unique_ptr<xcb_get_property_reply_t, decltype(&free)> reply(
            xcb_get_property_reply(_connection, xcb_get_property(_connection, 0, window, atom(property), type, 0, 1024), nullptr), &free);
        QList<quint32> result;
        if (reply && reply->format == 32) {
            const auto *data = static_cast<const quint32 *>(xcb_get_property_value(reply.get()));
            result = QList<quint32>(data, data + xcb_get_property_value_length(reply.get()) / 4);
        }
        return result;
    }

    QList<xcb_window_t> windows(xcb_window_t window, const char *property) { return values(window, property, XCB_ATOM_WINDOW); }

    xcb_connection_t *_connection;
    xcb_window_t _root = 0;
};

/** The X window of a widget's window, as the window manager lists it (it may frame it). */
xcb_window_t clientWindow(QWidget *widget)
{
    return xcb_window_t(widget->windowHandle()->winId());
}

} // namespace MainWindowRestore

using namespace MainWindowRestore;
using namespace VXS;

class TestMainWindowRestore : public QObject
{
    Q_OBJECT

    QProcess _windowManager;
    Test::FolderManFixture _fixture;

    /** Shows the window and minimizes it through the window manager; false (with the test failed) when it does not go. */
    bool minimizeShown(WindowManagerView &view, xcb_window_t window, bool mustBeActive = true)
    {
        const bool shown = QTest::qWaitFor([&] { return mustBeActive ? view.isShownAndActive(window) : view.isShown(window); }, waitMsRestore);
        if (!shown) {
            qWarning() << "the window was never shown" << (mustBeActive ? "and active" : "");
            return false;
        }
        // A program still starting may show its window once more and undo an early request: ask again until it holds.
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < waitMsRestore) {
            view.minimize(window);
            if (QTest::qWaitFor([&] { return view.isHidden(window); }, 1000)) {
                return true;
            }
        }
        qWarning() << "the window manager did not minimize the window";
        return false;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        _windowManager.setProcessChannelMode(QProcess::ForwardedChannels);
        _windowManager.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        QVERIFY2(_windowManager.waitForStarted(waitMsRestore), "openbox is missing: scripts/install-deps.sh installs it");
        WindowManagerView view;
        QVERIFY(view.isConnected());
        QVERIFY(QTest::qWaitFor([&view] { return view.managerRuns(); }, waitMsRestore));
    }

    void cleanupTestCase()
    {
        _windowManager.terminate();
        _windowManager.waitForFinished(waitMsRestore);
    }

    void cleanup() { _fixture.stop(); }

    void trayRestoresAMinimizedWindow_data()
    {
        QTest::addColumn<bool>("throughMenu");
        QTest::newRow("click on the icon") << false;
        QTest::newRow("the menu's Show") << true;
    }
    void trayRestoresAMinimizedWindow()
    {
        QFETCH(bool, throughMenu);
        // With an account: a click on the icon opens the main window, not the account wizard.
        QVERIFY(_fixture.start());
        auto application = Application::createInstance(nullptr, QString(), false);
        tessarynGui *gui = application->gui();
        SettingsDialog *window = gui->settingsDialog();
        gui->slotShowSettings();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        WindowManagerView view;
        const xcb_window_t id = clientWindow(window);
        QVERIFY(minimizeShown(view, id));
        QTRY_VERIFY_WITH_TIMEOUT(window->isMinimized(), waitMsRestore);

        auto *tray = gui->findChild<QSystemTrayIcon *>();
        if (throughMenu) {
            const auto actions = tray->contextMenu()->actions();
            const auto show = std::find_if(actions.cbegin(), actions.cend(), [](QAction *action) { return action->text() == QLatin1String("Show Pavoro"); });
            QVERIFY(show != actions.cend());
            (*show)->trigger();
        } else {
            Q_EMIT tray->activated(QSystemTrayIcon::Trigger);
        }
        QVERIFY(QTest::qWaitFor([&] { return view.isShownAndActive(id); }, waitMsRestore));
        QTRY_VERIFY_WITH_TIMEOUT(!window->isMinimized() && window->isActiveWindow(), waitMsRestore);
        QVERIFY(!Test::saveScreenshot(QGuiApplication::primaryScreen()->grabWindow(0).toImage(),
                    QStringLiteral("restored-%1").arg(QLatin1String(throughMenu ? "menu" : "click")))
                     .isEmpty());
    }

    void secondCopyWithShowRestoresAMinimizedWindow()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // One account, against a port where nothing listens: no account wizard opens.
        {
            QSettings settings(qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Tessaryn/tessaryn.cfg"), QSettings::IniFormat);
            settings.setValue(QStringLiteral("Accounts/0/url"), QStringLiteral("https://127.0.0.1:9/"));
            settings.setValue(QStringLiteral("Accounts/0/dav_user"), QStringLiteral("alice"));
            settings.setValue(QStringLiteral("Accounts/0/uuid"), QUuid::createUuid());
        }
        const QString pavoro = QStringLiteral(VX_BIN_DIR "/pavoro");
        auto primary = Test::ProgramProcess::start(pavoro, {QStringLiteral("--show")}, dir.filePath(QStringLiteral("primary.hook")));
        QVERIFY(primary->waitForStarted(waitMsRestore));
        WindowManagerView view;
        QList<xcb_window_t> windows;
        QVERIFY(QTest::qWaitFor([&] { return !(windows = view.windowsOf(primary->processId())).isEmpty(); }, waitMsRestore));
        QCOMPARE(windows.size(), 1);
        // A window a program maps by itself, with no input it answers, may not get the focus: the window manager
        // keeps it from another program's window that had input more lately. What counts is the restore below.
        QVERIFY(minimizeShown(view, windows.first(), false));

        auto second = Test::ProgramProcess::start(pavoro, {QStringLiteral("--show")}, dir.filePath(QStringLiteral("second.hook")));
        QCOMPARE(Test::ProgramProcess::exitCodeOf(second.get(), waitMsRestore), 0);
        QVERIFY(QTest::qWaitFor([&] { return view.isShownAndActive(windows.first()); }, waitMsRestore));

        auto quit = Test::ProgramProcess::start(pavoro, {QStringLiteral("--quit")}, dir.filePath(QStringLiteral("quit.hook")));
        QCOMPARE(Test::ProgramProcess::exitCodeOf(quit.get(), waitMsRestore), 0);
        QCOMPARE(Test::ProgramProcess::exitCodeOf(primary.get(), waitMsRestore), 0);
    }
};

VX_TEST_MAIN(TestMainWindowRestore)
#include "testmainwindowrestore.moc"
