/*
 * Holds the account through a QPointer, which turns null once the account is destroyed.
 */
#include "abstractcredentials.h"

#include "libsync/account.h"

namespace VXS {

AbstractCredentials::AbstractCredentials(Account *account, QObject *parent)
    : QObject(parent)
    , _account(account)
{
}

} // namespace VXS
