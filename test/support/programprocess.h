#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QProcess>
#include <QtCore/QProcessEnvironment>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <memory>

namespace VXS::Test {

/**
 * A program of the build started for real by a test, with the box hook
 * preloaded (support/boxanswer.cpp): its message boxes are answered, and what
 * the hook saw goes to the hook file.
 *
 *     auto pavoro = ProgramProcess::start(VX_BIN_DIR "/pavoro", {"--show"}, hookFile);
 *     QCOMPARE(ProgramProcess::exitCodeOf(pavoro.get()), 0);
 *     QCOMPARE(readFileIfPresent(hookFile), "aboutToQuit\n");
 */
class ProgramProcess
{
public:
    /** Started in the test's environment, with the entries of `environment` added. */
    static std::unique_ptr<QProcess> start(const QString &program, const QStringList &arguments, const QString &hookFile,
        const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment());

    /** The exit code once the program ended; -2 when it had to be killed after timeoutMs, -3 when it crashed. */
    static int exitCodeOf(QProcess *process, int timeoutMs = 60000);
};

/** The bytes of a file another process writes; empty while there is none. */
QByteArray readFileIfPresent(const QString &path);

} // namespace VXS::Test
