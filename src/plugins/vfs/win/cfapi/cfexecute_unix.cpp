/*
 * Carries out the operations a sync provider sends back for an open transfer, on plain files
 * through POSIX calls. CfExecute logs the call, lets CfApiTestControl fail it, checks the
 * structure sizes, finds the transfer in TransferRegistry and hands it to the handler of its type.
 * The handlers work on the file at the transfer's path and record the outcome through
 * TransferRegistry::update, which is how it reaches whoever watches the transfer. Results are
 * HRESULTs; a transfer that is no longer registered gives ERROR_CLOUD_FILE_REQUEST_CANCELED.
 */
#include "cfexecute.h"

#include "cfapitestcontrol.h"
#include "placeholderaccess.h"
#include "placeholderstate.h"
#include "transferregistry.h"

#include <QtCore/QFile>
#include <QtCore/QLoggingCategory>

#include <cerrno>
#include <mutex>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace VXS {

Q_LOGGING_CATEGORY(lcCfExecute, "sync.cfapi.execute", QtInfoMsg)

namespace {
    constexpr qint64 alignment = 4096;

    const char *operationName(CF_OPERATION_TYPE type)
    {
        switch (type) {
        case CF_OPERATION_TYPE_TRANSFER_DATA:
            return "TRANSFER_DATA";
        case CF_OPERATION_TYPE_RETRIEVE_DATA:
            return "RETRIEVE_DATA";
        case CF_OPERATION_TYPE_ACK_DATA:
            return "ACK_DATA";
        case CF_OPERATION_TYPE_RESTART_HYDRATION:
            return "RESTART_HYDRATION";
        case CF_OPERATION_TYPE_TRANSFER_PLACEHOLDERS:
            return "TRANSFER_PLACEHOLDERS";
        case CF_OPERATION_TYPE_ACK_DEHYDRATE:
            return "ACK_DEHYDRATE";
        case CF_OPERATION_TYPE_ACK_DELETE:
            return "ACK_DELETE";
        case CF_OPERATION_TYPE_ACK_RENAME:
            return "ACK_RENAME";
        }
        // Reached by a value without a case above, so a log line can be built even for an
        // operation that CfExecute then refuses.
        return "UNKNOWN";
    }

    // What the log line shows of an operation, plus the ParamSize its parameters must declare. An
    // expectedSize of 0 marks a type that CfExecute does not carry out.
    struct Summary
    {
        NTSTATUS status = STATUS_SUCCESS;
        qint64 offset = 0;
        qint64 length = 0;
        size_t expectedSize = 0;
    };

    Summary summaryOf(CF_OPERATION_TYPE type, const CF_OPERATION_PARAMETERS &p)
    {
        switch (type) {
        case CF_OPERATION_TYPE_TRANSFER_DATA:
            return {p.TransferData.CompletionStatus, p.TransferData.Offset.QuadPart, p.TransferData.Length.QuadPart, CF_SIZE_OF_OP_PARAM(TransferData)};
        case CF_OPERATION_TYPE_RETRIEVE_DATA:
            return {STATUS_SUCCESS, p.RetrieveData.Offset.QuadPart, p.RetrieveData.Length.QuadPart, CF_SIZE_OF_OP_PARAM(RetrieveData)};
        case CF_OPERATION_TYPE_ACK_DATA:
            return {p.AckData.CompletionStatus, p.AckData.Offset.QuadPart, p.AckData.Length.QuadPart, CF_SIZE_OF_OP_PARAM(AckData)};
        case CF_OPERATION_TYPE_RESTART_HYDRATION:
            // Without metadata the length is -1, which tells a plain restart in the log from one
            // with a new size of 0.
            return {STATUS_SUCCESS, 0, p.RestartHydration.FsMetadata ? p.RestartHydration.FsMetadata->FileSize.QuadPart : -1,
                CF_SIZE_OF_OP_PARAM(RestartHydration)};
        case CF_OPERATION_TYPE_ACK_RENAME:
            return {p.AckRename.CompletionStatus, 0, 0, CF_SIZE_OF_OP_PARAM(AckRename)};
        // Types such as TRANSFER_PLACEHOLDERS and ACK_DELETE end here: they have a name for the
        // log, but the zero expectedSize makes CfExecute answer E_INVALIDARG.
        default:
            return {};
        }
    }

