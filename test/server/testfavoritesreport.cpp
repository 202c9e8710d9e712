// The test server's favourites: the REPORT "filter-files" across the user's
// drives on the account's WebDAV root, and PROPPATCH of the "favorite"
// property, read back as the client reads them; also in the program under --account.

#include "libsync/networkjobs/lscolxmlparser.h"
#include "libsync/networkjobs/privatenamespace.h"
#include "libsync/theme.h"
#include "support/networkfixture.h"
#include "support/testfiles.h"
#include "support/testmain.h"
#include "graphdrives.h"
#include "openidprovider.h"
#include "testserver.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrlQuery>
#include <QtNetwork/QNetworkReply>

using namespace VXS::Test;

namespace {
const QString accountRoot = QStringLiteral("/remote.php/dav/files/alice/");
const QString personalTree = QStringLiteral("/dav/spaces/personal/");
const QString projectTree = QStringLiteral("/dav/spaces/p1/");
// The tree of the disabled drive, which is served like the others but must stay out of the report.
const QString oldTree = QStringLiteral("/dav/spaces/old/");

// As a QByteArray, so that the string literals of the request bodies can be joined to it with +.
QByteArray nsFavoritesReport() { return QByteArray(VXS::privateNamespace); }

/** The body the file browser sends for its Favorites section. */
QByteArray favoritesBody()
{
    return "<?xml version=\"1.0\"?><vx:filter-files xmlns:d=\"DAV:\" xmlns:vx=\"" + nsFavoritesReport()
        + "\"><d:prop><d:resourcetype/><d:getcontentlength/><d:getlastmodified/><d:getetag/><vx:permissions/><vx:favorite/>"
          "<vx:privatelink/><vx:spaceid/><vx:size/><vx:fileid/><vx:id/></d:prop>"
          "<vx:filter-rules><vx:favorite>1</vx:favorite></vx:filter-rules></vx:filter-files>";
}

// An update with a single action, "set" or "remove", which becomes the element around the
// properties. The properties are inserted unchanged and have to use the prefixes declared here, d
// and vx.
QByteArray favoriteUpdate(const QByteArray &action, const QByteArray &props)
{
    return "<?xml version=\"1.0\"?><d:propertyupdate xmlns:d=\"DAV:\" xmlns:vx=\"" + nsFavoritesReport() + "\"><d:" + action + "><d:prop>" + props + "</d:prop></d:"
        + action + "></d:propertyupdate>";
}

// The value is not checked, so that a test can also send one that is no boolean, such as "yes".
QByteArray setFavorite(const QByteArray &value)
{
    return favoriteUpdate("set", "<vx:favorite>" + value + "</vx:favorite>");
}

/** The properties of each entry, by decoded href without trailing "/", as the client's listing parser reads them. */
QMap<QString, QMap<QString, QString>> entriesFavoritesReport(const QByteArray &body)
{
    QMap<QString, QMap<QString, QString>> result;
    VXS::LsColXMLParser parser;
    QObject::connect(&parser, &VXS::LsColXMLParser::directoryListingIterated,
        [&result](const QString &href, const QMap<QString, QString> &properties) { result.insert(href, properties); });
    // No expected path is given, because one report holds entries from several trees: the
    // account's path and the project drive's own.
    if (!parser.parse(body, nullptr, QString())) {
        qWarning() << "not a listing:" << body;
    }
    return result;
}

int statusOfFavoritesReport(const std::unique_ptr<QNetworkReply> &reply)
{
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

// The id serves as the name too. The root path has to be that of a served tree for the drive to
// have items.
GraphDrive drive(const QString &id, const QString &type, const QString &rootPath)
{
    GraphDrive result;
    result.id = id;
    result.driveType = type;
    result.name = id;
    result.rootPath = rootPath;
    return result;
}
}

class TestFavoritesReport : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> _dirs;
    // Declared after the directory, so that the server is destroyed before the files it serves.
    std::unique_ptr<NetworkFixture> _net;

    QString local(const QString &relative) const { return _dirs->filePath(relative); }

