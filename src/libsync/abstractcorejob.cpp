/*
 * Keeps the access manager for the concrete factories without owning it, and passes what their
 * reply handlers produce on to the CoreJob.
 */
#include "abstractcorejob.h"

namespace VXS {

AbstractCoreJobFactory::AbstractCoreJobFactory(QNetworkAccessManager *nam)
    : _nam(nam)
{
}

AbstractCoreJobFactory::~AbstractCoreJobFactory() = default;

void AbstractCoreJobFactory::setJobResult(CoreJob *job, const QVariant &result)
{
    job->setResult(result);
}

void AbstractCoreJobFactory::setJobError(CoreJob *job, const QString &errorMessage)
{
    job->setError(errorMessage);
}

} // namespace VXS
