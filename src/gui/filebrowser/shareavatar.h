#pragma once

#include "gui/tessaryngui_export.h"

#include <QtGui/QColor>
#include <QtGui/QPixmap>

namespace VXS {

/**
 * The letters of a person's avatar: the first letters of the first and the
 * last word, the first two letters of a single word, "?" for a blank name;
 * upper-cased.
 */
TESSARYN_GUI_EXPORT QString initials(const QString &name);

/** The colour a name picks from the eight avatar colours; the same on every run. */
TESSARYN_GUI_EXPORT QColor avatarColorForName(const QString &name);

/** A round avatar of size x size logical pixels: the initials in white on a colour that the name picks. */
TESSARYN_GUI_EXPORT QPixmap avatarPixmap(const QString &name, int size, qreal devicePixelRatio);

} // namespace VXS
