#include "readablecolours.h"

#include <QtGui/QPalette>

#include <cmath>

namespace VXS::ReadableColours {

namespace {
    double linearChannel(double value)
    {
        return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    }
}

double relativeLuminance(const QColor &colour)
{
    const QColor rgb = colour.toRgb();
    return 0.2126 * linearChannel(rgb.redF()) + 0.7152 * linearChannel(rgb.greenF()) + 0.0722 * linearChannel(rgb.blueF());
}

double contrastRatio(const QColor &a, const QColor &b)
{
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor betterOn(const QColor &background, const QColor &first, const QColor &second)
{
    return contrastRatio(background, first) >= contrastRatio(background, second) ? first : second;
}

QColor errorOn(const QColor &background)
{
    // Both pass 4.5:1 on the edition's pages: the dark teal, the dark greys, white and the light greys.
    static const QColor onDark(QStringLiteral("#FFB4AB"));
    static const QColor onLight(QStringLiteral("#B3261E"));
    return betterOn(background, onDark, onLight);
}

QColor selectedRow(bool dark)
{
    return QColor(dark ? QStringLiteral("#1D3E27") : QStringLiteral("#E0F5E8"));
}

bool isDark(const QPalette &palette)
{
    return palette.color(QPalette::Base).lightness() < 128;
}

} // namespace VXS::ReadableColours
