#pragma once

#include "gui/tessaryngui_export.h"

#include <QtCore/QUrl>

namespace VXS {

/**
 * Whether credentials or links may go to url, given the account's server URL:
 * only from an https server (or the sign-in tests' "oauthtest" scheme) to an
 * https (or "oauthtest") address with a host.
 */
TESSARYN_GUI_EXPORT bool isSecureUrl(const QUrl &url, const QUrl &serverUrl);

/** Whether url is a valid https address with a host. */
TESSARYN_GUI_EXPORT bool isHttpsUrl(const QUrl &url);

/**
 * Whether url, which carries no user info, names the same server as other:
 * scheme, host and port, an absent port being the default of url's scheme
 * (443 for https, 80 otherwise).
 */
TESSARYN_GUI_EXPORT bool sameOrigin(const QUrl &url, const QUrl &other);

} // namespace VXS
