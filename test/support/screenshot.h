#pragma once

#include <QtCore/QString>

class QImage;
class QWidget;

namespace VXS::Test {

/**
 * Saves what a widget shows as "<test>-<name>.png" in the build tree's
 * test/screenshots folder (kept after the run, unlike the test's own folders),
 * <test> being the test program's name. A QQuickWidget is saved from its
 * framebuffer. Returns the file's path, empty when nothing could be written.
 *
 *     QVERIFY(!VXS::Test::saveScreenshot(&dialog, QStringLiteral("dark")).isEmpty());
 */
QString saveScreenshot(QWidget *widget, const QString &name);
QString saveScreenshot(const QImage &image, const QString &name);

} // namespace VXS::Test
