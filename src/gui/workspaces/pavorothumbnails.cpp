/*
 * Fetches small previews of a model's rows over the network, decodes them on the global thread
 * pool and hands them back as pixmaps. A request is answered from the cache or queued; pump()
 * starts downloads, a good body goes on to the decoder, and deliver() stores and announces the
 * result and pumps again. A slot from a process-wide limiter is held from the start of a download
 * to the end of its decode. Raising the generation in clear() makes results still under way count
 * as stale.
 */
#include "pavorothumbnails.h"

#include "common/utility.h"
#include "gui/accounts/accountstate.h"
#include "gui/networkadapters/urlsecurity.h"
#include "libsync/account.h"
#include "libsync/creds/abstractcredentials.h"
#include "libsync/networkjobs/simplenetworkjob.h"

#include <QtConcurrent/QtConcurrentRun>
#include <QtCore/QBuffer>
#include <QtCore/QCoreApplication>
#include <QtCore/QFutureWatcher>
#include <QtCore/QThreadPool>
#include <QtCore/QTimer>
#include <QtCore/QUrlQuery>
#include <QtGui/QImageReader>
#include <QtNetwork/QNetworkReply>

#include <memory>

using namespace std::chrono_literals;

namespace VXS {

namespace {

constexpr int maxQueued = 64;
// Limits two things: the downloads and decodes of one loader together, and the slots of the whole
// process.
constexpr int maxInProgress = 2;
constexpr qint64 maxBodySize = 524288;
constexpr qint64 readBufferSize = 65536;
constexpr int maxSourceEdge = 2048;
// In bytes, at four per pixel: room for 32 pixmaps of 256 x 256 (262144 bytes each) or 512 of 64 x
// 64.
constexpr qsizetype cacheCost = 8388608;
constexpr auto thumbnailTimeout = 15s;
const QByteArray acceptedTypes = QByteArrayLiteral("image/png,image/jpeg,image/gif,image/webp,image/bmp");

/** A taken thumbnail slot: it comes free when the last copy goes. */
using ThumbnailSlot = std::shared_ptr<int>;

/**
 * The one limiter of thumbnails in progress for the whole process, shared by
 * every loader so that several browser pages together never load more than two.
 */
class ThumbnailSlots : public QObject
{
public:
    static ThumbnailSlots *instance()
    {
        // The application object owns the limiter, so this pointer must become null when the
        // limiter is destroyed instead of dangling.
        static QPointer<ThumbnailSlots> limiter;
        if (!limiter) {
            limiter = new ThumbnailSlots(QCoreApplication::instance());
        }
        return limiter;
    }

    /** An empty handle when every slot is taken. */
    ThumbnailSlot acquire()
    {
        if (_inUse >= maxInProgress) {
            return {};
        }
        ++_inUse;
        // A handle can outlive the limiter, for example in a callback that is destroyed late, so
        // the deleter checks before it releases.
        QPointer<ThumbnailSlots> self(this);
        return ThumbnailSlot(new int(0), [self](int *value) {
            delete value;
            if (self) {
                self->release();
            }
        });
    }

    QTimer *timer() { return &_timer; }

private:
    explicit ThumbnailSlots(QObject *parent)
        : QObject(parent)
    {
        _timer.setSingleShot(true);
    }

    void release()
    {
        --_inUse;
        // Every loader may be waiting for this slot; they are woken after the
        // current event, once whatever freed it has unwound.
        _timer.start(0);
    }

