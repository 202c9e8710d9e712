#pragma once

#include "libsync/tessarynsynclib.h"

#include <QtCore/QObject>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrl>

namespace VXS {

class Account;
class ResourceJob;

/**
 * Downloaded server resources (such as space images) as files in a private
 * temporary folder of the account. The folder and everything in it go with the
 * cache, so nothing of it outlives the account object.
 */
class TESSARYN_SYNC_EXPORT ResourcesCache : public QObject
{
    Q_OBJECT

public:
    /** The temporary folder is created below cacheDirectory. */
    ResourcesCache(const QString &cacheDirectory, Account *account);

    /** A new, not yet started download of the resource at that full URL. */
    ResourceJob *makeGetJob(const QUrl &url, QObject *parent);

    /** Where a file of that name lies in the cache; empty when the folder could not be created. */
    QString path(const QString &fileName) const;

    Account *account() const { return _account; }

private:
    Account *_account;
    QTemporaryDir _temporaryDir;
};

} // namespace VXS
