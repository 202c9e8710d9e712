#pragma once

#include "cfapiexport.h"
#include "cfexecute.h"

#include <QtCore/QList>
#include <QtCore/QString>

/**
 * The platform's side of the callbacks. Nothing on this system intercepts
 * another program's open of a placeholder, so these calls do what the platform
 * does when one is opened, dehydrated or renamed: they call the connected sync
 * root's callbacks on the layer's threads and wait for the provider's answers
 * (CfExecute). They block the calling thread, which must not be the thread that
 * serves the provider's queued work.
 */
namespace VXS::CfDriver {

struct HydrateOptions
{
    /** The range asked for; a length of -1 asks up to the end of the file. */
    qint64 offset = 0;
    qint64 length = -1;
    /** A range right after the required one that the provider may fetch with it. */
    qint64 optionalLength = 0;
    /** Asks for validation right after the fetch request, before the data is there. */
    bool validateEarly = false;
    /** After this the fetch is cancelled (CANCEL_FETCH_DATA). */
    int timeoutMs = 30000;
    /** Restarts the provider may ask for before the hydration gives up. */
    int maxRestarts = 3;
};

struct HydrateOutcome
{
    /** S_OK when the data is on disk; the layer's failure (not a placeholder, not connected) otherwise. */
    HRESULT result = S_OK;
    /** The provider's failure status, STATUS_CLOUD_FILE_REQUEST_TIMEOUT after a cancel, 0 on success. */
    NTSTATUS status = STATUS_SUCCESS;
    int fetchRequests = 0;
    bool cancelled = false;
    /** Lengths of the TRANSFER_DATA chunks and the progress reports of the last fetch. */
    QList<qint64> transferLengths;
    QList<std::pair<qint64, qint64>> progress;

    bool succeeded() const { return result == S_OK && status == STATUS_SUCCESS; }
};

TESSARYN_CFAPI_EXPORT HydrateOutcome hydrate(const QString &path, const HydrateOptions &options = {});

/** Tells the provider (NOTIFY_DEHYDRATE), frees the data, tells it again (NOTIFY_DEHYDRATE_COMPLETION). */
TESSARYN_CFAPI_EXPORT HRESULT dehydrate(const QString &path, CF_CALLBACK_DEHYDRATION_REASON reason = CF_CALLBACK_DEHYDRATION_REASON_USER_MANUAL);

struct RenameOutcome
{
    /** S_OK when renamed; the refusal (as NTSTATUS) or the layer's failure otherwise. */
    HRESULT result = S_OK;
    NTSTATUS status = STATUS_SUCCESS;
};

/** Asks the provider (NOTIFY_RENAME) and renames only after ACK_RENAME with status 0. */
TESSARYN_CFAPI_EXPORT RenameOutcome rename(const QString &source, const QString &target, int timeoutMs = 30000);

} // namespace VXS::CfDriver
