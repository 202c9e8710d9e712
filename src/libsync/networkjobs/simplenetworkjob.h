#pragma once

#include "libsync/abstractnetworkjob.h"

#include <QtCore/QJsonObject>
#include <QtCore/QList>
#include <QtCore/QPair>

#include <functional>

namespace VXS {

/**
 * A request of any verb with an optional body: bytes, form fields, a JSON
 * object or a device (which becomes the job's child when sent). Callers connect
 * to finishedSignal and read reply(); reply hooks see every reply, retries
 * included.
 */
class TESSARYN_SYNC_EXPORT SimpleNetworkJob : public AbstractNetworkJob
{
    Q_OBJECT

public:
    using UrlQuery = QList<QPair<QString, QString>>;
    using ReplyHook = std::function<void(QNetworkReply *)>;

    SimpleNetworkJob(Account *account, const QUrl &rootUrl, const QString &path, const QByteArray &verb, QByteArray &&body,
        const QNetworkRequest &request = {}, QObject *parent = nullptr);
    /** A form body for "POST", "PUT" and "PATCH", URL query items for any other verb; nothing when empty. */
    SimpleNetworkJob(Account *account, const QUrl &rootUrl, const QString &path, const QByteArray &verb, const UrlQuery &arguments,
        const QNetworkRequest &request = {}, QObject *parent = nullptr);
    SimpleNetworkJob(Account *account, const QUrl &rootUrl, const QString &path, const QByteArray &verb, const QJsonObject &arguments,
        const QNetworkRequest &request = {}, QObject *parent = nullptr);
    SimpleNetworkJob(Account *account, const QUrl &rootUrl, const QString &path, const QByteArray &verb, QIODevice *requestBody,
        const QNetworkRequest &request = {}, QObject *parent = nullptr);

    void start() override;

    void addNewReplyHook(ReplyHook &&hook);

protected:
    SimpleNetworkJob(Account *account, const QUrl &rootUrl, const QString &path, const QByteArray &verb, const QNetworkRequest &request,
        QObject *parent);

    void newReplyHook(QNetworkReply *reply) override;
    void finished() override;

    QNetworkRequest _jobRequest;
    QByteArray _jobVerb;

private:
    void setBodyBytes(QByteArray &&body);

    QPointer<QIODevice> _bodyDevice;
    QList<ReplyHook> _replyHooks;
};

} // namespace VXS
