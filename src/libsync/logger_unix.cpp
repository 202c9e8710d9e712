// The debugger test of the application log on this system: a tracing debugger
// shows as a non-zero TracerPid of the process.

#include "logger.h"

#include <QtCore/QFile>

namespace VXS {

bool Logger::isDebuggerPresent()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return false;
    }
    while (!status.atEnd()) {
        const QByteArray line = status.readLine();
        if (line.startsWith("TracerPid:")) {
            return line.mid(int(sizeof("TracerPid:")) - 1).trimmed() != "0";
        }
    }
    return false;
}

} // namespace VXS
