#pragma once

// Accounts of bench programs on the vx-testserver program, announcing what a
// server of today does: content checksums of SHA1, and TUS where asked for.

#include "libsync/account.h"
#include "libsync/capabilities.h"

#include "support/testcredentials.h"

#include <QtCore/QVariantMap>

namespace VXS::Bench {

inline QVariantMap serverCapabilities(bool tus)
{
    QVariantMap map{{QStringLiteral("spaces"), QVariantMap{{QStringLiteral("enabled"), true}}},
        {QStringLiteral("checksums"),
            QVariantMap{{QStringLiteral("supportedTypes"), QVariantList{QStringLiteral("SHA1")}}, {QStringLiteral("preferredUploadType"), QStringLiteral("SHA1")}}}};
    if (tus) {
        map.insert(QStringLiteral("files"),
            QVariantMap{{QStringLiteral("tus_support"), QVariantMap{{QStringLiteral("version"), QStringLiteral("1.0.0")}}}});
    }
    return map;
}

/** Gives the account the test server's credentials and the capabilities, with or without TUS. */
inline void prepareAccount(Account *account, bool tus)
{
    account->setCredentials(new Test::TestCredentials(account));
    account->setCapabilities(Capabilities(QUrl(), serverCapabilities(tus)));
}

} // namespace VXS::Bench
