#pragma once

// Filling a journal with file records and pin states, and reading its pin states
// back, for the tests of what is derived from them.

#include "common/syncjournaldb.h"

#include <QtCore/QMetaEnum>
#include <QtCore/QStringList>
#include <QtTest/QTest>

namespace VXS::Test {

using PinRows = QList<QPair<QByteArray, PinState>>;
using TypeRows = QList<QPair<QByteArray, ItemType>>;

inline QString pinName(PinState state)
{
    return QString::fromLatin1(QMetaEnum::fromType<PinState>().valueToKey(static_cast<int>(state)));
}

/** A record of each path and type, with just enough set for the journal to take it. */
inline void addRecords(SyncJournalDb &journal, const TypeRows &rows)
{
    for (const auto &[path, type] : rows) {
        SyncJournalFileRecord record;
        record._path = path;
        record._type = type;
        record._inode = 1;
        record._etag = "etag";
        record._remotePerm = RemotePermissions::fromServerString(QStringLiteral("WD"));
        QVERIFY(journal.setFileRecord(record));
    }
}

inline void setPins(SyncJournalDb &journal, const PinRows &rows)
{
    auto pins = journal.internalPinStates();
    for (const auto &[path, state] : rows) {
        pins.setForPath(path, state);
    }
}

/** "path=State" for every stored row, sorted; the root reads as "=State". */
inline QStringList pinRows(SyncJournalDb &journal)
{
    const auto rows = journal.internalPinStates().rawList();
    if (!rows) {
        return {QStringLiteral("<journal failed>")};
    }
    QStringList result;
    for (const auto &[path, state] : *rows) {
        result.append(QString::fromUtf8(path) + QLatin1Char('=') + pinName(state));
    }
    result.sort();
    return result;
}

} // namespace VXS::Test

Q_DECLARE_METATYPE(VXS::Test::PinRows)
Q_DECLARE_METATYPE(VXS::Test::TypeRows)
