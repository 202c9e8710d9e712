/*
 * Downloads a resource with a GET and stores its body as a file in the ResourcesCache, from which
 * asIcon later reads it. The file name is computed only when the reply is in, since it depends on
 * the reply's URL, ETag, type and bytes. An empty _cacheKey therefore means that no reply has
 * arrived without an error. The job uses the cache in both finished and asIcon, so the cache has
 * to be alive for each.
 */
#include "resourcejob.h"

#include "resources.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QLoggingCategory>
#include <QtCore/QMimeDatabase>

namespace VXS {

namespace {
    Q_LOGGING_CATEGORY(lcResourceJob, "sync.networkjob.resource", QtDebugMsg)

    QString md5Hex(const QByteArray &bytes)
    {
        // 32 hex digits whatever the input, so a URL full of slashes still fits into a flat file
        // name.
        return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
    }

    // The header decides first: "image/png; charset=x" gives "png". The bytes are examined only
    // when the named type is not known or has no suffix.
    QString suffixFor(const QByteArray &contentType, const QByteArray &data)
    {
        const QMimeDatabase mimeDatabase;
        // The type the header names, without its parameters ("; charset=...").
        const QString named = QString::fromLatin1(contentType.split(';').first().trimmed());
        QString suffix = mimeDatabase.mimeTypeForName(named).preferredSuffix();
        if (suffix.isEmpty()) {
            suffix = mimeDatabase.mimeTypeForData(data).preferredSuffix();
        }
        return suffix.isEmpty() ? QStringLiteral("unknown") : suffix;
    }
}

ResourceJob::ResourceJob(ResourcesCache *cache, const QUrl &rootUrl, const QString &path, QObject *parent)
    : SimpleNetworkJob(cache->account(), rootUrl, path, "GET", QNetworkRequest(), parent)
    , _cache(cache)
{
    setStoreInCache(true);
}

QString ResourceJob::cacheKeyFor(const QUrl &url, const QByteArray &etag, const QByteArray &contentType, const QByteArray &data)
{
    return QStringLiteral("%1-%2.%3").arg(md5Hex(url.toString().toLatin1()), md5Hex(etag), suffixFor(contentType, data));
}

void ResourceJob::finished()
{
    if (!reply() || reply()->error() != QNetworkReply::NoError) {
        qCWarning(lcResourceJob) << "Network error: " << this << errorString();
    } else {
        // This consumes the body, so a slot that reads reply() afterwards finds nothing left; the
        // bytes are passed on as an argument instead.
        const QByteArray data = reply()->readAll();
        _cacheKey = cacheKeyFor(reply()->url(), reply()->rawHeader("ETag"), reply()->rawHeader("Content-Type"), data);
        if (httpStatusCode() == 200 && !data.isEmpty()) {
            writeToCache(data);
        }
    }
    // Called on both paths, as the base class does its own closing up there.
    SimpleNetworkJob::finished();
}

void ResourceJob::writeToCache(const QByteArray &data)
{
    const QString path = _cache->path(_cacheKey);
    qCDebug(lcResourceJob) << "cache file path:" << path;
    // Both conditions are needed: a reply from the network cache is still written when this folder
    // has no such file yet.
    if (QFileInfo::exists(path) && reply()->attribute(QNetworkRequest::SourceIsFromCacheAttribute).toBool()) {
        qCDebug(lcResourceJob) << "file has come from network cache, skipping writing";
        return;
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qCCritical(lcResourceJob) << "failed to open cache file for writing:" << file.fileName();
        return;
    }
    if (file.write(data) != data.size()) {
        qCCritical(lcResourceJob) << "failed to write to cache file:" << file.fileName();
    }
}

QIcon ResourceJob::asIcon() const
{
    if (_cacheKey.isEmpty()) {
        return {};
    }
    return QIcon(_cache->path(_cacheKey));
}

} // namespace VXS
