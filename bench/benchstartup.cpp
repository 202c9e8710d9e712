// Start-up of the client program beside the least a Qt widgets program with a
// tray icon and one window costs (benchstartupanchor, built beside it): the
// time from exec to the tray icon docked in a tray host, the resident memory
// with the tray icon only, and the resident memory after the main window was
// opened and closed again.
//
// It runs on an X server and a tray host of its own (Xvfb and trayer, no
// window manager: a window of the program that is no child of the root is its
// docked tray icon), a private D-Bus session with an unlocked keyring, and the
// test server program as the account's server, set up by vx-clientsetup as a
// user's earlier sign-in would have left it. Run it as it is:
//
//     build/bench/benchstartup
//
// or on an X display number of your own: VX_BENCH_DISPLAY=:22 build/bench/benchstartup
//
// Memory figures are anchor KiB / project KiB: 1.00 uses as little as the anchor.

#include "benchmemory.h"
#include "benchtiming.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>

#include <xcb/xcb.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>

using namespace VXS::Bench;

namespace {

constexpr int waitMs = 60000;
constexpr int settleMs = 2000;

/** The windows of one X server that belong to a process, by their _NET_WM_PID. */
class XWindows
{
public:
    explicit XWindows(const QByteArray &display)
        : _connection(xcb_connect(display.constData(), nullptr))
    {
        if (xcb_connection_has_error(_connection) == 0) {
            _root = xcb_setup_roots_iterator(xcb_get_setup(_connection)).data->root;
            _pidAtom = atom("_NET_WM_PID");
            _protocolsAtom = atom("WM_PROTOCOLS");
            _deleteAtom = atom("WM_DELETE_WINDOW");
        }
    }
    ~XWindows() { xcb_disconnect(_connection); }

    bool isValid() const { return _root != 0; }

    /** A window of the process docked somewhere below the root (in the tray host). */
    bool hasDockedWindow(qint64 pid) { return !windowsOf(pid, [this](xcb_window_t, xcb_window_t parent) { return parent != _root; }).isEmpty(); }

    /** The process's mapped top-level windows of at least 200 × 200. */
    QList<xcb_window_t> shownWindows(qint64 pid)
    {
        return windowsOf(pid, [this](xcb_window_t window, xcb_window_t parent) { return parent == _root && isLargeAndViewable(window); });
    }

    /** Asks the window to close, as a window manager's close button does. */
    void close(xcb_window_t window)
    {
        xcb_client_message_event_t event = {};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = _protocolsAtom;
        event.data.data32[0] = _deleteAtom;
        event.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(_connection, false, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&event));
        xcb_flush(_connection);
    }

private:
    xcb_atom_t atom(const char *name)
    {
        auto *reply = xcb_intern_atom_reply(_connection, xcb_intern_atom(_connection, false, uint16_t(qstrlen(name)), name), nullptr);
        const xcb_atom_t result = reply ? reply->atom : XCB_ATOM_NONE;
        std::free(reply);
        return result;
    }

