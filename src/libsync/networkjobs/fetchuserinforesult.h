#pragma once

#include "libsync/tessarynsynclib.h"

#include <QtCore/QMetaType>
#include <QtCore/QString>

namespace VXS {

/** Who the bearer of a token is: the login name and the display name the server knows. */
class TESSARYN_SYNC_EXPORT FetchUserInfoResult
{
public:
    FetchUserInfoResult() = default;
    FetchUserInfoResult(const QString &userName, const QString &displayName);

    QString userName() const { return _userName; }
    QString displayName() const { return _displayName; }

private:
    QString _userName;
    QString _displayName;
};

} // namespace VXS

Q_DECLARE_METATYPE(VXS::FetchUserInfoResult)
