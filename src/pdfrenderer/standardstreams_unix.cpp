#include "standardstreams.h"

#include <csignal>

namespace VXS {

void prepareStandardStreams()
{
    // The streams carry no newline translation here. A reader that went away
    // must end the program with its output-error code, not a signal.
    std::signal(SIGPIPE, SIG_IGN);
}

} // namespace VXS
