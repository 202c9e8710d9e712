// Server thumbnails against the loopback server over TLS: the request on the
// wire, the refusals, the cache, failures and the size cap, decoding, the
// generations of clear and setSize, and the one limiter of the process shared
// by every loader.

#include "gui/accounts/accountstate.h"
#include "gui/workspaces/pavorothumbnails.h"

#include "libsync/account.h"

#include "server/testserver.h"
#include "support/networkfixture.h"
#include "support/testcredentials.h"
#include "support/testfiles.h"
#include "support/testimages.h"
#include "support/testmain.h"

#include <QtCore/QSemaphore>
#include <QtCore/QTemporaryDir>
#include <QtGui/QStandardItemModel>

#include <memory>

using namespace VXS;
using namespace VXS::Test;

namespace {

// Upper bound in milliseconds for the polling waits. It is reached only when something fails.
constexpr int waitMsPavoroThumbnails = 60000;
// The largest body the loader accepts, 512 × 1024 bytes. A body of exactly this size still passes
// and one byte more is refused, so tests on both sides build on this value.
constexpr qint64 cap = 524288;
// Ends with a slash, so that the relative path of a file can be appended as it is.
const QString prefix = QStringLiteral("/remote.php/dav/spaces/s1/");
const QByteArray acceptValue = "image/png,image/jpeg,image/gif,image/webp,image/bmp";

// What a spy on ready() has recorded. The two lists run in parallel: entry i of each comes from
// the same signal.
struct Delivered
{
    QList<QPersistentModelIndex> indexes;
    QList<QSize> sizes;
};

/** A decoder that waits until the test lets it go, to act while a decode runs. */
struct HeldDecoder
{
    // Shared with the decoders handed out, so a decode still waiting in its thread keeps the
    // semaphore alive after this object is gone.
    std::shared_ptr<QSemaphore> gate = std::make_shared<QSemaphore>();

    PavoroThumbnails::Decoder decoder() const
    {
        // Blocks the thread that decodes until a permit is there, then does the real decoding. The
        // loader counts the decode as active all that time.
        return [gate = gate](QByteArray bytes, int edge) {
            gate->acquire();
            return decodeThumbnail(std::move(bytes), edge);
        };
    }
    // Far more permits than there are decodes, so later ones on the same loader run through
    // without waiting.
    void release() { gate->release(100); }
};

/** A PNG padded behind its end to exactly that many bytes; readers stop at its end. */
QByteArray paddedPng(qint64 size)
{
    // The requested size must be at least that of the plain PNG. Below it, the count of padding
    // bytes would be negative, which QByteArray takes as none, and the result would be larger than
    // asked.
    QByteArray png = encodeImage(makeImage(32, 32), "PNG");
    png.append(QByteArray(size - png.size(), '\0'));
    return png;
}

// A reply that the server keeps back until releaseHeldReplies(). Its download meanwhile occupies a
// slot, which makes the number of parallel downloads observable.
HttpResponse heldReply(const QByteArray &body)
{
    auto reply = HttpResponse::make(200, body, "image/png");
    reply.held = true;
    return reply;
}

} // namespace


// One server with a small directory serves the whole class, while account, state and loaders are
// new for each test. Tests call request() on a loader, then either wait for it to go idle or stop
// replies and decodes midway. They judge by the ready() signals, the loader's own counters and the
// requests the server recorded. The download limiter outlives the tests, so each one has to give
// its slots back.
class TestPavoroThumbnails : public QObject
{
    Q_OBJECT

    NetworkFixture _net;
    QTemporaryDir _root;
    std::unique_ptr<Account> _account;
    // Built on the raw pointer of _account, so it must be reset first. The order of the members
    // gives the same order on destruction.
    std::unique_ptr<AccountState> _state;
    // Supplies valid indexes only; its cells stay empty. Rows 0 to 199 exist, and row() beyond
    // that would give an invalid index, which the loader refuses.
    QStandardItemModel _model{200, 1};

