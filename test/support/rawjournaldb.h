#pragma once

#include "common/syncjournaldb.h"

#include <QtCore/QStringList>

#include <sqlite3.h>

namespace VXS::Test {

/**
 * A connection of a test's own to a journal file, for reading what the journal
 * stored and for planting rows no client would write. The journal holds its
 * file exclusively while open, so it must have let go of the file first.
 * Tests that use it link SQLite.
 */
class RawDb
{
public:
    explicit RawDb(const QString &path)
    {
        if (sqlite3_open_v2(path.toUtf8().constData(), &_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
            qFatal("cannot open %s", qPrintable(path));
        }
        // Writing to metadata needs the function its parent index is built on.
        const auto parentHash = [](sqlite3_context *ctx, int, sqlite3_value **argv) {
            const QByteArray path(reinterpret_cast<const char *>(sqlite3_value_text(argv[0])));
            const qsizetype slash = path.lastIndexOf('/');
            sqlite3_result_int64(ctx, SyncJournalDb::getPHash(slash < 0 ? QByteArray() : path.left(slash)));
        };
        sqlite3_create_function(_db, "parent_hash", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, parentHash, nullptr, nullptr);
    }
    ~RawDb() { sqlite3_close_v2(_db); }
    RawDb(const RawDb &) = delete;
    RawDb &operator=(const RawDb &) = delete;

    int exec(const QByteArray &sql)
    {
        char *message = nullptr;
        const int rc = sqlite3_exec(_db, sql.constData(), nullptr, nullptr, &message);
        if (rc != SQLITE_OK) {
            qWarning("%s: %s", sql.constData(), message);
        }
        sqlite3_free(message);
        return rc;
    }

    /** Every row, its columns joined by "|" (SQL NULL as an empty text); a failure ends the list with "error: ...". */
    QStringList rows(const QByteArray &sql)
    {
        QStringList result;
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(_db, sql.constData(), -1, &stmt, nullptr) != SQLITE_OK) {
            return {QStringLiteral("error: ") + QString::fromUtf8(sqlite3_errmsg(_db))};
        }
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            QStringList columns;
            for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
                columns.append(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, i))));
            }
            result.append(columns.join(QLatin1Char('|')));
        }
        if (rc != SQLITE_DONE) {
            result.append(QStringLiteral("error: ") + QString::fromUtf8(sqlite3_errmsg(_db)));
        }
        sqlite3_finalize(stmt);
        return result;
    }

    /** The first row of rows(sql), or an empty text. */
    QString value(const QByteArray &sql)
    {
        const auto r = rows(sql);
        return r.isEmpty() ? QString() : r.first();
    }

private:
    sqlite3 *_db = nullptr;
};

} // namespace VXS::Test
