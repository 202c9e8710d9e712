#include "programprocess.h"

#include <QtCore/QFile>

namespace VXS::Test {

std::unique_ptr<QProcess> ProgramProcess::start(const QString &program, const QStringList &arguments, const QString &hookFile,
    const QProcessEnvironment &environment)
{
    // Without the hook the loader only complains on the program's own error output, and
    // a test then waits in vain for boxes to be answered and windows to be reported.
    if (!QFile::exists(QStringLiteral(VX_BOX_ANSWER_LIB))) {
        qWarning("The box hook %s is missing: build the target vx_boxanswer", VX_BOX_ANSWER_LIB);
    }
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment hooked = environment;
    hooked.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(VX_BOX_ANSWER_LIB));
    hooked.insert(QStringLiteral("VX_HOOK_LOG"), hookFile);
    process->setProcessEnvironment(hooked);
    process->start(program, arguments);
    return process;
}

int ProgramProcess::exitCodeOf(QProcess *process, int timeoutMs)
{
    if (!process->waitForFinished(timeoutMs)) {
        process->kill();
        process->waitForFinished();
        return -2;
    }
    return process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -3;
}

QByteArray readFileIfPresent(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace VXS::Test
