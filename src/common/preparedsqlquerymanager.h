#pragma once

#include "ownsql.h"

#include <array>

namespace VXS {

class PreparedSqlQueryManager;

/**
 * A use of one cached statement. Ending the use resets the statement and clears
 * its bindings, so the next user starts afresh; the statement itself stays
 * prepared.
 */
class TESSARYN_CSYNC_EXPORT PreparedSqlQuery
{
public:
    ~PreparedSqlQuery();
    PreparedSqlQuery(const PreparedSqlQuery &) = default;
    PreparedSqlQuery &operator=(const PreparedSqlQuery &) = default;

    explicit operator bool() const { return _ok; }

    SqlQuery *operator->() const { return _query; }
    SqlQuery &operator*() const & { return *_query; }

private:
    PreparedSqlQuery(SqlQuery *query, bool ok = true);

    SqlQuery *_query;
    bool _ok;

    friend class PreparedSqlQueryManager;
};

/**
 * The journal's frequent statements, each prepared once per open connection
 * and kept under its key.
 */
class TESSARYN_CSYNC_EXPORT PreparedSqlQueryManager
{
public:
    // The numbers are fixed: each names the statement the journal keeps there.
    enum Key {
        GetFileRecordQuery, // 0
        GetFileRecordQueryByInode, // 1
        GetFileRecordsByFileIdQuery, // 2
        GetFilesBelowPathQuery, // 3
        GetAllFilesQuery, // 4
        ListFilesInPathQuery, // 5
        SetFileRecordQuery, // 6
        SetFileRecordChecksumQuery, // 7
        GetDownloadInfoQuery, // 8
        SetDownloadInfoQuery, // 9
        DeleteDownloadInfoQuery, // 10
        GetUploadInfoQuery, // 11
        GetAllUploadInfosQuery, // 12
        SetUploadInfoQuery, // 13
        DeleteUploadInfoQuery, // 14
        DeleteFileRecordPhash, // 15
        DeleteFileRecordRecursively, // 16
        GetErrorBlacklistQuery, // 17
        SetErrorBlacklistQuery, // 18
        GetSelectiveSyncListQuery, // 19
        GetChecksumTypeIdQuery, // 20
        GetChecksumTypeQuery, // 21
        InsertChecksumTypeQuery, // 22
        GetDataFingerprintQuery, // 23
        SetDataFingerprintQuery1, // 24
        SetDataFingerprintQuery2, // 25
        GetConflictRecordQuery, // 26
        SetConflictRecordQuery, // 27
        DeleteConflictRecordQuery, // 28
        GetRawPinStateQuery, // 29
        GetEffectivePinStateQuery, // 30
        GetSubPinsQuery, // 31
        GetItemTypesBelowPathQuery, // 32
        SetPinStateQuery, // 33
        WipePinStateQuery, // 34
        GetFileRecordsWithDirtyPlaceholdersQuery, // 35

        PreparedQueryCount
    };
    static_assert(PreparedQueryCount == 36);

    PreparedSqlQueryManager() = default;
    Q_DISABLE_COPY(PreparedSqlQueryManager)

    /** Prepares the statement of the key on db unless it is prepared already. */
    const PreparedSqlQuery get(Key key, const QByteArray &sql, SqlDatabase &db);
    /** A statement an earlier get() with SQL prepared on the open connection. */
    const PreparedSqlQuery get(Key key);

private:
    std::array<SqlQuery, PreparedQueryCount> _queries;
};

} // namespace VXS
