#pragma once

#include "tessarynsynclib.h"

#include "propagateuploadcommon.h"

namespace VXS {

/** Sends a file with one PUT of its whole content. */
class TESSARYN_SYNC_EXPORT PropagateUploadFile : public PropagateUploadCommon
{
    Q_OBJECT

public:
    using PropagateUploadCommon::PropagateUploadCommon;

public Q_SLOTS:
    /** An asynchronous abort lets a PUT whose body is wholly sent complete: the server may already have the file. */
    void abort(VXS::PropagatorJob::AbortType abortType) override;

private Q_SLOTS:
    void startUpload();
    void slotPutFinished();
    void slotUploadProgress(qint64 sent, qint64 total);

protected:
    void doStartUpload() override;
};

} // namespace VXS
