// The platform services on this system. The shut-down messages of a desktop
// session arrive here as signals: SIGTERM, SIGHUP (the session ends) and SIGINT.
// A watcher thread turns the first of them into a quit of the application on its
// own thread and holds on until the application object has been destroyed, so
// that the client's orderly shut-down (accounts saved, folders unloaded) runs
// to its end before the process goes.

#include "platform_win.h"

#include "theme.h"

#include "common/utility.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFileInfo>
#include <QtCore/QLoggingCategory>
#include <QtCore/QThread>
#include <QtGui/QGuiApplication>
#include <QtQuickControls2/QQuickStyle>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcPlatform, "sync.platform.windows", QtDebugMsg)

namespace VXS {

namespace {
    constexpr int watchedSignals[] = {SIGTERM, SIGHUP, SIGINT};

    // Written by the signal handler: it may do no more than write(2) a byte.
    std::atomic<int> signalPipeWriteEnd{-1};

    /** Process-wide state of the watcher; never destroyed, as the thread may outlive every owner. */
    struct ShutdownWatcher
    {
        std::mutex mutex;
        std::condition_variable changed;
        QThread *thread = nullptr;
        // Lives on the GUI thread until the application object goes; quit requests are queued to it.
        QObject *quitTarget = nullptr;
        QString description;
        bool closed = false; // the application object has been destroyed
        bool handling = false; // a shut-down signal arrived
        bool finished = false; // ... and has been answered
    };

    ShutdownWatcher &shutdownWatcher()
    {
        static auto *watcher = new ShutdownWatcher;
        return *watcher;
    }

    extern "C" void onShutdownSignal(int signalNumber)
    {
        const int savedErrno = errno;
        const auto byte = static_cast<unsigned char>(signalNumber);
        const int fd = signalPipeWriteEnd.load(std::memory_order_relaxed);
        if (fd >= 0) {
            [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
        }
        errno = savedErrno;
    }

    void setDisposition(void (*handler)(int))
    {
        for (const int signalNumber : watchedSignals) {
            struct sigaction action = {};
            action.sa_handler = handler;
            sigemptyset(&action.sa_mask);
            action.sa_flags = SA_RESTART;
            ::sigaction(signalNumber, &action, nullptr);
        }
    }

    const char *signalName(int signalNumber)
    {
        switch (signalNumber) {
        case SIGTERM:
            return "SIGTERM";
        case SIGHUP:
            return "SIGHUP";
        case SIGINT:
            return "SIGINT";
        }
        return "another signal";
    }

    void onApplicationClosed()
    {
        qCDebug(Utility::lcUtility) << "app closed";
        auto &watcher = shutdownWatcher();
        std::lock_guard lock(watcher.mutex);
        watcher.closed = true;
        delete watcher.quitTarget;
        watcher.quitTarget = nullptr;
        watcher.changed.notify_all();
    }

    void answerShutdownSignal(int signalNumber)
    {
        auto &watcher = shutdownWatcher();
        const char *name = signalName(signalNumber);
        qCDebug(lcPlatform) << "Received" << name << "quitting";
        QString description;
        {
            std::lock_guard lock(watcher.mutex);
            watcher.handling = true;
            description = watcher.description;
            if (watcher.quitTarget) {
                // exit(), not quit(): quit() first asks every window to close, and a
                // window may answer with a question that nobody in an ending session
                // answers. exit() leaves every running event loop, nested ones too.
                QMetaObject::invokeMethod(watcher.quitTarget, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
            }
        }
        QElapsedTimer elapsed;
        elapsed.start();

        qCDebug(lcPlatform) << "Block shutdown until we are ready" << description;
        {
            std::unique_lock lock(watcher.mutex);
            watcher.changed.wait(lock, [&watcher] { return watcher.closed; });
        }
        qCInfo(lcPlatform) << name << "successfully shut down" << elapsed.elapsed() << "ms";

        // From here on a signal ends the process as it would without us.
        setDisposition(SIG_DFL);
        std::lock_guard lock(watcher.mutex);
        watcher.finished = true;
        watcher.changed.notify_all();
    }

    // Answers the first shut-down signal, then ends.
    void runWatcher(int readEnd)
    {
        for (;;) {
            pollfd entry = {readEnd, POLLIN, 0};
            if (::poll(&entry, 1, -1) < 0) {
                if (errno == EINTR) {
                    continue;
                }
                qCWarning(lcPlatform) << "Shut-down watcher stopped:" << std::strerror(errno);
                return;
            }
            unsigned char signalNumber = 0;
            const ssize_t got = ::read(readEnd, &signalNumber, 1);
            if (got == 1) {
                answerShutdownSignal(signalNumber);
                return;
            }
            if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
                continue;
            }
            qCWarning(lcPlatform) << "Shut-down watcher stopped:" << std::strerror(errno);
            return;
        }
    }

    void startShutdownWatcher()
    {
        auto &watcher = shutdownWatcher();
        std::lock_guard lock(watcher.mutex);
        if (watcher.thread) {
            return;
        }
        int fds[2] = {-1, -1};
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            qCWarning(lcPlatform) << "Cannot watch for shut-down signals:" << std::strerror(errno);
            return;
        }
        // The handler must never block, whatever piles up in the pipe.
        ::fcntl(fds[1], F_SETFL, ::fcntl(fds[1], F_GETFL) | O_NONBLOCK);

        watcher.description = QCoreApplication::translate("Utility", "Shutting down %1").arg(Theme::instance()->appNameGUI());
        watcher.quitTarget = new QObject;
        watcher.thread = QThread::create([readEnd = fds[0]] { runWatcher(readEnd); });
        watcher.thread->setObjectName(QStringLiteral("vxShutdownWatch"));
        watcher.thread->start();
        if (!watcher.thread->isRunning()) {
            // Without the thread a signal ends the process at once, as it always would.
            qCWarning(lcPlatform) << "Cannot start the shut-down watcher thread";
            return;
        }
        signalPipeWriteEnd.store(fds[1]);
        qAddPostRoutine(onApplicationClosed);
        setDisposition(onShutdownSignal);
    }
}

WinPlatform::WinPlatform(QObject *parent)
    : Platform(parent)
{
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
}

WinPlatform::~WinPlatform()
{
    // A watcher that answers a signal logs its last lines after the application
    // object is gone; let it finish before the process ends.
    auto &watcher = shutdownWatcher();
    std::unique_lock lock(watcher.mutex);
    if (watcher.handling && watcher.closed) {
        watcher.changed.wait(lock, [&watcher] { return watcher.finished; });
    }
}

void WinPlatform::setApplication(QCoreApplication *application)
{
    Platform::setApplication(application);

    // Pointing the TLS library at a file that is not there would drop the
    // system's TLS policy without a word: only a shipped file is used.
    const QString tlsConfig = QCoreApplication::applicationDirPath() + QStringLiteral("/openssl.cnf");
    if (QFileInfo(tlsConfig).isFile()) {
        qputenv("OPENSSL_CONF", QFile::encodeName(tlsConfig));
    } else {
        qCDebug(lcPlatform) << "No TLS configuration at" << tlsConfig << "- the system's applies";
    }

    if (qobject_cast<QGuiApplication *>(application)) {
        QQuickStyle::setStyle(QStringLiteral("Fusion"));
    }
}

void WinPlatform::startServices()
{
    startShutdownWatcher();
}

} // namespace VXS
