/*
 * Stores both names as given; either may be empty.
 */
#include "fetchuserinforesult.h"

namespace VXS {

FetchUserInfoResult::FetchUserInfoResult(const QString &userName, const QString &displayName)
    : _userName(userName)
    , _displayName(displayName)
{
}

} // namespace VXS
