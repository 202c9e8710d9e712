/*
 * Fetches status.php below a given address and, when that succeeds, returns the address without
 * the file name as the server's URL. getResult() sends the request and waits; during the wait
 * handleSslErrors() may fill _sslErrors and _acceptedCertificates, which evaluate() reads
 * afterwards. Neither collection is ever reset, so one adapter serves one lookup.
 */
#include "resolveurladapter.h"

#include "adapterrequests.h"

#include "gui/userprompt.h"

#include "common/utility.h"

#include <QtCore/QLoggingCategory>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>

#include <memory>

namespace VXS {

namespace {
    Q_LOGGING_CATEGORY(lcResolveUrl, "gui.networkadapters.resolveurladapter", QtInfoMsg)

    QList<QSslError> errorsWithCertificate(const QList<QSslError> &errors)
    {
        QList<QSslError> kept;
        std::copy_if(errors.cbegin(), errors.cend(), std::back_inserter(kept), [](const QSslError &error) { return !error.certificate().isNull(); });
        return kept;
    }
}

ResolveUrlAdapter::ResolveUrlAdapter(QNetworkAccessManager *nam, const QUrl &url, QWidget *dialogParent, QObject *parent)
    : QObject(parent)
    , _nam(nam)
    , _url(url)
    , _dialogParent(dialogParent)
{
}

ResolveUrlResult ResolveUrlAdapter::getResult()
{
    if (!_nam) {
        return {};
    }
    QNetworkRequest request(Utility::concatUrlPath(_url, QStringLiteral("status.php")));
    // evaluate() builds the result from the reply's own URL, which a followed redirect would
    // change.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply *reply = _nam->get(request);
    connect(reply, &QNetworkReply::sslErrors, this, &ResolveUrlAdapter::handleSslErrors);
    if (!NetworkAdapters::waitForReply(reply)) {
        qCCritical(lcResolveUrl).noquote() << QStringLiteral("Network error when resolving Url %1: %2.").arg(_url.toString(), NetworkAdapters::canceledText());
        return {tr("Could not detect compatible server at %1").arg(_url.toDisplayString())};
    }
    // Ownership is taken only after a successful wait; the canceled path above leaves the reply
    // alone.
    const std::unique_ptr<QNetworkReply> owned(reply);
    return evaluate(reply);
}

ResolveUrlResult ResolveUrlAdapter::evaluate(const QNetworkReply *reply) const
{
    // Comes before the general error check: a refused certificate also ends the reply with a
    // network error, which would hide the SSL message.
    if (!_sslErrors.isEmpty()) {
        qCCritical(lcResolveUrl).noquote()
            << QStringLiteral("Attempt to resolve Url: %1 failed with SSL errors: %2.").arg(_url.toString(), _sslErrors.join(QLatin1Char('\n')));
        return {tr("SSL failure when connecting to server at %1").arg(_url.toDisplayString())};
    }
    if (reply->error() != QNetworkReply::NoError) {
        qCCritical(lcResolveUrl).noquote() << QStringLiteral("Network error when resolving Url %1: %2.").arg(_url.toString(), reply->errorString());
        return {tr("Could not detect compatible server at %1").arg(_url.toDisplayString())};
    }
    const QUrl statusUrl = reply->url();
    if (!statusUrl.isValid()) {
        return {tr("Resolved url is invalid %1").arg(statusUrl.toString()), QUrl(), _acceptedCertificates};
    }
    return {QString(), statusUrl.adjusted(QUrl::RemoveFilename), _acceptedCertificates};
}

// Has to run as a direct slot of the reply: sender() is null in a plain call, and Qt heeds
// ignoreSslErrors() only while the signal is being handled. Returning without that call lets the
// handshake fail.
void ResolveUrlAdapter::handleSslErrors(const QList<QSslError> &errors)
{
    auto *reply = qobject_cast<QNetworkReply *>(sender());
    const QList<QSslError> questionable = errorsWithCertificate(errors);
    if (questionable.isEmpty()) {
        for (const QSslError &error : errors) {
            _sslErrors.append(error.errorString());
        }
        return;
    }
    if (!UserPrompt::current().trustCertificates(questionable, reply->url().host(), _dialogParent)) {
        _sslErrors.append(QStringLiteral("User rejected invalid SSL certificate"));
        return;
    }
    for (const QSslError &error : questionable) {
        // One certificate can come with several errors; the set keeps it once.
        _acceptedCertificates.insert(error.certificate());
    }
    reply->ignoreSslErrors();
}

} // namespace VXS
