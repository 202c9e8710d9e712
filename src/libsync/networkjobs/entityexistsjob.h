#pragma once

#include "libsync/abstractnetworkjob.h"

namespace VXS {

/** A HEAD request; the receiver of `exists` inspects the reply, whatever it says. */
class TESSARYN_SYNC_EXPORT EntityExistsJob : public AbstractNetworkJob
{
    Q_OBJECT

public:
    EntityExistsJob(Account *account, const QUrl &rootUrl, const QString &path, QObject *parent = nullptr);

    void start() override;

Q_SIGNALS:
    void exists(QNetworkReply *reply);

protected Q_SLOTS:
    void finished() override;
};

} // namespace VXS
