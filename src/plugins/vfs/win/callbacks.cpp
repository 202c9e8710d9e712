/*
 * Turns the platform's requests on placeholders into work for the folder's VfsWinPrivate, which is
 * found through the callback context. The fetch, cancel and validate callbacks take what they need
 * out of the callback structures and queue it, so startFetchData(), cancelFetchData() and
 * startValidateData() run on that object's thread. The rename callback decides on the calling
 * thread instead and answers through CfExecute before it returns. The dehydration and
 * fetch-placeholders callbacks only write to the log. cfCallbackTable ties each function to its
 * request type.
 */
#include "callbacks.h"

#include "cfopdata.h"
#include "utility.h"
#include "vfs_win.h"
#include "vfswinprivate.h"

#include "common/asserts.h"
#include "libsync/syncengine.h"

namespace VXS {

namespace {
    VfsWinPrivate *privateOf(const CF_CALLBACK_INFO *callbackInfo)
    {
        // The cast is unchecked: the context given when the sync root is connected must be a
        // VfsWinPrivate pointer, and the object must still exist whenever a callback runs.
        return static_cast<VfsWinPrivate *>(callbackInfo->CallbackContext);
    }

    QString requestPath(const CF_CALLBACK_INFO *callbackInfo)
    {
        return CfAPIUtil::pathFromCallbackInfo(callbackInfo, callbackInfo->NormalizedPath);
    }

    const char *dehydrationReasonName(CF_CALLBACK_DEHYDRATION_REASON reason)
    {
        switch (reason) {
        case CF_CALLBACK_DEHYDRATION_REASON_NONE:
            return "CF_CALLBACK_DEHYDRATION_REASON_NONE";
        case CF_CALLBACK_DEHYDRATION_REASON_USER_MANUAL:
            return "CF_CALLBACK_DEHYDRATION_REASON_USER_MANUAL";
        case CF_CALLBACK_DEHYDRATION_REASON_SYSTEM_LOW_SPACE:
            return "CF_CALLBACK_DEHYDRATION_REASON_SYSTEM_LOW_SPACE";
        case CF_CALLBACK_DEHYDRATION_REASON_SYSTEM_INACTIVITY:
            return "CF_CALLBACK_DEHYDRATION_REASON_SYSTEM_INACTIVITY";
        // Every reason without a case of its own is logged under this name too.
        default:
            return "CF_CALLBACK_DEHYDRATION_REASON_SYSTEM_OS_UPGRADE";
        }
    }

