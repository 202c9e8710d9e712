/*
 * Measures elapsed time as the difference between two steady clock readings, where a
 * default-valued end marks a timer that still runs, and prints durations split into units.
 */
#include "chronoelapsedtimer.h"

namespace VXS::Utility {

ChronoElapsedTimer::ChronoElapsedTimer()
    : _start(std::chrono::steady_clock::now())
{
}

void ChronoElapsedTimer::reset()
{
    _start = std::chrono::steady_clock::now();
    // A kept end would lie before the new start; clearing it sets the timer running.
    _end = {};
}

void ChronoElapsedTimer::stop()
{
    _end = std::chrono::steady_clock::now();
}

std::chrono::nanoseconds ChronoElapsedTimer::duration() const
{
    const auto end = _end == std::chrono::steady_clock::time_point{} ? std::chrono::steady_clock::now() : _end;
    return end - _start;
}

} // namespace VXS::Utility

QDebug operator<<(QDebug debug, std::chrono::nanoseconds duration)
{
    using namespace std::chrono;
    const QDebugStateSaver saver(debug);
    const auto h = duration_cast<hours>(duration);
    // Each unit is taken off before the next is counted: 3723004 ms gives 1h, 2min, 3s and 4ms.
    duration -= h;
    const auto min = duration_cast<minutes>(duration);
    duration -= min;
    const auto s = duration_cast<seconds>(duration);
    duration -= s;
    const auto ms = duration_cast<milliseconds>(duration);
    debug.nospace() << "duration(" << h.count() << "h, " << min.count() << "min, " << s.count() << "s, " << ms.count() << "ms)";
    return debug;
}
