#pragma once

#include "simplenetworkjob.h"

#include <QtGui/QIcon>

namespace VXS {

class ResourcesCache;

/**
 * Downloads one resource into the account's ResourcesCache, under a name made
 * of the URL, the ETag and the type, so a changed resource gets a new file and
 * the same version always the same one. Made by ResourcesCache::makeGetJob;
 * read asIcon after finishedSignal.
 */
class TESSARYN_SYNC_EXPORT ResourceJob : public SimpleNetworkJob
{
public:
    /** Null when nothing was received; else the icon of the cached file. */
    QIcon asIcon() const;

    /** "<md5 of url>-<md5 of etag>.<suffix>": the file name a reply is kept under. */
    static QString cacheKeyFor(const QUrl &url, const QByteArray &etag, const QByteArray &contentType, const QByteArray &data);

protected:
    friend class ResourcesCache;

    ResourceJob(ResourcesCache *cache, const QUrl &rootUrl, const QString &path, QObject *parent);

    void finished() override;

private:
    void writeToCache(const QByteArray &data);

    ResourcesCache *_cache;
    QString _cacheKey;
};

} // namespace VXS
