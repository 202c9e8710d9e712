#pragma once

#include <QtGui/QFont>

namespace VXS {

/** The base font at a pixel size and weight, as the share popups' rows draw their texts. */
inline QFont sharePixelFont(const QFont &base, int pixelSize, int weight)
{
    QFont font = base;
    font.setPixelSize(pixelSize);
    font.setWeight(static_cast<QFont::Weight>(weight));
    return font;
}

} // namespace VXS
