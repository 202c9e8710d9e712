/*
 * Owns the temporary folder and hands out download jobs that fill it; the account is both parent
 * and data source.
 */
#include "resources.h"

#include "resourcejob.h"

#include "libsync/account.h"

namespace VXS {

ResourcesCache::ResourcesCache(const QString &cacheDirectory, Account *account)
    : QObject(account)
    , _account(account)
    , _temporaryDir(QStringLiteral("%1/tmp.XXXXXX").arg(cacheDirectory))
{
}

ResourceJob *ResourcesCache::makeGetJob(const QUrl &url, QObject *parent)
{
    // The full URL serves as the root, so the path stays empty.
    return new ResourceJob(this, url, QString(), parent);
}

QString ResourcesCache::path(const QString &fileName) const
{
    if (!_temporaryDir.isValid()) {
        return {};
    }
    return _temporaryDir.filePath(fileName);
}

} // namespace VXS
