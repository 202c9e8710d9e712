// SqlDatabase and SqlQuery: a thin owner of an SQLite connection and its statements.
#include "ownsql.h"

#include "asserts.h"
#include "utility.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtCore/QThread>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <utility>

namespace VXS {

Q_LOGGING_CATEGORY(lcSql, "sync.database.sql", QtInfoMsg)

namespace {
    constexpr int maxAttempts = 20;
    // Below this a failing check is more likely a full disk than a broken file.
    constexpr qint64 lowDiskSpaceBytes = 1000000;

    std::atomic<int> busyTimeoutMs{5000};
    // The GUI thread answers the user: a lock held by another connection may
    // cost it this long in all, never the full retry budget of a worker.
    constexpr int guiThreadBusyBudgetMs = 1000;

    bool onGuiThread()
    {
        const auto *app = QCoreApplication::instance();
        return app && QThread::currentThread() == app->thread();
    }

    bool isOkCode(int code)
    {
        return code == SQLITE_OK || code == SQLITE_ROW || code == SQLITE_DONE;
    }

    bool isBusyCode(int code)
    {
        return code == SQLITE_BUSY || code == SQLITE_LOCKED;
    }

    // SQLite's own verdict that the file's content is damaged or no database at
    // all, as opposed to a file it could not get at (locks, I/O, memory).
    bool isBrokenFileCode(int code)
    {
        const int primary = code & 0xff;
        return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
    }

    /**
     * quick_check reports a page it could not read as one of its answers
     * ("Page 2: unable to get the page. error code=266"). When the code is one of
     * an I/O error, a lock or a lack of memory, the file was not examined and must
     * not be taken for broken. Returns that primary code, or SQLITE_OK.
     */
    int pageReadError(const QString &answer)
    {
        static const QRegularExpression pattern(QStringLiteral("unable to get the page\\. error code=(\\d+)"));
        auto it = pattern.globalMatch(answer);
        while (it.hasNext()) {
            const int primary = it.next().captured(1).toInt() & 0xff;
            switch (primary) {
            case SQLITE_IOERR:
            case SQLITE_BUSY:
            case SQLITE_LOCKED:
            case SQLITE_NOMEM:
            case SQLITE_CANTOPEN:
                return primary;
            default:
                break;
            }
        }
        return SQLITE_OK;
    }

