#include "archivetransfer.h"

#include "common/utility.h"
#include "libsync/accessmanager.h"
#include "libsync/account.h"
#include "libsync/creds/abstractcredentials.h"
#include "libsync/jobqueue.h"

#include <QtCore/QLocale>
#include <QtCore/QLoggingCategory>
#include <QtCore/QSaveFile>
#include <QtCore/QThread>
#include <QtNetwork/QNetworkCookie>
#include <QtNetwork/QNetworkCookieJar>
#include <QtNetwork/QNetworkProxy>
#include <QtNetwork/QSslConfiguration>
#include <QtNetwork/QSslKey>
#include <QtNetwork/QSslSocket>

#include <curl/curl.h>

#include <fcntl.h>

namespace VXS {

namespace {
    Q_LOGGING_CATEGORY(lcArchiveTransfer, "gui.workspaces.archivetransfer", QtInfoMsg)

    // libcurl's largest read buffer: the fewer pieces, the less work per byte.
    constexpr long transferBufferBytes = 512 * 1024;
    // How much of the archive may wait in the page cache before its write-back is started.
    constexpr qint64 writeBackStep = 16 * 1024 * 1024;

    bool curlReady()
    {
        // Once per process, on the thread that starts the first transfer, before any worker runs.
        static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
        return ready;
    }

    /** Whether the account's requests to the URL go without a proxy: the only case handed to libcurl. */
    bool reachedWithoutProxy(const QNetworkAccessManager &manager, const QUrl &url)
    {
        if (manager.proxyFactory()) {
            return false;
        }
        QNetworkProxy proxy = manager.proxy();
        if (proxy.type() == QNetworkProxy::DefaultProxy) {
            proxy = QNetworkProxyFactory::proxyForQuery(QNetworkProxyQuery(url)).value(0, QNetworkProxy(QNetworkProxy::DefaultProxy));
        }
        return proxy.type() == QNetworkProxy::NoProxy;
    }

    /**
     * The certificates the account's requests trust, in PEM: the default
     * configuration's with the user's approved ones added, as the access
     * manager builds it. A configuration that names no list of its own has the
     * toolkit look the system's roots up as well.
     */
    QByteArray trustedCertificates(const AccessManager &manager, const QSslConfiguration &base)
    {
        QSslConfiguration tls = base;
        const QSet<QSslCertificate> approved = manager.customTrustedCaCertificates();
        if (!approved.isEmpty()) {
            tls.addCaCertificates(approved.values());
        }
        QList<QSslCertificate> trusted = tls.caCertificates();
        QSslConfiguration listOnly = tls;
        listOnly.setCaCertificates(trusted);
        // The two differ only in whether the system's roots are loaded on demand.
        if (tls != listOnly) {
            trusted += QSslConfiguration::systemCaCertificates();
        }
        QByteArray pem;
        for (const QSslCertificate &certificate : std::as_const(trusted)) {
            pem += certificate.toPem();
        }
        return pem;
    }

    /** The lowest TLS minor version the configuration allows; 0 for a setting libcurl is not given. */
    int minimumTlsMinor(const QSslConfiguration &tls)
    {
        switch (tls.protocol()) {
        case QSsl::SecureProtocols:
        case QSsl::TlsV1_2OrLater:
            return 2;
        case QSsl::TlsV1_3OrLater:
            return 3;
        default:
            return 0;
        }
    }

    bool safeHeaderValue(const QByteArray &value)
    {
        return !value.contains('\r') && !value.contains('\n') && !value.contains('\0');
    }

    /** Failures before any answer that the account's own rules may still accept (an approved certificate). */
    bool tlsRefusal(int result)
    {
        switch (result) {
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_NOT_BUILT_IN:
            return true;
        default:
            return false;
        }
    }

