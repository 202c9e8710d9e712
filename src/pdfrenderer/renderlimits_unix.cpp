#include "renderlimits.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <unistd.h>

namespace VXS {

namespace {

    // Twice the data segment of the largest document measured: a 100 MiB file
    // whose page is rendered at 4096 x 4096 pixels peaks below 400 MiB.
    constexpr rlim_t DataLimitBytes = rlim_t(1024) * 1024 * 1024;
    // A page of the largest document takes about 2 s of CPU. The client gives up
    // a reply 5 s after it asked for it, however busy the machine is; the budget
    // ends the request before that, with a reply the client can show: 4 s of
    // wall time or of CPU time, whichever comes first.
    constexpr time_t RequestCpuSeconds = 4;
    constexpr long long RequestWallMilliseconds = 4000;

    enum GuardState : int { Idle, Rendering, Expired };
    std::atomic<int> guardState{Idle};
    static_assert(std::atomic<int>::is_always_lock_free, "the guard is read in signal handlers");

    // Header lines are at most 4096 bytes.
    char overTimeLine[4097];
    size_t overTimeLength = 0;
    char outOfMemoryLine[4097];
    size_t outOfMemoryLength = 0;

    pid_t startingParent = 0;
    bool firstRequest = true;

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
        // Nothing of the page reply has been written: the request has not been answered.
        if (signal == SIGXCPU || signal == SIGALRM) {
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

    long long millisecondsOf(const timespec &time)
    {
        return static_cast<long long>(time.tv_sec) * 1000 + time.tv_nsec / 1'000'000;
    }

    /**
     * How long ago the kernel created this process, in milliseconds; -1 when
     * unknown. The client starts its clock for the first reply before it starts
     * the program, so loading the libraries and the document count too.
     */
    long long millisecondsSinceProcessStart()
    {
        char stat[1024];
        const int file = ::open("/proc/self/stat", O_RDONLY | O_CLOEXEC);
        if (file < 0) {
            return -1;
        }
        const ssize_t size = ::read(file, stat, sizeof stat - 1);
        ::close(file);
        if (size <= 0) {
            return -1;
        }
        stat[size] = '\0';
        // The command name (field 2) may hold spaces and parentheses; the start
        // time (field 22) follows the 20th space after its closing parenthesis.
        const char *field = std::strrchr(stat, ')');
        for (int space = 0; space < 20 && field; ++space) {
            field = std::strchr(field + 1, ' ');
        }
        const long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
        timespec now{};
        if (!field || ticksPerSecond <= 0 || ::clock_gettime(CLOCK_BOOTTIME, &now) != 0) {
            return -1;
        }
        const unsigned long long startTicks = std::strtoull(field + 1, nullptr, 10);
        return std::max(0LL, millisecondsOf(now) - static_cast<long long>(startTicks * 1000 / ticksPerSecond));
    }

    /** Raises SIGALRM after this many milliseconds of wall time; 0 cancels it. */
    void setWallAlarm(long long milliseconds)
    {
        itimerval alarm{};
        alarm.it_value.tv_sec = static_cast<time_t>(milliseconds / 1000);
        alarm.it_value.tv_usec = static_cast<suseconds_t>(milliseconds % 1000 * 1000);
        ::setitimer(ITIMER_REAL, &alarm, nullptr);
    }

    /** The wall time left of a budget that began `spent` milliseconds ago. */
    long long wallMillisecondsLeft(long long spent)
    {
        // A budget spent before the guard began still gets its reply, at once.
        return std::max(1LL, RequestWallMilliseconds - std::max(0LL, spent));
    }

    /** The wall time left for the request being armed: the first one has spent the program's start and load. */
    long long requestWallMillisecondsLeft()
    {
        if (!firstRequest) {
            return wallMillisecondsLeft(0);
        }
        firstRequest = false;
        return wallMillisecondsLeft(millisecondsSinceProcessStart());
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

    void armBudget(const QByteArray &overTimeReply, const QByteArray &outOfMemoryReply, long long wallLeft)
    {
        keep(overTimeReply, overTimeLine, &overTimeLength);
        keep(outOfMemoryReply, outOfMemoryLine, &outOfMemoryLength);
        std::signal(SIGXCPU, onBudgetSignal);
        std::signal(SIGALRM, onBudgetSignal);
        timespec used{};
        ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
        guardState.store(Rendering);
        // The limit counts whole seconds of the process: the budget is between RequestCpuSeconds - 1 and RequestCpuSeconds.
        setCpuSoftLimit(rlim_t(used.tv_sec + RequestCpuSeconds));
        setWallAlarm(wallLeft);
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
    armBudget(overTimeReply, outOfMemoryReply, requestWallMillisecondsLeft());
}

void armLoadBudget(const QByteArray &overTimeReply, const QByteArray &outOfMemoryReply)
{
    // The first request's share is taken from the same start when it is armed.
    armBudget(overTimeReply, outOfMemoryReply, wallMillisecondsLeft(millisecondsSinceProcessStart()));
}

void disarmRequestBudget()
{
    // Both clocks stop before the guard ends: a signal that still arrives finds it idle.
    setWallAlarm(0);
    setCpuSoftLimit(RLIM_INFINITY);
    if (guardState.exchange(Idle) == Expired) {
        // The handler is writing its reply on another thread and ends the program.
        for (;;) {
            ::pause();
        }
    }
}

} // namespace VXS
