#pragma once

#include "gui/tessaryngui_export.h"

#include "libsync/networkjobs/simplenetworkjob.h"

namespace VXS {

/**
 * The retry rule of requests that change something on the server: another
 * attempt only after an authentication challenge (401) on the job's first
 * reply, and never for a redirect, so that a change cannot land twice or on
 * another address. replyCount is the number of replies the job has had.
 */
TESSARYN_GUI_EXPORT bool retryAfterFirstChallenge(const AbstractNetworkJob &job, int replyCount);

/**
 * A request of the administration and workspace clients: sent to exactly the
 * given URL (its query travels as the job's query items), repeated at most
 * once, and only when its first reply was an authentication failure; a
 * redirect is never followed nor repeated, so that a change cannot land twice
 * or on another address.
 */
class TESSARYN_GUI_EXPORT AdminJob : public SimpleNetworkJob
{
    Q_OBJECT

public:
    /** body may be null (no body); it becomes the job's child when sent. */
    AdminJob(Account *account, const QUrl &url, const QByteArray &verb, QIODevice *body, const QNetworkRequest &request, QObject *parent);

    bool needsRetry() const override;

    /** Aborts the job as soon as a reply buffers more than this many bytes; 0: no limit. */
    void setReplyLimit(qint64 bytes) { _replyLimit = bytes; }
    /** Whether the job was aborted for a reply over its limit. */
    bool replyTooLarge() const { return _replyTooLarge; }

protected:
    void newReplyHook(QNetworkReply *reply) override;

private:
    int _replyCount = 0;
    qint64 _replyLimit = 0;
    bool _replyTooLarge = false;
};

} // namespace VXS