    /** Has the system write the range to disk from now on, without waiting for it. */
    void startWriteBack(int descriptor, qint64 offset, qint64 length)
    {
#if defined(Q_OS_LINUX)
        sync_file_range(descriptor, offset, length, SYNC_FILE_RANGE_WRITE);
#else
        Q_UNUSED(descriptor);
        Q_UNUSED(offset);
        Q_UNUSED(length);
#endif
    }
}

std::optional<ArchiveTransfer::Request> ArchiveTransfer::requestFor(Account *account, const QUrl &url, std::chrono::seconds inactivityTimeout,
    qint64 errorBodyLimit)
{
    AccessManager *manager = account ? account->accessManager() : nullptr;
    AbstractCredentials *credentials = account ? account->credentials() : nullptr;
    // A parked queue waits for new credentials: the account's own job waits with it.
    if (!manager || !credentials || url.scheme() != QLatin1String("https") || account->jobQueue()->isBlocked() || !reachedWithoutProxy(*manager, url)) {
        return {};
    }
    const QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    if (!tls.localCertificate().isNull() || !tls.privateKey().isNull() || tls.peerVerifyMode() == QSslSocket::VerifyNone || minimumTlsMinor(tls) == 0) {
        return {};
    }
    Request request;
    request.url = url;
    request.trustedCertificates = trustedCertificates(*manager, tls);
    request.minimumTlsMinor = minimumTlsMinor(tls);
    request.inactivityTimeout = inactivityTimeout;
    request.errorBodyLimit = errorBodyLimit;
    if (request.trustedCertificates.isEmpty()) {
        return {};
    }

    // The headers the account's access manager puts on every request.
    const QByteArray requestId = AccessManager::generateRequestId();
    QList<QPair<QByteArray, QByteArray>> headers{{"User-Agent", Utility::userAgentString()}, {"Accept", "*/*"},
        {"Accept-Language", QLocale().name().toUtf8()}, {"X-Request-ID", requestId}, {"Original-Request-ID", requestId}};
    if (url.host(QUrl::FullyDecoded).compare(account->url().host(QUrl::FullyDecoded), Qt::CaseInsensitive) == 0) {
        if (const QByteArray authorization = credentials->authorizationHeader(); !authorization.isEmpty()) {
            headers.append({"Authorization", authorization});
        }
    }
    if (QNetworkCookieJar *jar = manager->cookieJar()) {
        QByteArrayList cookies;
        for (const QNetworkCookie &cookie : jar->cookiesForUrl(url)) {
            cookies.append(cookie.toRawForm(QNetworkCookie::NameAndValueOnly));
        }
        if (!cookies.isEmpty()) {
            headers.append({"Cookie", cookies.join("; ")});
        }
    }
    for (const auto &[name, value] : std::as_const(headers)) {
        if (!safeHeaderValue(value)) {
            return {};
        }
        request.headers.append(name + ": " + value);
    }
    return request;
}

ArchiveTransfer::ArchiveTransfer(const Request &request, QSaveFile *destination, QObject *parent)
    : QObject(parent)
    , _request(request)
    , _destination(destination)
{
}

ArchiveTransfer::~ArchiveTransfer()
{
    abort();
    if (_multi && _easy) {
        curl_multi_remove_handle(_multi, _easy);
    }
    if (_easy) {
        curl_easy_cleanup(_easy);
    }
    if (_multi) {
        curl_multi_cleanup(_multi);
    }
    curl_slist_free_all(_headerList);
}

bool ArchiveTransfer::setUp()
{
    if (!curlReady() || !_destination || !_destination->isOpen()) {
        return false;
    }
    _easy = curl_easy_init();
    _multi = curl_multi_init();
    if (!_easy || !_multi) {
        return false;
    }
    for (const QByteArray &header : std::as_const(_request.headers)) {
        curl_slist *extended = curl_slist_append(_headerList, header.constData());
        if (!extended) {
            return false;
        }
        _headerList = extended;
    }
    curl_blob trusted{const_cast<char *>(_request.trustedCertificates.constData()), size_t(_request.trustedCertificates.size()), CURL_BLOB_COPY};
    const long timeoutSeconds = long(_request.inactivityTimeout.count());
    const QByteArray url = _request.url.toEncoded(QUrl::FullyEncoded);
    // Every option must take: a transfer that runs with fewer checks than asked for is no transfer of ours.
    const bool ok = curl_easy_setopt(_easy, CURLOPT_URL, url.constData()) == CURLE_OK
        && curl_easy_setopt(_easy, CURLOPT_PROTOCOLS_STR, "https") == CURLE_OK && curl_easy_setopt(_easy, CURLOPT_HTTPGET, 1L) == CURLE_OK
        && curl_easy_setopt(_easy, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1)) == CURLE_OK
        && curl_easy_setopt(_easy, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK
        // An empty proxy also keeps libcurl from taking one from the environment.
        && curl_easy_setopt(_easy, CURLOPT_PROXY, "") == CURLE_OK && curl_easy_setopt(_easy, CURLOPT_NOSIGNAL, 1L) == CURLE_OK
        && curl_easy_setopt(_easy, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK && curl_easy_setopt(_easy, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK
        && curl_easy_setopt(_easy, CURLOPT_CAINFO, nullptr) == CURLE_OK && curl_easy_setopt(_easy, CURLOPT_CAPATH, nullptr) == CURLE_OK
        && curl_easy_setopt(_easy, CURLOPT_CAINFO_BLOB, &trusted) == CURLE_OK
        // Only the listed certificates anchor a chain, as in the toolkit.
        && curl_easy_setopt(_easy, CURLOPT_SSL_OPTIONS, long(CURLSSLOPT_NO_PARTIALCHAIN)) == CURLE_OK
        && curl_easy_setopt(_easy, CURLOPT_SSLVERSION, long(_request.minimumTlsMinor == 3 ? CURL_SSLVERSION_TLSv1_3 : CURL_SSLVERSION_TLSv1_2)) == CURLE_OK
        && curl_easy_setopt(_easy, CURLOPT_HTTPHEADER, _headerList) == CURLE_OK
        && curl_easy_setopt(_easy, CURLOPT_HEADERFUNCTION, &ArchiveTransfer::onHeader) == CURLE_OK
        && curl_easy_setopt(_easy, CURLOPT_HEADERDATA, this) == CURLE_OK
        && curl_easy_setopt(_easy, CURLOPT_WRITEFUNCTION, &ArchiveTransfer::onBody) == CURLE_OK
        && curl_easy_setopt(_easy, CURLOPT_WRITEDATA, this) == CURLE_OK
        && curl_easy_setopt(_easy, CURLOPT_BUFFERSIZE, transferBufferBytes) == CURLE_OK
        // Like the account's jobs: the time-out counts from the last byte that moved.
        && curl_easy_setopt(_easy, CURLOPT_CONNECTTIMEOUT, timeoutSeconds) == CURLE_OK
        && curl_easy_setopt(_easy, CURLOPT_LOW_SPEED_LIMIT, 1L) == CURLE_OK
        && curl_easy_setopt(_easy, CURLOPT_LOW_SPEED_TIME, timeoutSeconds) == CURLE_OK;
    return ok && curl_multi_add_handle(_multi, _easy) == CURLM_OK;
}

void ArchiveTransfer::start()
{
    if (_worker) {
        return;
    }
    if (!setUp()) {
        qCWarning(lcArchiveTransfer) << "libcurl cannot take the transfer; it goes through the account's network stack";
        _outcome = Outcome::HandBack;
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (!_aborting.load()) {
                    Q_EMIT finished();
                }
            },
            Qt::QueuedConnection);
        return;
    }
    _writtenBack = _destination->pos();
    _worker.reset(QThread::create([this] { run(); }));
    // Named for the per-thread CPU figures of the bench and for debuggers.
    _worker->setObjectName(QStringLiteral("archive"));
    _worker->start();
}

void ArchiveTransfer::run()
{
    int running = 1;
    while (!_aborting.load()) {
        if (curl_multi_perform(_multi, &running) != CURLM_OK || running == 0) {
            break;
        }
        // Woken at once by abort; the second is only the longest sleep between checks.
        curl_multi_poll(_multi, nullptr, 0, 1000, nullptr);
    }
    if (_aborting.load()) {
        return;
    }
    int result = CURLE_RECV_ERROR;
    int pending = 0;
    while (CURLMsg *message = curl_multi_info_read(_multi, &pending)) {
        if (message->msg == CURLMSG_DONE) {
            result = message->data.result;
        }
    }
    end(result);
    QMetaObject::invokeMethod(
        this,
        [this] {
            join();
            if (!_aborting.load()) {
                Q_EMIT finished();
            }
        },
        Qt::QueuedConnection);
}

void ArchiveTransfer::end(int curlResult)
{
    if (_handBack || (!_headersDone && tlsRefusal(curlResult))) {
        qCInfo(lcArchiveTransfer) << "handing the archive request back to the account's network stack:" << curl_easy_strerror(CURLcode(curlResult))
                                  << "status" << _status;
        _outcome = Outcome::HandBack;
        return;
    }
    if (_outcome == Outcome::WriteFailed || _outcome == Outcome::TooLarge) {
        return;
    }
    if (curlResult != CURLE_OK) {
        _outcome = Outcome::NetworkError;
        _errorString = QString::fromUtf8(curl_easy_strerror(CURLcode(curlResult)));
        qCWarning(lcArchiveTransfer) << "archive transfer failed:" << _errorString << "status" << _status << "after" << _written << "bytes";
        return;
    }
    if (_status == 200 && !_destination->flush()) {
        _outcome = Outcome::WriteFailed;
        _errorString = _destination->errorString();
        return;
    }
    _outcome = Outcome::Complete;
    qCInfo(lcArchiveTransfer) << "archive transfer ended with status" << _status << "after" << _written << "bytes";
}

size_t ArchiveTransfer::onHeader(char *data, size_t size, size_t count, void *self)
{
    return static_cast<ArchiveTransfer *>(self)->headerLine(data, size * count);
}

size_t ArchiveTransfer::onBody(char *data, size_t size, size_t count, void *self)
{
    return static_cast<ArchiveTransfer *>(self)->bodyPiece(data, size * count);
}

size_t ArchiveTransfer::headerLine(const char *data, size_t length)
{
    const bool blankLine = (length == 2 && data[0] == '\r' && data[1] == '\n') || (length == 1 && data[0] == '\n');
    if (!blankLine) {
        return length;
    }
    long code = 0;
    curl_easy_getinfo(_easy, CURLINFO_RESPONSE_CODE, &code);
    if (code >= 100 && code < 200) {
        // An interim answer: the real one follows.
        return length;
    }
    _status = int(code);
    _headersDone = true;
    // The account's network stack re-authenticates after a challenge and
    // reports a redirect to the account: both stay with it.
    if (code == 401 || (code >= 300 && code < 400)) {
        _handBack = true;
        return 0;
    }
    return length;
}

size_t ArchiveTransfer::bodyPiece(const char *data, size_t length)
{
    if (_aborting.load()) {
        return 0;
    }
    if (_status != 200) {
        if (_errorBody.size() + qint64(length) > _request.errorBodyLimit) {
            _outcome = Outcome::TooLarge;
            return 0;
        }
        _errorBody.append(data, qsizetype(length));
        return length;
    }
    if (_signature.size() < 4) {
        _signature.append(data, qMin<qsizetype>(qsizetype(length), 4 - _signature.size()));
    }
    return writeToDestination(data, length) ? length : 0;
}

bool ArchiveTransfer::writeToDestination(const char *data, size_t length)
{
    if (_destination->write(data, qint64(length)) != qint64(length)) {
        _outcome = Outcome::WriteFailed;
        _errorString = _destination->errorString();
        return false;
    }
    _written += qint64(length);
    const qint64 end = _destination->pos();
    if (end - _writtenBack >= writeBackStep && _destination->flush()) {
        // The commit waits until the whole file is on disk: started now, the
        // disk writes while the network delivers instead of after it.
        startWriteBack(_destination->handle(), _writtenBack, end - _writtenBack);
        _writtenBack = end;
    }
    return true;
}

void ArchiveTransfer::abort()
{
    _aborting.store(true);
    if (_worker) {
        curl_multi_wakeup(_multi);
        join();
    }
}

void ArchiveTransfer::join()
{
    if (_worker && QThread::currentThread() != _worker.get()) {
        _worker->wait();
    }
}

} // namespace VXS
