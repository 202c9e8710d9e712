/*
 * Declares a network job that keeps its reply as a JSON object along with the parse error. The
 * public constructors differ in how the request's content is given: raw bytes, query arguments, a
 * JSON object or a device.
 */
#pragma once

#include "simplenetworkjob.h"

#include <QtCore/QJsonObject>
#include <QtCore/QJsonParseError>

namespace VXS {

/** A request whose reply is a JSON object; read data() after finishedSignal. */
class TESSARYN_SYNC_EXPORT JsonJob : public SimpleNetworkJob
{
    Q_OBJECT

public:
    JsonJob(Account *account, const QUrl &rootUrl, const QString &path, const QByteArray &verb, QByteArray &&body,
        const QNetworkRequest &request = {}, QObject *parent = nullptr);
    JsonJob(Account *account, const QUrl &rootUrl, const QString &path, const QByteArray &verb, const UrlQuery &arguments,
        const QNetworkRequest &request = {}, QObject *parent = nullptr);
    JsonJob(Account *account, const QUrl &rootUrl, const QString &path, const QByteArray &verb, const QJsonObject &arguments,
        const QNetworkRequest &request = {}, QObject *parent = nullptr);
    JsonJob(Account *account, const QUrl &rootUrl, const QString &path, const QByteArray &verb, QIODevice *requestBody,
        const QNetworkRequest &request = {}, QObject *parent = nullptr);

    // Refers to a member of the job, so copy the object if it must outlive the job.
    const QJsonObject &data() const { return _data; }
    // NoError by itself does not prove success: it is also the value before any body was parsed.
    const QJsonParseError &parseError() const { return _parseError; }

protected Q_SLOTS:
    void finished() override;
    virtual void parse(const QByteArray &data);

private:
    // Private, so outside code has to use a form that takes a body or arguments.
    JsonJob(Account *account, const QUrl &rootUrl, const QString &path, const QByteArray &verb, const QNetworkRequest &request,
        QObject *parent);

    QJsonParseError _parseError{};
    QJsonObject _data;
};

} // namespace VXS