    std::optional<qint64> pidOf(xcb_window_t window)
    {
        auto *reply = xcb_get_property_reply(_connection, xcb_get_property(_connection, false, window, _pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
        std::optional<qint64> pid;
        if (reply && xcb_get_property_value_length(reply) == 4) {
            pid = *static_cast<const uint32_t *>(xcb_get_property_value(reply));
        }
        std::free(reply);
        return pid;
    }

    bool isLargeAndViewable(xcb_window_t window)
    {
        auto *attributes = xcb_get_window_attributes_reply(_connection, xcb_get_window_attributes(_connection, window), nullptr);
        auto *geometry = xcb_get_geometry_reply(_connection, xcb_get_geometry(_connection, window), nullptr);
        const bool result = attributes && geometry && attributes->map_state == XCB_MAP_STATE_VIEWABLE && geometry->width >= 200 && geometry->height >= 200;
        std::free(attributes);
        std::free(geometry);
        return result;
    }

    QList<xcb_window_t> windowsOf(qint64 pid, const std::function<bool(xcb_window_t, xcb_window_t)> &wanted)
    {
        QList<xcb_window_t> found;
        QList<xcb_window_t> parents{_root};
        while (!parents.isEmpty()) {
            const xcb_window_t parent = parents.takeFirst();
            auto *tree = xcb_query_tree_reply(_connection, xcb_query_tree(_connection, parent), nullptr);
            if (!tree) {
                continue;
            }
            const xcb_window_t *children = xcb_query_tree_children(tree);
            for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
                parents.append(children[i]);
                if (pidOf(children[i]) == pid && wanted(children[i], parent)) {
                    found.append(children[i]);
                }
            }
            std::free(tree);
        }
        return found;
    }

    xcb_connection_t *_connection;
    xcb_window_t _root = 0;
    xcb_atom_t _pidAtom = XCB_ATOM_NONE;
    xcb_atom_t _protocolsAtom = XCB_ATOM_NONE;
    xcb_atom_t _deleteAtom = XCB_ATOM_NONE;
};

/** One program under measurement: how it starts, opens its window and ends. */
struct Subject
{
    QString program;
    QStringList arguments;
    std::function<void(QProcess &)> showWindow;
    std::function<void(QProcess &)> quit;
};

struct Figures
{
    double secondsToTray = 0;
    qint64 trayOnlyKiB = 0;
    qint64 afterWindowKiB = 0;
};

/** Starts the subject, measures it and ends it; nothing when a step did not happen. */
std::optional<Figures> measure(const Subject &subject, XWindows &windows)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer sinceExec;
    sinceExec.start();
    process.start(subject.program, subject.arguments);
    if (!process.waitForStarted()) {
        return std::nullopt;
    }
    const qint64 pid = process.processId();
    const QString pidText = QString::number(pid);
    Figures figures;
    if (!waitFor([&] { return windows.hasDockedWindow(pid); }, waitMs)) {
        std::fprintf(stderr, "benchstartup: %s showed no tray icon\n", qPrintable(subject.program));
        process.kill();
        process.waitForFinished();
        return std::nullopt;
    }
    figures.secondsToTray = double(sinceExec.nsecsElapsed()) / 1e9;
    QThread::msleep(settleMs);
    figures.trayOnlyKiB = statusKiB("VmRSS", pidText);

    subject.showWindow(process);
    QList<xcb_window_t> shown;
    if (!waitFor([&] { return !(shown = windows.shownWindows(pid)).isEmpty(); }, waitMs)) {
        std::fprintf(stderr, "benchstartup: %s showed no window\n", qPrintable(subject.program));
        process.kill();
        process.waitForFinished();
        return std::nullopt;
    }
    QThread::msleep(settleMs);
    for (const xcb_window_t window : std::as_const(shown)) {
        windows.close(window);
    }
    waitFor([&] { return windows.shownWindows(pid).isEmpty(); }, waitMs);
    QThread::msleep(settleMs);
    figures.afterWindowKiB = statusKiB("VmRSS", pidText);

    subject.quit(process);
    if (!process.waitForFinished(waitMs)) {
        process.kill();
        process.waitForFinished();
    }
    return figures;
}

/** A helper process that lives as long as the bench: Xvfb, trayer, the server. */
std::unique_ptr<QProcess> startHelper(const QString &program, const QStringList &arguments)
{
    auto process = std::make_unique<QProcess>();
    process->setProcessChannelMode(QProcess::SeparateChannels);
    process->start(program, arguments);
    if (!process->waitForStarted()) {
        std::fprintf(stderr, "benchstartup: %s did not start (is it installed?)\n", qPrintable(program));
        return nullptr;
    }
    return process;
}

