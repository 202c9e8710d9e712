#pragma once

#include "tessarynpropagator.h"

#include <QtCore/QPointer>

namespace VXS {

class AbstractNetworkJob;

/**
 * Creates on the server a directory that was created locally (MKCOL), then
 * reads its permissions (depth-0 PROPFIND) and writes its journal record
 * without an ETag, so that the next run lists it. With replaceExisting, the
 * item of another type at the path is deleted first.
 */
class TESSARYN_SYNC_EXPORT PropagateRemoteMkdir : public PropagateItemJob
{
    Q_OBJECT

public:
    using PropagateItemJob::PropagateItemJob;

    void setReplaceExisting(bool replaceExisting) { _replaceExisting = replaceExisting; }

    bool isLikelyFinishedQuickly() const override { return true; }
    /** Reaches the running request: the DELETE, the MKCOL or the PROPFIND. */
    void abort(VXS::PropagatorJob::AbortType abortType) override;

public Q_SLOTS:
    void start() override;

private Q_SLOTS:
    void slotStartMkcolJob();
    void slotMkcolJobFinished();
    void success();

private:
    /**
     * Asks for the directory's permissions. After a 405 something already stood
     * at the path, so the request asks for its resource type too: a file there
     * (one the DELETE of a type change did not remove, say) must not be recorded
     * as this directory.
     */
    void readPermissions(bool mustCheckType);
    void permissionsRead(const QMap<QString, QString> &properties, bool mustCheckType);
    void permissionsMissing();

    QPointer<AbstractNetworkJob> _job;
    bool _replaceExisting = false;
};

} // namespace VXS
