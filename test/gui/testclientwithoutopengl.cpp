// The pavoro program and the OpenGL of its X server. Where the server gives no
// OpenGL context (as on a machine whose X server has no usable OpenGL), its
// first start shows the new-account wizard over the main window, whose sidebar
// is a QML view: both windows draw on the screen itself, and the client keeps
// running until it is told to end. Where it does, a client that shows only its
// tray icon still holds no OpenGL driver: finding out cost another process.

#include "support/privatesessionbus.h"
#include "support/programprocess.h"
#include "support/screenshot.h"
#include "support/testmain.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QTemporaryDir>
#include <QtGui/QScreen>

#include <xcb/xcb.h>

#include <memory>
#include <set>

// Named, not anonymous: the tests of the group compile as one unit, and the test class uses these.
namespace WithoutOpenGL {

constexpr int waitMsWithoutOpenGL = 60000;

/** A top-level window of the X server, as the client mapped it. */
struct ScreenWindow
{
    xcb_window_t id = 0;
    QString title;
};

/** The viewable windows directly below the root: without a window manager, every top-level window of a client. */
QList<ScreenWindow> viewableTopLevelWindows()
{
    QList<ScreenWindow> windows;
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return windows;
    }
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const auto atom = [connection](const char *name) {
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&free)> reply(
            xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, qstrlen(name), name), nullptr), &free);
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    };
    const xcb_atom_t nameAtom = atom("_NET_WM_NAME");
    const xcb_atom_t utf8Atom = atom("UTF8_STRING");
    std::unique_ptr<xcb_query_tree_reply_t, decltype(&free)> tree(xcb_query_tree_reply(connection, xcb_query_tree(connection, screen->root), nullptr), &free);
    if (tree) {
        const xcb_window_t *children = xcb_query_tree_children(tree.get());
        for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
            std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&free)> attributes(
                xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, children[i]), nullptr), &free);
            if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) {
                continue;
            }
            std::unique_ptr<xcb_get_property_reply_t, decltype(&free)> name(
                xcb_get_property_reply(connection, xcb_get_property(connection, 0, children[i], nameAtom, utf8Atom, 0, 1024), nullptr), &free);
            const QString title = name ? QString::fromUtf8(static_cast<const char *>(xcb_get_property_value(name.get())), xcb_get_property_value_length(name.get()))
                                       : QString();
            windows.append({children[i], title});
        }
    }
    xcb_disconnect(connection);
    return windows;
}

/** What the screen shows of that window (the X server's own picture, not the client's). */
QImage screenImageOf(xcb_window_t window)
{
    return QGuiApplication::primaryScreen()->grabWindow(window).toImage();
}

/** Whether a part of a picture holds a drawing rather than one colour: text, icons and edges give many colours. */
bool isDrawn(const QImage &image, const QRect &part)
{
    std::set<QRgb> colours;
    const QRect area = part.intersected(image.rect());
    for (int y = area.top(); y <= area.bottom(); y += 2) {
        for (int x = area.left(); x <= area.right(); x += 2) {
            colours.insert(image.pixel(x, y));
        }
    }
    return colours.size() >= 8;
}

/** The client program started with its log in a file, and what it said so far. */
struct ClientRun
{
    QProcess process;
    QString logFile;
    QByteArray said;

    bool start(const QProcessEnvironment &environment, const QString &log)
    {
        logFile = log;
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral(VX_BIN_DIR "/pavoro"), {QStringLiteral("--logflush"), QStringLiteral("--logfile"), logFile});
        return process.waitForStarted(waitMsWithoutOpenGL);
    }

    /** Its output and the end of its log. */
    QByteArray output()
    {
        said += process.readAll();
        return said + VXS::Test::readFileIfPresent(logFile).right(4000);
    }
};

/** The lines of the process's memory map that name a library of the system's OpenGL driver. */
QStringList openGLDriverMappings(qint64 pid)
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    if (!maps.open(QIODevice::ReadOnly)) {
        return {QStringLiteral("no memory map")};
    }
    QStringList found;
    for (const QByteArray &line : maps.readAll().split('\n')) {
        if (line.contains("_dri.so") || line.contains("libGLX_mesa") || line.contains("libLLVM")) {
            found.append(QString::fromUtf8(line.mid(line.lastIndexOf(' ') + 1)));
        }
    }
    found.removeDuplicates();
    return found;
}

} // namespace WithoutOpenGL

using namespace WithoutOpenGL;

