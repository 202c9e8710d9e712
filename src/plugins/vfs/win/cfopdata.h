#pragma once

#include "plugins/vfs/win/cfapi/cfapi.h"

#include <optional>

namespace VXS::CfAPIUtil {

/**
 * The keys of one Cloud Files request, copied out of the callback so that the
 * request can be answered later, from any thread. The correlation vector that
 * the platform passes is valid only during the callback: this keeps a copy of
 * its own, which the operation information points to; so a CfOpdata must stay
 * where it is while such operation information is in use.
 */
class CfOpdata
{
public:
    CfOpdata() = default;
    explicit CfOpdata(const CF_CALLBACK_INFO &callbackInfo);

    CF_CONNECTION_KEY connectionKey() const { return _connectionKey; }
    CF_TRANSFER_KEY transferKey() const { return _transferKey; }
    /** The copy of the request's correlation vector; null when the request had none. */
    const CORRELATION_VECTOR *correlationVector() const { return _correlationVector ? &*_correlationVector : nullptr; }

    /** For CfExecute: size 48, type TRANSFER_DATA (the caller sets its own), the keys, no sync status, request key 0. */
    CF_OPERATION_INFO operationInfo() const;

private:
    CF_CONNECTION_KEY _connectionKey;
    CF_TRANSFER_KEY _transferKey;
    std::optional<CORRELATION_VECTOR> _correlationVector;
};

} // namespace VXS::CfAPIUtil