    QPersistentModelIndex row(int i) const { return QPersistentModelIndex(_model.index(i, 0)); }
    QUrl base() const { return _net.tlsUrl(prefix); }

    // Without a decoder the loader receives an empty function and decodes in its normal way. The
    // loader has no parent here, so the unique_ptr is its sole owner.
    std::unique_ptr<PavoroThumbnails> makeLoader(PavoroThumbnails::Decoder decoder = {})
    {
        return std::make_unique<PavoroThumbnails>(_state.get(), nullptr, std::move(decoder));
    }

    // Compares the whole path without the query, so previews of different size or etag of the same
    // file are counted together.
    QList<RecordedRequest> getsOf(const QString &path)
    {
        QList<RecordedRequest> found;
        for (const auto &request : _net.server().requests()) {
            if (request.method == "GET" && request.path == prefix + path) {
                found.append(request);
            }
        }
        return found;
    }

    /** Thumbnail downloads of the space's files (the account's own checks aside). */
    int getCount()
    {
        int count = 0;
        for (const auto &request : _net.server().requests()) {
            count += request.method == "GET" && request.path.startsWith(prefix) ? 1 : 0;
        }
        return count;
    }

    /** Requests and waits until the loader has nothing under way; what `ready` brought. */
    Delivered fetch(PavoroThumbnails &loader, int rowNumber, const QString &path, const QString &etag)
    {
        // The spy comes first because a cached thumbnail is delivered inside request() itself.
        QSignalSpy ready(&loader, &PavoroThumbnails::ready);
        loader.request(row(rowNumber), base(), path, etag);
        waitIdle(loader);
        return deliveredBy(ready);
    }

    static Delivered deliveredBy(const QSignalSpy &ready)
    {
        Delivered delivered;
        for (const auto &arguments : ready) {
            // ready() carries the index first and the pixmap second. Only the size of the pixmap
            // is kept, which is what the tests compare.
            delivered.indexes.append(arguments.at(0).value<QPersistentModelIndex>());
            delivered.sizes.append(arguments.at(1).value<QPixmap>().size());
        }
        return delivered;
    }

    static void waitIdle(PavoroThumbnails &loader)
    {
        // Both counters are needed: after a clear nothing is pending while a decode may still be
        // running. On a timeout the macro returns from this helper only; the failure is recorded,
        // but the calling test goes on.
        QTRY_VERIFY_WITH_TIMEOUT(loader.pendingCount() == 0 && loader.activeDecodes() == 0, waitMsPavoroThumbnails);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(_root.isValid());
        QVERIFY(QDir(_root.path()).mkpath(QStringLiteral("a")));
        // Lies in a subfolder, so that a path with a slash inside is covered as the accepted case
        // of refusals().
        VX_WRITE_FILE(_root.filePath(QStringLiteral("a/b.jpg")), encodeImage(makeImage(100, 50), "JPEG"));
        // Twice as wide as high, so its thumbnail at edge 64 has to be 64 × 32. A thumbnail forced
        // into a square would be noticed.
        VX_WRITE_FILE(_root.filePath(QStringLiteral("wide.png")), encodeImage(makeImage(100, 50), "PNG"));
        VX_WRITE_FILE(_root.filePath(QStringLiteral("ok.png")), encodeImage(makeImage(16, 16), "PNG"));
        _net.server().serveDirectory(prefix, _root.path());
        VX_START_NETWORK(_net);
    }

    void init()
    {
        // Clears what the previous test left in the fixture, as the tests count requests from
        // zero.
        _net.reset();
        _account = makeTestAccount(_net.server(), true);
        _state = std::make_unique<AccountState>(_account.get());
    }

    void cleanup()
    {
        // Downloads still held would keep their slots. The limiter is shared by the whole process,
        // so the next test would start with fewer than two free.
        _net.server().releaseHeldReplies();
        _state.reset();
        _account.reset();
        // Aborted jobs go by deferred deletes, and with them their slots.
        QTest::qWait(50);
    }

