#pragma once

#include "gui/tessaryngui_export.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QUrl>

class QNetworkAccessManager;
class QNetworkReply;

namespace VXS {

struct UserInfoResult
{
    QString userId;
    QString displayName;
    QString error;
};

/**
 * Asks the server, with an access token, who the signed-in user is. The wait
 * ends early when abort() is called or the access manager goes away.
 */
class TESSARYN_GUI_EXPORT UserInfoAdapter : public QObject
{
    Q_OBJECT

public:
    UserInfoAdapter(QNetworkAccessManager *nam, const QString &accessToken, const QUrl &url, QObject *parent = nullptr);

    UserInfoResult getResult();
    /** Ends a running getResult() with a network error; only from the user-interface thread. */
    void abort();

private:
    UserInfoResult evaluate(QNetworkReply *reply) const;
    UserInfoResult userFrom(const QByteArray &body) const;

    QNetworkAccessManager *_nam;
    QUrl _url;
    QByteArray _authorization;
    QPointer<QNetworkReply> _reply;
};

} // namespace VXS
