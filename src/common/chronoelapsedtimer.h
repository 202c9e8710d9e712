#pragma once

#include "tessaryncsynclib.h"

#include <QtCore/QDebug>

#include <chrono>

namespace VXS::Utility {

/**
 * A steady clock stopwatch: runs from construction (or reset) until stopped.
 * A plain value; sharing one between threads needs the owner's locking.
 */
class TESSARYN_CSYNC_EXPORT ChronoElapsedTimer
{
public:
    using Clock = std::chrono::steady_clock;

    ChronoElapsedTimer();

    void reset();
    /** Takes the end time; a later stop moves it again. */
    void stop();
    /** From the start to the end, or to now while running. */
    std::chrono::nanoseconds duration() const;

private:
    Clock::time_point _start;
    Clock::time_point _end; // the clock's zero while running
};

} // namespace VXS::Utility

/** Writes "duration(<h>h, <m>min, <s>s, <ms>ms)". */
TESSARYN_CSYNC_EXPORT QDebug operator<<(QDebug debug, std::chrono::nanoseconds duration);
