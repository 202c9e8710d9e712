/*
 * Prints an instruction set for the log, taking the flag names from the enum's meta-object so that
 * new values need no change here.
 */
#include "csync.h"

#include <QtCore/QMetaEnum>

namespace CSyncEnums {

QDebug operator<<(QDebug debug, SyncInstructions instructions)
{
    static const QMetaEnum metaEnum = [] {
        const QMetaObject &mo = CSyncEnums::staticMetaObject;
        return mo.enumerator(mo.indexOfEnumerator("SyncInstruction"));
    }();

    QStringList names;
    for (int i = 0; i < metaEnum.keyCount(); ++i) {
        const auto flag = static_cast<SyncInstruction>(metaEnum.value(i));
        if (instructions.testFlag(flag)) {
            names.append(QString::fromLatin1(metaEnum.key(i)));
        }
    }

    // Without it, nospace() and noquote() would stay in force for the caller's later output.
    const QDebugStateSaver saver(debug);
    debug.nospace().noquote() << metaEnum.name() << "(" << names.join(QLatin1Char('|')) << ")";
    return debug;
}

}
