/*
 * Carries one account request from sendRequest to a single ending. sendRequest builds the request,
 * then either leaves the job parked in the account's queue or sends it and gives the reply to
 * adoptRequest, which ties its finished signal to slotFinished. From there the job is either
 * retried, which runs sendRequest again, or goes to complete, which emits the closing signals and
 * schedules the deletion. These paths and abort share the flags _sent, _ended and _finishing,
 * which keep the job from ending twice. The free functions word errors and log lines.
 */
#include "abstractnetworkjob.h"

#include "account.h"
#include "creds/abstractcredentials.h"
#include "httplogger.h"
#include "jobqueue.h"

#include "common/asserts.h"
#include "common/utility.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QLoggingCategory>
#include <QtCore/QMetaEnum>
#include <QtCore/QScopeGuard>
#include <QtCore/QXmlStreamReader>

#include <optional>

namespace VXS {

namespace {
    // The category starts at info level, so the qCDebug lines below, such as the reasons for not
    // retrying, appear only when debug output is enabled for it.
    Q_LOGGING_CATEGORY(lcNetworkJob, "sync.networkjob", QtInfoMsg)

    const QByteArray errorStringHeader = QByteArrayLiteral("VX-ErrorString");
    // A request that carries this header is exempt from the redirect handling in slotFinished: its
    // redirect goes straight to finished().
    const QByteArray connectionValidatorHeader = QByteArrayLiteral("VX-Connection-Validator");

    /** The server's own text for the failure; a header without words tells a person nothing and is passed over. */
    QString serverErrorString(const QNetworkReply &reply)
    {
        return QString::fromUtf8(reply.rawHeader(errorStringHeader)).trimmed();
    }

    /** The positive number of seconds TESSARYN_TIMEOUT holds, or nothing. */
    std::optional<std::chrono::seconds> timeoutFromEnvironment()
    {
        bool ok = false;
        const int seconds = qEnvironmentVariableIntValue("TESSARYN_TIMEOUT", &ok);
        if (ok && seconds > 0) {
            return std::chrono::seconds(seconds);
        }
        return std::nullopt;
    }