    void downloadCarriesTheQueryAndHeadersAndIsCached()
    {
        auto loader = makeLoader();
        const Delivered first = fetch(*loader, 0, QStringLiteral("wide.png"), QStringLiteral("\"e 1\""));
        QCOMPARE(first.indexes, QList<QPersistentModelIndex>{row(0)});
        // 100 × 50 fitted into an edge of 64: scaled by 0.64, this is 64 × 32.
        QCOMPARE(first.sizes, QList<QSize>{QSize(64, 32)});

        const auto gets = getsOf(QStringLiteral("wide.png"));
        QCOMPARE(gets.size(), 1);
        // The etag goes in as parameter c, percent-encoded with its quotes: each quote becomes %22
        // and the space %20.
        QCOMPARE(gets.first().query, QStringLiteral("preview=1&x=64&y=64&a=1&processor=fit&c=%22e%201%22"));
        QCOMPARE(gets.first().header("Accept"), acceptValue);
        QVERIFY(gets.first().tls);

        // Every later request of the key is answered from the cache before request returns.
        QSignalSpy ready(loader.get(), &PavoroThumbnails::ready);
        for (int i = 1; i <= 2; ++i) {
            loader->request(row(i), base(), QStringLiteral("wide.png"), QStringLiteral("\"e 1\""));
            // Counted with no event loop in between, which proves that the signal came from within
            // request().
            QCOMPARE(ready.size(), i);
            QCOMPARE(ready.last().at(0).value<QPersistentModelIndex>(), row(i));
        }
        QCOMPARE(getsOf(QStringLiteral("wide.png")).size(), 1);
        QCOMPARE(loader->cachedCount(), 1);
    }

    void emptyEtagIsNeverCached()
    {
        auto loader = makeLoader();
        QCOMPARE(fetch(*loader, 0, QStringLiteral("wide.png"), QString()).indexes.size(), 1);
        QCOMPARE(getsOf(QStringLiteral("wide.png")).first().query, QStringLiteral("preview=1&x=64&y=64&a=1&processor=fit"));
        // An empty etag cannot tell one version of the file from the next, so the result is
        // delivered but not kept, and the query has no c parameter. The second fetch therefore
        // costs a second download.
        QCOMPARE(loader->cachedCount(), 0);
        QCOMPARE(fetch(*loader, 0, QStringLiteral("wide.png"), QString()).indexes.size(), 1);
        QCOMPARE(getsOf(QStringLiteral("wide.png")).size(), 2);
    }

    void sameKeyTwiceIsOneDownload()
    {
        auto loader = makeLoader();
        QSignalSpy ready(loader.get(), &PavoroThumbnails::ready);
        loader->request(row(0), base(), QStringLiteral("wide.png"), QStringLiteral("e"));
        // Same file, etag and size while the first request is under way: it is dropped, not
        // attached to the running one, so row 1 gets no signal of its own.
        loader->request(row(1), base(), QStringLiteral("wide.png"), QStringLiteral("e"));
        waitIdle(*loader);
        // Leaves time for a second signal that should not come.
        QTest::qWait(50);
        QCOMPARE(deliveredBy(ready).indexes, QList<QPersistentModelIndex>{row(0)});
        QCOMPARE(getsOf(QStringLiteral("wide.png")).size(), 1);
    }

    void failedKeyWaitsForClear_data()
    {
        QTest::addColumn<HttpResponse>("reply");
        QTest::newRow("404") << HttpResponse::make(404);
        // One byte too many, announced in the header, so the size is known before the body has
        // been read.
        QTest::newRow("content-length above the cap") << HttpResponse::withPattern(200, cap + 1);
        // Chunked replies announce no length, so here the cap can only take effect while the data
        // comes in. Eight times the cap is 4 MiB.
        auto chunked = HttpResponse::withPattern(200, 8 * cap);
        chunked.framing = HttpResponse::Framing::Chunked;
        QTest::newRow("chunked above the cap") << chunked;
        // Declared as PNG but not one, so the failure arises in decoding and not in the download.
        // The same goes for the PNG cut off after 60 bytes.
        QTest::newRow("no image") << HttpResponse::make(200, "<html>not an image</html>", "image/png");
        QTest::newRow("truncated png") << HttpResponse::make(200, encodeImage(makeImage(32, 32), "PNG").left(60), "image/png");
    }

