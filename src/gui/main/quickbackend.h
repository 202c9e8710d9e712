#pragma once

namespace VXS {

/** How the QML views of this run draw. */
enum class QuickBackend {
    /** A graphics API of the system (OpenGL here), or one the environment named. */
    Accelerated,
    /** Qt Quick's software renderer, drawing into the windows' own backing stores. */
    Software,
};

/**
 * Decides how the QML views draw, before the first of them is made. Where the
 * scene graph would draw with OpenGL and the display gives no OpenGL context
 * (an X server without GLX, or QT_XCB_GL_INTEGRATION=none), a QML view would
 * take its top-level window's backing store down with it at the first flush;
 * the views then draw with the software renderer instead. A backend the
 * environment names (QT_QUICK_BACKEND) is kept.
 */
QuickBackend chooseQuickBackend();

} // namespace VXS