    bool hasRedirectTarget(const QNetworkReply &reply)
    {
        return !reply.attribute(QNetworkRequest::RedirectionTargetAttribute).isNull();
    }
}

// Both statics read the variable while the library loads. With 120 they become true and 120 s;
// when it is unset, 0 or "2m" they become false and 300 s. A job copies httpTimeout when it is
// constructed, so a later change does not reach existing jobs.
const bool AbstractNetworkJob::httpTimeoutFromEnvironment = timeoutFromEnvironment().has_value();
std::chrono::seconds AbstractNetworkJob::httpTimeout = timeoutFromEnvironment().value_or(AbstractNetworkJob::DefaultHttpTimeout);

AbstractNetworkJob::AbstractNetworkJob(Account *account, const QUrl &baseUrl, const QString &path, QObject *parent)
    : QObject(parent)
    , _account(account)
    , _baseUrl(baseUrl)
    , _path(path)
{
}

AbstractNetworkJob::~AbstractNetworkJob()
{
    if (!_finished && !_aborted && !_timedout) {
        qCCritical(lcNetworkJob) << "Deleting running job" << this;
    }
    if (_reply) {
        // Comes before the abort below: abort() makes a running reply emit finished, which would
        // otherwise call slotFinished on a job that is being destroyed.
        disconnect(_reply, nullptr, this, nullptr);
        // A reply whose queued start has not run yet still reads the body then,
        // even after an abort (which already counts it as finished): the body goes
        // with the reply, not with this job.
        if (_requestBody && _requestBody->parent() == this && (!_reply->isFinished() || _aborted)) {
            _requestBody->setParent(_reply);
        }
        if (_deletedByEventLoop && _finished && !_aborted && _reply->isFinished()) {
            // The event loop runs this job's deferred delete only once the reply's
            // finishing signals are over, and a finished reply emits none after
            // them: it can go now rather than one more event later.
            delete _reply.data();
        } else {
            _reply->abort();
            _reply->deleteLater();
        }
    }
}

bool AbstractNetworkJob::event(QEvent *event)
{
    // QObject::event deletes this object for a DeferredDelete, so the flag must be set before the
    // call; the destructor reads it to decide how the reply is freed.
    if (event->type() == QEvent::DeferredDelete) {
        _deletedByEventLoop = true;
    }
    return QObject::event(event);
}

Account *AbstractNetworkJob::account() const
{
    return _account;
}

void AbstractNetworkJob::start()
{
    qCInfo(lcNetworkJob) << "Created" << this << "for" << parent();
}

void AbstractNetworkJob::sendRequest(const QByteArray &verb, const QNetworkRequest &request, QIODevice *requestBody)
{
    // Set before the account check, so that a job without an account also counts as sent. It then
    // ends through slotFinished, possibly before sendRequest returns; the caller can still use the
    // job, because its deletion is deferred.
    _sent = true;
    if (!_account) {
        slotFinished();
        return;
    }
    _verb = verb;
    _request = request;
    // Large compressed listings are legitimate; the size limit stays with the server.
    _request.setDecompressedSafetyCheckThreshold(-1);
    _request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, _storeInCache);
    if (_cacheLoadControl) {
        _request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, *_cacheLoadControl);
    }
    _requestBody = requestBody;
    if (_requestBody && _requestBody->parent() != this) {
        // Owned from the hand-over on, so that a job that ends while parked frees it too.
        _requestBody->setParent(this);
    }
    // The URL is built from the job's base URL, path and query on every sending and replaces one
    // set in the request passed in.
    _request.setUrl(url());
    _request.setPriority(_priority);
    // Qt takes milliseconds: the default of 300 s becomes 300000. When the time is up, the reply
    // finishes with OperationCanceledError, which slotFinished reports as a time-out.
    _request.setTransferTimeout(static_cast<int>(std::chrono::milliseconds(_timeout).count()));

    // A job that the queue takes stays parked without a new reply. Verb, request and body are
    // stored by now, which is what retry() needs to send it later.
    if (!_isAuthenticationJob && _account->jobQueue()->enqueue(this)) {
        return;
    }
    adoptRequest(_fileTransfer ? _account->sendTransferRequest(_verb, _request.url(), _request, _requestBody)
                               : _account->sendRawRequest(_verb, _request.url(), _request, _requestBody));
}

void AbstractNetworkJob::adoptRequest(QPointer<QNetworkReply> reply)
{
    // The new reply is in place before the old one is dropped, and the old one is disconnected
    // before its abort, so its finished signal cannot end the job that now waits for the new
    // reply.
    if (QPointer<QNetworkReply> previous = std::exchange(_reply, reply)) {
        disconnect(previous, nullptr, this, nullptr);
        previous->abort();
        previous->deleteLater();
    }
    if (!_reply) {
        // The account could not send it (no access manager).
        slotFinished();
        return;
    }
    // Keeps the request as it was really sent, so that headers added on the way, such as
    // Original-Request-ID, go out again with a retry.
    _request = _reply->request();
    connect(_reply, &QNetworkReply::finished, this, &AbstractNetworkJob::slotFinished);
    newReplyHook(_reply);
}

void AbstractNetworkJob::newReplyHook(QNetworkReply *)
{
}

