/*
 * Captures the keys of a platform callback by value and builds from them the operation information
 * that later CfExecute calls start from.
 */
#include "cfopdata.h"

namespace VXS::CfAPIUtil {

CfOpdata::CfOpdata(const CF_CALLBACK_INFO &callbackInfo)
    : _connectionKey(callbackInfo.ConnectionKey)
    , _transferKey(callbackInfo.TransferKey)
{
    // Without a vector the optional stays empty, and operationInfo() then passes null on.
    if (callbackInfo.CorrelationVector) {
        _correlationVector = *callbackInfo.CorrelationVector;
    }
}

CF_OPERATION_INFO CfOpdata::operationInfo() const
{
    CF_OPERATION_INFO info;
    info.StructSize = sizeof(CF_OPERATION_INFO);
    info.Type = CF_OPERATION_TYPE_TRANSFER_DATA;
    info.ConnectionKey = _connectionKey;
    info.TransferKey = _transferKey;
    info.CorrelationVector = correlationVector();
    info.SyncStatus = nullptr;
    info.RequestKey = CF_REQUEST_KEY_DEFAULT;
    return info;
}

} // namespace VXS::CfAPIUtil
