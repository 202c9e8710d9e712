#pragma once

#include <QtCore/QElapsedTimer>

#include <functional>

namespace VXS::Bench {

/** Best of `repeats` runs, in seconds; what the last run returned goes to `result`. */
template <typename Result>
double bestTime(int repeats, const std::function<Result()> &run, Result *result)
{
    double best = 0;
    for (int i = 0; i < repeats; ++i) {
        QElapsedTimer timer;
        timer.start();
        *result = run();
        const double seconds = timer.nsecsElapsed() / 1e9;
        if (i == 0 || seconds < best) {
            best = seconds;
        }
    }
    return best;
}

} // namespace VXS::Bench
