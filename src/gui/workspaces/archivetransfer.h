#pragma once

#include "gui/tessaryngui_export.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QUrl>

#include <atomic>
#include <chrono>
#include <optional>
#include <memory>

class QSaveFile;
class QThread;
struct curl_slist;

namespace VXS {

class Account;

/**
 * One GET of a workspace archive with libcurl on a worker thread of its own,
 * written straight into the destination as it arrives: the toolkit's HTTP
 * stack hands a TLS stream over in 4 KiB pieces, one event each, which holds
 * a large archive to about half the speed the connection allows.
 *
 * The transfer trusts exactly what the account's access manager trusts and
 * sends the headers the account's requests carry. What it cannot do the way
 * the account's requests do (a refused certificate that the user's approvals
 * may still cover, an authentication challenge, a redirect) ends it as
 * HandBack before anything reached the destination: the caller then sends
 * the request through the account's own network stack.
 *
 * The destination belongs to the worker from start until finished (or until
 * abort returns); an answer other than 200 is never written to it but kept,
 * up to the limit, for the caller.
 */
class TESSARYN_GUI_EXPORT ArchiveTransfer : public QObject
{
    Q_OBJECT

public:
    struct Request
    {
        QUrl url;
        /** Complete header lines ("Name: value"). */
        QList<QByteArray> headers;
        /** The certificates to trust, in PEM. */
        QByteArray trustedCertificates;
        /** The lowest TLS version to speak: 2 for 1.2, 3 for 1.3. */
        int minimumTlsMinor = 2;
        /** The transfer fails when no byte comes for this long. */
        std::chrono::seconds inactivityTimeout{120};
        /** An answer other than 200 that is longer fails as TooLarge. */
        qint64 errorBodyLimit = 0;
    };

    enum class Outcome {
        /** The whole answer came: a 200 body is in the destination, any other in errorBody. */
        Complete,
        /** Nothing was written: the request is to go through the account's network stack. */
        HandBack,
        /** The connection failed, was cut or timed out; status() is the status received, if any. */
        NetworkError,
        /** The destination took fewer bytes than it was given; errorString() says why. */
        WriteFailed,
        /** An answer other than 200 grew past its limit. */
        TooLarge,
    };
    Q_ENUM(Outcome)

    /**
     * The request for the account, or none when the account's rules cannot be
     * expressed here (a proxy, a client certificate, a parked job queue, an
     * unusual TLS protocol setting): then only its own network stack may send it.
     */
    static std::optional<Request> requestFor(Account *account, const QUrl &url, std::chrono::seconds inactivityTimeout, qint64 errorBodyLimit);

    /** destination must be open for writing and stay alive until finished or abort. */
    ArchiveTransfer(const Request &request, QSaveFile *destination, QObject *parent = nullptr);
    /** Aborts a running transfer, without finished. */
    ~ArchiveTransfer() override;

    void start();
    /** Ends the transfer at once; finished does not follow. The destination keeps what was written. */
    void abort();

    Outcome outcome() const { return _outcome; }
    /** The HTTP status of the answer; 0 when none came. */
    int status() const { return _status; }
    /** The first four bytes of a 200 answer (fewer when it was shorter). */
    QByteArray signature() const { return _signature; }
    QByteArray errorBody() const { return _errorBody; }
    QString errorString() const { return _errorString; }
    qint64 bytesWritten() const { return _written; }

Q_SIGNALS:
    /** The transfer ended by itself; the results above are final. */
    void finished();

private:
    static size_t onHeader(char *data, size_t size, size_t count, void *self);
    static size_t onBody(char *data, size_t size, size_t count, void *self);

    bool setUp();
    void run();
    void end(int curlResult);
    size_t headerLine(const char *data, size_t length);
    size_t bodyPiece(const char *data, size_t length);
    bool writeToDestination(const char *data, size_t length);
    void join();

    Request _request;
    QSaveFile *_destination;
    void *_easy = nullptr;
    void *_multi = nullptr;
    curl_slist *_headerList = nullptr;
    std::unique_ptr<QThread> _worker;
    std::atomic<bool> _aborting{false};
    bool _handBack = false;

    // Written by the worker, read once it has ended.
    Outcome _outcome = Outcome::NetworkError;
    int _status = 0;
    bool _headersDone = false;
    QByteArray _signature;
    QByteArray _errorBody;
    QString _errorString;
    qint64 _written = 0;
    qint64 _writtenBack = 0;
};

} // namespace VXS