    // Any path can be asked, since the refusal rows send the report to places that do not take it.
    std::unique_ptr<QNetworkReply> report(const QString &path, const QByteArray &body)
    {
        return _net->sendAndWait("REPORT", _net->url(path), body, {{"Content-Type", "application/xml; charset=utf-8"}});
    }

    // What the account's favourites are right now, by asking the server again. A status other than
    // 207 is only logged; tests of refusals use report() and compare the status.
    QMap<QString, QMap<QString, QString>> favorites()
    {
        const auto reply = report(accountRoot, favoritesBody());
        if (statusOfFavoritesReport(reply) != 207) {
            qWarning() << "REPORT answered" << statusOfFavoritesReport(reply);
        }
        return entriesFavoritesReport(reply->readAll());
    }

    std::unique_ptr<QNetworkReply> proppatch(const QString &path, const QByteArray &body)
    {
        return _net->sendAndWait("PROPPATCH", _net->url(path), body, {{"Content-Type", "application/xml; charset=utf-8"}});
    }

private Q_SLOTS:
    // Every test and data row starts with new files and a new server, so no mark is left from the
    // one before.
    void init()
    {
        _dirs = std::make_unique<QTemporaryDir>();
        QVERIFY(_dirs->isValid());
        // The contents are short on purpose of the size checks: "BB" must be listed with a length
        // of 2, and the folder with "x" in it with a size of 1.
        VX_WRITE_FILE(local(QStringLiteral("personal/a.txt")), "A");
        VX_WRITE_FILE(local(QStringLiteral("personal/docs/b.txt")), "BB");
        VX_WRITE_FILE(local(QStringLiteral("project/plan.txt")), "plan");
        VX_WRITE_FILE(local(QStringLiteral("project/folder/x.txt")), "x");
        VX_WRITE_FILE(local(QStringLiteral("old/gone.txt")), "gone");
        _net = std::make_unique<NetworkFixture>();
        // The personal drive is reached through the account's path and its own.
        _net->server().serveDirectory(accountRoot, local(QStringLiteral("personal")));
        _net->server().serveDirectory(personalTree, local(QStringLiteral("personal")));
        _net->server().serveDirectory(projectTree, local(QStringLiteral("project")));
        _net->server().serveDirectory(oldTree, local(QStringLiteral("old")));
        GraphDrive old = drive(QStringLiteral("old"), QStringLiteral("project"), oldTree);
        // Only this flag sets the drive apart from the project drive, so it alone explains why its
        // favourite is not reported.
        old.trashed = true;
        // Each root path is one of the trees served above; the account's path belongs to no drive
        // in this list.
        _net->server().graphDrives().setDrives({drive(QStringLiteral("personal"), QStringLiteral("personal"), personalTree),
            drive(QStringLiteral("p1"), QStringLiteral("project"), projectTree), old});
        VX_START_NETWORK(*_net);
    }

    // The server goes first, as it still serves the directories that are removed next.
    void cleanup()
    {
        _net.reset();
        _dirs.reset();
    }

