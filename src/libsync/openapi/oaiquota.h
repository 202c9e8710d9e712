#pragma once

#include "oaimodel.h"

namespace OpenAPI {

#define OAI_QUOTA_MEMBERS(X)          \
    X(qint64, Deleted, "deleted")     \
    X(qint64, Remaining, "remaining") \
    X(QString, State, "state")        \
    X(qint64, Total, "total")         \
    X(qint64, Used, "used")

struct OAIQuotaPrivate;

/**
 * The quota of a drive: byte counts and a state.
 */
class OAIQuota : public OAIObject
{
    OAI_MODEL(OAIQuota, OAI_QUOTA_MEMBERS)
};

} // namespace OpenAPI
