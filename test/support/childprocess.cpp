/*
 * Starts the running test program again as a child and picks the function it runs through an
 * environment variable. Scenarios enter a table during static initialisation; in the child,
 * runScenarioIfRequested() reads the variable and calls the matching entry. The parent side goes
 * through startProgram(), which sets up the environment, and ends in outcomeOf(), which collects
 * exit state and output. For a root parent, two variants put setpriv in front of the program to
 * take rights away, and one of them first makes a copy that other users can read.
 */
#include "childprocess.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QHash>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcessEnvironment>
#include <QtCore/QTemporaryDir>

#include <cstdio>
#include <cstdlib>

#include <unistd.h>

namespace VXS::Test {

namespace {
    constexpr char scenarioVariable[] = "VX_TEST_CHILD_SCENARIO";

    // The table is built on first use, because scenarios register from static initialisers in
    // other source files, whose order against this one is not fixed.
    QHash<QByteArray, ChildProcess::Scenario> &scenarios()
    {
        static QHash<QByteArray, ChildProcess::Scenario> table;
        return table;
    }

    QString &startedAs()
    {
        static QString path;
        return path;
    }
}

bool ChildProcess::registerScenario(const char *name, Scenario scenario)
{
    // Several tests share one program: a second scenario of the same name would
    // silently run in place of the first.
    if (scenarios().contains(QByteArray(name))) {
        // Registration through the macro runs before main(), when no test can be failed yet, so
        // the message goes to stderr and the program aborts.
        fprintf(stderr, "child scenario %s is defined twice in this program\n", name);
        std::abort();
    }
    scenarios().insert(QByteArray(name), std::move(scenario));
    return true;
}

QString ChildProcess::programPath()
{
    // The fallback applies when runScenarioIfRequested() has not run or argv[0] had no folder.
    return startedAs().isEmpty() ? QCoreApplication::applicationFilePath() : startedAs();
}

bool ChildProcess::runScenarioIfRequested(int argc, char **argv, int *exitCode)
{
    // A name without a folder was found on the search path: the running file is the best answer then.
    const QString program = argc > 0 ? QString::fromLocal8Bit(argv[0]) : QString();
    if (program.contains(QLatin1Char('/'))) {
        // Made absolute now, so that a later change of the working directory does no harm. Links
        // are not resolved, which keeps the name that selects the test.
        startedAs() = QFileInfo(program).absoluteFilePath();
    }
    const QByteArray name = qgetenv(scenarioVariable);
    if (name.isEmpty()) {
        return false;
    }
    // The variable stays set: a process the scenario starts again (a restart)
    // runs the same scenario.
    const auto it = scenarios().constFind(name);
    // An unknown name still returns true: the caller then exits with 127 instead of taking the
    // process for a normal test run.
    if (it == scenarios().cend()) {
        fprintf(stderr, "unknown child scenario %s\n", name.constData());
        *exitCode = 127;
        return true;
    }
    *exitCode = (*it)(argc, argv);
    return true;
}

namespace {
    // A copy of this program and of the project's libraries in a folder that
    // every user may read: the build tree may lie below a folder only root
    // can enter. Made once per process.
    QString readableCopyOfProgram()
    {
        // Lives until the process ends, like the children that run from it.
        static QTemporaryDir *copyDir = nullptr;
        static QString program;
        if (copyDir) {
            return program;
        }
        copyDir = new QTemporaryDir(QDir::tempPath() + QStringLiteral("/vx-unprivileged-XXXXXX"));
        const QString root = copyDir->path();
        // QTemporaryDir creates its folder for the owner alone, so the other users must be let in
        // explicitly.
        QFile::setPermissions(root, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup
                | QFile::ReadOther | QFile::ExeOther);
        QDir().mkpath(root + QStringLiteral("/lib"));
        const QDir libs(QStringLiteral(VX_LIB_DIR));
        // A library name that is a link is copied as a full file under that name, so the loader
        // finds each name it asks for.
        for (const QString &name : libs.entryList({QStringLiteral("lib*.so*")}, QDir::Files)) {
            QFile::copy(libs.filePath(name), root + QStringLiteral("/lib/") + name);
        }
        // The content comes from the shared executable, but the file gets the name this test was
        // started as, since that name chooses the test.
        program = root + QLatin1Char('/') + QFileInfo(ChildProcess::programPath()).fileName();
        QFile::copy(QCoreApplication::applicationFilePath(), program);
        // What a child finds beside its program: the exclude list, and the plug-ins the
        // folder fixture loads from the build tree, which another user may not enter.
        const QString excludeList = QCoreApplication::applicationDirPath() + QStringLiteral("/sync-exclude.lst");
        if (QFileInfo::exists(excludeList)) {
            QFile::copy(excludeList, root + QStringLiteral("/sync-exclude.lst"));
            QFile::setPermissions(root + QStringLiteral("/sync-exclude.lst"), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther | QFile::ReadGroup);
        }
        const QDir plugins(QStringLiteral(VX_BIN_DIR));
        for (const QString &name : plugins.entryList({QStringLiteral("lib*_vfs_*.so")}, QDir::Files)) {
            QFile::copy(plugins.filePath(name), root + QLatin1Char('/') + name);
            QFile::setPermissions(root + QLatin1Char('/') + name, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther | QFile::ReadGroup);
        }
        // QFile::copy() carries over the source's permissions, which may shut other users out, so
        // folder and libraries get readable modes here.
        QFile::setPermissions(root + QStringLiteral("/lib"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther
                | QFile::ExeOther | QFile::ReadGroup | QFile::ExeGroup);
        for (const QString &name : QDir(root + QStringLiteral("/lib")).entryList(QDir::Files)) {
            QFile::setPermissions(root + QStringLiteral("/lib/") + name, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther | QFile::ReadGroup);
        }
        QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther
                | QFile::ReadGroup | QFile::ExeGroup);
        return program;
    }