    bool startsWithKeyword(const QByteArray &sql, QByteArrayView keyword)
    {
        return sql.size() >= keyword.size() && qstrnicmp(sql.constData(), keyword.data(), keyword.size()) == 0;
    }
}

// ---- SqlDatabase ----

SqlDatabase::SqlDatabase() = default;

SqlDatabase::~SqlDatabase()
{
    close();
}

void SqlDatabase::setBusyTimeout(std::chrono::milliseconds timeout)
{
    busyTimeoutMs = static_cast<int>(timeout.count());
}

bool SqlDatabase::isOpen() const
{
    return _db != nullptr;
}

void SqlDatabase::storeResult(int code)
{
    _errorId = code;
    if (!isOkCode(code)) {
        _error = QString::fromUtf8(sqlite3_errmsg(_db));
    }
}

bool SqlDatabase::openHelper(const QString &filename, int sqliteFlags)
{
    if (isOpen()) {
        return true;
    }

    // The long-path VFS of Windows has no counterpart here: the default VFS takes
    // POSIX paths unchanged and refuses those it cannot handle with CANTOPEN.
    sqliteFlags |= SQLITE_OPEN_NOMUTEX;
    storeResult(sqlite3_open_v2(filename.toUtf8().constData(), &_db, sqliteFlags, nullptr));

    if (_errorId != SQLITE_OK) {
        qCWarning(lcSql) << "Error:" << _error << "for" << filename;
        if (_errorId == SQLITE_CANTOPEN) {
            qCWarning(lcSql) << "CANTOPEN extended errcode: " << sqlite3_extended_errcode(_db);
            qCWarning(lcSql) << "CANTOPEN system errno: " << sqlite3_system_errno(_db);
        }
        close();
        return false;
    }

    if (!_db) {
        qCWarning(lcSql) << "Error: no database for" << filename;
        return false;
    }

    int timeoutMs = busyTimeoutMs;
    _maxAttempts = maxAttempts;
    if (onGuiThread()) {
        timeoutMs = std::min(timeoutMs, guiThreadBusyBudgetMs);
        _maxAttempts = std::clamp(guiThreadBusyBudgetMs / std::max(timeoutMs, 1), 1, maxAttempts);
    }
    sqlite3_busy_timeout(_db, timeoutMs);
    return true;
}

SqlDatabase::CheckDbResult SqlDatabase::checkDb()
{
    // quick_check, not integrity_check: the latter evaluates expression indexes,
    // which fail while their SQL functions are not registered yet.
    SqlQuery quickCheck(*this);
    if (quickCheck.prepare("PRAGMA quick_check;", /*allow_failure=*/true) != SQLITE_OK) {
        qCWarning(lcSql) << "Error preparing quick_check on database";
        _errorId = quickCheck.errorId();
        _error = quickCheck.error();
        return CantPrepare;
    }
    if (!quickCheck.exec()) {
        qCWarning(lcSql) << "Error running quick_check on database";
        _errorId = quickCheck.errorId();
        _error = quickCheck.error();
        return CantExec;
    }

    const auto step = quickCheck.next();
    if (!step.hasData) {
        const int code = quickCheck.errorId();
        _errorId = code;
        _error = quickCheck.error();
        // Only SQLite's own verdict marks the file as broken. A lock held past the
        // busy time-out or an I/O error says nothing about the file, and must not
        // cost the user the journal.
        if (step.ok || isBrokenFileCode(code)) {
            qCWarning(lcSql) << "quick_check returned failure:" << _error;
            return NotOk;
        }
        return CantPrepare;
    }

    const QString result = quickCheck.stringValue(0);
    if (result != QLatin1String("ok")) {
        qCWarning(lcSql) << "quick_check returned failure:" << result;
        const int readError = pageReadError(result);
        if (readError != SQLITE_OK) {
            _errorId = readError;
            _error = QString::fromUtf8(sqlite3_errstr(readError));
            return CantPrepare;
        }
        return NotOk;
    }
    return Ok;
}

bool SqlDatabase::removeBrokenDb(const QString &filename)
{
    QFile file(filename);
    if (!file.remove()) {
        qCCritical(lcSql) << "Failed to remove broken db" << filename << ":" << file.errorString();
        return false;
    }
    // SQLite would replay a stale journal or write-ahead log into the new file.
    for (const auto *suffix : {"-wal", "-shm", "-journal"}) {
        QFile side(filename + QLatin1String(suffix));
        if (side.exists() && !side.remove()) {
            qCCritical(lcSql) << "Failed to remove broken db" << side.fileName() << ":" << side.errorString();
            return false;
        }
    }
    return true;
}

bool SqlDatabase::openOrCreateReadWrite(const QString &filename)
{
    if (isOpen()) {
        return true;
    }

    if (!openHelper(filename, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)) {
        return false;
    }

    const CheckDbResult check = checkDb();
    if (check == Ok) {
        return true;
    }

    const int checkCode = _errorId;
    close();

    if (check == CantPrepare) {
        // The file could not even be examined: never delete it for that.
        const qint64 freeSpace = Utility::freeDiskSpace(QFileInfo(filename).absolutePath());
        if (freeSpace != -1 && freeSpace < lowDiskSpaceBytes) {
            qCWarning(lcSql) << "Can't prepare consistency check and disk space is low:" << freeSpace;
            return false;
        }
        // Unless SQLite did read it, and found it too damaged (a schema cut off,
        // a header that is no database) to start the check: kept, such a file
        // would refuse every later open until someone removed it by hand.
        if (!isBrokenFileCode(checkCode)) {
            if (checkCode == SQLITE_CANTOPEN) {
                qCWarning(lcSql) << "Can't open db to prepare consistency check, aborting";
            } else if (isBusyCode(checkCode)) {
                qCWarning(lcSql) << "Can't open db to prepare consistency check, the db is locked aborting" << checkCode << _error;
            }
            return false;
        }
    }

    qCCritical(lcSql) << "Consistency check failed, removing broken db" << filename;
    if (!removeBrokenDb(filename)) {
        return false;
    }
    return openHelper(filename, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
}

bool SqlDatabase::openReadOnly(const QString &filename)
{
    if (isOpen()) {
        return true;
    }

    if (!openHelper(filename, SQLITE_OPEN_READONLY)) {
        return false;
    }

    if (checkDb() != Ok) {
        qCWarning(lcSql) << "Consistency check failed in readonly mode, giving up" << filename;
        close();
        return false;
    }
    return true;
}

QString SqlDatabase::error() const
{
    return _error;
}

void SqlDatabase::close()
{
    if (!_db) {
        return;
    }
    const auto liveQueries = _liveQueries;
    for (auto *query : liveQueries) {
        query->finish();
    }
    sqlite3_finalize(std::exchange(_beginStatement, nullptr));
    sqlite3_finalize(std::exchange(_commitStatement, nullptr));
    storeResult(sqlite3_close(_db));
    if (_errorId != SQLITE_OK) {
        qCWarning(lcSql) << "Closing database failed" << _error;
    }
    _db = nullptr;
}

bool SqlDatabase::transaction()
{
    return runTransactionStatement(&_beginStatement, "BEGIN");
}

bool SqlDatabase::commit()
{
    return runTransactionStatement(&_commitStatement, "COMMIT");
}

bool SqlDatabase::runTransactionStatement(sqlite3_stmt **statement, const char *sql)
{
    if (!_db) {
        return false;
    }
    if (!*statement) {
        const int prepared = sqlite3_prepare_v2(_db, sql, -1, statement, nullptr);
        if (prepared != SQLITE_OK) {
            storeResult(prepared);
            sqlite3_finalize(std::exchange(*statement, nullptr));
            return false;
        }
    }
    // The outcome and its message are taken before the reset, which would report the same error again.
    const int code = sqlite3_step(*statement);
    storeResult(code == SQLITE_DONE ? SQLITE_OK : code);
    sqlite3_reset(*statement);
    return _errorId == SQLITE_OK;
}

int SqlDatabase::maxAttemptsOnBusy() const
{
    return _maxAttempts;
}

sqlite3 *SqlDatabase::sqliteDb()
{
    return _db;
}

// ---- SqlQuery ----

int SqlQuery::attemptsOnBusy() const
{
    return _sqldb ? _sqldb->maxAttemptsOnBusy() : maxAttempts;
}

SqlQuery::SqlQuery(SqlDatabase &db)
    : _sqldb(&db)
    , _db(db._db)
{
}

SqlQuery::SqlQuery(const QByteArray &sql, SqlDatabase &db)
    : SqlQuery(db)
{
    prepare(sql);
}

SqlQuery::~SqlQuery()
{
    finish();
}

sqlite3 *SqlQuery::connection() const
{
    // The database may have been closed and opened again since this query was
    // bound to it; its old handle is gone then.
    return _sqldb ? _sqldb->_db : _db;
}

void SqlQuery::storeResult(int code)
{
    _errorId = code;
    if (!isOkCode(code)) {
        _error = QString::fromUtf8(sqlite3_errmsg(connection()));
    }
}

int SqlQuery::prepare(const QByteArray &sql, bool allow_failure)
{
    _sql = sql.trimmed();
    if (_stmt) {
        finish();
    }
    if (_sql.isEmpty()) {
        return _errorId;
    }

    _db = connection();
    if (!_db) {
        // Preparing on a closed database would hand SQLite a dangling handle.
        _errorId = SQLITE_MISUSE;
        _error = QStringLiteral("database is not open");
    } else {
        int n = 0;
        while (true) {
            qCDebug(lcSql) << "SQL prepare" << _sql << "Try:" << n;
            _errorId = sqlite3_prepare_v2(_db, _sql.constData(), -1, &_stmt, nullptr);
            if (_errorId == SQLITE_OK) {
                break;
            }
            qCWarning(lcSql) << "SQL prepare failed" << _sql << QString::fromUtf8(sqlite3_errmsg(_db));
            if (!isBusyCode(_errorId) || n + 1 >= attemptsOnBusy()) {
                break;
            }
            ++n;
        }
        if (_errorId != SQLITE_OK) {
            _error = QString::fromUtf8(sqlite3_errmsg(_db));
        }
    }

    if (_errorId != SQLITE_OK) {
        qCWarning(lcSql) << "Sqlite prepare statement error:" << _errorId << _error << "in" << _sql;
        if (!allow_failure) {
            qFatal("ENFORCE: \"%s\" in file %s, line %d %s with message: %s", "allow_failure", __FILE__, __LINE__,
                Q_FUNC_INFO, "SQLITE Prepare error");
        }
        return _errorId;
    }

    VX_ASSERT(_stmt);
    if (!_stmt) {
        return SQLITE_OK;
    }
    if (_sqldb) {
        _sqldb->_liveQueries.insert(this);
    }

    if (lcSql().isDebugEnabled()) {
        const int count = sqlite3_bind_parameter_count(_stmt);
        _boundValues.resize(count);
        for (int i = 1; i <= count; ++i) {
            _boundValues[i - 1].first = QString::fromUtf8(sqlite3_bind_parameter_name(_stmt, i));
        }
    }
    return SQLITE_OK;
}

QString SqlQuery::error() const
{
    return _error;
}

int SqlQuery::errorId() const
{
    return _errorId;
}

QByteArray SqlQuery::lastQuery() const
{
    return _sql;
}

bool SqlQuery::isSelect()
{
    return startsWithKeyword(_sql, "SELECT");
}

bool SqlQuery::isPragma()
{
    return startsWithKeyword(_sql, "PRAGMA");
}

QString SqlQuery::estimatedQuery() const
{
    QString query = QString::fromUtf8(_sql);
    for (const auto &[name, value] : _boundValues) {
        const qsizetype at = name.isEmpty() ? -1 : query.indexOf(name);
        if (at >= 0) {
            query.replace(at, name.size(), value);
        }
    }
    return query;
}

bool SqlQuery::exec()
{
    if (!_stmt) {
        qCWarning(lcSql) << "Can't exec query, statement unprepared.";
        return false;
    }

    // These run when the caller steps through their rows.
    if (isSelect() || isPragma()) {
        return true;
    }

    int n = 0;
    while (true) {
        if (lcSql().isDebugEnabled()) {
            if (!_boundValues.isEmpty()) {
                char *expanded = sqlite3_expanded_sql(_stmt);
                qCDebug(lcSql) << "SQL exec: Estimated query:" << estimatedQuery() << "Actual query:" << expanded << "Try:" << n;
                sqlite3_free(expanded);
            } else {
                qCDebug(lcSql) << "SQL exec:" << _sql << "Try:" << n;
            }
        }
        _errorId = sqlite3_step(_stmt);
        if (_errorId == SQLITE_DONE || _errorId == SQLITE_ROW) {
            break;
        }
        qCWarning(lcSql) << "SQL exec failed" << _sql << QString::fromUtf8(sqlite3_errmsg(_db));
        if (!isBusyCode(_errorId) || n + 1 >= attemptsOnBusy()) {
            break;
        }
        ++n;
    }

    if (_errorId == SQLITE_DONE || _errorId == SQLITE_ROW) {
        qCDebug(lcSql) << "Last exec affected" << numRowsAffected() << "rows.";
    } else {
        _error = QString::fromUtf8(sqlite3_errmsg(_db));
        qCWarning(lcSql) << "Sqlite exec statement error:" << _errorId << _error << "in" << _sql;
        if (_errorId == SQLITE_IOERR) {
            qCWarning(lcSql) << "IOERR extended errcode: " << sqlite3_extended_errcode(_db);
            qCWarning(lcSql) << "IOERR system errno: " << sqlite3_system_errno(_db);
        }
    }
    return _errorId == SQLITE_DONE;
}

SqlQuery::NextResult SqlQuery::next()
{
    // Only the first step may wait for a lock: a later one would repeat rows.
    const bool firstStep = !sqlite3_stmt_busy(_stmt);
    int n = 0;
    while (true) {
        _errorId = sqlite3_step(_stmt);
        if (!firstStep || !isBusyCode(_errorId) || n + 1 >= attemptsOnBusy()) {
            break;
        }
        ++n;
    }

    NextResult result;
    result.ok = _errorId == SQLITE_ROW || _errorId == SQLITE_DONE;
    result.hasData = _errorId == SQLITE_ROW;
    if (!result.ok) {
        _error = QString::fromUtf8(sqlite3_errmsg(connection()));
        qCWarning(lcSql) << "Sqlite step statement error:" << _errorId << _error << "in" << _sql;
    }
    return result;
}

bool SqlQuery::logBindings() const
{
    return lcSql().isDebugEnabled() && !_boundValues.isEmpty();
}

void SqlQuery::setBoundValueText(int pos, const QString &text)
{
    if (pos >= 1 && pos <= _boundValues.size()) {
        _boundValues[pos - 1].second = text;
    }
}

void SqlQuery::bindValueInternal(int pos, const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::Bool:
    case QMetaType::Int:
        bindIntInternal(pos, value.toInt());
        return;
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        bindInt64Internal(pos, value.toLongLong());
        return;
    case QMetaType::Double:
        if (!hasStatement()) {
            return;
        }
        if (const int res = sqlite3_bind_double(_stmt, pos, value.toDouble()); res != SQLITE_OK) {
            reportBindingFailure(pos, res, value);
        }
        return;
    case QMetaType::QByteArray:
        bindBytesInternal(pos, value.toByteArray());
        return;
    case QMetaType::QString:
        bindStringInternal(pos, value.toString());
        return;
    case QMetaType::QTime:
        bindTextInternal(pos, value.toTime().toString(QStringLiteral("hh:mm:ss.zzz")));
        return;
    case QMetaType::QDateTime:
        bindTextInternal(pos, value.toDateTime().toString(QStringLiteral("yyyy-MM-ddThh:mm:ss.zzz")));
        return;
    default:
        bindTextInternal(pos, value.toString());
        return;
    }
}

void SqlQuery::bindIntInternal(int pos, int value)
{
    if (!hasStatement()) {
        return;
    }
    if (const int res = sqlite3_bind_int(_stmt, pos, value); res != SQLITE_OK) {
        reportBindingFailure(pos, res, value);
    }
}

void SqlQuery::bindInt64Internal(int pos, qint64 value)
{
    if (!hasStatement()) {
        return;
    }
    if (const int res = sqlite3_bind_int64(_stmt, pos, value); res != SQLITE_OK) {
        reportBindingFailure(pos, res, value);
    }
}

void SqlQuery::bindBytesInternal(int pos, const QByteArray &value)
{
    if (!hasStatement()) {
        return;
    }
    // A null array binds as empty text, never as NULL: constData() is never null.
    if (const int res = sqlite3_bind_text(_stmt, pos, value.constData(), static_cast<int>(value.size()), SQLITE_TRANSIENT); res != SQLITE_OK) {
        reportBindingFailure(pos, res, value);
    }
}

void SqlQuery::bindStringInternal(int pos, const QString &value)
{
    if (!value.isNull()) {
        bindTextInternal(pos, value);
        return;
    }
    if (!hasStatement()) {
        return;
    }
    if (const int res = sqlite3_bind_null(_stmt, pos); res != SQLITE_OK) {
        reportBindingFailure(pos, res, value);
    }
}

void SqlQuery::bindTextInternal(int pos, const QString &text)
{
    if (!hasStatement()) {
        return;
    }
    // Even a null string binds as text here: utf16() is never null.
    const int res = sqlite3_bind_text16(_stmt, pos, text.utf16(), static_cast<int>(text.size() * sizeof(char16_t)), SQLITE_TRANSIENT);
    if (res != SQLITE_OK) {
        reportBindingFailure(pos, res, text);
    }
}

bool SqlQuery::hasStatement() const
{
    if (!_stmt) {
        // Binding to a query that failed to prepare is a caller's mistake.
        VX_ASSERT(false);
        return false;
    }
    return true;
}

void SqlQuery::reportBindingFailure(int pos, int res, const QVariant &value) const
{
    qCWarning(lcSql) << "ERROR binding SQL value:" << value << "at" << pos << "error:" << res;
    VX_ASSERT(false);
}

QString SqlQuery::stringValue(int index)
{
    const auto *text = static_cast<const char16_t *>(sqlite3_column_text16(_stmt, index));
    // The byte count must be asked after the text, which may convert the value.
    const int bytes = sqlite3_column_bytes16(_stmt, index);
    return text ? QString(reinterpret_cast<const QChar *>(text), bytes / 2) : QString();
}

int SqlQuery::intValue(int index)
{
    return sqlite3_column_int(_stmt, index);
}

quint64 SqlQuery::int64Value(int index)
{
    return static_cast<quint64>(sqlite3_column_int64(_stmt, index));
}

QByteArray SqlQuery::baValue(int index)
{
    const auto *data = static_cast<const char *>(sqlite3_column_blob(_stmt, index));
    const int bytes = sqlite3_column_bytes(_stmt, index);
    return QByteArray(data, bytes);
}

bool SqlQuery::nullValue(int index)
{
    return sqlite3_column_type(_stmt, index) == SQLITE_NULL;
}

int SqlQuery::numRowsAffected()
{
    sqlite3 *db = connection();
    return db ? sqlite3_changes(db) : 0;
}

void SqlQuery::finish()
{
    if (!_stmt) {
        return;
    }
    storeResult(sqlite3_finalize(_stmt));
    _stmt = nullptr;
    if (_sqldb) {
        _sqldb->_liveQueries.remove(this);
    }
}

void SqlQuery::reset_and_clear_bindings()
{
    if (!_stmt) {
        return;
    }
    storeResult(sqlite3_reset(_stmt));
    storeResult(sqlite3_clear_bindings(_stmt));
}

} // namespace VXS