    void reportListsFavoritesOfEveryDrive()
    {
        // Marked through the drive's own path, but expected in the report under the account's
        // path: both paths lead to the same item and share its mark.
        QVERIFY(_net->server().setFavorite(personalTree + QStringLiteral("docs/b.txt"), true));
        QVERIFY(_net->server().setFavorite(projectTree + QStringLiteral("folder"), true));
        QVERIFY(_net->server().setFavorite(projectTree + QStringLiteral("plan.txt"), true));
        // Marking works in the disabled drive as well. Its absence below is therefore the report's
        // doing and not a mark that was never set.
        QVERIFY(_net->server().setFavorite(oldTree + QStringLiteral("gone.txt"), true));

        const auto reply = report(accountRoot, favoritesBody());
        QCOMPARE(statusOfFavoritesReport(reply), 207);
        QCOMPARE(reply->header(QNetworkRequest::ContentTypeHeader).toString(), QStringLiteral("application/xml; charset=utf-8"));
        // The map sorts its keys, so the paths under "/dav/" come before the one under
        // "/remote.php/", in whatever order the server lists them.
        const auto listed = entriesFavoritesReport(reply->readAll());
        // The personal drive's under the account's path, the others' under their own; a disabled drive's not at all.
        QCOMPARE(listed.keys(),
            (QStringList{projectTree + QStringLiteral("folder"), projectTree + QStringLiteral("plan.txt"), accountRoot + QStringLiteral("docs/b.txt")}));
        const auto b = listed.value(accountRoot + QStringLiteral("docs/b.txt"));
        QCOMPARE(b.value(QStringLiteral("spaceid")), QStringLiteral("personal"));
        QCOMPARE(b.value(QStringLiteral("favorite")), QStringLiteral("1"));
        // The length of the content "BB".
        QCOMPARE(b.value(QStringLiteral("getcontentlength")), QStringLiteral("2"));
        QCOMPARE(b.value(QStringLiteral("permissions")), QStringLiteral("RDNVW"));
        QVERIFY(!b.value(QStringLiteral("getetag")).isEmpty());
        QVERIFY(!b.value(QStringLiteral("fileid")).isEmpty());
        QVERIFY(!b.value(QStringLiteral("getlastmodified")).isEmpty());
        const auto folder = listed.value(projectTree + QStringLiteral("folder"));
        QCOMPARE(folder.value(QStringLiteral("spaceid")), QStringLiteral("p1"));
        QVERIFY(folder.value(QStringLiteral("resourcetype")).contains(QLatin1String("collection")));
        // A folder's size is that of its content, here the one byte of x.txt.
        QCOMPARE(folder.value(QStringLiteral("size")), QStringLiteral("1"));
    }

    // No favourites is not an error: the answer is a 207 with an empty listing.
    void reportWithoutFavorites()
    {
        const auto reply = report(accountRoot, favoritesBody());
        QCOMPARE(statusOfFavoritesReport(reply), 207);
        const QByteArray body = reply->readAll();
        // An unreadable body would give an empty map too, so the check for the root element is
        // what tells an empty listing from a broken one.
        QVERIFY(body.contains("multistatus"));
        QVERIFY(entriesFavoritesReport(body).isEmpty());
    }

