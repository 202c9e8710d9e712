/*
 * Turns the server's apps list into a table keyed by mime type and uses it to open files in the
 * browser. Opening takes two steps: open looks up the file's type and posts the file id to the
 * server, and the reply handler later checks the returned address and passes it to the desktop.
 * What goes wrong after the request has started is reported through a signal of the account, not
 * through the return value.
 */
#include "appprovider.h"

#include "account.h"
#include "libsync/networkjobs/jsonjob.h"

#include <QtCore/QJsonArray>
#include <QtCore/QLoggingCategory>
#include <QtCore/QMimeDatabase>
#include <QtCore/QPointer>
#include <QtGui/QDesktopServices>

namespace VXS {

namespace {
    Q_LOGGING_CATEGORY(lcAppProvider, "sync.appprovider", QtInfoMsg)

    // A launch address may carry an access token in its query: the log gets the rest.
    QUrl loggableUrl(const QUrl &url)
    {
        return url.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
    }

    bool isWebUrl(const QUrl &url)
    {
        // QUrl keeps the scheme in lower case, so HTTPS passes as well. A relative address has no
        // scheme and is turned down, as is file: or a custom one.
        return url.isValid() && (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"));
    }
}

AppProvider::Provider::Provider(const QJsonObject &app)
    : mimeType(app.value(QLatin1String("mime_type")).toString())
    , extension(app.value(QLatin1String("extension")).toString())
    , name(app.value(QLatin1String("name")).toString())
    , description(app.value(QLatin1String("description")).toString())
    , icon(app.value(QLatin1String("icon")).toString(), QUrl::TolerantMode)
    , defaultApplication(app.value(QLatin1String("default_application")).toString())
    , allowCreation(app.value(QLatin1String("allow_creation")).toBool())
{
}

AppProvider::AppProvider(const QJsonObject &appsList)
{
    const QJsonArray apps = appsList.value(QLatin1String("mime-types")).toArray();
    for (const QJsonValue &app : apps) {
        Provider provider(app.toObject());
        // The key is copied first, so that it is not read from a provider that has been moved
        // from. An entry without a mime type lands under the empty key and still fails isValid.
        const QString key = provider.mimeType;
        _providers.insert(key, std::move(provider));
    }
}

const AppProvider::Provider &AppProvider::app(const QMimeType &mimeType) const
{
    static const Provider none;
    const auto it = _providers.constFind(mimeType.name());
    return it == _providers.cend() ? none : *it;
}

const AppProvider::Provider &AppProvider::app(const QString &fileName) const
{
    return app(QMimeDatabase().mimeTypeForFile(fileName));
}

bool AppProvider::open(Account *account, const QString &fileName, const QByteArray &fileId) const
{
    if (!account || !app(fileName).isValid()) {
        return false;
    }
    auto *job = new JsonJob(account, account->capabilities().appProviders().open_web_url, QString(), "POST",
        SimpleNetworkJob::UrlQuery{{QStringLiteral("file_id"), QString::fromUtf8(fileId)}});
    // The account may be gone by the time the reply arrives.
    QObject::connect(job, &AbstractNetworkJob::finishedSignal, job, [account = QPointer<Account>(account), job, fileName] {
        if (!account) {
            return;
        }
        if (job->httpStatusCode() != 200) {
            // Without a reply object there is no network error text to read, so the job's own text
            // takes its place.
            const QString replyError = job->reply() ? job->reply()->errorString() : job->errorString();
            Q_EMIT account->appProviderErrorOccured(tr("Failed to open %1 in web. Error: %2.").arg(fileName, replyError));
            return;
        }
        const QUrl url(job->data().value(QLatin1String("uri")).toString(), QUrl::TolerantMode);
        if (!isWebUrl(url)) {
            qCWarning(lcAppProvider) << "Refusing to open invalid or non-http(s) app-provider URL:" << loggableUrl(url);
            Q_EMIT account->appProviderErrorOccured(tr("Invalid web URL returned for %1.").arg(fileName));
            return;
        }
        const bool started = QDesktopServices::openUrl(url);
        qCDebug(lcAppProvider) << "start browser" << loggableUrl(url) << started;
    });
    job->start();
    // True means only that the request was started; whether a page opens is decided in the handler
    // above.
    return true;
}

} // namespace VXS
