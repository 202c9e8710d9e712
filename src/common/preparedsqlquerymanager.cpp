/*
 * Hands out cached statements by key: the overload with SQL prepares an empty slot, and the
 * returned handle resets it when destroyed.
 */
#include "preparedsqlquerymanager.h"

#include "asserts.h"

namespace VXS {

PreparedSqlQuery::PreparedSqlQuery(SqlQuery *query, bool ok)
    : _query(query)
    , _ok(ok)
{
}

PreparedSqlQuery::~PreparedSqlQuery()
{
    _query->reset_and_clear_bindings();
}

const PreparedSqlQuery PreparedSqlQueryManager::get(Key key)
{
    auto &query = _queries[key];
    VX_ENFORCE(query._stmt);
    return {&query};
}

const PreparedSqlQuery PreparedSqlQueryManager::get(Key key, const QByteArray &sql, SqlDatabase &db)
{
    auto &query = _queries[key];
    // A slot remembers its database object, so later calls must pass that same object.
    VX_ENFORCE(!query._sqldb || &db == query._sqldb);

    if (!query._stmt) {
        query._sqldb = &db;
        query._db = db.sqliteDb();
        return {&query, query.prepare(sql) == 0};
    }
    return {&query};
}

} // namespace VXS
