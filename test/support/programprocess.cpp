#include "programprocess.h"

#include <QtCore/QFile>

namespace VXS::Test {

std::unique_ptr<QProcess> ProgramProcess::start(const QString &program, const QStringList &arguments, const QString &hookFile,
    const QProcessEnvironment &environment)
{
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
