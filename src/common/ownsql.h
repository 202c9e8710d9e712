// SqlDatabase and SqlQuery: a thin owner of an SQLite connection and its statements.
#pragma once

#include "tessaryncsynclib.h"

#include <QtCore/QByteArray>
#include <QtCore/QDebug>
#include <QtCore/QList>
#include <QtCore/QLoggingCategory>
#include <QtCore/QPair>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QVariant>

#include <chrono>
#include <type_traits>

struct sqlite3;
struct sqlite3_stmt;

namespace VXS {

TESSARYN_CSYNC_EXPORT Q_DECLARE_LOGGING_CATEGORY(lcSql)

class SqlQuery;

/**
 * One SQLite connection of the journal.
 *
 * Connections are opened without SQLite's own mutex: the owner serialises every
 * use of the connection and its statements. Every open runs a consistency check;
 * a read-write open replaces a file that fails it.
 */
class TESSARYN_CSYNC_EXPORT SqlDatabase
{
    Q_DISABLE_COPY(SqlDatabase)
public:
    SqlDatabase();
    ~SqlDatabase();

    bool isOpen() const;
    /** Creates the file when missing. */
    bool openOrCreateReadWrite(const QString &filename);
    /** Never changes or removes the file. */
    bool openReadOnly(const QString &filename);
    bool transaction();
    bool commit();
    /** Finalizes every statement still prepared on this connection first. */
    void close();
    QString error() const;
    sqlite3 *sqliteDb();

    /**
     * How long a connection opened from now on waits inside SQLite for a lock
     * that another connection holds (5000 ms unless changed). Tests shorten it
     * so that the retries on a locked file run in milliseconds. A connection
     * opened on the GUI thread waits about a second in all, whatever is set here.
     */
    static void setBusyTimeout(std::chrono::milliseconds timeout);
    /** How often a statement of this connection tries again on a locked file. */
    int maxAttemptsOnBusy() const;

private:
    enum CheckDbResult {
        Ok = 0,
        CantPrepare,
        CantExec,
        NotOk,
    };

    bool openHelper(const QString &filename, int sqliteFlags);
    CheckDbResult checkDb();
    void storeResult(int code);
    bool removeBrokenDb(const QString &filename);
    bool runTransactionStatement(sqlite3_stmt **statement, const char *sql);

    sqlite3 *_db = nullptr;
    // Prepared once per connection: a sync commits after every file it starts.
    sqlite3_stmt *_beginStatement = nullptr;
    sqlite3_stmt *_commitStatement = nullptr;
    QString _error;
    int _errorId = 0;
    int _maxAttempts = 1;
    QSet<SqlQuery *> _liveQueries;

    friend class SqlQuery;
};

/**
 * One prepared statement on an SqlDatabase: bind by position (from 1), exec,
 * step with next and read columns (from 0).
 */
class TESSARYN_CSYNC_EXPORT SqlQuery
{
    Q_DISABLE_COPY(SqlQuery)
public:
    SqlQuery() = default;
    explicit SqlQuery(SqlDatabase &db);
    /** Prepares at once; a statement that cannot be prepared ends the process. */
    SqlQuery(const QByteArray &sql, SqlDatabase &db);
    ~SqlQuery();

    /** The final SQLite result code, 0 on success. */
    int prepare(const QByteArray &sql, bool allow_failure = false);

    QString error() const;
    int errorId() const;
    QByteArray lastQuery() const;

    bool isSelect();
    bool isPragma();

    /** SELECT and PRAGMA statements run on the first next() instead. */
    bool exec();

    struct NextResult
    {
        bool ok = false;
        bool hasData = false;
    };
    NextResult next();

    template <typename T>
    void bindValue(int pos, const T &value)
    {
        if constexpr (std::is_enum_v<T>) {
            if (logBindings()) {
                QString text;
                QDebug debug(&text);
                debug.nospace().noquote() << '\'';
                if constexpr (QtPrivate::IsQEnumHelper<T>::Value) {
                    debug << value;
                } else {
                    debug << static_cast<int>(value);
                }
                debug << " [" << static_cast<int>(value) << "]'";
                setBoundValueText(pos, text);
            }
            bindIntInternal(pos, static_cast<int>(value));
        } else {
            if (logBindings()) {
                QString text;
                QDebug(&text).nospace().noquote() << '\'' << value << '\'';
                setBoundValueText(pos, text);
            }
            // The types a record is made of go to SQLite straight; a journal
            // write binds over a dozen of them, and a variant each adds up.
            if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, int>) {
                bindIntInternal(pos, value);
            } else if constexpr (std::is_same_v<T, uint> || std::is_same_v<T, qlonglong> || std::is_same_v<T, qulonglong>) {
                bindInt64Internal(pos, static_cast<qint64>(value));
            } else if constexpr (std::is_same_v<T, QByteArray>) {
                bindBytesInternal(pos, value);
            } else if constexpr (std::is_same_v<T, QString>) {
                bindStringInternal(pos, value);
            } else {
                bindValueInternal(pos, QVariant::fromValue(value));
            }
        }
    }

    QString stringValue(int index);
    int intValue(int index);
    quint64 int64Value(int index);
    QByteArray baValue(int index);
    bool nullValue(int index);

    int numRowsAffected();
    void reset_and_clear_bindings();

private:
    void bindValueInternal(int pos, const QVariant &value);
    void bindIntInternal(int pos, int value);
    void bindInt64Internal(int pos, qint64 value);
    void bindBytesInternal(int pos, const QByteArray &value);
    /** A null string binds NULL. */
    void bindStringInternal(int pos, const QString &value);
    void bindTextInternal(int pos, const QString &text);
    /** Whether a statement is prepared to bind to; asserts when not. */
    bool hasStatement() const;
    /** Says which binding failed, and how; res is SQLite's result code. */
    void reportBindingFailure(int pos, int res, const QVariant &value) const;
    void finish();
    void storeResult(int code);
    bool logBindings() const;
    void setBoundValueText(int pos, const QString &text);
    QString estimatedQuery() const;
    sqlite3 *connection() const;
    int attemptsOnBusy() const;

    SqlDatabase *_sqldb = nullptr;
    sqlite3 *_db = nullptr;
    sqlite3_stmt *_stmt = nullptr;
    QString _error;
    int _errorId = 0;
    QByteArray _sql;
    // Parameter names and value texts, kept only while debug output is on.
    QList<QPair<QString, QString>> _boundValues;

    friend class SqlDatabase;
    friend class PreparedSqlQueryManager;
};

} // namespace VXS
