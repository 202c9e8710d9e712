#include "windowtranslucency.h"

#include <QtGui/QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <QtWidgets/QWidget>

#include <xcb/xcb.h>

#include <cstdlib>

namespace VXS::WindowTranslucency {

namespace {
    /** The screen number X11 connections name in DISPLAY (":0.1" is screen 1); 0 when none is named. */
    int defaultScreenNumber()
    {
        const QByteArray display = qgetenv("DISPLAY");
        const int colon = display.lastIndexOf(':');
        const int dot = display.indexOf('.', colon + 1);
        return colon >= 0 && dot > colon ? std::atoi(display.constData() + dot + 1) : 0;
    }

    /** Whether a compositing manager owns the screen's "_NET_WM_CM_S<n>" selection, as the window-manager conventions ask of it. */
    bool x11CompositorRuns()
    {
        auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
        xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
        if (!connection) {
            return false;
        }
        const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(defaultScreenNumber());
        xcb_intern_atom_reply_t *atom = xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, name.size(), name.constData()), nullptr);
        if (!atom) {
            return false;
        }
        xcb_get_selection_owner_reply_t *owner = xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom->atom), nullptr);
        const bool owned = owner && owner->owner != XCB_NONE;
        std::free(owner);
        std::free(atom);
        return owned;
    }
}

bool isAvailable()
{
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        return x11CompositorRuns();
    }
    // Wayland composites always; the offscreen and Windows platforms keep the alpha of every window.
    return true;
}

void applyTo(QWidget *popup)
{
    popup->setAttribute(Qt::WA_TranslucentBackground, isAvailable());
}

qreal cornerRadius(qreal rounded)
{
    return isAvailable() ? rounded : 0;
}

QString squareCornersRule(const QString &selector)
{
    return isAvailable() ? QString() : QStringLiteral("%1 { border-radius: 0px; }").arg(selector);
}

} // namespace VXS::WindowTranslucency
