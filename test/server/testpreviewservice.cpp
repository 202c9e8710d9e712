// The test server's thumbnails of files in a served tree, and held replies.

#include "support/networkfixture.h"
#include "support/testfiles.h"
#include "support/testimages.h"
#include "support/testmain.h"
#include "testserver.h"

#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtNetwork/QNetworkReply>

using namespace VXS::Test;

namespace {
// The QTRY macros return as soon as their condition holds, so this bound is used up only when a
// test is about to fail.
constexpr int waitMsPreviewService = 60000;
const QString prefixPreviewService = QStringLiteral("/remote.php/dav/spaces/s1/");
}

// Two kinds of server behaviour are checked through real HTTPS requests: previews scaled from
// files in a served directory, and replies that stay unsent until the test lets them go.
class TestPreviewService : public QObject
{
    Q_OBJECT

    NetworkFixture _net;
    // Filled once in initTestCase and read by several tests, so no test may change or remove its
    // files.
    QTemporaryDir _root;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(_root.isValid());
        // The two images have opposite proportions, 2:1 and 1:2, so that one is bound by its width
        // and the other by its height when fitted into a square.
        VX_WRITE_FILE(_root.filePath(QStringLiteral("wide.png")), encodeImage(makeImage(100, 50), "PNG"));
        VX_WRITE_FILE(_root.filePath(QStringLiteral("tall.jpg")), encodeImage(makeImage(10, 20), "JPEG"));
        VX_WRITE_FILE(_root.filePath(QStringLiteral("notes.txt")), "no image");
        _net.server().serveDirectory(prefixPreviewService, _root.path());
        VX_START_NETWORK(_net);
    }

    // The directory is served only once, in initTestCase, so the tests count on this reset leaving
    // the tree in place.
    void init() { _net.reset(); }

    void previewAnswers_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QSize>("size");

        const QString fit = QStringLiteral("&a=1&processor=fit");
        // Width is the tighter side: 64/100 = 0.64, and 50 * 0.64 gives a height of 32.
        QTest::newRow("png fits") << "wide.png" << "preview=1&x=64&y=64" + fit << 200 << QByteArray("image/png") << QSize(64, 32);
        // Height limits here: 40/20 = 2, so 10x20 is enlarged to 20x40 and not left at its own
        // size.
        QTest::newRow("jpeg grows") << "tall.jpg" << "preview=1&x=40&y=40" + fit << 200 << QByteArray("image/jpeg") << QSize(20, 40);
        QTest::newRow("etag ignored") << "wide.png" << "preview=1&x=20&y=20" + fit + "&c=%22e1%22" << 200 << QByteArray("image/png")
                                      << QSize(20, 10);
        // The rows that fail leave type and size empty, because previewAnswers compares them only
        // for status 200.
        QTest::newRow("no image") << "notes.txt" << "preview=1&x=64&y=64" + fit << 404 << QByteArray() << QSize();
        QTest::newRow("no x") << "wide.png" << "preview=1&y=64" + fit << 400 << QByteArray() << QSize();
        QTest::newRow("y no number") << "wide.png" << "preview=1&x=64&y=big" + fit << 400 << QByteArray() << QSize();
    }

    void previewAnswers()
    {
        QFETCH(QString, file);
        QFETCH(QString, query);
        QFETCH(int, status);
        QFETCH(QByteArray, contentType);
        QFETCH(QSize, size);

        QUrl url = _net.tlsUrl(prefixPreviewService + file);
        url.setQuery(query);
        const auto reply = _net.sendAndWait("GET", url);
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), status);
        if (status == 200) {
            QCOMPARE(reply->rawHeader("Content-Type"), contentType);
            // Decoding the body proves that it is a complete image of the expected size, which the
            // header alone would not.
            QCOMPARE(QImage::fromData(reply->readAll()).size(), size);
        }
    }

    void plainGetStillServesTheFile()
    {
        const auto reply = _net.sendAndWait("GET", _net.tlsUrl(prefixPreviewService + QStringLiteral("wide.png")));
        // Comparing the bytes also catches an image that was decoded and encoded again.
        QCOMPARE(reply->readAll(), readFile(_root.filePath(QStringLiteral("wide.png"))));
    }

    void heldRepliesWaitForTheTest()
    {
        auto held = HttpResponse::make(200, "late");
        held.held = true;
        _net.server().setReply("GET", QStringLiteral("/held"), held);
        const auto first = _net.send("GET", _net.tlsUrl(QStringLiteral("/held")));
        const auto second = _net.send("GET", _net.tlsUrl(QStringLiteral("/held")));
        // Both requests must have reached the server before one is released, or the counts below
        // would depend on timing.
        QTRY_COMPARE_WITH_TIMEOUT(_net.server().heldReplies(), 2, waitMsPreviewService);
        QVERIFY(!first->isFinished() && !second->isFinished());

        _net.server().releaseHeldReplies(1);
        // Either reply may come first: the server releases by connection, and the client decides
        // which connection carries which request.
        QTRY_VERIFY_WITH_TIMEOUT(first->isFinished() || second->isFinished(), waitMsPreviewService);
        QCOMPARE(_net.server().heldReplies(), 1);
        QVERIFY(!(first->isFinished() && second->isFinished()));

        _net.server().releaseHeldReplies();
        QTRY_VERIFY_WITH_TIMEOUT(first->isFinished() && second->isFinished(), waitMsPreviewService);
        QCOMPARE(first->readAll(), QByteArray("late"));
        QCOMPARE(second->readAll(), QByteArray("late"));
    }
};

VX_TEST_MAIN(TestPreviewService)
#include "testpreviewservice.moc"
