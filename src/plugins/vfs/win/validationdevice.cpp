/*
 * Serves a byte range of a placeholder by asking the platform for it with CfExecute, one read
 * after another. _pos begins at the start of the range and moves on by what the platform returned,
 * and both atEnd() and readData() compare it with _end. Writing is refused.
 */
#include "validationdevice.h"

#include "utility.h"

#include "plugins/vfs/win/cfapi/cfexecute.h"

namespace VXS {

namespace {
    constexpr qint64 pageSize = 4096;
}

PlaceholderValidationDevice::PlaceholderValidationDevice(const CfAPIUtil::CfOpdata &opdata, qint64 start, qint64 end)
    : _opdata(opdata)
    , _pos(start)
    , _end(end)
{
}

PlaceholderValidationDevice::~PlaceholderValidationDevice() = default;

bool PlaceholderValidationDevice::isSequential() const
{
    return true;
}

qint64 PlaceholderValidationDevice::pos() const
{
    return _pos;
}

qint64 PlaceholderValidationDevice::size() const
{
    return _end;
}

bool PlaceholderValidationDevice::atEnd() const
{
    return _pos >= _end;
}

qint64 PlaceholderValidationDevice::readData(char *data, qint64 maxlen)
{
    if (_pos >= _end) {
        // The end is reported as -1, which leaves 0 for an empty request.
        return -1;
    }
    if (maxlen == 0) {
        return 0;
    }
    // Rounded down to whole pages, then cut at the end: 10000 bytes wanted with 9000 left gives
    // 8192, and the next read gives the last 808.
    const qint64 length = std::min<qint64>(_end - _pos, (maxlen / pageSize) * pageSize);
    CF_OPERATION_INFO info = _opdata.operationInfo();
    info.Type = CF_OPERATION_TYPE_RETRIEVE_DATA;
    CF_OPERATION_PARAMETERS params;
    params.ParamSize = CF_SIZE_OF_OP_PARAM(RetrieveData);
    params.RetrieveData = {0, data, {}, {}, {}};
    params.RetrieveData.Offset.QuadPart = _pos;
    params.RetrieveData.Length.QuadPart = length;
    const HRESULT hr = CfExecute(&info, &params);
    if (FAILED(hr)) {
        qCWarning(lcVfsWin) << "CfExecute error in readData" << Utility::formatWinError(hr);
        return -1;
    }
    _pos += params.RetrieveData.ReturnedLength.QuadPart;
    return params.RetrieveData.ReturnedLength.QuadPart;
}

qint64 PlaceholderValidationDevice::writeData(const char *, qint64)
{
    return -1;
}

} // namespace VXS