    void failedKeyWaitsForClear()
    {
        QFETCH(HttpResponse, reply);
        _net.server().setReply("GET", prefix + QStringLiteral("bad.png"), reply);
        auto loader = makeLoader();
        QVERIFY(fetch(*loader, 0, QStringLiteral("bad.png"), QStringLiteral("e")).indexes.isEmpty());
        QCOMPARE(getsOf(QStringLiteral("bad.png")).size(), 1);

        // Failed: asked again, nothing is sent until the next clear.
        QVERIFY(fetch(*loader, 0, QStringLiteral("bad.png"), QStringLiteral("e")).indexes.isEmpty());
        QCOMPARE(getsOf(QStringLiteral("bad.png")).size(), 1);

        // Forgets the failure, so the same key is sent once more: two requests in all, although
        // three more fetches were made after the first reply was set.
        loader->clear(false);
        QVERIFY(fetch(*loader, 0, QStringLiteral("bad.png"), QStringLiteral("e")).indexes.isEmpty());
        QCOMPARE(getsOf(QStringLiteral("bad.png")).size(), 2);
    }

    void bodyOfExactlyTheCapDecodes()
    {
        const QByteArray body = paddedPng(cap);
        QCOMPARE(body.size(), cap);
        _net.server().setReply("GET", prefix + QStringLiteral("full.png"), HttpResponse::make(200, body, "image/png"));
        auto chunked = HttpResponse::make(200, body, "image/png");
        // The same body in the other framing: the limit must count the bytes of the content, not
        // those of the chunk headers around it.
        chunked.framing = HttpResponse::Framing::Chunked;
        _net.server().setReply("GET", prefix + QStringLiteral("chunked.png"), chunked);

        auto loader = makeLoader();
        QCOMPARE(fetch(*loader, 0, QStringLiteral("full.png"), QStringLiteral("e")).sizes, QList<QSize>{QSize(64, 64)});
        QCOMPARE(fetch(*loader, 1, QStringLiteral("chunked.png"), QStringLiteral("e")).sizes, QList<QSize>{QSize(64, 64)});
    }

    void refusals_data()
    {
        QTest::addColumn<QUrl>("url");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("accepted");

        // The server already runs at this point, because Qt Test calls initTestCase() before any
        // data function.
        const QUrl space = _net.tlsUrl(prefix);
        QTest::newRow("a/b.jpg") << space << "a/b.jpg" << true;
        QTest::newRow("leading slash") << space << "/a/b.jpg" << false;
        QTest::newRow("doubled slash") << space << "a//b.jpg" << false;
        QTest::newRow("trailing slash") << space << "a/b.jpg/" << false;
        QTest::newRow("dot") << space << "a/./b.jpg" << false;
        QTest::newRow("dot dot") << space << "a/../b.jpg" << false;
        QTest::newRow("backslash") << space << "a\\b.jpg" << false;
        // The nul is appended as a QChar, since inside a plain string literal it would end the
        // text.
        QTest::newRow("nul") << space << QStringLiteral("a/b.jpg") + QChar(0) << false;
        QTest::newRow("empty") << space << "" << false;
        QUrl withQuery = space;
        withQuery.setQuery(QStringLiteral("x=1"));
        QTest::newRow("base with query") << withQuery << "a/b.jpg" << false;
        QUrl withFragment = space;
        withFragment.setFragment(QStringLiteral("f"));
        QTest::newRow("base with fragment") << withFragment << "a/b.jpg" << false;
        // The same path under the unencrypted address: a valid file name does not help when the
        // base is not https.
        QTest::newRow("http base") << _net.url(prefix) << "a/b.jpg" << false;
    }