    // Must run before any other call that can change errno, so the handlers take its result before
    // they close the descriptor.
    HRESULT lastErrno()
    {
        return HRESULT_FROM_WIN32(win32ErrorFromErrno(errno));
    }

    /** Offsets on the platform's alignment; only the chunk that reaches the end of the file may be shorter. */
    bool isAligned(qint64 offset, qint64 length, qint64 fileSize)
    {
        // With a file of 10000 bytes, offset 8192 and length 1808 pass because 8192 + 1808 is the
        // end; offset 4096 and length 1000 fail, since 5096 is neither a full block nor the end. A
        // length of 0 passes at an aligned offset within the file.
        return offset >= 0 && length >= 0 && offset % alignment == 0 && (length % alignment == 0 || offset + length == fileSize)
            && offset + length <= fileSize;
    }

    // Reads the stored state, changes its two content flags and writes it back. The mutex is held
    // over all of it, so that a change made under the same mutex in between is not overwritten
    // with old values. onDisk and partial are set as opposites here.
    HRESULT setOnDisk(const QString &path, bool onDisk)
    {
        const std::lock_guard<QMutex> changing(PlaceholderState::changeMutex());
        const auto found = PlaceholderState::read(path);
        if (!found) {
            return HRESULT_FROM_WIN32(ERROR_NOT_A_CLOUD_FILE);
        }
        PlaceholderState state = *found;
        state.onDisk = onDisk;
        state.partial = !onDisk;
        return state.write(path) ? S_OK : HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);
    }

    // Writes one chunk into the placeholder's file and then registers its range. A provider that
    // reports a failed status sends no data to be used: the status is stored as the transfer's
    // failure and the call itself succeeds.
    HRESULT transferData(const LayerTransfer &transfer, const CF_OPERATION_INFO &info, const CF_OPERATION_PARAMETERS &p)
    {
        const qint64 offset = p.TransferData.Offset.QuadPart;
        const qint64 length = p.TransferData.Length.QuadPart;
        if (p.TransferData.CompletionStatus != STATUS_SUCCESS) {
            TransferRegistry::update(info.ConnectionKey, transfer.transferKey, [&p](LayerTransfer &t) { t.failed = p.TransferData.CompletionStatus; });
            return S_OK;
        }
        if (!p.TransferData.Buffer || !isAligned(offset, length, transfer.fileSize)) {
            return HRESULT_FROM_WIN32(ERROR_CLOUD_FILE_INVALID_REQUEST);
        }
        const int fd = PlaceholderAccess::openData(transfer.path, O_WRONLY);
        if (fd < 0) {
            return lastErrno();
        }
        const auto *data = static_cast<const char *>(p.TransferData.Buffer);
        qint64 done = 0;
        // pwrite may write less than asked. For 8192 bytes of which 4096 were written, done is
        // 4096 and the next round goes on at offset + 4096 with the remaining 4096.
        while (done < length) {
            const ssize_t n = ::pwrite(fd, data + done, static_cast<size_t>(length - done), offset + done);
            // A signal that interrupts the call before any byte was written is no failure; the
            // same range is tried again.
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                const HRESULT hr = lastErrno();
                ::close(fd);
                return hr;
            }
            done += n;
        }
        ::close(fd);
        // Only a chunk written in full is registered. After an error part of it may be in the
        // file, but its range does not count as written.
        TransferRegistry::update(info.ConnectionKey, transfer.transferKey, [offset, length](LayerTransfer &t) {
            t.addWritten(offset, offset + length);
            t.transferLengths.append(length);
        });
        return S_OK;
    }

    // Reads a range of the placeholder's file into the caller's buffer, under the same alignment
    // rule as transferData. The parameters are not const because ReturnedLength is an output.
    HRESULT retrieveData(const LayerTransfer &transfer, CF_OPERATION_PARAMETERS &p)
    {
        const qint64 offset = p.RetrieveData.Offset.QuadPart;
        const qint64 length = p.RetrieveData.Length.QuadPart;
        if (!p.RetrieveData.Buffer || !isAligned(offset, length, transfer.fileSize)) {
            return HRESULT_FROM_WIN32(ERROR_CLOUD_FILE_INVALID_REQUEST);
        }
        const int fd = PlaceholderAccess::openData(transfer.path, O_RDONLY);
        if (fd < 0) {
            return lastErrno();
        }
        auto *data = static_cast<char *>(p.RetrieveData.Buffer);
        qint64 done = 0;
        while (done < length) {
            const ssize_t n = ::pread(fd, data + done, static_cast<size_t>(length - done), offset + done);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0) {
                const HRESULT hr = lastErrno();
                ::close(fd);
                return hr;
            }
            // The file ended before the requested range did. This still succeeds, and
            // ReturnedLength tells the caller how many bytes of the buffer are filled.
            if (n == 0) {
                break;
            }
            done += n;
        }
        ::close(fd);
        p.RetrieveData.ReturnedLength.QuadPart = done;
        return S_OK;
    }

    HRESULT ackData(const LayerTransfer &transfer, const CF_OPERATION_INFO &info, const CF_OPERATION_PARAMETERS &p)
    {
        const NTSTATUS status = p.AckData.CompletionStatus;
        // Refused data is not kept: the next open asks for it again.
        const HRESULT hr = status == STATUS_SUCCESS ? setOnDisk(transfer.path, true) : dropPlaceholderData(transfer.path);
        // The provider's verdict is recorded even when changing the file failed; that failure goes
        // back to the provider in hr. The update comes last, so whoever sees the verdict finds the
        // file already changed or dropped.
        TransferRegistry::update(info.ConnectionKey, transfer.transferKey, [status](LayerTransfer &t) { t.acknowledged = status; });
        return hr;
    }

    // Gives the placeholder its new size and metadata, drops its old data and then marks the
    // transfer for a restart. Any failing step returns early, so restartAsked is set only once the
    // file is ready. Without metadata the file stays as it is and only the mark is set.
    HRESULT restartHydration(const LayerTransfer &transfer, const CF_OPERATION_INFO &info, const CF_OPERATION_PARAMETERS &p)
    {
        if (const CF_FS_METADATA *metadata = p.RestartHydration.FsMetadata) {
            // The new size first: the update below sets it only together with a write time.
            const int fd = PlaceholderAccess::openData(transfer.path, O_WRONLY);
            if (fd < 0) {
                return lastErrno();
            }
            const bool resized = ::ftruncate(fd, metadata->FileSize.QuadPart) == 0;
            const HRESULT truncated = resized ? S_OK : lastErrno();
            ::close(fd);
            if (!resized) {
                return truncated;
            }
            const std::wstring widePath = transfer.path.toStdWString();
            HANDLE handle = INVALID_HANDLE_VALUE;
            HRESULT hr = CfOpenFileWithOplock(widePath.c_str(), CF_OPEN_FILE_FLAG_NONE, &handle);
            if (FAILED(hr)) {
                return hr;
            }
            // What was written for the old size is stale.
            hr = CfUpdatePlaceholder(handle, metadata, nullptr, 0, nullptr, 0, CF_UPDATE_FLAG_DEHYDRATE, nullptr, nullptr);
            // Closed before hr is checked, so the handle is released on both outcomes.
            CfCloseHandle(handle);
            if (FAILED(hr)) {
                return hr;
            }
        }
        TransferRegistry::update(info.ConnectionKey, transfer.transferKey, [](LayerTransfer &t) { t.restartAsked = true; });
        return S_OK;
    }
}

