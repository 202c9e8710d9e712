#pragma once

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QUrl>

#include <memory>

class QNetworkAccessManager;
class QNetworkReply;

namespace VXS::Test {

/**
 * The system browser of a sign-in test: while it lives it is the handler of
 * https links, keeps every link the client asks it to open, and follows links
 * as a browser does, with the test's access manager.
 *
 *     Test::BrowserStandIn browser(&net.nam());    // after the NetworkFixture
 *     oauth.openBrowser();
 *     const auto page = browser.visit(browser.links.value(0));
 */
class BrowserStandIn : public QObject
{
    Q_OBJECT

public:
    explicit BrowserStandIn(QNetworkAccessManager *nam);
    ~BrowserStandIn() override;

    QList<QUrl> links;

    /** One GET, redirects not followed; waits up to 20 s for the answer. */
    std::unique_ptr<QNetworkReply> get(const QUrl &url) const;
    /**
     * GET as a browser: follows the provider's 302, also from https to the http
     * listener; a 303 of the listener only when asked, so that its page can be read.
     */
    std::unique_ptr<QNetworkReply> visit(const QUrl &url, bool followSeeOther = false) const;

    static int status(const std::unique_ptr<QNetworkReply> &reply);

public Q_SLOTS:
    void openUrl(const QUrl &url) { links.append(url); }

private:
    QNetworkAccessManager *_nam;
};

} // namespace VXS::Test