    void refusals()
    {
        QFETCH(QUrl, url);
        QFETCH(QString, path);
        QFETCH(bool, accepted);

        auto loader = makeLoader();
        QSignalSpy ready(loader.get(), &PavoroThumbnails::ready);
        loader->request(row(0), url, path, QStringLiteral("e"));
        // Checked before the event loop runs, so a refusal has to happen inside request() and not
        // after an attempt.
        QCOMPARE(loader->pendingCount(), accepted ? 1 : 0);
        waitIdle(*loader);
        QCOMPARE(ready.size(), accepted ? 1 : 0);
        // Counts requests anywhere below the space, so a refused path that was tidied up and sent
        // in another form would be noticed as well.
        QCOMPARE(getCount(), accepted ? 1 : 0);
        if (accepted) {
            QCOMPARE(getsOf(QStringLiteral("a/b.jpg")).size(), 1);
        }
    }

    void invalidIndexIsRefused()
    {
        auto loader = makeLoader();
        loader->request(QPersistentModelIndex(), base(), QStringLiteral("wide.png"), QStringLiteral("e"));
        QCOMPARE(loader->pendingCount(), 0);
    }

    void fullQueueRefusesEvenACachedKey()
    {
        auto loader = makeLoader();
        QCOMPARE(fetch(*loader, 0, QStringLiteral("wide.png"), QStringLiteral("e")).indexes.size(), 1);

        // Two held downloads and 64 waiting behind them.
        for (int i = 0; i < 66; ++i) {
            // Each name gives a key of its own; equal ones would be merged and never fill the
            // queue.
            const QString name = QStringLiteral("q%1.png").arg(i);
            _net.server().setReply("GET", prefix + name, heldReply(encodeImage(makeImage(8, 8), "PNG")));
            loader->request(row(i + 1), base(), name, QStringLiteral("e"));
        }
        // Two downloads under way plus 64 waiting is the most that a loader takes.
        QCOMPARE(loader->pendingCount(), 66);
        QSignalSpy ready(loader.get(), &PavoroThumbnails::ready);
        // Refused although the picture is in the cache: the check for a full queue comes before
        // the look into it. The new key after it is refused in the same way.
        loader->request(row(100), base(), QStringLiteral("wide.png"), QStringLiteral("e"));
        loader->request(row(101), base(), QStringLiteral("q66.png"), QStringLiteral("e"));
        QCOMPARE(ready.size(), 0);
        QCOMPARE(loader->pendingCount(), 66);
        QTRY_COMPARE_WITH_TIMEOUT(_net.server().heldReplies(), 2, waitMsPavoroThumbnails);

        // Once the queue moves, the cached key is served again.
        _net.server().releaseHeldReplies();
        // Two of the 66 are finished. The next two are held again, so the number stays at 64 and
        // there is room for another request.
        QTRY_COMPARE_WITH_TIMEOUT(loader->pendingCount(), 64, waitMsPavoroThumbnails);
        // The released downloads may have been delivered by now, so the count starts from here and
        // not from zero.
        const auto delivered = ready.size();
        loader->request(row(100), base(), QStringLiteral("wide.png"), QStringLiteral("e"));
        QCOMPARE(ready.size(), delivered + 1);
        QCOMPARE(ready.last().at(0).value<QPersistentModelIndex>(), row(100));
    }

    void decoding_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QSize>("size"); // empty: refused

