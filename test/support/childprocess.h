#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QMap>
#include <QtCore/QProcess>
#include <QtCore/QStringList>

#include <functional>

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

    /** Registers a scenario; use VX_CHILD_SCENARIO instead of calling this. */
    static bool registerScenario(const char *name, Scenario scenario);

    /** When this process was started as a scenario, runs it and returns true. */
    static bool runScenarioIfRequested(int argc, char **argv, int *exitCode);
};

} // namespace VXS::Test

#define VX_CHILD_SCENARIO(name)                                                                                     \
    static int vxChildScenario_##name(int argc, char **argv);                                                       \
    static const bool vxChildScenarioRegistered_##name =                                                            \
        VXS::Test::ChildProcess::registerScenario(#name, &vxChildScenario_##name);                                   \
    static int vxChildScenario_##name([[maybe_unused]] int argc, [[maybe_unused]] char **argv)