class TestClientWithoutOpenGL : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb")); }

    void wizardAndMainWindowDraw()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString logFile = dir.filePath(QStringLiteral("pavoro.log"));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The tests' own choice of renderer is not the client's: it chooses for itself.
        environment.remove(QStringLiteral("QT_QUICK_BACKEND"));
        environment.insert(QStringLiteral("QT_XCB_GL_INTEGRATION"), QStringLiteral("none"));
        ClientRun run;
        QVERIFY(run.start(environment, logFile));
        QProcess &client = run.process;
        const auto output = [&run] { return run.output(); };

        ScreenWindow wizard;
        ScreenWindow mainWindow;
        const auto bothShown = [&] {
            for (const ScreenWindow &window : viewableTopLevelWindows()) {
                if (window.title.startsWith(QLatin1String("Add account"))) {
                    wizard = window;
                } else if (window.title == QLatin1String("Pavoro")) {
                    mainWindow = window;
                }
            }
            return (wizard.id && mainWindow.id) || client.state() != QProcess::Running;
        };
        QVERIFY2(QTest::qWaitFor(bothShown, waitMsWithoutOpenGL), output().constData());
        QVERIFY2(client.state() == QProcess::Running, output().constData());

        // The wizard is drawn whole; of the main window, the QML sidebar on its left,
        // which the wizard in its middle leaves free.
        const auto bothDrawn = [&] {
            const QImage main = screenImageOf(mainWindow.id);
            return (isDrawn(screenImageOf(wizard.id), QRect(0, 0, 10000, 10000)) && isDrawn(main, QRect(0, main.height() / 4, 140, main.height() / 2)))
                || client.state() != QProcess::Running;
        };
        QVERIFY2(QTest::qWaitFor(bothDrawn, waitMsWithoutOpenGL), output().constData());
        QVERIFY(!VXS::Test::saveScreenshot(QGuiApplication::primaryScreen()->grabWindow(0).toImage(), QStringLiteral("wizard-and-main-window")).isEmpty());
        // Painting goes on (the caret blinks, the sidebar answers the wizard's modality).
        QTest::qWait(2000);
        QVERIFY2(client.state() == QProcess::Running, output().constData());
        QVERIFY2(output().contains("the QML views draw with Qt Quick's software renderer"), output().constData());

        client.terminate();
        QVERIFY2(client.waitForFinished(waitMsWithoutOpenGL), output().constData());
        QCOMPARE(client.exitStatus(), QProcess::NormalExit);
    }

    void trayOnlyClientHoldsNoOpenGLDriver()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("server"))));
        QFile served(dir.filePath(QStringLiteral("server/from-server.txt")));
        QVERIFY(served.open(QIODevice::WriteOnly));
        served.write("made on the server");
        served.close();
        VXS::Test::PrivateSessionBus bus;
        QVERIFY2(bus.start(VXS::Test::PrivateSessionBus::Unlocked), qPrintable(bus.error()));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("QT_QUICK_BACKEND"));
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());

        // An account signed in before, so that the client starts into its tray and opens no window.
        QProcess server;
        server.start(QStringLiteral(VX_BIN_DIR "/vx-testserver"),
            {QStringLiteral("--account"), QStringLiteral("--user"), QStringLiteral("alice"), QStringLiteral("0"), dir.filePath(QStringLiteral("server"))});
        QVERIFY(server.waitForStarted());
        QVERIFY(QTest::qWaitFor([&server] { return server.canReadLine() || server.state() != QProcess::Running; }, waitMsWithoutOpenGL));
        const QByteArray ready = server.readLine();
        QVERIFY2(QJsonDocument::fromJson(ready).object().contains(QStringLiteral("refreshToken")), server.readAllStandardError().constData());
        QFile readyFile(dir.filePath(QStringLiteral("ready.json")));
        QVERIFY(readyFile.open(QIODevice::WriteOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        readyFile.write(ready);
        readyFile.close();
        QProcess setup;
        setup.setProcessEnvironment(environment);
        setup.start(QStringLiteral(VX_BIN_DIR "/vx-clientsetup"), {readyFile.fileName(), dir.filePath(QStringLiteral("sync"))});
        QVERIFY(setup.waitForFinished(waitMsWithoutOpenGL));
        QVERIFY2(setup.exitCode() == 0, setup.readAllStandardError().constData());

        const QString logFile = dir.filePath(QStringLiteral("pavoro.log"));
        ClientRun run;
        QVERIFY(run.start(environment, logFile));
        QProcess &client = run.process;
        const auto output = [&run] { return run.output(); };
        // Its first sync has run: the start-up is long over.
        const QString synced = dir.filePath(QStringLiteral("sync/from-server.txt"));
        QVERIFY2(QTest::qWaitFor([&] { return QFile::exists(synced) || client.state() != QProcess::Running; }, waitMsWithoutOpenGL), output().constData());
        QVERIFY2(client.state() == QProcess::Running, output().constData());

        QCOMPARE(openGLDriverMappings(client.processId()), QStringList());
        // The display does give OpenGL: the views were left to draw with it.
        QVERIFY2(!output().contains("software renderer"), output().constData());

        client.terminate();
        QVERIFY2(client.waitForFinished(waitMsWithoutOpenGL), output().constData());
        server.terminate();
        server.waitForFinished();
    }
};

VX_TEST_MAIN(TestClientWithoutOpenGL)
#include "testclientwithoutopengl.moc"
