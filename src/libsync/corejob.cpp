/*
 * Records a request's outcome and announces it, with the result and the error text themselves
 * serving as the marker that the job has finished.
 */
#include "corejob.h"

#include "common/asserts.h"

#include <QtNetwork/QNetworkReply>

namespace VXS {

CoreJob::CoreJob(QNetworkReply *reply, QObject *parent)
    : QObject(parent)
    , _reply(reply)
{
    // Replaces whatever parent the reply had, so it is deleted along with the job.
    _reply->setParent(this);
}

CoreJob::~CoreJob() = default;

bool CoreJob::assertNotFinished() const
{
    // Both conditions are reported, so the log shows which outcome came first.
    VX_ASSERT(_result.isNull());
    VX_ASSERT(_errorMessage.isEmpty());
    return _result.isNull() && _errorMessage.isEmpty();
}

void CoreJob::setResult(const QVariant &result)
{
    VX_ENSURE_OR(assertNotFinished(), return);
    // Stored before the signal, because directly connected slots read the outcome during the emit.
    _success = true;
    _result = result;
    Q_EMIT finished();
}

void CoreJob::setError(const QString &errorMessage)
{
    VX_ENSURE_OR(assertNotFinished(), return);
    _errorMessage = errorMessage;
    Q_EMIT finished();
}

} // namespace VXS