void AbstractNetworkJob::slotFinished()
{
    _finished = true;
    if (_ended) {
        return;
    }
    // A counter and not a flag, because a retry that cannot be sent calls slotFinished again from
    // within this one. The guard touches the job on leaving, so receivers of the signals below
    // must not delete it directly.
    ++_finishing;
    const auto finishingDone = qScopeGuard([this] { --_finishing; });

    if (!_reply || !_account) {
        endWithoutReplyOrAccount();
        return;
    }
    if (auto *credentials = _account->credentials(); credentials && !ignoreCredentialFailure() && !credentials->stillValid(_reply)) {
        _account->invalidCredentialsEncountered();
        // The call above may have led to the account's deletion; the QPointer is null then, and
        // the queue must not be touched.
        if (!_account) {
            endWithoutReplyOrAccount();
            return;
        }
    }

    if (_reply->error() != QNetworkReply::NoError) {
        // The queue is asked before networkError is emitted: an attempt that will be repeated
        // returns here, with no error and no completion signal.
        if (_account->jobQueue()->retry(this)) {
            qCDebug(lcNetworkJob) << "Queued:" << this << "for retry";
            return;
        }
        // A cancellation that abort() did not ask for counts as a time-out. That is why abort()
        // sets _aborted before it aborts the reply.
        if (_reply->error() == QNetworkReply::OperationCanceledError && !_aborted) {
            _timedout = true;
        }
        Q_EMIT networkError(_reply);
    }

    // Receivers of networkError may have deleted the reply, so it is checked again before its
    // headers are read.
    if (!_reply) {
        endWithoutReplyOrAccount();
        return;
    }
    _responseTimestamp = _reply->rawHeader("Date");

    // A redirect is not necessarily a reply error, so it gets its own check here. If the queue
    // declines the retry, the job completes with the redirect reply, and finished() sees its
    // status.
    if (hasRedirectTarget(*_reply) && !_isAuthenticationJob && !_reply->request().hasRawHeader(connectionValidatorHeader)) {
        if (_account) {
            Q_EMIT _account->unknownConnectionState();
        }
        const QUrl target = _reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
        qCWarning(lcNetworkJob) << this << "Unsupported redirect on" << _reply->url().toDisplayString() << "to" << target.toDisplayString();
        Q_EMIT networkError(_reply);
        if (!_account) {
            endWithoutReplyOrAccount();
            return;
        }
        if (_account->jobQueue()->retry(this)) {
            qCWarning(lcNetworkJob) << "Retry Nr:" << _retryCount << _request.url().toDisplayString();
            return;
        }
        qCWarning(lcNetworkJob) << "Don't retry:" << _request.url().toDisplayString();
    }
    complete();
}

void AbstractNetworkJob::endWithoutReplyOrAccount()
{
    if (_ended) {
        return;
    }
    _finished = true;
    qCWarning(lcNetworkJob) << "Network job finished but reply and/or account is nullptr - aborting" << this;
    // Null is passed even if the reply still exists and only the account is gone, so receivers
    // must check the pointer.
    Q_EMIT networkError(nullptr);
    complete();
}

void AbstractNetworkJob::endAborted()
{
    if (_ended) {
        return;
    }
    _aborted = true;
    Q_EMIT networkError(_reply);
    complete();
}

void AbstractNetworkJob::complete()
{
    if (_ended) {
        return;
    }
    // Set before the first signal, so that an abort(), a retry() or another finish from within a
    // receiver or finished() cannot start a second completion.
    _ended = true;
    Q_EMIT aboutToFinishSignal();
    finished();
    // Asked before the signal: a caller that deletes itself later in response
    // (a propagator job does) is deleted after this job, not with it as its
    // child, so that this job's own deferred delete frees the reply.
    deleteLater();
    Q_EMIT finishedSignal();
    qCDebug(lcNetworkJob) << "Network job finished" << this;
}

