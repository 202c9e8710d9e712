#pragma once

// What the journal's source files share.

#include "ownsql.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

namespace VXS {

/**
 * Prepares and runs one statement on the query. A PRAGMA or SELECT is stepped
 * once, since exec leaves it to the caller; its first column is the answer.
 */
bool runStatement(SqlQuery &query, const QByteArray &sql, QString *answer = nullptr);

/**
 * Hands the executed query's rows to row until it answers false or the rows run
 * out; false when a step fails.
 */
template <typename RowFunction>
bool stepThroughRows(SqlQuery &query, RowFunction row)
{
    while (true) {
        const auto next = query.next();
        if (!next.ok) {
            return false;
        }
        if (!next.hasData || !row()) {
            return true;
        }
    }
}

}
