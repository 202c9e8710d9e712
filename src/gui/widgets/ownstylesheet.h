#pragma once

#include "gui/tessaryngui_export.h"

#include <QtCore/QString>

class QWidget;

namespace VXS {

/**
 * A style sheet that stays on its own widget: the declarations under the
 * selector of the widget's object name, "#<name> { <declarations> }". A sheet
 * without a selector (or with a bare type such as "QLabel") reaches every
 * child of the widget, the tooltip windows shown over them too, which then
 * lose their opaque background and their text colour. The widget must carry
 * an object name.
 */
TESSARYN_GUI_EXPORT QString ownStyleSheet(const QWidget *widget, const QString &declarations);

/** Sets ownStyleSheet(widget, declarations) as the widget's style sheet. */
TESSARYN_GUI_EXPORT void setOwnStyleSheet(QWidget *widget, const QString &declarations);

} // namespace VXS
