#pragma once

#include "gui/tessaryngui_export.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtGui/QColor>

namespace VXS::PavoroStyleSheet {

/**
 * The edition's look of the main window: one style sheet for the page widget
 * that reaches the header, the sidebar area and every page of the stack. Pages
 * take part by object names and dynamic boolean properties; the placeholders
 * %1 to %12 stand for the colour set (%7 is the name of the chevron image).
 */
TESSARYN_GUI_EXPORT QString styleSheetTemplate();

/** The number of rules of the template. */
TESSARYN_GUI_EXPORT int ruleCount();

/** The twelve values that fill the template, for the dark or the light look. */
TESSARYN_GUI_EXPORT QStringList colourSet(bool dark);

/** The template filled with the dark or the light set. */
TESSARYN_GUI_EXPORT QString styleSheet(bool dark);

/** What the QML host clears to behind the sidebar. */
TESSARYN_GUI_EXPORT QColor clearColour(bool dark);

} // namespace VXS::PavoroStyleSheet
