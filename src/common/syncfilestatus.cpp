/*
 * Turns a status into the socket API's word and into readable debug output.
 */
#include "syncfilestatus.h"

namespace VXS {

QString SyncFileStatus::toSocketAPIString() const
{
    QString word;
    switch (_tag) {
    case StatusNone:
        // Nothing to show, not even the shared mark.
        return QStringLiteral("NOP");
    case StatusSync:
        word = QStringLiteral("SYNC");
        break;
    case StatusWarning:
    case StatusExcluded:
        word = QStringLiteral("IGNORE");
        break;
    case StatusUpToDate:
        word = QStringLiteral("OK");
        break;
    case StatusError:
        word = QStringLiteral("ERROR");
        break;
    }
    // Reached by every listed tag except StatusNone, so a shared excluded file gives "IGNORE+SWM".
    if (_shared) {
        word += QStringLiteral("+SWM");
    }
    return word;
}

QDebug &operator<<(QDebug &debug, const SyncFileStatus &status)
{
    // Restores the caller's stream settings on return, since nospace() below changes them.
    const QDebugStateSaver saver(debug);
    debug.nospace() << "VXS::SyncFileStatus(shared=" << status.shared() << ", tag=" << status.tag() << ")";
    return debug;
}

} // namespace VXS
