/*
 * Makes a round avatar from nothing but a name: avatarPixmap draws a disc in the colour from
 * avatarColorForName and puts the letters from initials on it.
 */
#include "shareavatar.h"

#include <QtCore/QRegularExpression>
#include <QtGui/QPainter>

namespace VXS {

QString initials(const QString &name)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    const QStringList parts = name.trimmed().split(blanks, Qt::SkipEmptyParts);
    if (parts.isEmpty()) {
        return QStringLiteral("?");
    }
    if (parts.size() == 1) {
        return parts.first().left(2).toUpper();
    }
    // "sales team north" gives "SN", skipping the middle word; "sales" alone gives "SA" above.
    return (parts.first().left(1) + parts.last().left(1)).toUpper();
}

QColor avatarColorForName(const QString &name)
{
    static const QList<QColor> colours{QColor(0x47, 0x55, 0x69), QColor(0xB4, 0x53, 0x09), QColor(0x0D, 0x94, 0x88), QColor(0x1D, 0x4E, 0xD8),
        QColor(0x6D, 0x28, 0xD9), QColor(0xBE, 0x18, 0x5D), QColor(0x04, 0x78, 0x57), QColor(0xC2, 0x41, 0x0C)};
    // A fixed seed, so that the same name gets the same colour on every run.
    const quint64 hash = qHash(name, 0);
    // The unsigned remainder is an index from 0 to 7. Reordering, adding or removing colours gives
    // existing names other colours.
    return colours.at(static_cast<qsizetype>(hash % static_cast<quint64>(colours.size())));
}

QPixmap avatarPixmap(const QString &name, int size, qreal devicePixelRatio)
{
    const QColor colour = avatarColorForName(name);

    // Size 32 at a ratio of 2 makes 64 x 64 real pixels. The ratio is set before the painter
    // starts, so the drawing below stays in logical units.
    QPixmap pixmap(QSize(size, size) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawEllipse(QRectF(0, 0, size, size));
    QFont font = painter.font();
    font.setBold(true);
    // Size 32 gives 12.16, rounded to 12. The lower bound matters for tiny sizes, as a pixel size
    // must be above zero.
    font.setPixelSize(qMax(1, qRound(size * 0.38)));
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(0, 0, size, size), Qt::AlignCenter, initials(name));
    return pixmap;
}

} // namespace VXS
