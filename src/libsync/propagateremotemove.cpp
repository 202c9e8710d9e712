#include "propagateremotemove.h"

#include "common/asserts.h"
#include "common/syncjournaldb.h"

#include <QtCore/QSet>

namespace VXS {

bool PropagateRemoteMove::adjustSelectiveSync(SyncJournalDb *journal, const QString &from_, const QString &to_)
{
    bool ok = false;
    const QSet<QString> blockList = journal->getSelectiveSyncList(SyncJournalDb::SelectiveSyncBlackList, ok);
    if (!ok) {
        return false;
    }
    VX_ASSERT(!from_.endsWith(QLatin1String("/")));
    VX_ASSERT(!to_.endsWith(QLatin1String("/")));
    // Entries end with "/", so the folder and what lies below it follow, a sibling that shares the prefix does not.
    const QString from = from_ + QLatin1Char('/');
    const QString to = to_ + QLatin1Char('/');

    QSet<QString> adjusted;
    bool changed = false;
    for (const QString &entry : blockList) {
        if (entry.startsWith(from, Qt::CaseSensitive)) {
            adjusted.insert(to + entry.mid(from.size()));
            changed = true;
        } else {
            adjusted.insert(entry);
        }
    }
    if (changed) {
        journal->setSelectiveSyncList(SyncJournalDb::SelectiveSyncBlackList, adjusted);
    }
    return true;
}

} // namespace VXS
