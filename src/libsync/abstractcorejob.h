#pragma once

#include "tessarynsynclib.h"

#include "corejob.h"

class QNetworkAccessManager;
class QUrl;

namespace VXS {

/**
 * The base of the factories for requests made outside an account's job queue
 * (before an account exists, or while its connection is being validated): a
 * factory sends one plain request on the access manager it was given and
 * returns a CoreJob that the caller watches.
 *
 * A factory is a cheap value; it may be dropped once startJob has returned.
 */
class TESSARYN_SYNC_EXPORT AbstractCoreJobFactory
{
public:
    /** The factory does not own the access manager; each concrete factory says who does. */
    explicit AbstractCoreJobFactory(QNetworkAccessManager *nam);
    virtual ~AbstractCoreJobFactory();

    AbstractCoreJobFactory(const AbstractCoreJobFactory &) = default;
    AbstractCoreJobFactory &operator=(const AbstractCoreJobFactory &) = default;
    AbstractCoreJobFactory(AbstractCoreJobFactory &&) = default;
    AbstractCoreJobFactory &operator=(AbstractCoreJobFactory &&) = default;

    /** Sends the request for the URL and returns at once a running job whose parent is `parent`. */
    virtual CoreJob *startJob(const QUrl &url, QObject *parent) = 0;

protected:
    // The reply handlers run after startJob has returned; these let them finish the job.
    static void setJobResult(CoreJob *job, const QVariant &result);
    static void setJobError(CoreJob *job, const QString &errorMessage);

    QNetworkAccessManager *nam() const { return _nam; }

private:
    QNetworkAccessManager *_nam;
};

} // namespace VXS
