#pragma once

#include "libsync/capabilities.h"

#include <QtCore/QMetaType>
#include <QtCore/QString>
#include <QtCore/QUrl>

namespace VXS {

/** What the sign-in page learned: the tokens, the user and what the server can do. */
struct OAuthPageResults
{
    QString token;
    QString refreshToken;
    /** The first server instance WebFinger named; empty when no lookup ran. */
    QUrl webfingerUserInfoUrl;
    /** May be empty: the server need not name the user; the id stands in then. */
    QString displayName;
    QString davUser;
    Capabilities capabilities{QUrl(), {}};
    /** The last error the page showed. */
    QString error;
};

} // namespace VXS

Q_DECLARE_METATYPE(VXS::OAuthPageResults)
