#pragma once

#include "gui/tessaryngui_export.h"

#include <QtCore/QHash>
#include <QtCore/QMutex>
#include <QtCore/QUuid>
#include <QtGui/QIcon>
#include <QtQuick/QQuickImageProvider>

namespace VXS {

class Account;
class AccountState;

/**
 * Serves the accounts' avatars to QML under the id that names the account's
 * uuid. Requests arrive on the engine's image-loading thread, so the provider
 * keeps its own copy of every account's avatar, changed on the GUI thread and
 * read under a lock.
 */
class TESSARYN_GUI_EXPORT AvatarImageProvider : public QQuickImageProvider
{
    Q_OBJECT

public:
    AvatarImageProvider();

    QPixmap requestPixmap(const QString &id, QSize *size, const QSize &requestedSize) override;

private:
    void follow(AccountState *state);
    void forget(AccountState *state);
    void store(Account *account);

    QMutex _mutex;
    QHash<QUuid, QIcon> _avatars;
};

} // namespace VXS