    /** Runs the work on the private object's thread, after what was queued before. */
    template <typename Work>
    void queue(VfsWinPrivate *d, Work work)
    {
        // With d as the context object, Qt drops work still queued when d is destroyed, so the
        // lambdas may use d without a check.
        QMetaObject::invokeMethod(d, std::move(work), Qt::QueuedConnection);
    }
}

void callbackFetchData(const CF_CALLBACK_INFO *callbackInfo, const CF_CALLBACK_PARAMETERS *callbackParameters)
{
    qCInfo(lcVfsWin) << Q_FUNC_INFO;
    const CF_CALLBACK_PARAMETERS *params = callbackParameters;
    const auto &fetch = params->FetchData;
    const quint64 start = static_cast<quint64>(fetch.RequiredFileOffset.QuadPart);
    quint64 end = start + static_cast<quint64>(fetch.RequiredLength.QuadPart);
    // The optional range is used only if it begins exactly where the required one ends. Required
    // offset 4096 and length 4096 give end 8192; an optional range at 8192 of length 8192 then
    // moves end to 16384, so 12288 bytes are fetched from 4096 on. end is exclusive.
    if (static_cast<quint64>(fetch.OptionalFileOffset.QuadPart) == end) {
        end += static_cast<quint64>(fetch.OptionalLength.QuadPart);
        qCInfo(lcVfsWin) << "Performing an optional extended hydration";
    } else {
        // An optional range that does not adjoin is expected to have offset 0, and its length is
        // left out of the request.
        VX_ENSURE_X(params->FetchData.OptionalFileOffset.QuadPart == 0, Q_FUNC_INFO);
    }
    auto *d = privateOf(callbackInfo);
    const QString path = requestPath(callbackInfo);
    // Copies the identity bytes, because the queued work runs after this call may have returned. A
    // missing identity gives an empty array whatever length is reported.
    const QByteArray fileId(static_cast<const char *>(callbackInfo->FileIdentity), callbackInfo->FileIdentity ? callbackInfo->FileIdentityLength : 0);
    qCInfo(lcVfsWin) << "fetch data request" << d->q->params().localRootPath << path << fileId << fetch.RequiredFileOffset.QuadPart
                     << fetch.RequiredLength.QuadPart << fetch.OptionalFileOffset.QuadPart << fetch.OptionalLength.QuadPart << "Resume:" << start
                     << "to" << end << "size:" << end - start;
    const CfAPIUtil::CfOpdata opdata(*callbackInfo);
    // Captures by value: references to these locals would dangle once the callback has returned.
    queue(d, [d, opdata, path, start, end, fileId] { d->startFetchData(opdata, path, start, end, fileId); });
}

void callbackCancelFetchData(const CF_CALLBACK_INFO *callbackInfo, const CF_CALLBACK_PARAMETERS *)
{
    qCInfo(lcVfsWin) << Q_FUNC_INFO;
    auto *d = privateOf(callbackInfo);
    const QString path = requestPath(callbackInfo);
    qCInfo(lcVfsWin) << "fetch data request abort for" << path;
    // The key tells cancelFetchData() which transfer is meant. Since the cancel goes through the
    // same queue as the fetch, it cannot overtake a fetch queued before it.
    const quint64 transferKey = static_cast<quint64>(callbackInfo->TransferKey.QuadPart);
    queue(d, [d, transferKey, path] { d->cancelFetchData(transferKey, path); });
}

void callbackValidateData(const CF_CALLBACK_INFO *callbackInfo, const CF_CALLBACK_PARAMETERS *callbackParameters)
{
    qCInfo(lcVfsWin) << Q_FUNC_INFO;
    auto *d = privateOf(callbackInfo);
    const QString path = requestPath(callbackInfo);
    const auto &validate = callbackParameters->ValidateData;
    const quint64 offset = static_cast<quint64>(validate.RequiredFileOffset.QuadPart);
    const quint64 length = static_cast<quint64>(validate.RequiredLength.QuadPart);
    const quint64 fileSize = static_cast<quint64>(callbackInfo->FileSize.QuadPart);
    qCInfo(lcVfsWin) << "request to validate data" << path << offset << length;
    const CfAPIUtil::CfOpdata opdata(*callbackInfo);
    // The file size goes along with the range because callbackInfo itself is not handed to the
    // queued work.
    queue(d, [d, opdata, path, offset, length, fileSize] { d->startValidateData(opdata, path, offset, length, fileSize); });
}

void callbackNotifyDehydrate(const CF_CALLBACK_INFO *callbackInfo, const CF_CALLBACK_PARAMETERS *callbackParameters)
{
    qCInfo(lcVfsWin) << Q_FUNC_INFO << "dehydration of" << requestPath(callbackInfo) << "requested, reason "
                     << dehydrationReasonName(callbackParameters->Dehydrate.Reason);
}

void callbackNotifyDehydrateCompletion(const CF_CALLBACK_INFO *callbackInfo, const CF_CALLBACK_PARAMETERS *callbackParameters)
{
    qCInfo(lcVfsWin) << Q_FUNC_INFO << "dehydration of" << requestPath(callbackInfo) << "completed, reason "
                     << dehydrationReasonName(callbackParameters->DehydrateCompletion.Reason);
}

void callbackFetchPlaceholders(const CF_CALLBACK_INFO *callbackInfo, const CF_CALLBACK_PARAMETERS *)
{
    qCInfo(lcVfsWin) << Q_FUNC_INFO << requestPath(callbackInfo);
}

void callbackCancelFetchPlaceholders(const CF_CALLBACK_INFO *callbackInfo, const CF_CALLBACK_PARAMETERS *)
{
    qCInfo(lcVfsWin) << Q_FUNC_INFO << requestPath(callbackInfo);
}

void callbackRename(const CF_CALLBACK_INFO *callbackInfo, const CF_CALLBACK_PARAMETERS *callbackParameters)
{
    auto *d = privateOf(callbackInfo);
    const QString source = requestPath(callbackInfo);
    const QString target = CfAPIUtil::pathFromCallbackInfo(callbackInfo, callbackParameters->Rename.TargetPath);
    qCInfo(lcVfsWin) << Q_FUNC_INFO << source << "to" << target;

    NTSTATUS status = STATUS_SUCCESS;
    // May be null; the rename is then let through, as there is no engine to ask about exclusion.
    const SyncEngine *engine = d->q->params().syncEngine();
    // The target does not exist yet, and the engine answers for a missing path with
    // its parent's verdict: its own name is asked for as well.
    if (d->q->isDehydratedPlaceholder(source) && engine && (engine->isExcluded(target) || engine->wouldBeExcluded(target, ItemTypeFile))) {
        qCWarning(lcVfsWin) << "Preventing rename of" << source << "to" << target << "as it would create a stray placeholder";
        status = STATUS_CLOUD_FILE_NOT_SUPPORTED;
    }

    // The acknowledgement is sent for both outcomes: a refusal travels as the status inside it,
    // not as a return value of this callback.
    const CfAPIUtil::CfOpdata opdata(*callbackInfo);
    CF_OPERATION_INFO info = opdata.operationInfo();
    info.Type = CF_OPERATION_TYPE_ACK_RENAME;
    CF_OPERATION_PARAMETERS params;
    params.ParamSize = CF_SIZE_OF_OP_PARAM(AckRename);
    // The first member holds the flags, none here; the second carries the decision.
    params.AckRename = {0, status};
    const HRESULT hr = CfExecute(&info, &params);
    // A failed acknowledgement is only logged; it is not sent again.
    if (FAILED(hr)) {
        qCWarning(lcVfsWin) << "CfExecute error" << Utility::formatWinError(hr);
    }
}

// Eight callbacks and the end entry make nine, a size repeated in the header's declaration, so
// both must change together. The end entry must stay: CfConnectSyncRoot() reads until it meets
// CF_CALLBACK_TYPE_NONE, and a zero-filled entry in its place would read as
// CF_CALLBACK_TYPE_FETCH_DATA with a null function.
const CF_CALLBACK_REGISTRATION cfCallbackTable[9] = {
    {CF_CALLBACK_TYPE_FETCH_DATA, callbackFetchData},
    {CF_CALLBACK_TYPE_CANCEL_FETCH_DATA, callbackCancelFetchData},
    {CF_CALLBACK_TYPE_VALIDATE_DATA, callbackValidateData},
    {CF_CALLBACK_TYPE_NOTIFY_DEHYDRATE, callbackNotifyDehydrate},
    {CF_CALLBACK_TYPE_NOTIFY_DEHYDRATE_COMPLETION, callbackNotifyDehydrateCompletion},
    {CF_CALLBACK_TYPE_FETCH_PLACEHOLDERS, callbackFetchPlaceholders},
    {CF_CALLBACK_TYPE_CANCEL_FETCH_PLACEHOLDERS, callbackCancelFetchPlaceholders},
    {CF_CALLBACK_TYPE_NOTIFY_RENAME, callbackRename},
    CF_CALLBACK_REGISTRATION_END,
};

} // namespace VXS
