#pragma once

#include "libsync/abstractnetworkjob.h"

namespace VXS {

/**
 * Deletes a file or a whole collection on the server (WebDAV DELETE). The
 * owner reads the outcome from the reply after `finishedSignal`.
 */
class TESSARYN_SYNC_EXPORT DeleteJob : public AbstractNetworkJob
{
    Q_OBJECT

public:
    DeleteJob(Account *account, const QUrl &rootUrl, const QString &path, QObject *parent = nullptr);

    void start() override;

protected Q_SLOTS:
    void finished() override;
};

} // namespace VXS
