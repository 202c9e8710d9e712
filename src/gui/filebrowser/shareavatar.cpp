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
    return (parts.first().left(1) + parts.last().left(1)).toUpper();
}

QPixmap avatarPixmap(const QString &name, int size, qreal devicePixelRatio)
{
    static const QList<QColor> colours{QColor("#167594"), QColor("#208579"), QColor("#267C2C"), QColor("#865B49"), QColor("#7C4DBC"),
        QColor("#B4436C"), QColor("#4F46E5"), QColor("#007C58")};
    // The same name always gets the same colour, on every run.
    const QColor colour = colours.at(static_cast<int>(qHash(name, 0) % static_cast<size_t>(colours.size())));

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
    font.setPixelSize(qMax(1, qRound(size * 0.38)));
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(0, 0, size, size), Qt::AlignCenter, initials(name));
    return pixmap;
}

} // namespace VXS
