/*
 * Looks up one property of one path with a depth 0 PROPFIND and hands its value to a callback as a
 * URL. The request is asynchronous, so the callback runs later, if at all.
 */
#include "privatelink.h"

#include "privatenamespace.h"
#include "propfindjob.h"

#include "common/asserts.h"
#include "libsync/account.h"

namespace VXS {

namespace {
    constexpr std::chrono::seconds privateLinkTimeout{10};
}

void fetchPrivateLinkUrl(
    Account *account, const QUrl &rootUrl, const QString &path, QObject *target, const std::function<void(const QUrl &url)> &targetFun)
{
    VX_ENSURE_OR(targetFun, return);
    if (!account || !account->capabilities().privateLinkPropertyAvailable()) {
        return;
    }
    auto *job = new PropfindJob(account, rootUrl, path, PropfindJob::Depth::Zero, target);
    job->setProperties({privateProperty("privatelink")});
    job->setTimeout(privateLinkTimeout);
    // The target is the context of the connection, which ends with it. The lambda keeps its own
    // copy of the function because the caller's may be gone by then.
    QObject::connect(job, &PropfindJob::directoryListingIterated, target, [targetFun](const QString &, const QMap<QString, QString> &properties) {
        const QString link = properties.value(QStringLiteral("privatelink"));
        if (!link.isEmpty()) {
            targetFun(QUrl(link, QUrl::TolerantMode));
        }
    });
    job->start();
}

} // namespace VXS
