#pragma once

#include "tessarynsynclib.h"

#include "syncfileitem.h"
#include "tessarynpropagator.h"

#include <QtCore/QByteArray>
#include <QtCore/QPointer>
#include <QtNetwork/QNetworkReply>

#include <optional>

namespace VXS {

class AbstractNetworkJob;
class DeleteJob;

/**
 * The item status of a failed request: connection-level errors stop the run
 * (a closed connection only fails the item), a locked or not-yet-ready item is
 * a message, a bad gateway or a failed precondition a soft error, and a
 * maintenance answer (503 with the server's service-unavailable exception and
 * no storage hint in errorBody) stops the run. 423 and 502 ask for another run
 * through anotherSyncNeeded (may be null).
 */
TESSARYN_SYNC_EXPORT SyncFileItem::Status classifyNetworkError(
    QNetworkReply::NetworkError error, int httpCode, bool *anotherSyncNeeded, const QByteArray &errorBody);

/** The network error of the job's reply; a job that ended without a reply counts as a failed connection. */
TESSARYN_SYNC_EXPORT QNetworkReply::NetworkError replyNetworkError(const AbstractNetworkJob &job);

/** The reply's HTTP reason phrase, for the wrong-code messages. */
TESSARYN_SYNC_EXPORT QString replyReasonPhrase(const AbstractNetworkJob &job);

/**
 * The abort of an item job that waits for one request: the request is
 * cancelled (its end reaches the job as a cancellation), and an asynchronous
 * abort is over at once.
 */
TESSARYN_SYNC_EXPORT void abortRequestOf(PropagatorJob &job, AbstractNetworkJob *request, PropagatorJob::AbortType abortType);

/** Copies the reply's HTTP status, "Date" and the request's id into the item, before the reply is judged. */
TESSARYN_SYNC_EXPORT void recordReplyInItem(SyncFileItem &item, const AbstractNetworkJob &job);

/** How an item job ends on a failed reply: the item status and the message for done(). */
struct ReplyFailure
{
    SyncFileItem::Status status;
    QString message;
};

/**
 * The failure of a request that was to create the item: an error reply, or any
 * status but 201 Created; none when the item was created. anotherSyncNeeded as
 * for classifyNetworkError.
 */
TESSARYN_SYNC_EXPORT std::optional<ReplyFailure> createdReplyFailure(const AbstractNetworkJob &job, bool *anotherSyncNeeded);

/**
 * Deletes on the server an item that was removed locally; a directory goes with
 * everything below it in one request. Gone already (404) counts as done.
 */
class TESSARYN_SYNC_EXPORT PropagateRemoteDelete : public PropagateItemJob
{
    Q_OBJECT

public:
    using PropagateItemJob::PropagateItemJob;

    /** A file delete lets the scheduler start one more job beside it. */
    bool isLikelyFinishedQuickly() const override { return !_item->isDirectory(); }
    void abort(VXS::PropagatorJob::AbortType abortType) override;

public Q_SLOTS:
    void start() override;

private Q_SLOTS:
    void slotDeleteJobFinished();

private:
    QPointer<DeleteJob> _job;
};

} // namespace VXS
