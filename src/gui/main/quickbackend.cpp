/*
 * Finds out whether the display yields an OpenGL context and switches Qt Quick to software drawing
 * if not. The program starts itself again with one special argument; that copy tries to make a
 * context and answers through its exit code, which the parent reads when it has to choose.
 */
#include "quickbackend.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QLoggingCategory>
#include <QtCore/QProcess>
#include <QtGui/QGuiApplication>
#include <QtGui/QOffscreenSurface>
#include <QtGui/QOpenGLContext>
#include <QtQuick/QQuickWindow>

#include <chrono>

namespace VXS {

Q_LOGGING_CATEGORY(lcQuickBackend, "gui.quickbackend", QtInfoMsg)

namespace {

// A driver that needs longer than this to make a context is not one to draw with.
constexpr std::chrono::milliseconds contextCheckTimeout{15000};

/** Whether a context can be made and made current, as the windows' compositing will ask. */
bool openGLContextAvailable()
{
    QOpenGLContext context;
    if (!context.create()) {
        return false;
    }
    QOffscreenSurface surface;
    // The surface takes the format the context really got, because makeCurrent needs the two to be
    // compatible.
    surface.setFormat(context.format());
    surface.create();
    if (!surface.isValid() || !context.makeCurrent(&surface)) {
        return false;
    }
    context.doneCurrent();
    return true;
}

} // namespace

QuickBackendChooser::QuickBackendChooser() = default;

QuickBackendChooser::~QuickBackendChooser()
{
    // A start-up that ended early leaves no check behind.
    if (_check && _check->state() != QProcess::NotRunning) {
        _check->kill();
        _check->waitForFinished();
    }
}

bool QuickBackendChooser::checkNeeded()
{
    // Being set is enough, even to an empty value.
    return QQuickWindow::graphicsApi() == QSGRendererInterface::OpenGL && !qEnvironmentVariableIsSet("QT_QUICK_BACKEND");
}

void QuickBackendChooser::start()
{
    if (_started) {
        return;
    }
    // Set even when no check follows, so later calls return at once and _check stays null.
    _started = true;
    if (!checkNeeded()) {
        return;
    }
    _check = std::make_unique<QProcess>();
    _check->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    _check->setStandardOutputFile(QProcess::nullDevice());
    _check->start(QCoreApplication::applicationFilePath(), {QLatin1String(contextCheckArgument)});
}

bool QuickBackendChooser::contextAvailable()
{
    // Does nothing if the check was started earlier. The use of _check below relies on
    // checkNeeded() having held at that first start too.
    start();
    if (!_check->waitForFinished(int(contextCheckTimeout.count()))) {
        qCWarning(lcQuickBackend) << "The OpenGL check did not run to its end:" << _check->errorString();
        _check->kill();
        _check->waitForFinished();
        return false;
    }
    // The exit code means something only after a normal exit, so this test comes first.
    if (_check->exitStatus() != QProcess::NormalExit) {
        qCWarning(lcQuickBackend) << "The OpenGL check crashed";
        return false;
    }
    return _check->exitCode() == 0;
}

QuickBackend QuickBackendChooser::choose()
{
    const QSGRendererInterface::GraphicsApi api = QQuickWindow::graphicsApi();
    if (api == QSGRendererInterface::Software) {
        return QuickBackend::Software;
    }
    if (!checkNeeded() || contextAvailable()) {
        return QuickBackend::Accelerated;
    }
    qCWarning(lcQuickBackend) << "No OpenGL context on this display: the QML views draw with Qt Quick's software renderer";
    // Takes effect only if it comes before the first QQuickWindow is made.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    return QuickBackend::Software;
}

int QuickBackendChooser::runContextCheck(int &argc, char **argv)
{
    // A context needs the platform plugin, which this object loads.
    QGuiApplication application(argc, argv);
    return openGLContextAvailable() ? 0 : 1;
}

} // namespace VXS
