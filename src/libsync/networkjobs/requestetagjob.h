#pragma once

#include "propfindjob.h"

namespace VXS {

/** The current ETag of one path, normalised; a listing without one aborts the job. */
class TESSARYN_SYNC_EXPORT RequestEtagJob : public PropfindJob
{
    Q_OBJECT

public:
    RequestEtagJob(Account *account, const QUrl &rootUrl, const QString &path, QObject *parent = nullptr);

    const QString &etag() const { return _etag; }

private:
    QString _etag;
};

} // namespace VXS
