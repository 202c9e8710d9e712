/*
 * Buffers a download and passes it on in pieces that the platform accepts. writeData() appends to
 * the buffer, transferBufferedChunks() sends from its front and advances _offset, and
 * reportProgress() then tells how far the download has come. After a successful write, the bytes
 * between _offset and _progress are those received but still buffered. executeTransferData() is
 * the call beneath, which also serves to report a failure without data.
 */
#include "hydrationdevice.h"

#include "utility.h"

#include "plugins/vfs/win/cfapi/cfexecute.h"

namespace VXS {

PlaceholderHydrationDevice::PlaceholderHydrationDevice(const CfAPIUtil::CfOpdata &opdata, qint64 start, qint64 end)
    : _opdata(opdata)
    , _offset(start)
    , _end(end)
    , _progress(start)
{
    // Room for two chunks, since a rest of almost one chunk can stay behind when the next write
    // arrives.
    _buffer.reserve(bufferReservation);
}

PlaceholderHydrationDevice::~PlaceholderHydrationDevice() = default;

void PlaceholderHydrationDevice::close()
{
    if (!_buffer.isEmpty()) {
        qCCritical(lcVfsWin) << "Closed PlaceholderHydrationDevice while buffer still filled" << _buffer.size() << _offset << _end;
    }
    QIODevice::close();
}

qint64 PlaceholderHydrationDevice::readData(char *, qint64)
{
    return -1;
}

qint64 PlaceholderHydrationDevice::writeData(const char *data, qint64 len)
{
    _buffer.append(data, len);
    if (!transferBufferedChunks()) {
        return -1;
    }
    _progress += len;
    reportProgress();
    return len;
}

bool PlaceholderHydrationDevice::transferBufferedChunks()
{
    while (!_buffer.isEmpty()) {
        // A short rest waits for more data unless it ends the range. Of 10,000,000 bytes from
        // offset 0, two chunks of 4,096,000 go out, and the last 1,808,000 equal _end - _offset
        // and go too.
        if (_buffer.size() < chunkSize && _buffer.size() != _end - _offset) {
            break;
        }
        const qint64 chunk = std::min<qint64>(_buffer.size(), chunkSize);
        const HRESULT hr = executeTransferData(_opdata, STATUS_SUCCESS, _buffer.constData(), _offset, chunk);
        if (FAILED(hr)) {
            qCWarning(lcVfsWin) << "CfExecute error in writeData" << Utility::formatWinError(hr);
            return false;
        }
        // Advanced only after the platform took the chunk, so _offset stays the file position of
        // the buffer's first byte.
        _offset += chunk;
        _buffer.remove(0, chunk);
    }
    return true;
}

void PlaceholderHydrationDevice::reportProgress()
{
    LARGE_INTEGER total;
    total.QuadPart = _end;
    LARGE_INTEGER completed;
    completed.QuadPart = _progress;
    const HRESULT hr = CfReportProviderProgress(_opdata.connectionKey(), _opdata.transferKey(), total, completed);
    // Only logged: a failed progress report does not fail the write.
    if (FAILED(hr)) {
        qCWarning(lcVfsWin) << "CfReportProviderProgress error in writeData" << Utility::formatWinError(hr);
    }
}

HRESULT executeTransferData(const CfAPIUtil::CfOpdata &opdata, NTSTATUS status, const void *buffer, qint64 offset, qint64 length)
{
    CF_OPERATION_INFO info = opdata.operationInfo();
    info.Type = CF_OPERATION_TYPE_TRANSFER_DATA;
    CF_OPERATION_PARAMETERS params;
    params.ParamSize = CF_SIZE_OF_OP_PARAM(TransferData);
    params.TransferData.Flags = 0;
    params.TransferData.CompletionStatus = status;
    params.TransferData.Buffer = buffer;
    params.TransferData.Offset.QuadPart = offset;
    params.TransferData.Length.QuadPart = length;
    return CfExecute(&info, &params);
}

} // namespace VXS
