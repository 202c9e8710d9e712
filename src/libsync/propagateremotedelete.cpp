/*
 * Sends a DELETE request for one item and, once the server confirms it is gone, drops the item's
 * journal rows. It also holds the reply handling that item jobs can share: reading a reply's
 * error, recording it in the item and turning it into an item status. A delete runs from start()
 * to slotDeleteJobFinished(), which records the reply first, then judges the network error, then
 * the HTTP code. The journal is touched only after both checks pass, so a failed delete keeps its
 * rows.
 */
#include "propagateremotedelete.h"

#include "libsync/networkjobs/deletejob.h"

#include "common/syncjournaldb.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QLoggingCategory>

namespace VXS {

namespace {
    Q_LOGGING_CATEGORY(lcRemoteDelete, "sync.propagator.remotedelete", QtInfoMsg)

    void requestAnotherSync(bool *anotherSyncNeeded)
    {
        if (anotherSyncNeeded) {
            *anotherSyncNeeded = true;
        }
    }

    bool isMaintenanceBody(const QByteArray &body)
    {
        // The raw string keeps the backslashes literal, and the angle brackets make the exception
        // name match only as the complete text of an XML element.
        return body.contains(R"(>Sabre\DAV\Exception\ServiceUnavailable<)") && !body.contains("Storage is temporarily not available");
    }
}

SyncFileItem::Status classifyNetworkError(QNetworkReply::NetworkError error, int httpCode, bool *anotherSyncNeeded, const QByteArray &errorBody)
{
    // This has to come before the range check below: RemoteHostClosedError is 2 in Qt, so it would
    // otherwise count as fatal.
    if (error == QNetworkReply::RemoteHostClosedError) {
        return SyncFileItem::NormalError;
    }
    // Connection, time-out, cancellation, TLS and proxy failures: nothing on this run will fare better.
    if (error != QNetworkReply::NoError && error < 200) {
        return SyncFileItem::FatalError;
    }
    // Qt numbers content, protocol and server errors from 201 up, so those are told apart here by
    // HTTP status.
    switch (httpCode) {
    case 423: // Locked
        requestAnotherSync(anotherSyncNeeded);
        return SyncFileItem::Message;
    case 425: // Too Early
        return SyncFileItem::Message;
    case 502: // Bad Gateway
        requestAnotherSync(anotherSyncNeeded);
        return SyncFileItem::SoftError;
    case 412: // Precondition Failed
        return SyncFileItem::SoftError;
    case 503:
        // With an empty body, as both callers in this file pass, a 503 comes out as NormalError.
        return isMaintenanceBody(errorBody) ? SyncFileItem::FatalError : SyncFileItem::NormalError;
    default:
        return SyncFileItem::NormalError;
    }
}

QNetworkReply::NetworkError replyNetworkError(const AbstractNetworkJob &job)
{
    // UnknownNetworkError is 99, below the limit of 200 in classifyNetworkError(), so a job
    // without a reply ends as FatalError.
    return job.reply() ? job.reply()->error() : QNetworkReply::UnknownNetworkError;
}

QString replyReasonPhrase(const AbstractNetworkJob &job)
{
    return job.reply() ? job.reply()->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString() : QString();
}

void recordReplyInItem(SyncFileItem &item, const AbstractNetworkJob &job)
{
    item._httpErrorCode = static_cast<quint16>(job.httpStatusCode());
    item.setReplyStamp(job.responseTimestamp(), job.requestId());
}

std::optional<ReplyFailure> createdReplyFailure(const AbstractNetworkJob &job, bool *anotherSyncNeeded)
{
    const int httpCode = job.httpStatusCode();
    const auto error = replyNetworkError(job);
    if (error != QNetworkReply::NoError) {
        return ReplyFailure{classifyNetworkError(error, httpCode, anotherSyncNeeded, {}), job.errorString()};
    }
    // A reply can succeed without creating anything: a 204 carries no network error, yet is
    // reported here as a NormalError.
    if (httpCode != 201) {
        return ReplyFailure{SyncFileItem::NormalError,
            QCoreApplication::translate("PropagateItemJob", "Wrong HTTP code returned by server. Expected 201, but received \"%1 %2\".")
                .arg(httpCode)
                .arg(replyReasonPhrase(job))};
    }
    return std::nullopt;
}

void abortRequestOf(PropagatorJob &job, AbstractNetworkJob *request, PropagatorJob::AbortType abortType)
{
    // The request is null when the abort arrives before start() has created one.
    if (request) {
        request->abort();
    }
    if (abortType == PropagatorJob::Asynchronous) {
        Q_EMIT job.abortFinished();
    }
}

void PropagateRemoteDelete::abort(PropagatorJob::AbortType abortType)
{
    abortRequestOf(*this, _job, abortType);
}

void PropagateRemoteDelete::start()
{
    if (propagator()->_abortRequested) {
        return;
    }
    qCDebug(lcRemoteDelete) << _item;
    _job = new DeleteJob(propagator()->account(), propagator()->webDavUrl(), propagator()->fullRemotePath(_item->_file), this);
    connect(_job.data(), &AbstractNetworkJob::finishedSignal, this, &PropagateRemoteDelete::slotDeleteJobFinished);
    joinActiveJobs();
    _job->start();
}

void PropagateRemoteDelete::slotDeleteJobFinished()
{
    // Balances joinActiveJobs() in start(), ahead of every return below.
    leaveActiveJobs();
    recordReplyInItem(*_item, *_job);
    const auto error = replyNetworkError(*_job);
    // Reads back what recordReplyInItem() has just stored, so that call must stay above.
    const int httpCode = _item->_httpErrorCode;

    // Qt reports a 404 as ContentNotFoundError. Letting it through takes it past the status check
    // below to the journal cleanup; classified here, it would end as NormalError.
    if (error != QNetworkReply::NoError && error != QNetworkReply::ContentNotFoundError) {
        done(classifyNetworkError(error, httpCode, &propagator()->_anotherSyncNeeded, {}), _job->errorString());
        return;
    }
    // Other success codes fail too: a 207, for instance, can carry failures for single resources
    // in its body, so the rows stay.
    if (httpCode != 204 && httpCode != 404) {
        done(SyncFileItem::NormalError,
            tr("Wrong HTTP code returned by server. Expected 204, but received \"%1 %2\".").arg(httpCode).arg(replyReasonPhrase(*_job)));
        return;
    }
    // 404: somebody else deleted it already, which is what was asked for.
    // Nothing is left below a removed path either: rows there (a killed run may
    // have left some below a file that was a directory) would never be visited again.
    propagator()->_journal->deleteFileRecord(propagator()->recordPath(_item->_originalFile), true);
    propagator()->_journal->commit(QStringLiteral("Remote Remove"));
    done(SyncFileItem::Success);
}

} // namespace VXS
