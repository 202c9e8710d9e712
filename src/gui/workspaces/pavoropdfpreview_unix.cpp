#include "pavoropdfpreview.h"

#include <csignal>

#include <sys/prctl.h>
#include <unistd.h>

namespace VXS {

void PavoroPdfPreview::endWithThisProgram(QProcess *process)
{
    const pid_t client = ::getpid();
    process->setChildProcessModifier([client] {
        // Runs in the child before the renderer starts: a client killed before
        // the death signal was set leaves a child whose parent is already another.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != client) {
            ::_exit(127);
        }
    });
}

} // namespace VXS
