#pragma once

#include "gui/tessaryngui_export.h"

class QString;
class QWidget;

namespace VXS {

/**
 * Whether the window system can show translucent windows, and the popups'
 * look that follows from it. The edition's popups and menus are rounded: their
 * corners are transparent pixels of a translucent window. Where no compositing
 * manager runs (a plain X window manager), those pixels reach the screen as
 * black; such popups are drawn opaque and square instead.
 */
namespace WindowTranslucency {
    /**
     * True unless the window system is X11 without a compositing manager (no
     * owner of the "_NET_WM_CM_S<screen>" selection). Asked anew at each call:
     * a compositor may start or stop while the client runs.
     */
    TESSARYN_GUI_EXPORT bool isAvailable();

    /** Makes the popup translucent exactly when that is available; call it before the popup shows. */
    TESSARYN_GUI_EXPORT void applyTo(QWidget *popup);

    /** The corner radius a popup is drawn with: its rounded radius, or 0 where translucency is missing. */
    TESSARYN_GUI_EXPORT qreal cornerRadius(qreal rounded);

    /** Style sheet rules that square the corners of a widget of that selector, empty where translucency works. */
    TESSARYN_GUI_EXPORT QString squareCornersRule(const QString &selector);
}

} // namespace VXS
