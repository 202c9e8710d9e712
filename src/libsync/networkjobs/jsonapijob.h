#pragma once

#include "jsonjob.h"

namespace VXS {

/**
 * A request to the server's OCS API below the account's URL: marked with
 * "OCS-APIREQUEST: true", asking for JSON ("format=json", last in the query),
 * with the OCS status code and message of the reply.
 */
class TESSARYN_SYNC_EXPORT JsonApiJob : public JsonJob
{
    Q_OBJECT

public:
    using JsonJob::JsonJob;

    JsonApiJob(Account *account, const QString &path, const UrlQuery &arguments = {}, const QNetworkRequest &request = {},
        QObject *parent = nullptr);
    JsonApiJob(Account *account, const QString &path, const QByteArray &verb, const UrlQuery &arguments = {},
        const QNetworkRequest &request = {}, QObject *parent = nullptr);

    int ocsStatus() const { return _ocsStatus; }
    const QString &ocsMessage() const { return _ocsMessage; }
    /** The OCS status codes 100 and 200. */
    bool ocsSuccess() const;

protected:
    void parse(const QByteArray &data) override;

private:
    int _ocsStatus = 0;
    QString _ocsMessage;
};

} // namespace VXS
