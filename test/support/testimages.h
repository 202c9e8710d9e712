#pragma once

#include <QtCore/QByteArray>
#include <QtGui/QImage>

namespace VXS::Test {

/** An opaque image of that size, red growing to the right and green downwards, so that a turn or a stretch shows. */
QImage makeImage(int width, int height);

/** The image in that format ("PNG", "JPEG", "WEBP", "TIFF"...); empty when no plug-in writes it. */
QByteArray encodeImage(const QImage &image, const char *format);

/**
 * The JPEG with an EXIF block in front of its data telling a reader to turn the
 * stored pixels by that orientation (1 to 8; 6 turns a quarter clockwise).
 */
QByteArray withExifOrientation(const QByteArray &jpeg, quint16 orientation);

} // namespace VXS::Test
