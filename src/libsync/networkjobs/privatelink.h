#pragma once

#include "libsync/tessarynsynclib.h"

#include <QtCore/QObject>
#include <QtCore/QUrl>

#include <functional>

namespace VXS {

class Account;

/**
 * Asks the server for the private link of a file or folder and calls back with
 * it. Nothing is sent when the server does not offer the link, and nothing is
 * called on failure, for an empty link or once the target is gone.
 */
TESSARYN_SYNC_EXPORT void fetchPrivateLinkUrl(
    Account *account, const QUrl &rootUrl, const QString &path, QObject *target, const std::function<void(const QUrl &url)> &targetFun);

} // namespace VXS
