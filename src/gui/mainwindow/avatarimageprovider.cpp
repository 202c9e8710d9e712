/*
 * Keeps a table of avatars by account uuid so that image requests need not touch the account
 * objects. Accounts enter through follow, which stores the avatar and listens for changes, and
 * leave through forget; requestPixmap looks up the parsed id and scales what it finds.
 */
#include "avatarimageprovider.h"

#include "gui/accounts/accountmanager.h"
#include "gui/accounts/accountstate.h"

#include "libsync/account.h"
#include "resources/qmlresources.h"
#include "resources/resources.h"

namespace VXS {

AvatarImageProvider::AvatarImageProvider()
    : QQuickImageProvider(QQuickImageProvider::Pixmap, QQuickImageProvider::ForceAsynchronousImageLoading)
{
    auto *manager = AccountManager::instance();
    // accountAdded announces only later accounts, so those already present are followed by hand.
    for (auto *state : manager->accounts()) {
        follow(state);
    }
    connect(manager, &AccountManager::accountAdded, this, &AvatarImageProvider::follow);
    connect(manager, &AccountManager::accountRemoved, this, &AvatarImageProvider::forget);
}

void AvatarImageProvider::follow(AccountState *state)
{
    if (!state || !state->account()) {
        return;
    }
    Account *account = state->account();
    store(account);
    connect(account, &Account::avatarChanged, this, [this, account] { store(account); });
}

void AvatarImageProvider::forget(AccountState *state)
{
    if (!state || !state->account()) {
        return;
    }
    // Disconnected before the entry is removed, so that a later avatar change cannot put it back.
    disconnect(state->account(), nullptr, this, nullptr);
    const QMutexLocker locker(&_mutex);
    _avatars.remove(state->account()->uuid());
}

void AvatarImageProvider::store(Account *account)
{
    const QIcon avatar = account->avatar();
    const QMutexLocker locker(&_mutex);
    _avatars.insert(account->uuid(), avatar);
}

QPixmap AvatarImageProvider::requestPixmap(const QString &id, QSize *size, const QSize &requestedSize)
{
    const auto icon = Resources::QMLResources::parseIcon(id);
    const QUuid uuid(icon.icon);
    QIcon avatar;
    {
        // The lock covers only the lookup and the copy of the icon; rendering happens outside it
        // and does not hold up store on the GUI thread.
        const QMutexLocker locker(&_mutex);
        const auto it = _avatars.constFind(uuid);
        if (uuid.isNull() || it == _avatars.cend()) {
            return {};
        }
        avatar = it.value();
    }
    return Resources::pixmap(requestedSize, avatar, icon.enabled ? QIcon::Normal : QIcon::Disabled, size);
}

} // namespace VXS
