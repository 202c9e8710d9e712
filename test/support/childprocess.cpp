#include "childprocess.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QHash>
#include <QtCore/QProcessEnvironment>

#include <unistd.h>

namespace VXS::Test {

namespace {
    constexpr char scenarioVariable[] = "VX_TEST_CHILD_SCENARIO";

    QHash<QByteArray, ChildProcess::Scenario> &scenarios()
    {
        static QHash<QByteArray, ChildProcess::Scenario> table;
        return table;
    }

    ChildProcess::Outcome runProgram(const QString &program, const QStringList &arguments, const QString &scenario,
        const QMap<QString, QString> &extraEnvironment, int timeoutMs)
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(scenarioVariable), scenario);
        for (auto it = extraEnvironment.cbegin(); it != extraEnvironment.cend(); ++it) {
            env.insert(it.key(), it.value());
        }
        process.setProcessEnvironment(env);
        process.start(program, arguments);

        ChildProcess::Outcome outcome;
        outcome.started = process.waitForStarted();
        if (!outcome.started) {
            return outcome;
        }
        if (!process.waitForFinished(timeoutMs)) {
            process.kill();
            process.waitForFinished();
        }
        outcome.crashed = process.exitStatus() == QProcess::CrashExit;
        outcome.exitCode = process.exitCode();
        outcome.standardOutput = process.readAllStandardOutput();
        outcome.standardError = process.readAllStandardError();
        return outcome;
    }
}

bool ChildProcess::registerScenario(const char *name, Scenario scenario)
{
    scenarios().insert(QByteArray(name), std::move(scenario));
    return true;
}

bool ChildProcess::runScenarioIfRequested(int argc, char **argv, int *exitCode)
{
    const QByteArray name = qgetenv(scenarioVariable);
    if (name.isEmpty()) {
        return false;
    }
    // The variable stays set: a process the scenario starts again (a restart)
    // runs the same scenario.
    const auto it = scenarios().constFind(name);
    if (it == scenarios().cend()) {
        fprintf(stderr, "unknown child scenario %s\n", name.constData());
        *exitCode = 127;
        return true;
    }
    *exitCode = (*it)(argc, argv);
    return true;
}

ChildProcess::Outcome ChildProcess::run(
    const QString &scenario, const QStringList &arguments, const QMap<QString, QString> &extraEnvironment, int timeoutMs)
{
    return runProgram(QCoreApplication::applicationFilePath(), arguments, scenario, extraEnvironment, timeoutMs);
}

ChildProcess::Outcome ChildProcess::runUnprivileged(const QString &scenario, const QStringList &arguments, int timeoutMs)
{
    if (::geteuid() != 0) {
        return run(scenario, arguments, {}, timeoutMs);
    }
    const QStringList setprivArguments{QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
        QStringLiteral("--clear-groups"), QCoreApplication::applicationFilePath()};
    return runProgram(QStringLiteral("setpriv"), setprivArguments + arguments, scenario, {}, timeoutMs);
}

} // namespace VXS::Test
