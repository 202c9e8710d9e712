// Arbitrary bytes as the body of a JSON or OCS reply: reading must never
// crash, and what it makes of the body must be consistent.

#include "libsync/networkjobs/jsonreply.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray body(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    (void)VXS::JsonReply::xmlOcsStatus(body);
    const VXS::JsonReply reply = VXS::JsonReply::fromBody(body);
    if (!reply.isValid() && !reply.object().isEmpty()) {
        std::abort();
    }
    if (VXS::JsonReply::hasOcs(reply.object())) {
        (void)VXS::JsonReply::ocsStatus(reply.object());
        (void)VXS::JsonReply::ocsMessage(reply.object());
    }
    return 0;
}