bool AbstractNetworkJob::needsRetry() const
{
    if (_isAuthenticationJob) {
        qCDebug(lcNetworkJob) << "Not Retry auth job" << this << url().toDisplayString();
        return false;
    }
    // The count is the number of retry() calls so far: 0 to 4 allow another attempt, 5 does not.
    // retry() itself has no limit.
    if (_retryCount >= 5) {
        qCDebug(lcNetworkJob) << "Not Retry too many retries" << _retryCount << this << url().toDisplayString();
        return false;
    }
    if (!_reply) {
        return false;
    }
    if (hasRedirectTarget(*_reply)) {
        return true;
    }
    switch (_reply->error()) {
    case QNetworkReply::AuthenticationRequiredError:
        return true;
    // This error is worth another attempt only if the reply used HTTP/2; over HTTP/1.1 the job
    // ends with it.
    case QNetworkReply::ContentReSendError:
        return _reply->attribute(QNetworkRequest::Http2WasUsedAttribute).toBool();
    default:
        return false;
    }
}

void AbstractNetworkJob::retry()
{
    // The verb is stored by sendRequest once the account was found, so only a job that got that
    // far may be retried.
    VX_ENFORCE(!_verb.isEmpty());
    if (_ended) {
        return;
    }
    ++_retryCount;
    qCInfo(lcNetworkJob) << "Restarting" << this << "for the" << _retryCount << "time";
    if (_requestBody) {
        // A body that never went out (the job waited in the queue) can still be
        // read from the start; one that went out must be rewound.
        if (_requestBody->isSequential() && _reply) {
            qCWarning(lcNetworkJob) << "Can't resend request, body not suitable" << this;
            // Set first, so that slotFinished does not take the cancellation for a time-out. A
            // running reply ends the job through its finished signal; a finished one emits none
            // any more, so the job is ended directly.
            _aborted = true;
            if (_reply->isRunning()) {
                _reply->abort();
            } else {
                endAborted();
            }
            return;
        }
        if (!_requestBody->isSequential()) {
            _requestBody->seek(0);
        }
    }
    sendRequest(_verb, _request, _requestBody);
}

void AbstractNetworkJob::abort()
{
    if (_ended) {
        // Within the finish handling (a subclass's finished): the job ends as it
        // was going to, but callers must see that it was aborted.
        if (_reply) {
            _aborted = true;
        }
        return;
    }
    _aborted = true;
    // Nobody was promised an ending for a job that was never sent: it is deleted without any
    // signal.
    if (!_sent) {
        _ended = true;
        deleteLater();
        return;
    }
    if (_reply && _reply->isRunning()) {
        // The reply finishes with OperationCanceledError and slotFinished ends the job.
        _reply->abort();
        return;
    }
    // While slotFinished runs, it ends the job itself; ending it here too would emit the
    // completion signals in the middle of its work.
    if (_finishing == 0) {
        // Parked (before its first sending or for a retry): nothing else would end it.
        endAborted();
    }
}

QUrl AbstractNetworkJob::url() const
{
    return Utility::concatUrlPath(_baseUrl, _path, _query);
}

QString AbstractNetworkJob::errorString() const
{
    // Comes first because the reply of a timed-out job would only speak of a canceled operation.
    // After it, the server's own text goes before Qt's.
    if (_timedout) {
        return tr("Connection timed out");
    }
    if (_reply) {
        if (const QString serverText = serverErrorString(*_reply); !serverText.isEmpty()) {
            return serverText;
        }
        return networkReplyErrorString(*_reply);
    }
    if (_aborted) {
        return tr("Operation canceled");
    }
    return tr("Unknown error: network reply was deleted");
}

QString AbstractNetworkJob::errorStringParsingBody(QByteArray *body)
{
    const QString base = errorString();
    if (base.isEmpty() || !_reply) {
        return {};
    }
    // Reading empties the reply, so a second call, or a finished() that reads later, finds no
    // body; callers that need the bytes take them through the parameter.
    const QByteArray replyBody = _reply->readAll();
    if (body) {
        *body = replyBody;
    }
    if (!serverErrorString(*_reply).isEmpty()) {
        return base;
    }
    return errorMessage(base, replyBody);
}

int AbstractNetworkJob::httpStatusCode() const
{
    return _reply ? _reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() : 0;
}

