#pragma once

#include "gui/tessaryngui_export.h"

#include <QtCore/QCache>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPersistentModelIndex>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QUrl>
#include <QtGui/QImage>
#include <QtGui/QPixmap>

#include <functional>

namespace VXS {

class AbstractNetworkJob;
class AccountState;

/** One thumbnail waiting to be downloaded, as `request` accepted it. */
struct ThumbnailRequest
{
    QPersistentModelIndex index;
    QUrl url; // the file's URL with the preview query
    QString etag;
    QString key;
    int size = 0;
};

/**
 * The built-in decoder of thumbnails: the image in bytes, of one of the formats
 * the preview service sends and at most 2048 pixels on either side, scaled to
 * fit edge × edge (small images are scaled up). A null image when it cannot be
 * decoded. Touches nothing but its arguments, so it runs on any thread.
 */
TESSARYN_GUI_EXPORT QImage decodeThumbnail(QByteArray bytes, int edge);

/**
 * Fetches the server's preview images of image files for the rows of a file
 * list and hands them out as pixmaps through `ready`.
 *
 * Downloads run as jobs of the account and decoding on the global thread pool;
 * over all loaders of the process at most two thumbnails are in progress at a
 * time. Pixmaps of files with an ETag stay in a cache, and a key that failed is
 * not asked for again until the next `clear`.
 */
class TESSARYN_GUI_EXPORT PavoroThumbnails : public QObject
{
    Q_OBJECT

public:
    using Decoder = std::function<QImage(QByteArray bytes, int edge)>;

    /** An empty decoder selects decodeThumbnail. */
    PavoroThumbnails(AccountState *accountState, QObject *parent = nullptr, Decoder decoder = {});
    ~PavoroThumbnails() override;

    /**
     * Asks for the thumbnail of the file at path below the space's WebDAV url.
     * A cached thumbnail arrives through `ready` before this returns; a sent
     * request's at most once, later; a refused, duplicate or failed one never.
     */
    void request(const QPersistentModelIndex &index, const QUrl &url, const QString &path, const QString &etag);
    /** Forgets every request and result under way; after it no `ready` comes for an earlier request. */
    void clear(bool dropCache);
    /** 64 or 256; another size clears what is under way but keeps the cache. */
    void setSize(int size);
    int size() const { return _size; }

    /** Whether the file name's suffix is one of an image the preview service can scale. */
    static bool supportsSuffix(const QString &fileName);

    /** Decodes still running for this loader, including those of an earlier generation. */
    int activeDecodes() const { return _activeDecodes; }
    /** Requests queued or under way in the current generation. */
    int pendingCount() const { return static_cast<int>(_pending.size()); }
    /** Cached thumbnails. */
    int cachedCount() const { return _cache.count(); }

Q_SIGNALS:
    void ready(const QPersistentModelIndex &index, const QPixmap &pixmap);

private:
    bool isAvailable() const;
    void pump();
    void startDownload(const ThumbnailRequest &entry, const std::shared_ptr<int> &slot);
    void downloadFinished(AbstractNetworkJob *job, const QByteArray &buffer, bool tooLarge, const ThumbnailRequest &entry, quint64 generation,
        const std::shared_ptr<int> &slot);
    void startDecode(const QByteArray &bytes, const ThumbnailRequest &entry, quint64 generation, const std::shared_ptr<int> &slot);
    void deliver(const ThumbnailRequest &entry, quint64 generation, const QImage &image);
    QString cacheKey(const QUrl &fileUrl, const QString &etag) const;

    QPointer<AccountState> _accountState;
    QCache<QString, QPixmap> _cache;
    QList<ThumbnailRequest> _queue;
    QList<QPointer<AbstractNetworkJob>> _jobs;
    QSet<QString> _pending;
    QSet<QString> _failed;
    quint64 _generation = 0;
    int _activeRequests = 0;
    int _activeDecodes = 0;
    Decoder _decoder;
    int _size = 64;
};

} // namespace VXS
