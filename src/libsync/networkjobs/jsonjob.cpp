/*
 * Runs a request through the simple network job and parses the body of a successful reply as a
 * JSON object. On completion finished() calls the virtual parse(), where a subclass can read more
 * from the body, and then the base class.
 */
#include "jsonjob.h"

#include "jsonreply.h"

#include <QtCore/QLoggingCategory>

namespace VXS {

namespace {
    Q_LOGGING_CATEGORY(lcJsonApiJob, "sync.networkjob.jsonapi", QtInfoMsg)
}

JsonJob::JsonJob(Account *account, const QUrl &rootUrl, const QString &path, const QByteArray &verb, QByteArray &&body,
    const QNetworkRequest &request, QObject *parent)
    : SimpleNetworkJob(account, rootUrl, path, verb, std::move(body), request, parent)
{
}

JsonJob::JsonJob(Account *account, const QUrl &rootUrl, const QString &path, const QByteArray &verb, const UrlQuery &arguments,
    const QNetworkRequest &request, QObject *parent)
    : SimpleNetworkJob(account, rootUrl, path, verb, arguments, request, parent)
{
}

JsonJob::JsonJob(Account *account, const QUrl &rootUrl, const QString &path, const QByteArray &verb, const QJsonObject &arguments,
    const QNetworkRequest &request, QObject *parent)
    : SimpleNetworkJob(account, rootUrl, path, verb, arguments, request, parent)
{
}

JsonJob::JsonJob(Account *account, const QUrl &rootUrl, const QString &path, const QByteArray &verb, QIODevice *requestBody,
    const QNetworkRequest &request, QObject *parent)
    : SimpleNetworkJob(account, rootUrl, path, verb, requestBody, request, parent)
{
}

JsonJob::JsonJob(Account *account, const QUrl &rootUrl, const QString &path, const QByteArray &verb, const QNetworkRequest &request, QObject *parent)
    : SimpleNetworkJob(account, rootUrl, path, verb, request, parent)
{
}

void JsonJob::finished()
{
    // After a network error parse() is not called: data() stays empty and parseError() still says
    // NoError, so a receiver must check the reply's error as well.
    if (!reply() || reply()->error() != QNetworkReply::NoError) {
        qCWarning(lcJsonApiJob) << "Network error: " << this << errorString();
    } else {
        parse(reply()->readAll());
    }
    // Comes last so that the parsed data is in place before the base class completes the job.
    SimpleNetworkJob::finished();
}

void JsonJob::parse(const QByteArray &data)
{
    const JsonReply json = JsonReply::fromBody(data);
    _parseError = json.parseError();
    if (!json.isValid()) {
        qCWarning(lcJsonApiJob) << "invalid JSON!" << data << _parseError.errorString();
        return;
    }
    // A body such as [1,2] is valid JSON but no object; it ends up here as an empty object without
    // a parse error.
    _data = json.object();
}

} // namespace VXS
