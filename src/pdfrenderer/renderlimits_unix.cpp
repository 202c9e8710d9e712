#include "renderlimits.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstring>
#include <ctime>

#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace VXS {

namespace {

    // Twice the data segment of the largest document measured: a 100 MiB file
    // whose page is rendered at 4096 x 4096 pixels peaks below 400 MiB.
    constexpr rlim_t DataLimitBytes = rlim_t(1024) * 1024 * 1024;
    // CPU seconds per page: a page of the largest document takes about 2 s. The
    // client gives up a reply after 5 s; the budget ends the render before that,
    // with a reply the client can show.
    constexpr time_t RequestCpuSeconds = 4;

    enum GuardState : int { Idle, Rendering, Expired };
    std::atomic<int> guardState{Idle};
    static_assert(std::atomic<int>::is_always_lock_free, "the guard is read in signal handlers");

    // Header lines are at most 4096 bytes.
    char overTimeLine[4097];
    size_t overTimeLength = 0;
    char outOfMemoryLine[4097];
    size_t outOfMemoryLength = 0;

    pid_t startingParent = 0;

    void writeAllOut(const char *data, size_t length)
    {
        while (length > 0) {
            const ssize_t written = ::write(STDOUT_FILENO, data, length);
            if (written <= 0) {
                return;
            }
            data += written;
            length -= size_t(written);
        }
    }

    void onBudgetSignal(int signal)
    {
        int expected = Rendering;
        if (!guardState.compare_exchange_strong(expected, Expired)) {
            if (signal == SIGABRT) {
                // An abort outside a render is a crash as ever.
                std::signal(SIGABRT, SIG_DFL);
                std::raise(SIGABRT);
            }
            return;
        }
        // Nothing of the page reply has been written: the render has not returned.
        if (signal == SIGXCPU) {
            writeAllOut(overTimeLine, overTimeLength);
        } else {
            writeAllOut(outOfMemoryLine, outOfMemoryLength);
        }
        ::_exit(PdfBudgetExitCode);
    }

    void keep(const QByteArray &reply, char *line, size_t *length)
    {
        *length = std::min(size_t(reply.size()), size_t(4096));
        std::memcpy(line, reply.constData(), *length);
    }

    void setCpuSoftLimit(rlim_t seconds)
    {
        rlimit limit{};
        if (::getrlimit(RLIMIT_CPU, &limit) != 0) {
            return;
        }
        limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? seconds : std::min(seconds, limit.rlim_max);
        ::setrlimit(RLIMIT_CPU, &limit);
    }

} // namespace

void bindToStartingParent()
{
    startingParent = ::getppid();
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The parent may have gone between the start and the line above.
    if (!parentIsTheStarter()) {
        ::_exit(2);
    }
}

bool parentIsTheStarter()
{
    return ::getppid() == startingParent;
}

void limitMemory()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer) || __has_feature(thread_sanitizer)
    return;
#endif
#endif
    rlimit limit{};
    if (::getrlimit(RLIMIT_DATA, &limit) != 0) {
        return;
    }
    limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? DataLimitBytes : std::min(DataLimitBytes, limit.rlim_max);
    ::setrlimit(RLIMIT_DATA, &limit);
    // A failed allocation of the PDF library ends in an abort; in a render that is the page's memory error.
    std::signal(SIGABRT, onBudgetSignal);
}

void armRequestBudget(const QByteArray &overTimeReply, const QByteArray &outOfMemoryReply)
{
    keep(overTimeReply, overTimeLine, &overTimeLength);
    keep(outOfMemoryReply, outOfMemoryLine, &outOfMemoryLength);
    std::signal(SIGXCPU, onBudgetSignal);
    timespec used{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
    guardState.store(Rendering);
    // The limit counts whole seconds of the process: the budget is between RequestCpuSeconds - 1 and RequestCpuSeconds.
    setCpuSoftLimit(rlim_t(used.tv_sec + RequestCpuSeconds));
}

void disarmRequestBudget()
{
    setCpuSoftLimit(RLIM_INFINITY);
    if (guardState.exchange(Idle) == Expired) {
        // The handler is writing its reply on another thread and ends the program.
        for (;;) {
            ::pause();
        }
    }
}

} // namespace VXS
