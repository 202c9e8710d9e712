/*
 * Asks for one property, "getetag", through a depth Zero PROPFIND and keeps the normalised value;
 * an empty value ends the job with abort().
 */
#include "requestetagjob.h"

#include "common/asserts.h"
#include "common/utility.h"

namespace VXS {

RequestEtagJob::RequestEtagJob(Account *account, const QUrl &rootUrl, const QString &path, QObject *parent)
    : PropfindJob(account, rootUrl, path, PropfindJob::Depth::Zero, parent)
{
    setProperties({QByteArrayLiteral("getetag")});
    // Connected in the constructor, so the slot is in place before start can deliver a listing.
    connect(this, &PropfindJob::directoryListingIterated, this, [this](const QString &, const QMap<QString, QString> &properties) {
        _etag = Utility::normalizeEtag(properties.value(QStringLiteral("getetag")));
        VX_ENSURE_OR(!_etag.isEmpty(), abort());
    });
}

} // namespace VXS
