#include "abstractnetworkjob.h"

namespace VXS {

namespace {
    std::chrono::seconds timeoutFromEnvironment()
    {
        bool ok = false;
        const int seconds = qEnvironmentVariableIntValue("TESSARYN_TIMEOUT", &ok);
        return ok && seconds > 0 ? std::chrono::seconds(seconds) : AbstractNetworkJob::DefaultHttpTimeout;
    }
}

std::chrono::seconds AbstractNetworkJob::httpTimeout = timeoutFromEnvironment();

} // namespace VXS
