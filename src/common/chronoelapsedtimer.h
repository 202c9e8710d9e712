#pragma once

#include "tessaryncsynclib.h"

#include <QtCore/QDebug>

#include <chrono>

namespace VXS::Utility {

/** A stopwatch on the steady clock: runs from construction until stop(). */
class TESSARYN_CSYNC_EXPORT ChronoElapsedTimer
{
public:
    ChronoElapsedTimer();

    /** Starts again from zero, running. */
    void reset();
    /** Freezes the duration at now; a later stop() moves the end again. */
    void stop();
    /** From the start to the stop, or to now while running. */
    std::chrono::nanoseconds duration() const;

private:
    std::chrono::steady_clock::time_point _start;
    std::chrono::steady_clock::time_point _end = {};
};

} // namespace VXS::Utility

/** Writes "duration(1h, 2min, 3s, 4ms)". */
TESSARYN_CSYNC_EXPORT QDebug operator<<(QDebug debug, std::chrono::nanoseconds duration);