    QTimer _timer;
    int _inUse = 0;
};

/** No empty, ".", ".." or backslash segment and no NUL: the path cannot leave the space's folder. */
bool isSafeRelativePath(const QString &path)
{
    if (path.isEmpty()) {
        return false;
    }
    // Empty parts are kept so that "/a", "a//b" and "a/" show an empty segment and are refused.
    const auto segments = path.split(QLatin1Char('/'), Qt::KeepEmptyParts);
    for (const auto &segment : segments) {
        if (segment.isEmpty() || segment == QLatin1String(".") || segment == QLatin1String("..") || segment.contains(QLatin1Char('\\'))
            || segment.contains(QChar(0))) {
            return false;
        }
    }
    return true;
}

/** Reads at most what keeps the buffer one byte above the cap, so that an oversized body shows without reading all of it. */
void readCapped(QIODevice *reply, QByteArray *buffer)
{
    // With 524000 bytes held, 289 more may be read. A body of exactly 524288 bytes passes; the one
    // byte of excess marks a larger one.
    const qint64 room = maxBodySize + 1 - buffer->size();
    if (room > 0) {
        buffer->append(reply->read(room));
    }
}

} // namespace

// Returns a null image for whatever it refuses or cannot read. It runs on a pool thread, so it
// yields a QImage and leaves the pixmap to deliver(). Images smaller than the edge are enlarged:
// 32 x 16 becomes 64 x 32 for an edge of 64.
QImage decodeThumbnail(QByteArray bytes, int edge)
{
    QBuffer device(&bytes);
    if (!device.open(QIODevice::ReadOnly)) {
        return {};
    }
    QImageReader reader(&device);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    static const QList<QByteArray> formats = {"png", "jpeg", "jpg", "gif", "webp", "bmp"};
    if (!formats.contains(reader.format().toLower())) {
        return {};
    }
    // The size is checked before the pixels are decoded, because a small compressed body can
    // unfold into a very large image. An image whose size the reader cannot tell is refused too.
    const QSize stored = reader.size();
    if (stored.isEmpty() || stored.width() > maxSourceEdge || stored.height() > maxSourceEdge) {
        return {};
    }
    reader.setScaledSize(stored.scaled(edge, edge, Qt::KeepAspectRatio));
    const QImage image = reader.read();
    if (image.isNull()) {
        return {};
    }
    // The reader's scaled size is of the stored image; the orientation may
    // have turned it since.
    return image.scaled(edge, edge, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

PavoroThumbnails::PavoroThumbnails(AccountState *accountState, QObject *parent, Decoder decoder)
    : QObject(parent)
    , _accountState(accountState)
    , _decoder(decoder ? std::move(decoder) : Decoder(decodeThumbnail))
{
    _cache.setMaxCost(cacheCost);
    // The timer is shared by the loaders, so a slot freed by one of them also wakes those that
    // stopped in pump() for lack of a slot.
    connect(ThumbnailSlots::instance()->timer(), &QTimer::timeout, this, &PavoroThumbnails::pump);
    if (accountState) {
        connect(accountState, &AccountState::stateChanged, this, [this] {
            if (!isAvailable()) {
                clear(true);
            }
        });
        connect(accountState, &QObject::destroyed, this, [this] { clear(true); });
    }
}

PavoroThumbnails::~PavoroThumbnails()
{
    clear(true);
}

bool PavoroThumbnails::isAvailable() const
{
    if (!_accountState || _accountState->isSignedOut()) {
        return false;
    }
    const Account *account = _accountState->account();
    if (!account) {
        return false;
    }
    const auto *credentials = account->credentials();
    return credentials && credentials->ready();
}

// The size is part of the key, so pixmaps of both sizes can share the cache and survive a change
// of size. The NUL characters keep the three parts apart.
QString PavoroThumbnails::cacheKey(const QUrl &fileUrl, const QString &etag) const
{
    const QString fileKey = QString::fromUtf8(fileUrl.adjusted(QUrl::RemoveQuery).toEncoded(QUrl::FullyEncoded));
    return fileKey + QChar(0) + etag + QChar(0) + QString::number(_size);
}

// A refused request gives no signal and leaves no trace, so a row turned away by a full queue can
// simply ask again. On a cache hit ready() is emitted before this call returns.
void PavoroThumbnails::request(const QPersistentModelIndex &index, const QUrl &url, const QString &path, const QString &etag)
{
    if (!isAvailable() || !index.isValid() || _queue.size() >= maxQueued || url.hasQuery() || url.hasFragment()
        || !isSecureUrl(url, _accountState->account()->url())) {
        return;
    }
    if (!isSafeRelativePath(path)) {
        return;
    }
    QUrl fileUrl = Utility::concatUrlPath(url, path, {});
    const QString key = cacheKey(fileUrl, etag);
    if (!_cache.isEmpty()) {
        // object() also makes the entry the most recently used.
        if (const QPixmap *cached = _cache.object(key)) {
            Q_EMIT ready(index, *cached);
            return;
        }
    }
    // A key that is under way is not fetched twice, and a failed one is not tried again until
    // clear() forgets it.
    if (_pending.contains(key) || _failed.contains(key)) {
        return;
    }
    QUrlQuery query;
    const QString size = QString::number(_size);
    query.setQueryItems({{QStringLiteral("preview"), QStringLiteral("1")}, {QStringLiteral("x"), size}, {QStringLiteral("y"), size},
        {QStringLiteral("a"), QStringLiteral("1")}, {QStringLiteral("processor"), QStringLiteral("fit")}});
    if (!etag.isEmpty()) {
        query.addQueryItem(QStringLiteral("c"), etag);
    }
    fileUrl.setQuery(query);
    _pending.insert(key);
    _queue.append({index, fileUrl, etag, key, _size});
    pump();
}

// Runs after a new request, after a delivery and when the limiter's timer fires. Without a free
// slot the entry stays at the head of the queue for the next run.
void PavoroThumbnails::pump()
{
    if (!isAvailable()) {
        return;
    }
    // Decodes begun before a clear() still count here, since they go on using the thread pool.
    while (_activeRequests + _activeDecodes < maxInProgress && !_queue.isEmpty()) {
        const ThumbnailSlot slot = ThumbnailSlots::instance()->acquire();
        if (!slot) {
            return;
        }
        const ThumbnailRequest entry = _queue.takeFirst();
        if (!entry.index.isValid()) {
            // The row went away before its turn: nothing failed.
            _pending.remove(entry.key);
        } else {
            startDownload(entry, slot);
        }
        // startDownload() uses the account without a check of its own, so availability is
        // confirmed again before the next turn.
        if (!isAvailable()) {
            return;
        }
    }
}

void PavoroThumbnails::startDownload(const ThumbnailRequest &entry, const ThumbnailSlot &slot)
{
    ++_activeRequests;
    const quint64 generation = _generation;
    QNetworkRequest networkRequest;
    networkRequest.setRawHeader(QByteArrayLiteral("Accept"), acceptedTypes);
    SimpleNetworkJob::UrlQuery items;
    const auto queryItems = QUrlQuery(entry.url).queryItems(QUrl::FullyDecoded);
    for (const auto &item : queryItems) {
        items.append(item);
    }
    auto *job = new SimpleNetworkJob(
        _accountState->account(), entry.url.adjusted(QUrl::RemoveQuery), QString(), QByteArrayLiteral("GET"), items, networkRequest, this);
    job->setTimeout(thumbnailTimeout);
    _jobs.append(job);

    // Shared by the reply handlers and the finish handler, which run at different times after this
    // method has returned.
    auto buffer = std::make_shared<QByteArray>();
    auto tooLarge = std::make_shared<bool>(false);
    // The reply may outlive its job by a deferred delete.
    QPointer<AbstractNetworkJob> guardedJob(job);
    job->addNewReplyHook([this, guardedJob, buffer, tooLarge, generation](QNetworkReply *reply) {
        // Each new reply of the job starts empty, so bytes of an earlier reply do not end up in
        // the image.
        buffer->clear();
        *tooLarge = false;
        // Makes Qt hold back the transfer when 64 KiB wait unread, so the body cannot pile up in
        // the reply beyond the cap kept here.
        reply->setReadBufferSize(readBufferSize);
        const auto isCurrent = [this, guardedJob, reply, generation] {
            return _generation == generation && guardedJob && guardedJob->reply() == reply;
        };
        connect(reply, &QNetworkReply::metaDataChanged, this, [guardedJob, reply, tooLarge, isCurrent] {
            // A declared length over the cap ends the job before the body is read. A missing
            // length reads as 0 and passes; the count in the readyRead handler then catches an
            // oversized body.
            if (isCurrent() && reply->header(QNetworkRequest::ContentLengthHeader).toLongLong() > maxBodySize) {
                *tooLarge = true;
                guardedJob->abort();
            }
        });
        connect(reply, &QNetworkReply::readyRead, this, [guardedJob, reply, buffer, tooLarge, isCurrent] {
            if (!isCurrent() || *tooLarge) {
                return;
            }
            readCapped(reply, buffer.get());
            if (buffer->size() > maxBodySize) {
                *tooLarge = true;
                guardedJob->abort();
            }
        });
    });
    // The captured slot stays taken as long as this connection exists, and a decode takes its own
    // copy.
    connect(job, &AbstractNetworkJob::finishedSignal, this, [this, job, buffer, tooLarge, entry, generation, slot] {
        downloadFinished(job, *buffer, *tooLarge, entry, generation, slot);
    });
    job->start();
}

void PavoroThumbnails::downloadFinished(AbstractNetworkJob *job, const QByteArray &buffer, bool tooLarge, const ThumbnailRequest &entry,
    quint64 generation, const ThumbnailSlot &slot)
{
    // clear() has already emptied the job list and zeroed the counter; decrementing here would
    // take it below zero or miscount newer downloads.
    if (generation != _generation) {
        return;
    }
    _jobs.removeAll(job);
    --_activeRequests;
    QNetworkReply *reply = job->reply();
    if (tooLarge || !reply || reply->error() != QNetworkReply::NoError || job->httpStatusCode() != 200) {
        deliver(entry, generation, {});
        return;
    }
    QByteArray bytes = buffer;
    // Picks up bytes that arrived after the last readyRead, so the cap has to be checked once
    // more.
    readCapped(reply, &bytes);
    if (bytes.size() > maxBodySize) {
        deliver(entry, generation, {});
        return;
    }
    startDecode(bytes, entry, generation, slot);
}

void PavoroThumbnails::startDecode(const QByteArray &bytes, const ThumbnailRequest &entry, quint64 generation, const ThumbnailSlot &slot)
{
    // The watcher belongs to the limiter so that it outlives a loader
    // destroyed during the decode and still frees the slot.
    auto *watcher = new QFutureWatcher<QImage>(ThumbnailSlots::instance());
    ++_activeDecodes;
    QPointer<PavoroThumbnails> self(this);
    connect(watcher, &QFutureWatcher<QImage>::finished, watcher, [self, watcher, entry, generation, slot = slot]() mutable {
        const QImage image = watcher->result();
        watcher->deleteLater();
        // Given back before deliver(), whose call to pump() can then use the slot at once if no
        // other copy is left.
        slot.reset();
        if (self) {
            // Done for stale decodes as well, because clear() leaves this counter alone.
            --self->_activeDecodes;
            self->deliver(entry, generation, image);
        }
    });
    watcher->setFuture(QtConcurrent::run(QThreadPool::globalInstance(), _decoder, bytes, entry.size));
}

// A null image reports a failure. A stale result changes neither the cache nor the key sets, but
// still pumps, as its end may have made room.
void PavoroThumbnails::deliver(const ThumbnailRequest &entry, quint64 generation, const QImage &image)
{
    if (generation == _generation) {
        _pending.remove(entry.key);
        if (isAvailable() && entry.index.isValid() && !image.isNull()) {
            const QPixmap pixmap = QPixmap::fromImage(image);
            // Without an ETag a changed file could not be told from the cached one.
            if (!entry.etag.isEmpty()) {
                // The cache takes ownership of the copy. Its cost is in bytes: 64 x 48 pixels
                // count as 12288.
                _cache.insert(entry.key, new QPixmap(pixmap), qsizetype(pixmap.height()) * pixmap.width() * 4);
            }
            Q_EMIT ready(entry.index, pixmap);
        } else {
            _failed.insert(entry.key);
        }
    }
    pump();
}

void PavoroThumbnails::clear(bool dropCache)
{
    // Comes before the aborts, so that a finish they set off is already seen as stale.
    ++_generation;
    _queue.clear();
    _pending.clear();
    _failed.clear();
    // Only downloads are reset. A running decode cannot be aborted and lowers its own counter when
    // it ends.
    _activeRequests = 0;
    // The list is emptied first, so nothing that runs during an abort can change it while it is
    // being walked.
    const auto jobs = std::exchange(_jobs, {});
    for (const auto &job : jobs) {
        if (job) {
            job->abort();
        }
    }
    if (dropCache) {
        _cache.clear();
    }
}

// Sizes other than 64 and 256 are ignored. A real change drops queued and running work but keeps
// the cache, whose keys carry the size.
void PavoroThumbnails::setSize(int size)
{
    if ((size != 64 && size != 256) || size == _size) {
        return;
    }
    clear(false);
    _size = size;
}

// Takes a file name or a bare suffix, in any case: "a.b.JPG" and "png" both match. TIFF is listed
// although decodeThumbnail() refuses it, because the request's Accept header asks for a preview in
// another format.
bool PavoroThumbnails::supportsSuffix(const QString &fileName)
{
    static const QStringList suffixes = {QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"), QStringLiteral("gif"),
        QStringLiteral("webp"), QStringLiteral("bmp"), QStringLiteral("tif"), QStringLiteral("tiff")};
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString suffix = dot < 0 ? fileName : fileName.mid(dot + 1);
    return suffixes.contains(suffix.toLower());
}

} // namespace VXS
