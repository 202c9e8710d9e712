#pragma once

#include <memory>

class QProcess;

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
 *
 * Whether a context can be made is asked of a short-lived copy of this
 * program: making one loads the system's OpenGL driver, which stays in the
 * process with its worker threads after the context is gone, and a client
 * that shows only its tray icon has no use for it. The copy runs while the
 * start-up goes on:
 *
 *     QuickBackendChooser chooser;
 *     chooser.start();
 *     ... // the rest of the start-up, up to the first QML view
 *     chooser.choose();
 *
 * A copy that crashes, hangs or ends otherwise counts as "no context".
 */
class QuickBackendChooser
{
public:
    /** The one argument that makes the program a context check (runContextCheck) and nothing else. */
    static constexpr const char *contextCheckArgument = "--opengl-context-check";

    QuickBackendChooser();
    ~QuickBackendChooser();
    QuickBackendChooser(const QuickBackendChooser &) = delete;
    QuickBackendChooser &operator=(const QuickBackendChooser &) = delete;

    /** Starts the check where the choice needs one; the caller goes on meanwhile. */
    void start();
    /** Waits for the check (starting it when start was not called) and applies the answer to Qt Quick. */
    QuickBackend choose();

    /** The check itself, the whole of the copy's run: 0 when a context could be made current on this display, else 1. */
    static int runContextCheck(int &argc, char **argv);

private:
    static bool checkNeeded();
    bool contextAvailable();

    std::unique_ptr<QProcess> _check;
    bool _started = false;
};

} // namespace VXS