/** The server's first line and vx-clientsetup's settings for its account, in the run directory; false on failure. */
bool setUpAccount(QProcess &server, const QString &run)
{
    if (!server.waitForReadyRead(waitMs)) {
        return false;
    }
    QFile ready(run + QStringLiteral("/server.json"));
    if (!ready.open(QIODevice::WriteOnly)) {
        return false;
    }
    ready.write(server.readLine());
    ready.close();
    QProcess setup;
    setup.setProcessChannelMode(QProcess::ForwardedChannels);
    setup.start(QStringLiteral(VX_BIN_DIR "/vx-clientsetup"), {ready.fileName(), run + QStringLiteral("/Sync")});
    return setup.waitForFinished(waitMs) && setup.exitCode() == 0;
}

int runBench()
{
    QTemporaryDir run;
    for (const char *place : {"data", "config", "cache", "state", "runtime", "home", "server"}) {
        QDir().mkpath(run.filePath(QLatin1String(place)));
    }
    QFile::setPermissions(run.filePath(QStringLiteral("runtime")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("HOME", run.filePath(QStringLiteral("home")).toUtf8());
    qputenv("XDG_DATA_HOME", run.filePath(QStringLiteral("data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", run.filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_CACHE_HOME", run.filePath(QStringLiteral("cache")).toUtf8());
    qputenv("XDG_STATE_HOME", run.filePath(QStringLiteral("state")).toUtf8());
    qputenv("XDG_RUNTIME_DIR", run.filePath(QStringLiteral("runtime")).toUtf8());
    qputenv("QT_QPA_PLATFORM", "xcb");

    // An X server of our own, without a window manager, and a tray host on it;
    // on the display VX_BENCH_DISPLAY names (":22"), else on the first free one.
    const QByteArray chosen = qgetenv("VX_BENCH_DISPLAY");
    const QStringList where = chosen.isEmpty() ? QStringList{QStringLiteral("-displayfd"), QStringLiteral("1")} : QStringList{QString::fromLatin1(chosen)};
    auto xvfb = startHelper(QStringLiteral("Xvfb"),
        where + QStringList{QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1600x1000x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    if (!xvfb) {
        return 1;
    }
    QByteArray display = chosen;
    if (display.isEmpty()) {
        if (!xvfb->waitForReadyRead(waitMs)) {
            return 1;
        }
        display = ':' + xvfb->readLine().trimmed();
    }
    qputenv("DISPLAY", display);
    if (!chosen.isEmpty()) {
        // Xvfb tells nothing when it is ready on a named display: wait until it answers.
        waitFor([&display] { return XWindows(display).isValid(); }, waitMs);
    }
    auto trayer = startHelper(QStringLiteral("trayer"), {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--height"), QStringLiteral("24")});
    XWindows windows(display);
    if (!trayer || !windows.isValid()) {
        return 1;
    }

    // The keyring of this private session, then the account's server and settings.
    QProcess keyring;
    keyring.start(QStringLiteral("gnome-keyring-daemon"), {QStringLiteral("--unlock"), QStringLiteral("--components=secrets")});
    keyring.write("benchstartup");
    keyring.closeWriteChannel();
    keyring.waitForFinished(waitMs);
    auto server = startHelper(QStringLiteral(VX_BIN_DIR "/vx-testserver"),
        {QStringLiteral("--account"), QStringLiteral("--user"), QStringLiteral("bench"), QStringLiteral("0"), run.filePath(QStringLiteral("server"))});
    if (!server || !setUpAccount(*server, run.path())) {
        std::fprintf(stderr, "benchstartup: the account could not be set up\n");
        return 1;
    }

    const QString pavoro = QStringLiteral(VX_BIN_DIR "/pavoro");
    const auto secondCopy = [pavoro](const QString &option) {
        return [pavoro, option](QProcess &) {
            QProcess second;
            second.start(pavoro, {option});
            second.waitForFinished(waitMs);
        };
    };
    const Subject project{pavoro, {QStringLiteral("--logfile"), run.filePath(QStringLiteral("pavoro.log"))}, secondCopy(QStringLiteral("--show")),
        secondCopy(QStringLiteral("--quit"))};
    const auto say = [](const char *line) {
        return [line](QProcess &process) {
            process.write(line);
            process.waitForBytesWritten();
        };
    };
    const Subject anchor{QStringLiteral(VX_BENCH_DIR "/benchstartupanchor"), {}, say("show\n"), say("quit\n")};

    // The first run of each fills the caches and does not count.
    QList<Figures> projectRuns;
    QList<Figures> anchorRuns;
    const int rounds = roundCount(3);
    for (int round = -1; round < rounds; ++round) {
        for (int k = 0; k < 2; ++k) {
            const bool projectTurn = (round % 2 == 0) == (k == 0);
            const auto figures = measure(projectTurn ? project : anchor, windows);
            if (!figures) {
                return 1;
            }
            if (round >= 0) {
                (projectTurn ? projectRuns : anchorRuns).append(*figures);
            }
            std::printf("%s: %.3f s to the tray icon, %lld KiB with the tray only, %lld KiB after the window opened and closed\n",
                projectTurn ? "pavoro" : "anchor", figures->secondsToTray, figures->trayOnlyKiB, figures->afterWindowKiB);
            std::fflush(stdout);
        }
    }

    const auto ratios = [&](const std::function<double(const Figures &)> &value) {
        QList<double> result;
        for (qsizetype i = 0; i < std::min(projectRuns.size(), anchorRuns.size()); ++i) {
            result.append(value(projectRuns.at(i)) > 0 ? value(anchorRuns.at(i)) / value(projectRuns.at(i)) : 0);
        }
        return spreadOf(result);
    };
    const auto medianOf = [](const QList<Figures> &runs, const std::function<double(const Figures &)> &value) {
        QList<double> values;
        for (const Figures &figures : runs) {
            values.append(value(figures));
        }
        return spreadOf(values).median;
    };
    const auto toTray = [](const Figures &f) { return f.secondsToTray; };
    const auto trayOnly = [](const Figures &f) { return double(f.trayOnlyKiB); };
    const auto afterWindow = [](const Figures &f) { return double(f.afterWindowKiB); };
    std::printf("median pavoro: %.3f s to the tray, %.1f MB tray only, %.1f MB after the window\n", medianOf(projectRuns, toTray),
        medianOf(projectRuns, trayOnly) / 1024, medianOf(projectRuns, afterWindow) / 1024);
    std::printf("median anchor: %.3f s to the tray, %.1f MB tray only, %.1f MB after the window\n", medianOf(anchorRuns, toTray),
        medianOf(anchorRuns, trayOnly) / 1024, medianOf(anchorRuns, afterWindow) / 1024);

    Report report;
    report.add("start_to_tray_icon", ratios(toTray), "qt_widgets_tray_program");
    report.add("rss_tray_only", ratios(trayOnly), "qt_widgets_tray_program");
    report.add("rss_after_window_closed", ratios(afterWindow), "qt_widgets_tray_program");
    report.print();

    server->terminate();
    server->waitForFinished();
    trayer->terminate();
    trayer->waitForFinished();
    xvfb->terminate();
    xvfb->waitForFinished();
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // A D-Bus session of its own, so that the keyring and the client's settings stay the bench's.
    if (qEnvironmentVariableIsEmpty("VX_BENCH_STARTUP_SESSION")) {
        qputenv("VX_BENCH_STARTUP_SESSION", "1");
        QStringList arguments{QStringLiteral("--"), QString::fromLocal8Bit(argv[0])};
        QCoreApplication app(argc, argv);
        return QProcess::execute(QStringLiteral("dbus-run-session"), arguments);
    }
    QCoreApplication app(argc, argv);
    if (!checkBuildType("benchstartup")) {
        return 2;
    }
    return runBench();
}
