#include "standardstreams.h"

#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace VXS {

void prepareStandardStreams()
{
    // The streams carry no newline translation here. A reader that went away
    // must end the program with its output-error code, not a signal.
    std::signal(SIGPIPE, SIG_IGN);
    // The PDF library writes its own complaints (out of memory, say) straight
    // to standard error, which carries nothing of this program.
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0) {
        ::dup2(null, STDERR_FILENO);
        ::close(null);
    }
}

} // namespace VXS
