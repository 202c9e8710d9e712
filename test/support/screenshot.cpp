/*
 * Write an image or a widget's rendering as a PNG and return its path, with the widget overload
 * choosing how to grab the pixels and the image overload doing the saving.
 */
#include "screenshot.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtGui/QImage>
#include <QtQuickWidgets/QQuickWidget>
#include <QtWidgets/QWidget>

namespace VXS::Test {

QString saveScreenshot(const QImage &image, const QString &name)
{
    const QDir dir(QStringLiteral(VX_SCREENSHOT_DIR));
    if (image.isNull() || !dir.mkpath(QStringLiteral("."))) {
        return {};
    }
    // For the application name "testdialog" and the name "dark" this gives "testdialog-dark.png";
    // the same pair again overwrites the earlier picture.
    const QString path = dir.filePath(QStringLiteral("%1-%2.png").arg(QCoreApplication::applicationName(), name));
    return image.save(path, "PNG") ? path : QString();
}

QString saveScreenshot(QWidget *widget, const QString &name)
{
    // A quick widget renders off screen: grab() of the widget would miss the scene.
    if (auto *quick = qobject_cast<QQuickWidget *>(widget)) {
        return saveScreenshot(quick->grabFramebuffer(), name);
    }
    return saveScreenshot(widget->grab().toImage(), name);
}

} // namespace VXS::Test
