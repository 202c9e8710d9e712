#include "quickbackend.h"

#include <QtCore/QLoggingCategory>
#include <QtGui/QOffscreenSurface>
#include <QtGui/QOpenGLContext>
#include <QtQuick/QQuickWindow>

namespace VXS {

Q_LOGGING_CATEGORY(lcQuickBackend, "gui.quickbackend", QtInfoMsg)

namespace {

/** Whether a context can be made and made current, as the windows' compositing will ask. */
bool openGLContextAvailable()
{
    QOpenGLContext context;
    if (!context.create()) {
        return false;
    }
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    if (!surface.isValid() || !context.makeCurrent(&surface)) {
        return false;
    }
    context.doneCurrent();
    return true;
}

} // namespace

QuickBackend chooseQuickBackend()
{
    const QSGRendererInterface::GraphicsApi api = QQuickWindow::graphicsApi();
    if (api == QSGRendererInterface::Software) {
        return QuickBackend::Software;
    }
    if (api != QSGRendererInterface::OpenGL || qEnvironmentVariableIsSet("QT_QUICK_BACKEND") || openGLContextAvailable()) {
        return QuickBackend::Accelerated;
    }
    qCWarning(lcQuickBackend) << "No OpenGL context on this display: the QML views draw with Qt Quick's software renderer";
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    return QuickBackend::Software;
}

} // namespace VXS