        QImage huge(4000, 3000, QImage::Format_RGB32);
        huge.fill(Qt::darkCyan);
        // Few bytes but twelve million pixels. The byte cap does not catch such a picture, so it
        // must be refused for its dimensions.
        QTest::newRow("4000 x 3000 jpeg") << encodeImage(huge, "JPEG") << QSize();
        QImage limit(2048, 1024, QImage::Format_RGB32);
        limit.fill(Qt::darkCyan);
        QTest::newRow("2048 x 1024 png") << encodeImage(limit, "PNG") << QSize(64, 32);
        // Small pictures are enlarged too, so a thumbnail always fills the edge in its longer
        // direction.
        QTest::newRow("32 x 32 png grows") << encodeImage(makeImage(32, 32), "PNG") << QSize(64, 64);
        QTest::newRow("webp") << encodeImage(makeImage(40, 20), "WEBP") << QSize(64, 32);
        // No plug-in writes GIF: one white pixel, written out by hand.
        QTest::newRow("gif") << QByteArray::fromHex("47494638396101000100800000ffffff0000002c00000000010001000002024401003b") << QSize(64, 64);
        QTest::newRow("bmp") << encodeImage(makeImage(64, 64), "BMP") << QSize(64, 64);
        // TIFF bytes are refused, while supportsSuffix() accepts the name "scan.tiff". The name
        // decides whether a preview is requested, the bytes whether the answer is decoded.
        QTest::newRow("tiff") << encodeImage(makeImage(40, 20), "TIFF") << QSize();
        // Stored as 40 × 20 with orientation 6, a quarter turn. Upright this is 20 × 40, which
        // fits into 64 as 32 × 64.
        QTest::newRow("rotated jpeg") << withExifOrientation(encodeImage(makeImage(40, 20), "JPEG"), 6) << QSize(32, 64);
        QTest::newRow("garbage") << QByteArray(1000, '\x7f') << QSize();
        QTest::newRow("empty") << QByteArray() << QSize();
    }

    void decoding()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QSize, size);
        // An image plug-in that is not installed gives empty bytes. The rows that expect a refusal
        // would then pass without having tested their format.
        QVERIFY2(QTest::currentDataTag() == QByteArray("empty") || !bytes.isEmpty(), "no plug-in wrote the image");
        QVERIFY(bytes.size() <= cap);

        // The declared type names no image format, so the accepted rows show that the content
        // decides.
        _net.server().setReply("GET", prefix + QStringLiteral("img"), HttpResponse::make(200, bytes, "application/octet-stream"));
        auto loader = makeLoader();
        const Delivered delivered = fetch(*loader, 0, QStringLiteral("img"), QStringLiteral("e"));
        // An empty size in the table stands for a refusal, which means no signal at all and not
        // one with an empty pixmap.
        QCOMPARE(delivered.sizes, size.isEmpty() ? QList<QSize>{} : QList<QSize>{size});
    }

    void rotatedJpegIsTurned()
    {
        // Red grows along the stored rows; turned a quarter clockwise, it grows downwards.
        const QImage image = decodeThumbnail(withExifOrientation(encodeImage(makeImage(40, 20), "JPEG"), 6), 64);
        QCOMPARE(image.size(), QSize(32, 64));
        // Compares a point near the bottom with one near the top, in the middle column of the 32.
        // The margin of 100 leaves room for JPEG loss and scaling, yet a picture turned the wrong
        // way fails.
        QVERIFY(qRed(image.pixel(16, 60)) > qRed(image.pixel(16, 3)) + 100);
    }

    void clearDuringADecodeDropsItsResult_data()
    {
        QTest::addColumn<bool>("bySetSize");
        QTest::newRow("clear") << false;
        QTest::newRow("setSize") << true;
    }

    void clearDuringADecodeDropsItsResult()
    {
        QFETCH(bool, bySetSize);
        HeldDecoder held;
        auto loader = makeLoader(held.decoder());
        QSignalSpy ready(loader.get(), &PavoroThumbnails::ready);
        _net.server().setReply("GET", prefix + QStringLiteral("h1.png"), heldReply(encodeImage(makeImage(8, 8), "PNG")));
        _net.server().setReply("GET", prefix + QStringLiteral("h2.png"), heldReply(encodeImage(makeImage(8, 8), "PNG")));
        loader->request(row(0), base(), QStringLiteral("wide.png"), QStringLiteral("e"));
        // Waits until the first picture has been downloaded and its decode hangs at the gate. A
        // decode keeps its slot, so one slot is left for the two requests below.
        QTRY_COMPARE_WITH_TIMEOUT(loader->activeDecodes(), 1, waitMsPavoroThumbnails);
        loader->request(row(1), base(), QStringLiteral("h1.png"), QStringLiteral("e"));
        loader->request(row(2), base(), QStringLiteral("h2.png"), QStringLiteral("e"));
        // Only one reply is held: h1 took the second slot and h2 waits in the queue. With the
        // decode this makes three pending.
        QTRY_COMPARE_WITH_TIMEOUT(_net.server().heldReplies(), 1, waitMsPavoroThumbnails);
        QCOMPARE(loader->pendingCount(), 3);

        if (bySetSize) {
            loader->setSize(256);
            QCOMPARE(loader->size(), 256);
        } else {
            loader->clear(true);
        }
        // At once nothing counts as pending, although the decode thread still runs. Its result
        // belongs to a former generation and has to be thrown away when it arrives.
        QCOMPARE(loader->pendingCount(), 0);
        held.release();
        _net.server().releaseHeldReplies();
        QTRY_COMPARE_WITH_TIMEOUT(loader->activeDecodes(), 0, waitMsPavoroThumbnails);
        // Gives a late result time to be delivered wrongly before the signals are counted.
        QTest::qWait(100);
        QCOMPARE(ready.size(), 0);
        // The queued request was never sent.
        QCOMPARE(getsOf(QStringLiteral("h2.png")).size(), 0);

        // The next request goes out at the new size.
        QCOMPARE(fetch(*loader, 3, QStringLiteral("wide.png"), QStringLiteral("e")).sizes.size(), 1);
        // That this request was sent at all shows that the dropped decode did not end up in the
        // cache. Only setSize() changes the size asked for; after clear() it is still 64.
        QVERIFY(getsOf(QStringLiteral("wide.png")).last().query.startsWith(bySetSize ? "preview=1&x=256&y=256&" : "preview=1&x=64&y=64&"));
    }

    void setSizeKeepsTheCache()
    {
        auto loader = makeLoader();
        QCOMPARE(fetch(*loader, 0, QStringLiteral("wide.png"), QStringLiteral("e")).sizes, QList<QSize>{QSize(64, 32)});
        // 128 is not a size the loader takes: the call leaves it at 64.
        loader->setSize(128);
        QCOMPARE(loader->size(), 64);
        loader->setSize(256);
        QCOMPARE(fetch(*loader, 0, QStringLiteral("wide.png"), QStringLiteral("e")).sizes, QList<QSize>{QSize(256, 128)});
        // The size is part of the cache key, so both versions of the same file and etag are kept
        // side by side.
        QCOMPARE(loader->cachedCount(), 2);

        loader->setSize(64);
        QSignalSpy ready(loader.get(), &PavoroThumbnails::ready);
        loader->request(row(0), base(), QStringLiteral("wide.png"), QStringLiteral("e"));
        // Read without waiting: back at 64, the first picture comes straight from the cache, and
        // the number of downloads stays at two.
        QCOMPARE(deliveredBy(ready).sizes, QList<QSize>{QSize(64, 32)});
        QCOMPARE(getsOf(QStringLiteral("wide.png")).size(), 2);
    }

    void loaderDestroyedDuringADecodeFreesItsSlot()
    {
        HeldDecoder held;
        auto loader = makeLoader(held.decoder());
        loader->request(row(0), base(), QStringLiteral("wide.png"), QStringLiteral("e"));
        loader->request(row(1), base(), QStringLiteral("a/b.jpg"), QStringLiteral("e"));
        // Both slots are now held by decodes, not by downloads.
        QTRY_COMPARE_WITH_TIMEOUT(loader->activeDecodes(), 2, waitMsPavoroThumbnails);
        // The gate is still closed here, so the destructor must not wait for its decodes; it would
        // never return. The slots come back later, when the decodes end without their loader.
        loader.reset();
        held.release();
        QTest::qWait(100);

        // Both slots came back: another loader gets two downloads going.
        auto other = makeLoader();
        // Three requests for two slots, so that a third download would show if too many slots came
        // back.
        for (int i = 0; i < 3; ++i) {
            const QString name = QStringLiteral("d%1.png").arg(i);
            _net.server().setReply("GET", prefix + name, heldReply(encodeImage(makeImage(8, 8), "PNG")));
            other->request(row(i), base(), name, QStringLiteral("e"));
        }
        QTRY_COMPARE_WITH_TIMEOUT(_net.server().heldReplies(), 2, waitMsPavoroThumbnails);
    }

    void twoLoadersShareTwoSlots()
    {
        auto first = makeLoader();
        auto second = makeLoader();
        QSignalSpy secondReady(second.get(), &PavoroThumbnails::ready);
        for (int i = 0; i < 4; ++i) {
            const QString name = QStringLiteral("s%1.png").arg(i);
            _net.server().setReply("GET", prefix + name, heldReply(encodeImage(makeImage(8, 8), "PNG")));
            (i < 2 ? first : second)->request(row(i), base(), name, QStringLiteral("e"));
        }
        // The first loader has both slots with s0 and s1. The second one has two requests queued
        // and none sent, since the limit counts across loaders.
        QTRY_COMPARE_WITH_TIMEOUT(_net.server().heldReplies(), 2, waitMsPavoroThumbnails);
        QTest::qWait(100);
        QCOMPARE(getCount(), 2);
        QCOMPARE(getsOf(QStringLiteral("s2.png")).size(), 0);

        // The first loader is done and has nothing left: the freed slots wake the second one.
        _net.server().releaseHeldReplies();
        QTRY_COMPARE_WITH_TIMEOUT(_net.server().heldReplies(), 2, waitMsPavoroThumbnails);
        QTest::qWait(100);
        // The two further requests are those of the second loader. It was not called again, so the
        // limiter itself has to tell waiting loaders about free slots.
        QCOMPARE(getCount(), 4);
        _net.server().releaseHeldReplies();
        QTRY_COMPARE_WITH_TIMEOUT(secondReady.size(), 2, waitMsPavoroThumbnails);
    }

    void signingOutClearsTheCache()
    {
        auto loader = makeLoader();
        QCOMPARE(fetch(*loader, 0, QStringLiteral("wide.png"), QStringLiteral("e")).indexes.size(), 1);
        QCOMPARE(loader->cachedCount(), 1);
        _state->signOutByUi();
        // Emptied inside the sign-out call, with no event loop in between, so no picture of the
        // account stays available afterwards.
        QCOMPARE(loader->cachedCount(), 0);

        QSignalSpy ready(loader.get(), &PavoroThumbnails::ready);
        loader->request(row(0), base(), QStringLiteral("wide.png"), QStringLiteral("e"));
        // Neither queued nor delivered: a signed-out account gets no thumbnails, even for a file
        // that was shown before.
        QCOMPARE(loader->pendingCount(), 0);
        QCOMPARE(ready.size(), 0);
    }

    void supportsSuffix_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("supported");
        // The comparison ignores case. Only the part after the last dot counts, so
        // "archive.tar.gz" is judged by "gz", and a name without a dot is not supported.
        QTest::newRow("Photo.JPG") << "Photo.JPG" << true;
        QTest::newRow("scan.tiff") << "scan.tiff" << true;
        QTest::newRow("archive.tar.gz") << "archive.tar.gz" << false;
        QTest::newRow("readme") << "readme" << false;
    }

    void supportsSuffix()
    {
        QFETCH(QString, name);
        QFETCH(bool, supported);
        QCOMPARE(PavoroThumbnails::supportsSuffix(name), supported);
    }
};

VX_TEST_MAIN(TestPavoroThumbnails)
#include "testpavorothumbnails.moc"
