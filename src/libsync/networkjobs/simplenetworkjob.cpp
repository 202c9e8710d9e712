/*
 * Sends a request whose verb, headers and body are settled in the constructors, which delegate to
 * the protected one and then add their kind of body. Whatever the kind, the body ends up as a
 * device in _bodyDevice, or null for none, and start passes it on. Hooks are added beforehand and
 * run for each new reply; finished closes the device.
 */
#include "simplenetworkjob.h"

#include "common/asserts.h"

#include <QtCore/QBuffer>
#include <QtCore/QJsonDocument>

namespace VXS {

namespace {
    bool sendsFormBody(const QByteArray &verb)
    {
        return verb == "POST" || verb == "PUT" || verb == "PATCH";
    }

    /** Every character but letters, digits and "-._~" escaped, blanks as %20. */
    QUrlQuery encodedQuery(const SimpleNetworkJob::UrlQuery &arguments)
    {
        // Encoding happens before the items are added, so a separator inside a value cannot split
        // it: "a b&c" becomes "a%20b%26c".
        QUrlQuery query;
        for (const auto &[key, value] : arguments) {
            query.addQueryItem(QString::fromLatin1(QUrl::toPercentEncoding(key)), QString::fromLatin1(QUrl::toPercentEncoding(value)));
        }
        return query;
    }
}

SimpleNetworkJob::SimpleNetworkJob(
    Account *account, const QUrl &rootUrl, const QString &path, const QByteArray &verb, const QNetworkRequest &request, QObject *parent)
    : AbstractNetworkJob(account, rootUrl, path, parent)
    , _jobRequest(request)
    , _jobVerb(verb)
{
}

SimpleNetworkJob::SimpleNetworkJob(Account *account, const QUrl &rootUrl, const QString &path, const QByteArray &verb, QByteArray &&body,
    const QNetworkRequest &request, QObject *parent)
    : SimpleNetworkJob(account, rootUrl, path, verb, request, parent)
{
    setBodyBytes(std::move(body));
}

SimpleNetworkJob::SimpleNetworkJob(Account *account, const QUrl &rootUrl, const QString &path, const QByteArray &verb,
    const UrlQuery &arguments, const QNetworkRequest &request, QObject *parent)
    : SimpleNetworkJob(account, rootUrl, path, verb, request, parent)
{
    if (arguments.isEmpty()) {
        return;
    }
    const QUrlQuery query = encodedQuery(arguments);
    // The same encoded pairs go either into the body or into the URL, never into both.
    if (sendsFormBody(verb)) {
        _jobRequest.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded; charset=UTF-8"));
        setBodyBytes(query.query(QUrl::FullyEncoded).toUtf8());
    } else {
        setQuery(query);
    }
}

SimpleNetworkJob::SimpleNetworkJob(Account *account, const QUrl &rootUrl, const QString &path, const QByteArray &verb,
    const QJsonObject &arguments, const QNetworkRequest &request, QObject *parent)
    : SimpleNetworkJob(account, rootUrl, path, verb, QJsonDocument(arguments).toJson(QJsonDocument::Indented), request, parent)
{
    // Set after the delegated constructor has copied the request into _jobRequest, so it replaces
    // a content type the caller put there.
    _jobRequest.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
}

SimpleNetworkJob::SimpleNetworkJob(Account *account, const QUrl &rootUrl, const QString &path, const QByteArray &verb,
    QIODevice *requestBody, const QNetworkRequest &request, QObject *parent)
    : SimpleNetworkJob(account, rootUrl, path, verb, request, parent)
{
    // The device stays the caller's at this point; the QPointer turns null if it is destroyed
    // early.
    _bodyDevice = requestBody;
}

void SimpleNetworkJob::setBodyBytes(QByteArray &&body)
{
    // The buffer holds its own bytes: it may outlive this job inside a reply that has yet to start.
    auto *buffer = new QBuffer(this);
    buffer->setData(std::move(body));
    // Opened here because a device has to be open before it can be read for the upload.
    buffer->open(QIODevice::ReadOnly);
    _bodyDevice = buffer;
}

void SimpleNetworkJob::start()
{
    sendRequest(_jobVerb, _jobRequest, _bodyDevice);
    AbstractNetworkJob::start();
}

void SimpleNetworkJob::addNewReplyHook(ReplyHook &&hook)
{
    // An empty std::function is turned away here because newReplyHook calls each hook unchecked,
    // and calling an empty one throws.
    VX_ENSURE_OR(hook, return);
    _replyHooks.append(std::move(hook));
}

void SimpleNetworkJob::newReplyHook(QNetworkReply *reply)
{
    for (const auto &hook : std::as_const(_replyHooks)) {
        hook(reply);
    }
}

void SimpleNetworkJob::finished()
{
    // Null when there was no body or the device is already gone.
    if (_bodyDevice) {
        _bodyDevice->close();
    }
}

} // namespace VXS