// Dehydrates the placeholder at path. The metadata and identity arguments are null, so the
// dehydrate flag is the only change asked for. The handle is closed only if it was opened, and the
// result is that of the first call that failed.
HRESULT dropPlaceholderData(const QString &path)
{
    const std::wstring widePath = path.toStdWString();
    HANDLE handle = INVALID_HANDLE_VALUE;
    HRESULT hr = CfOpenFileWithOplock(widePath.c_str(), CF_OPEN_FILE_FLAG_NONE, &handle);
    if (SUCCEEDED(hr)) {
        hr = CfUpdatePlaceholder(handle, nullptr, nullptr, 0, nullptr, 0, CF_UPDATE_FLAG_DEHYDRATE, nullptr, nullptr);
        CfCloseHandle(handle);
    }
    return hr;
}

HRESULT CfExecute(const CF_OPERATION_INFO *opInfo, CF_OPERATION_PARAMETERS *opParams)
{
    if (!opInfo || !opParams) {
        return E_INVALIDARG;
    }
    const Summary summary = summaryOf(opInfo->Type, *opParams);
    const qint64 transferKey = opInfo->TransferKey.QuadPart;
    // The status is printed as an unsigned value, so that an error status with the top bit set
    // shows as eight hex digits and not as a negative number.
    const QString detail = QStringLiteral("operation=%1, status=0x%2, offset=%3, length=%4, transfer=%5")
                               .arg(QLatin1String(operationName(opInfo->Type)), QString::number(static_cast<quint32>(summary.status), 16),
                                   QString::number(summary.offset), QString::number(summary.length), QString::number(transferKey));
    qCInfo(lcCfExecute).noquote() << "CfExecute" << detail;
    // Comes before the checks, so the test control also sees calls that are refused below, and a
    // failure it gives is returned without touching the file.
    if (const auto failure = CfApiTestControl::enter(CfApiTestControl::Call::CfExecute, detail)) {
        return failure->code;
    }
    // The size must match exactly the member that belongs to the type, so parameters filled in for
    // another operation are refused when their size differs.
    if (opInfo->StructSize != sizeof(CF_OPERATION_INFO) || summary.expectedSize == 0 || opParams->ParamSize != summary.expectedSize) {
        return E_INVALIDARG;
    }
    const auto transfer = TransferRegistry::find(opInfo->ConnectionKey, transferKey);
    if (!transfer) {
        return HRESULT_FROM_WIN32(ERROR_CLOUD_FILE_REQUEST_CANCELED);
    }
    switch (opInfo->Type) {
    case CF_OPERATION_TYPE_TRANSFER_DATA:
        return transferData(*transfer, *opInfo, *opParams);
    case CF_OPERATION_TYPE_RETRIEVE_DATA:
        return retrieveData(*transfer, *opParams);
    case CF_OPERATION_TYPE_ACK_DATA:
        return ackData(*transfer, *opInfo, *opParams);
    case CF_OPERATION_TYPE_RESTART_HYDRATION:
        return restartHydration(*transfer, *opInfo, *opParams);
    case CF_OPERATION_TYPE_ACK_RENAME:
        // The answer to a rename is only noted on the transfer; no file is moved here.
        TransferRegistry::update(opInfo->ConnectionKey, transferKey, [status = summary.status](LayerTransfer &t) { t.renameStatus = status; });
        return S_OK;
    default:
        return E_INVALIDARG;
    }
}

HRESULT CfReportProviderProgress(CF_CONNECTION_KEY connectionKey, CF_TRANSFER_KEY transferKey, LARGE_INTEGER total, LARGE_INTEGER completed)
{
    if (const auto failure = CfApiTestControl::enter(CfApiTestControl::Call::CfReportProviderProgress,
            QStringLiteral("transfer=%1, total=%2, completed=%3").arg(QString::number(transferKey.QuadPart), QString::number(total.QuadPart), QString::number(completed.QuadPart)))) {
        return failure->code;
    }
    // update tells whether the transfer was still registered. Each report is appended, so the
    // earlier ones stay in the list.
    const bool open = TransferRegistry::update(connectionKey, transferKey.QuadPart, [&](LayerTransfer &t) {
        t.progress.append({total.QuadPart, completed.QuadPart});
    });
    return open ? S_OK : HRESULT_FROM_WIN32(ERROR_CLOUD_FILE_REQUEST_CANCELED);
}

} // namespace VXS
