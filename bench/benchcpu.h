#pragma once

// CPU time of the calling thread and of the whole process. Wall time on a
// shared machine moves with other programs' load; the CPU a piece of work
// takes moves far less, so benches print it beside their timings to show
// where the client's own time goes (for instance whether its main thread is
// the one that limits a run).

#include <sys/resource.h>

namespace VXS::Bench {

struct CpuSeconds
{
    double thread = 0;
    double process = 0;
};

inline double secondsOf(const rusage &usage)
{
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

inline CpuSeconds cpuNow()
{
    rusage thread {};
    rusage process {};
    getrusage(RUSAGE_THREAD, &thread);
    getrusage(RUSAGE_SELF, &process);
    return {secondsOf(thread), secondsOf(process)};
}

inline CpuSeconds cpuSince(const CpuSeconds &start)
{
    const CpuSeconds now = cpuNow();
    return {now.thread - start.thread, now.process - start.process};
}

} // namespace VXS::Bench