    std::unique_ptr<QProcess> startProgram(
        const QString &program, const QStringList &arguments, const QString &scenario, const QMap<QString, QString> &extraEnvironment)
    {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(scenarioVariable), scenario);
        // Inserted last, so the caller's entries win over inherited variables of the same name.
        for (auto it = extraEnvironment.cbegin(); it != extraEnvironment.cend(); ++it) {
            env.insert(it.key(), it.value());
        }
        process->setProcessEnvironment(env);
        process->start(program, arguments);
        // Null tells the callers that no child exists; runProgram() turns it into a default
        // Outcome with started false and exit code -1.
        if (!process->waitForStarted()) {
            return nullptr;
        }
        return process;
    }

    ChildProcess::Outcome outcomeOf(QProcess *process)
    {
        ChildProcess::Outcome outcome;
        outcome.started = true;
        outcome.crashed = process->exitStatus() == QProcess::CrashExit;
        outcome.exitCode = process->exitCode();
        // Reading empties the buffers, so a second Outcome taken from the same process has no
        // output.
        outcome.standardOutput = process->readAllStandardOutput();
        outcome.standardError = process->readAllStandardError();
        return outcome;
    }

    ChildProcess::Outcome runProgram(const QString &program, const QStringList &arguments, const QString &scenario,
        const QMap<QString, QString> &extraEnvironment, int timeoutMs)
    {
        const auto process = startProgram(program, arguments, scenario, extraEnvironment);
        return process ? ChildProcess::wait(process.get(), timeoutMs) : ChildProcess::Outcome();
    }
}

ChildProcess::Outcome ChildProcess::run(
    const QString &scenario, const QStringList &arguments, const QMap<QString, QString> &extraEnvironment, int timeoutMs)
{
    return runProgram(programPath(), arguments, scenario, extraEnvironment, timeoutMs);
}

// Only root can change to another user, so any other caller gets a plain run(). Dropping the
// supplementary groups matters as much as the new uid and gid: root's groups could still open
// files to the child.
ChildProcess::Outcome ChildProcess::runUnprivileged(
    const QString &scenario, const QStringList &arguments, const QMap<QString, QString> &extraEnvironment, int timeoutMs)
{
    if (::geteuid() != 0) {
        return run(scenario, arguments, extraEnvironment, timeoutMs);
    }
    const QString program = readableCopyOfProgram();
    QMap<QString, QString> env = extraEnvironment;
    // Points the loader at the copied libraries instead of the build tree, and replaces an
    // LD_LIBRARY_PATH the caller passed.
    env.insert(QStringLiteral("LD_LIBRARY_PATH"), QFileInfo(program).absolutePath() + QStringLiteral("/lib"));
    return runProgram(QStringLiteral("setpriv"),
        QStringList{QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups"), program} + arguments,
        scenario, env, timeoutMs);
}

// Both sets have to be emptied: when root executes a program, it gains the capabilities of the
// inheritable set as well as those of the bounding set. The user stays the same, so the program
// runs from its usual path without a copy.
ChildProcess::Outcome ChildProcess::runWithoutCapabilities(
    const QString &scenario, const QStringList &arguments, const QMap<QString, QString> &extraEnvironment, int timeoutMs)
{
    if (::geteuid() != 0) {
        return run(scenario, arguments, extraEnvironment, timeoutMs);
    }
    // An empty bounding set leaves a program that root starts without any capability.
    return runProgram(QStringLiteral("setpriv"),
        QStringList{QStringLiteral("--inh-caps=-all"), QStringLiteral("--bounding-set=-all"), programPath()} + arguments, scenario,
        extraEnvironment, timeoutMs);
}

std::unique_ptr<QProcess> ChildProcess::start(const QString &scenario, const QStringList &arguments, const QMap<QString, QString> &extraEnvironment)
{
    return startProgram(programPath(), arguments, scenario, extraEnvironment);
}

ChildProcess::Outcome ChildProcess::wait(QProcess *process, int timeoutMs)
{
    // False means a timeout, but also a process that had ended before the call; kill() does
    // nothing then and the outcome is still read. A child killed after the timeout is reported as
    // crashed, because a signal ended it.
    if (!process->waitForFinished(timeoutMs)) {
        process->kill();
        process->waitForFinished();
    }
    return outcomeOf(process);
}

ChildProcess::Outcome ChildProcess::kill(QProcess *process)
{
    // A child that has already ended by itself is left alone, and the Outcome then shows its own
    // exit code.
    if (process->state() != QProcess::NotRunning) {
        process->kill();
        process->waitForFinished();
    }
    return outcomeOf(process);
}

} // namespace VXS::Test