    // The 400 rows send a wrong body to the right path, the 405 rows the right body to a wrong
    // path.
    void reportRefusesOtherRequests_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        const QByteArray body = favoritesBody();
        // replace() changes the array it is called on, so each row works on a copy and the valid
        // body stays whole for the next one.
        QTest::newRow("no filter rules") << accountRoot << QByteArray(body).replace("<vx:filter-rules><vx:favorite>1</vx:favorite></vx:filter-rules>", "")
                                         << 400;
        // Only favourites can be asked for; a filter for items that are not marked is refused, not
        // answered with an empty list.
        QTest::newRow("favorite 0") << accountRoot << QByteArray(body).replace("<vx:favorite>1<", "<vx:favorite>0<") << 400;
        QTest::newRow("another rule") << accountRoot << QByteArray(body).replace("<vx:favorite>1</vx:favorite>", "<vx:systemtag>1</vx:systemtag>")
                                      << 400;
        // Cuts into the closing tag of the root element, so the document never ends.
        QTest::newRow("broken XML") << accountRoot << body.left(body.size() - 5) << 400;
        // Well-formed XML, but with another root element than the report's.
        QTest::newRow("a PROPFIND body") << accountRoot << QByteArray("<?xml version=\"1.0\"?><d:propfind xmlns:d=\"DAV:\"><d:allprop/></d:propfind>")
                                         << 400;
        // The report is answered on the account's root alone, neither on a folder below it nor on
        // the root of a drive.
        QTest::newRow("inside the account's tree") << accountRoot + QStringLiteral("docs") << body << 405;
        QTest::newRow("a drive's root") << projectTree << body << 405;
    }

    void reportRefusesOtherRequests()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        // With a favourite in place there would be something to list, so a refusal cannot come
        // from an empty result.
        QVERIFY(_net->server().setFavorite(projectTree + QStringLiteral("plan.txt"), true));
        QCOMPARE(statusOfFavoritesReport(report(path, body)), status);
    }

    // The path that is patched and the path the report lists the item under, which are equal in
    // both rows.
    void proppatchSetsAndRemovesTheFavorite_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("listedAs");
        QTest::newRow("personal file through the account's path") << accountRoot + QStringLiteral("a.txt") << accountRoot + QStringLiteral("a.txt");
        QTest::newRow("project folder") << projectTree + QStringLiteral("folder") << projectTree + QStringLiteral("folder");
    }

    // Sets the mark with "true", clears it with "false", sets it again with "1" and clears it by
    // removing the property, asking for the report after each step.
    void proppatchSetsAndRemovesTheFavorite()
    {
        QFETCH(QString, path);
        QFETCH(QString, listedAs);
        auto reply = proppatch(path, setFavorite("true"));
        QCOMPARE(statusOfFavoritesReport(reply), 207);
        const QByteArray answer = reply->readAll();
        // The 207 only says that the body holds a result for each property; whether the update
        // worked stands in the statuses inside.
        QVERIFY(answer.contains("HTTP/1.1 200 OK"));
        QVERIFY(!answer.contains("HTTP/1.1 4"));
        QVERIFY(answer.contains("favorite"));
        QCOMPARE(favorites().value(listedAs).value(QStringLiteral("favorite")), QStringLiteral("1"));

        QCOMPARE(statusOfFavoritesReport(proppatch(path, setFavorite("false"))), 207);
        // An item whose mark is cleared leaves the report; it is not listed with the value "0".
        QVERIFY(!favorites().contains(listedAs));
        // Sets the mark again, for otherwise the removal below would have nothing to clear. It
        // also shows that "1" counts as true.
        QCOMPARE(statusOfFavoritesReport(proppatch(path, setFavorite("1"))), 207);
        QVERIFY(favorites().contains(listedAs));
        QCOMPARE(statusOfFavoritesReport(proppatch(path, favoriteUpdate("remove", "<vx:favorite/>"))), 207);
        QVERIFY(!favorites().contains(listedAs));
    }

    // Two ways for an update to fail, with the status the favourite gets in each.
    void proppatchIsAllOrNothing_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("favoriteStatus");
        // The favourite itself is valid here. It fails with 424 only because the display name in
        // the same request cannot be set.
        QTest::newRow("another property") << favoriteUpdate("set", "<vx:favorite>true</vx:favorite><d:displayname>x</d:displayname>")
                                          << QByteArray("HTTP/1.1 424 Failed Dependency");
        // Here the favourite's own value is the fault, so it gets the 409 itself.
        QTest::newRow("not a boolean") << setFavorite("yes") << QByteArray("HTTP/1.1 409 Conflict");
    }

    void proppatchIsAllOrNothing()
    {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, favoriteStatus);
        auto reply = proppatch(accountRoot + QStringLiteral("a.txt"), body);
        // The request as a whole still answers 207, unlike the refusals further down; the failure
        // is told per property.
        QCOMPARE(statusOfFavoritesReport(reply), 207);
        const QByteArray answer = reply->readAll();
        QVERIFY2(answer.contains(favoriteStatus), answer.constData());
        // No property may be reported as done when one of them failed, and the report below
        // confirms that the mark was not set.
        QVERIFY(!answer.contains("200 OK"));
        QVERIFY(favorites().isEmpty());
    }

    // Requests that fail before any property is looked at: the answer is a plain 404 or 400 in
    // place of a 207.
    void proppatchRefusals_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::newRow("no item") << accountRoot + QStringLiteral("none.txt") << setFavorite("true") << 404;
        // The last four characters belong to the closing tag, so the XML is incomplete.
        QTest::newRow("broken XML") << accountRoot + QStringLiteral("a.txt") << setFavorite("true").chopped(4) << 400;
        QTest::newRow("no update") << accountRoot + QStringLiteral("a.txt") << QByteArray("<d:propfind xmlns:d=\"DAV:\"/>") << 400;
        // The right root element and action, but no property to change.
        QTest::newRow("empty update") << accountRoot + QStringLiteral("a.txt") << favoriteUpdate("set", "") << 400;
    }

    void proppatchRefusals()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QCOMPARE(statusOfFavoritesReport(proppatch(path, body)), status);
        QVERIFY(favorites().isEmpty());
    }

    // Runs the server as a separate process, signs in with what it prints at its start, then marks
    // a file and reads the report back over HTTP.
    void programServesFavoritesForAnAccount()
    {
        QProcess program;
        program.start(QStringLiteral(VX_BIN_DIR "/vx-testserver"),
            {QStringLiteral("--account"), QStringLiteral("--user"), QStringLiteral("alice"), QStringLiteral("0"), local(QStringLiteral("personal"))});
        QVERIFY(program.waitForStarted());
        // Waits up to 30 seconds for the first line. It also stops when the program ends early, so
        // a failed start does not use up the whole time.
        QVERIFY(QTest::qWaitFor([&program] { return program.canReadLine() || program.state() != QProcess::Running; }, 30000));
        // The line is a JSON object with the port, the refresh token and the id of the drive, all
        // used below.
        const QJsonObject ready = QJsonDocument::fromJson(program.readLine()).object();
        const int port = ready.value(QLatin1String("http")).toInt();
        // Without a usable line the port is 0, and the test stops here showing what the program
        // wrote to its error output.
        QVERIFY2(port > 0, program.readAllStandardError().constData());
        const QString server = QStringLiteral("http://127.0.0.1:%1").arg(port);

        // The account's access token, from the refresh token the program accepts.
        const auto *theme = VXS::Theme::instance();
        QUrlQuery form;
        form.addQueryItem(QStringLiteral("grant_type"), QStringLiteral("refresh_token"));
        form.addQueryItem(QStringLiteral("refresh_token"), ready.value(QLatin1String("refreshToken")).toString());
        // The client id and secret are the client's own from its theme, so the program is asked in
        // the way the client asks.
        form.addQueryItem(QStringLiteral("client_id"), theme->oauthClientId());
        form.addQueryItem(QStringLiteral("client_secret"), theme->oauthClientSecret());
        // The fixture only sends here: the absolute URL leads to the program, not to the fixture's
        // own server.
        auto tokens = _net->sendAndWait("POST", QUrl(server + OpenIdProvider::tokenPath), form.toString(QUrl::FullyEncoded).toUtf8(),
            {{"Content-Type", "application/x-www-form-urlencoded"}});
        QCOMPARE(statusOfFavoritesReport(tokens), 200);
        const QByteArray bearer = "Bearer " + QJsonDocument::fromJson(tokens->readAll()).object().value(QLatin1String("access_token")).toString().toUtf8();
        // Used for both requests below; the account's tree is closed to those that come without
        // the token.
        const NetworkFixture::Headers headers{{"Authorization", bearer}, {"Content-Type", "application/xml; charset=utf-8"}};

        QCOMPARE(statusOfFavoritesReport(_net->sendAndWait("PROPPATCH", QUrl(server + accountRoot + QStringLiteral("docs/b.txt")), setFavorite("true"), headers)), 207);
        auto reply = _net->sendAndWait("REPORT", QUrl(server + accountRoot), favoritesBody(), headers);
        QCOMPARE(statusOfFavoritesReport(reply), 207);
        const auto listed = entriesFavoritesReport(reply->readAll());
        // One entry only: the marks belong to the program, and a single file was marked there.
        QCOMPARE(listed.keys(), QStringList{accountRoot + QStringLiteral("docs/b.txt")});
        // The report names the drive by the same id that the program printed as "space".
        QCOMPARE(listed.first().value(QStringLiteral("spaceid")), ready.value(QLatin1String("space")).toString());
        // Without the token the account's tree stays closed.
        QCOMPARE(statusOfFavoritesReport(_net->sendAndWait("REPORT", QUrl(server + accountRoot), favoritesBody())), 401);
        program.terminate();
        // Waits for the end of the process, so that it no longer serves the directory when
        // cleanup() removes it.
        QVERIFY(program.waitForFinished());
    }
};

VX_TEST_MAIN(TestFavoritesReport)
#include "testfavoritesreport.moc"
