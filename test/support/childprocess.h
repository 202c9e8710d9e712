#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QMap>
#include <QtCore/QProcess>
#include <QtCore/QStringList>

#include <functional>
#include <memory>

namespace VXS::Test {

/**
 * Runs a scenario of the current test program in a child process: for fatal
 * paths, restarts and anything that must not happen in the test's own process.
 *
 * A scenario is a function registered with VX_CHILD_SCENARIO; a test program
 * whose main is VX_TEST_MAIN runs it instead of its tests when started by run().
 */
class ChildProcess
{
public:
    using Scenario = std::function<int(int argc, char **argv)>;

    struct Outcome
    {
        bool started = false;
        bool crashed = false; // ended by a signal (abort, segfault)
        int exitCode = -1;
        QByteArray standardOutput;
        QByteArray standardError;
    };

    /** Runs the named scenario with the arguments; waits at most timeoutMs. */
    static Outcome run(const QString &scenario, const QStringList &arguments = {},
        const QMap<QString, QString> &extraEnvironment = {}, int timeoutMs = 60000);

    /**
     * Runs the scenario as the unprivileged user (uid/gid 65534) when this process
     * is root, so that refused permissions are really refused; as the current user
     * otherwise. The program and the project's libraries are run from a copy that
     * the unprivileged user can read, wherever the build tree lies.
     */
    static Outcome runUnprivileged(const QString &scenario, const QStringList &arguments = {},
        const QMap<QString, QString> &extraEnvironment = {}, int timeoutMs = 60000);

    /**
     * Runs the scenario as the current user without the capabilities that let
     * root pass permission checks, when this process is root: it is refused what
     * a file's modes refuse its owner (root reads a file of mode 000). As the
     * current user otherwise.
     */
    static Outcome runWithoutCapabilities(const QString &scenario, const QStringList &arguments = {},
        const QMap<QString, QString> &extraEnvironment = {}, int timeoutMs = 60000);

    /**
     * Starts the named scenario and returns at once, for a test that acts while
     * the child runs (kills it at a chosen moment, say); null when it could not
     * start. End it with wait() or kill(); its output is read while waiting.
     */
    static std::unique_ptr<QProcess> start(const QString &scenario, const QStringList &arguments = {},
        const QMap<QString, QString> &extraEnvironment = {});

    /** Waits at most timeoutMs for a started scenario to end, kills it after that, and tells how it ended. */
    static Outcome wait(QProcess *process, int timeoutMs = 60000);

    /** Ends a started scenario at once with SIGKILL, as a crash or a power cut would, and tells how it ended. */
    static Outcome kill(QProcess *process);

    /** Registers a scenario; use VX_CHILD_SCENARIO instead of calling this. */
    static bool registerScenario(const char *name, Scenario scenario);

    /**
     * When this process was started as a scenario, runs it and returns true.
     * Remembers the program file the process was started as (argv[0]) first.
     */
    static bool runScenarioIfRequested(int argc, char **argv, int *exitCode);

    /**
     * The program file this test was started as. Test programs share one
     * executable through links named after each test, and the test run is chosen
     * by that name: a child started from this path runs as the same test, where
     * QCoreApplication::applicationFilePath() names the shared executable.
     */
    static QString programPath();
};

} // namespace VXS::Test

#define VX_CHILD_SCENARIO(name)                                                                                     \
    static int vxChildScenario_##name(int argc, char **argv);                                                       \
    static const bool vxChildScenarioRegistered_##name =                                                            \
        VXS::Test::ChildProcess::registerScenario(#name, &vxChildScenario_##name);                                   \
    static int vxChildScenario_##name([[maybe_unused]] int argc, [[maybe_unused]] char **argv)
