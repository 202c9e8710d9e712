#include "testimages.h"

#include <QtCore/QBuffer>
#include <QtCore/QtEndian>
#include <QtGui/QColor>

namespace VXS::Test {

QImage makeImage(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            image.setPixel(x, y, qRgb(255 * x / qMax(1, width - 1), 255 * y / qMax(1, height - 1), 64));
        }
    }
    return image;
}

QByteArray encodeImage(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, format)) {
        return {};
    }
    return bytes;
}

QByteArray withExifOrientation(const QByteArray &jpeg, quint16 orientation)
{
    // A big-endian TIFF header and one directory entry: tag 0x0112
    // (orientation), type SHORT, count 1, the value left-aligned in its field.
    QByteArray tiff = QByteArray::fromHex("4d4d002a00000008" "0001" "011200030000000100000000" "00000000");
    qToBigEndian(orientation, tiff.data() + 8 + 2 + 8);
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray segment = QByteArray::fromHex("ffe1") + QByteArray(2, '\0') + payload;
    qToBigEndian(quint16(payload.size() + 2), segment.data() + 2);
    // Right after the start-of-image marker, where readers look for it.
    return jpeg.left(2) + segment + jpeg.mid(2);
}

} // namespace VXS::Test
