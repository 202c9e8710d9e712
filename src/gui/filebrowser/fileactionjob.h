#pragma once

#include "gui/tessaryngui_export.h"

#include "libsync/networkjobs/simplenetworkjob.h"

namespace VXS {

/**
 * One change the file browser sends to the server (a WebDAV request below a
 * root URL). It is repeated at most once, after an authentication challenge
 * on its first reply; a redirect or any other failure is never repeated, so
 * that a change cannot land twice or on another address.
 */
class TESSARYN_GUI_EXPORT FileActionJob : public SimpleNetworkJob
{
    Q_OBJECT

public:
    /** body may be null (no body); it becomes the job's child when sent. */
    FileActionJob(Account *account, const QUrl &rootUrl, const QString &path, const QByteArray &verb, QIODevice *body,
        const QNetworkRequest &request, QObject *parent);

    bool needsRetry() const override;

protected:
    void newReplyHook(QNetworkReply *reply) override;

private:
    int _replyCount = 0;
};

} // namespace VXS
