#pragma once

#include "libsync/abstractnetworkjob.h"

#include <QtGui/QPixmap>

namespace VXS {

/** A user's avatar picture of one size, kept in the network cache; a null picture when there is none. */
class TESSARYN_SYNC_EXPORT AvatarJob : public AbstractNetworkJob
{
    Q_OBJECT

public:
    AvatarJob(Account *account, const QString &userId, int size, QObject *parent = nullptr);

    void start() override;

    /** The picture cut to the circle inscribed in a square of its width. */
    static QPixmap makeCircularAvatar(const QPixmap &baseAvatar);

Q_SIGNALS:
    void avatarPixmap(const QPixmap &avatar);

protected Q_SLOTS:
    void finished() override;
};

} // namespace VXS
