#pragma once

#include "tessarynsynclib.h"

#include <QtCore/QDebug>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QUrl>
#include <QtCore/QUrlQuery>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>

#include <chrono>
#include <optional>

class QIODevice;

namespace VXS {
class AbstractNetworkJob;
}

/** The job's class, URL and verb, its request ids and errors: the form every log line about a job uses. */
TESSARYN_SYNC_EXPORT QDebug operator<<(QDebug debug, const VXS::AbstractNetworkJob *job);

namespace VXS {

class Account;

/**
 * The base of every request an account sends: builds the final request, waits
 * in the account's job queue while it is blocked, sends through the account,
 * retries (at most 5 times), words errors for the user and ends in a fixed order:
 * `networkError` (only on error), `aboutToFinishSignal`, `finished`,
 * `finishedSignal`, then a deferred delete.
 *
 * Every job that has been sent (or parked) ends exactly once with
 * `finishedSignal`, also when it is aborted, dropped from a cleared queue or its
 * account goes away; `finished` may then find no reply, and `errorString` says why.
 */
class TESSARYN_SYNC_EXPORT AbstractNetworkJob : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::seconds DefaultHttpTimeout{300};

    /**
     * The time-out of every account's network jobs. Taken from TESSARYN_TIMEOUT
     * when the library loads (a value above 0), else DefaultHttpTimeout; the
     * application may replace it once at start-up with the settings file's value.
     */
    static std::chrono::seconds httpTimeout;
    /** True when httpTimeout came from TESSARYN_TIMEOUT: then the settings file has no say. */
    static const bool httpTimeoutFromEnvironment;

    AbstractNetworkJob(Account *account, const QUrl &baseUrl, const QString &path, QObject *parent = nullptr);
    ~AbstractNetworkJob() override;

    /** Aborts a running reply; a job that was never sent ends without it. */
    void abort();
    /** Sends the request once more (each call counts as one retry). */
    void retry();

    bool aborted() const { return _aborted; }
    bool timedOut() const { return _timedout; }
    int retryCount() const { return _retryCount; }
    QNetworkReply *reply() const { return _reply; }
    Account *account() const;
    QString path() const { return _path; }
    QByteArray verb() const { return _verb; }

    void setTimeout(std::chrono::seconds timeout) { _timeout = timeout; }
    std::chrono::seconds timeoutSec() const { return _timeout; }
    void setPriority(QNetworkRequest::Priority priority) { _priority = priority; }
    QNetworkRequest::Priority priority() const { return _priority; }
    /** An authentication job is never queued, never retried and exempt from the redirect rule. */
    void setAuthenticationJob(bool isAuthenticationJob) { _isAuthenticationJob = isAuthenticationJob; }
    bool isAuthenticationJob() const { return _isAuthenticationJob; }
    void setForceIgnoreCredentialFailure(bool ignore) { _forceIgnoreCredentialFailure = ignore; }
    bool ignoreCredentialFailure() const { return _forceIgnoreCredentialFailure || _isAuthenticationJob; }
    void setStoreInCache(bool storeInCache) { _storeInCache = storeInCache; }
    void setCacheLoadControl(QNetworkRequest::CacheLoadControl control) { _cacheLoadControl = control; }
    /** A file's bytes to or from the server: may go through either of the account's access managers. */
    void setFileTransfer(bool fileTransfer) { _fileTransfer = fileTransfer; }

    /** The user-readable error of the job. */
    QString errorString() const;
    /** errorString with the server's message from an XML error body; the body is stored in *body when given. */
    QString errorStringParsingBody(QByteArray *body = nullptr);
    /** The reply's HTTP status, 0 without reply or status. */
    int httpStatusCode() const;
    /** The "X-Request-ID" of the request the current reply carries. */
    QByteArray requestId() const;
    QByteArray responseTimestamp() const { return _responseTimestamp; }
    QDateTime responseQTimeStamp() const;

public Q_SLOTS:
    /** Subclasses build their request, call sendRequest, then this. */
    virtual void start();

    /** Whether a failed or redirected reply is worth another attempt. */
    virtual bool needsRetry() const;

protected Q_SLOTS:
    /** Called once for every reply the job takes on. */
    virtual void newReplyHook(QNetworkReply *reply);

    /** Reads the reply (which may be missing, see errorString) and emits the subclass's results. */
    virtual void finished() = 0;

Q_SIGNALS:
    /** The reply failed (null: the job ended without a reply or without its account). */
    void networkError(QNetworkReply *reply);
    void aboutToFinishSignal();
    void finishedSignal();

protected:
    void sendRequest(const QByteArray &verb, const QNetworkRequest &request = {}, QIODevice *requestBody = nullptr);
    QUrl url() const;
    void setQuery(const QUrlQuery &query) { _query = query; }
    QUrlQuery query() const { return _query; }
    /** "OK", or the error text with the name of the reply's error. */
    QString replyStatusString() const;

    bool event(QEvent *event) override;

private Q_SLOTS:
    void slotFinished();

private:
    friend class JobQueue;
    friend QDebug(::operator<<)(QDebug debug, const AbstractNetworkJob *job);

    void adoptRequest(QPointer<QNetworkReply> reply);
    /** Ends the job whose reply or account is gone. */
    void endWithoutReplyOrAccount();
    /** Ends an aborted job that no running reply will end. */
    void endAborted();
    /** The completion signals and the deferred delete, at most once. */
    void complete();

    QUrlQuery _query;
    QByteArray _responseTimestamp;
    QPointer<Account> _account;
    QUrl _baseUrl;
    QString _path;
    std::chrono::seconds _timeout = httpTimeout;
    bool _timedout = false;
    bool _aborted = false;
    bool _finished = false;
    bool _forceIgnoreCredentialFailure = false;
    QNetworkRequest _request;
    QByteArray _verb;
    QPointer<QNetworkReply> _reply;
    QPointer<QIODevice> _requestBody;
    bool _isAuthenticationJob = false;
    int _retryCount = 0;
    bool _storeInCache = false;
    bool _fileTransfer = false;
    std::optional<QNetworkRequest::CacheLoadControl> _cacheLoadControl;
    QNetworkRequest::Priority _priority = QNetworkRequest::NormalPriority;

    // The job went through sendRequest: from now on it must end with finishedSignal.
    bool _sent = false;
    // The completion (or the deletion of a job that was never sent) is under way.
    bool _ended = false;
    // slotFinished is running: an abort there leaves the ending to it.
    int _finishing = 0;
    // The job's deferred delete is running, outside any signal of its reply.
    bool _deletedByEventLoop = false;
};

/** The server's message of an XML error body ("message", else "exception"); empty for other bodies. */
TESSARYN_SYNC_EXPORT QString extractErrorMessage(const QByteArray &errorResponse);
/** The base text followed by " (message)" when the body holds a server message. */
TESSARYN_SYNC_EXPORT QString errorMessage(const QString &baseError, const QByteArray &body);
/** The reply's error text, or "Server replied ..." when that text merely repeats the reason phrase. */
TESSARYN_SYNC_EXPORT QString networkReplyErrorString(const QNetworkReply &reply);

} // namespace VXS
