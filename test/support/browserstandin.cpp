/*
 * Takes over the opening of https links for the whole process while an object lives, and fetches
 * pages for the test. visit() builds on get(), which leaves redirects alone, so visit() can look
 * at each status and decide whether to go on.
 */
#include "browserstandin.h"

#include <QtGui/QDesktopServices>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtTest/QSignalSpy>

namespace VXS::Test {

BrowserStandIn::BrowserStandIn(QNetworkAccessManager *nam)
    : _nam(nam)
{
    QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "openUrl");
}

BrowserStandIn::~BrowserStandIn()
{
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
}

std::unique_ptr<QNetworkReply> BrowserStandIn::get(const QUrl &url) const
{
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    std::unique_ptr<QNetworkReply> reply(_nam->get(request));
    QSignalSpy finished(reply.get(), &QNetworkReply::finished);
    // A reply that has already finished does not signal again, so waiting for it would use up the
    // full 20 s.
    if (!reply->isFinished()) {
        finished.wait(20000);
    }
    return reply;
}

std::unique_ptr<QNetworkReply> BrowserStandIn::visit(const QUrl &url, bool followSeeOther) const
{
    auto reply = get(url);
    // After five redirects the last reply is returned as it is, even if it is one more redirect.
    for (int hops = 0; hops < 5; ++hops) {
        const int code = status(reply);
        if (code != 302 && !(code == 303 && followSeeOther)) {
            break;
        }
        reply = get(reply->url().resolved(QUrl::fromEncoded(reply->rawHeader("Location"))));
    }
    return reply;
}

int BrowserStandIn::status(const std::unique_ptr<QNetworkReply> &reply)
{
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

} // namespace VXS::Test
