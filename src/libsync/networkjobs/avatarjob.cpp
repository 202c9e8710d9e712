/*
 * Fetches a user's avatar with a GET below the account's URL and emits it as a pixmap. Any status
 * but 200, an empty body or undecodable data gives a null pixmap, so the signal is emitted in each
 * case. Cutting the picture to a circle is a separate static step that the job does not apply
 * itself.
 */
#include "avatarjob.h"

#include "libsync/account.h"

#include <QtCore/QLoggingCategory>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

namespace VXS {

namespace {
    Q_LOGGING_CATEGORY(lcAvatar, "sync.networkjob.avatar", QtInfoMsg)
}

AvatarJob::AvatarJob(Account *account, const QString &userId, int size, QObject *parent)
    : AbstractNetworkJob(account, account ? account->url() : QUrl(),
        QStringLiteral("remote.php/dav/avatars/%1/%2.png").arg(userId, QString::number(size)), parent)
{
    setStoreInCache(true);
}

void AvatarJob::start()
{
    sendRequest("GET");
    AbstractNetworkJob::start();
}

QPixmap AvatarJob::makeCircularAvatar(const QPixmap &baseAvatar)
{
    // The height is ignored: a 100x120 picture loses its bottom 20 rows.
    const int side = baseAvatar.width();
    QPixmap avatar(side, side);
    avatar.fill(Qt::transparent);

    QPainter painter(&avatar);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath circle;
    circle.addEllipse(0, 0, side, side);
    painter.setClipPath(circle);
    painter.drawPixmap(0, 0, baseAvatar);
    // Painting must end before the pixmap is handed out.
    painter.end();
    return avatar;
}

void AvatarJob::finished()
{
    QPixmap avatar;
    if (httpStatusCode() == 200) {
        const QByteArray data = reply()->readAll();
        if (!data.isEmpty() && avatar.loadFromData(data)) {
            qCDebug(lcAvatar) << "Retrieved Avatar pixmap!";
        } else {
            avatar = QPixmap();
        }
    }
    Q_EMIT avatarPixmap(avatar);
}

} // namespace VXS