QByteArray AbstractNetworkJob::requestId() const
{
    return _reply ? _reply->request().rawHeader("X-Request-ID") : QByteArray();
}

QDateTime AbstractNetworkJob::responseQTimeStamp() const
{
    if (_responseTimestamp.isEmpty()) {
        return {};
    }
    return Utility::parseRFC1123Date(QString::fromUtf8(_responseTimestamp));
}

QString AbstractNetworkJob::replyStatusString() const
{
    VX_ASSERT(_reply);
    if (!_reply || _reply->error() == QNetworkReply::NoError) {
        return _reply ? QStringLiteral("OK") : errorString();
    }
    // A timed-out job, for example, gives "Connection timed out, OperationCanceledError".
    return QStringLiteral("%1, %2").arg(errorString(), QString::fromLatin1(QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(_reply->error())));
}

QString extractErrorMessage(const QByteArray &errorResponse)
{
    QXmlStreamReader reader(errorResponse);
    // For an empty body or one that is not XML there is no element, the name stays empty and the
    // result is empty.
    reader.readNextStartElement();
    if (reader.name() != QLatin1String("error")) {
        return {};
    }
    QString exception;
    while (!reader.atEnd() && !reader.hasError()) {
        reader.readNext();
        if (!reader.isStartElement()) {
            continue;
        }
        if (reader.name() == QLatin1String("message")) {
            const QString message = reader.readElementText(QXmlStreamReader::SkipChildElements);
            if (!message.isEmpty()) {
                // A message that is not empty wins at once, even after an exception element; an
                // empty one is skipped, so the exception text can still be returned.
                return message;
            }
        } else if (reader.name() == QLatin1String("exception")) {
            exception = reader.readElementText(QXmlStreamReader::SkipChildElements);
        }
    }
    return exception;
}

QString errorMessage(const QString &baseError, const QByteArray &body)
{
    const QString message = extractErrorMessage(body);
    return message.isEmpty() ? baseError : QStringLiteral("%1 (%2)").arg(baseError, message);
}

QString networkReplyErrorString(const QNetworkReply &reply)
{
    const QString base = reply.errorString();
    const int status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QString reason = reply.attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    // Qt's text for a 404 contains the reason "Not Found", so it is replaced by: Server replied
    // "404 Not Found" to "GET ...". Without a reason phrase, as over HTTP/2, or without a status,
    // Qt's text stays.
    if (reason.isEmpty() || status == 0 || !base.contains(reason)) {
        return base;
    }
    return QCoreApplication::translate("AbstractNetworkJob", "Server replied \"%1 %2\" to \"%3 %4\"")
        .arg(QString::number(status), reason, QString::fromLatin1(HttpLogger::requestVerb(reply)), reply.request().url().toDisplayString());
}

} // namespace VXS

QDebug operator<<(QDebug debug, const VXS::AbstractNetworkJob *job)
{
    // Restores the stream's spacing and quoting on return, so the rest of the caller's log line
    // keeps its format.
    QDebugStateSaver saver(debug);
    debug.nospace().noquote();
    if (!job) {
        return debug << "VXS::AbstractNetworkJob(nullptr)";
    }
    debug << job->metaObject()->className() << "(" << job->url().toDisplayString() << ", " << job->verb();
    if (const QNetworkReply *reply = job->reply()) {
        debug << ", Original-Request-ID: " << reply->request().rawHeader("Original-Request-ID") << ", X-Request-ID: "
              << reply->request().rawHeader("X-Request-ID");
        const QByteArray serverError = reply->rawHeader("VX-ErrorString");
        if (!serverError.isEmpty()) {
            debug << ", Error:" << serverError;
        }
        if (reply->error() != QNetworkReply::NoError) {
            debug << ", NetworkError: " << reply->errorString();
        }
    }
    if (job->timedOut()) {
        debug << ", timed out";
    }
    return debug << ")";
}
