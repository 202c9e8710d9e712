#pragma once

// One way of timing for every bench program.
//
// Each piece of work runs once as a warm-up that does not count (caches, lazy
// set-up, the page cache), then in rounds that run the project's code and its
// anchors in turn (every other round in reverse order), so that load from other
// programs on the machine falls on both sides of a figure alike. A figure is
// the median of its per-round ratios, printed with their spread, on a line of
// its own at the end of the output:
//
//   ratio <name> <median> [<min>-<max>] vs <anchor>
//
// ratio = anchor time / project time: 1.00 is as fast as the anchor, 0.50 takes
// twice its time. The number of rounds comes from VX_BENCH_ROUNDS when set.

#include <QtCore/QByteArray>
#include <QtCore/QElapsedTimer>
#include <QtCore/QList>
#include <QtCore/QThread>

#include <algorithm>
#include <cstdio>
#include <functional>

#ifndef VX_BENCH_BUILD_TYPE
#define VX_BENCH_BUILD_TYPE "unknown"
#endif

namespace VXS::Bench {

/**
 * Prints the build type. A Debug or unoptimised build measures code nobody
 * ships: false then, with the reason on stderr.
 */
inline bool checkBuildType(const char *program)
{
    const QByteArray type = VX_BENCH_BUILD_TYPE;
#ifdef __OPTIMIZE__
    const bool optimised = true;
#else
    const bool optimised = false;
#endif
    if (type.compare("Debug", Qt::CaseInsensitive) == 0 || !optimised) {
        std::fprintf(stderr,
            "%s: refusing to measure a %s build without optimisation; configure with "
            "-DCMAKE_BUILD_TYPE=RelWithDebInfo (the default) or Release\n",
            program, type.constData());
        return false;
    }
    std::printf("build type: %s\n", type.constData());
    return true;
}

/** Rounds per figure: VX_BENCH_ROUNDS when it holds a positive number, else the bench's own default. */
inline int roundCount(int defaultCount)
{
    bool ok = false;
    const int fromEnvironment = qEnvironmentVariableIntValue("VX_BENCH_ROUNDS", &ok);
    return ok && fromEnvironment > 0 ? fromEnvironment : defaultCount;
}

/** Polls the condition every 5 ms until it holds (true) or `timeoutMs` have passed (false): for what another process does. */
inline bool waitFor(const std::function<bool()> &condition, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs) {
            return false;
        }
        QThread::msleep(5);
    }
    return true;
}

struct Spread
{
    double median = 0;
    double min = 0;
    double max = 0;
};

inline Spread spreadOf(QList<double> values)
{
    if (values.isEmpty()) {
        return {};
    }
    std::sort(values.begin(), values.end());
    const qsizetype middle = values.size() / 2;
    const double median = values.size() % 2 == 1 ? values.at(middle) : (values.at(middle - 1) + values.at(middle)) / 2;
    return {median, values.first(), values.last()};
}

/** Runs pieces of work in alternating rounds and keeps the seconds of each run. */
class Rounds
{
public:
    explicit Rounds(int count)
        : _count(std::max(1, count))
    {
    }

    /**
     * A piece of work under `name`. `prepare`, when given, runs before every
     * run of `body`, outside the timing (a fresh file for a write, say).
     */
    void add(const QByteArray &name, std::function<void()> body, std::function<void()> prepare = {})
    {
        _names.append(name);
        _bodies.append(std::move(body));
        _prepares.append(std::move(prepare));
        _seconds.append(QList<double>());
    }

    void run()
    {
        for (qsizetype i = 0; i < _bodies.size(); ++i) {
            timeOnce(i);
        }
        for (auto &seconds : _seconds) {
            seconds.clear();
        }
        for (int round = 0; round < _count; ++round) {
            for (qsizetype k = 0; k < _bodies.size(); ++k) {
                const qsizetype i = round % 2 == 0 ? k : _bodies.size() - 1 - k;
                _seconds[i].append(timeOnce(i));
            }
        }
    }

    int count() const { return _count; }

    /** Seconds of the named work over the rounds. */
    Spread seconds(const QByteArray &name) const { return spreadOf(_seconds.value(_names.indexOf(name))); }

    /** Per-round anchor time / project time. */
    Spread ratio(const QByteArray &project, const QByteArray &anchor) const
    {
        const QList<double> projectSeconds = _seconds.value(_names.indexOf(project));
        const QList<double> anchorSeconds = _seconds.value(_names.indexOf(anchor));
        QList<double> ratios;
        for (qsizetype i = 0; i < std::min(projectSeconds.size(), anchorSeconds.size()); ++i) {
            ratios.append(projectSeconds.at(i) > 0 ? anchorSeconds.at(i) / projectSeconds.at(i) : 0);
        }
        return spreadOf(ratios);
    }

private:
    double timeOnce(qsizetype i)
    {
        if (_prepares.at(i)) {
            _prepares.at(i)();
        }
        QElapsedTimer timer;
        timer.start();
        _bodies.at(i)();
        return static_cast<double>(timer.nsecsElapsed()) / 1e9;
    }

    int _count;
    QList<QByteArray> _names;
    QList<std::function<void()>> _bodies;
    QList<std::function<void()>> _prepares;
    QList<QList<double>> _seconds;
};

/** Collects the figures of a bench and prints them as its last lines. */
class Report
{
public:
    void add(const QByteArray &name, const Spread &ratio, const QByteArray &anchor) { _figures.append({name, ratio, anchor}); }

    void print() const
    {
        for (const Figure &figure : _figures) {
            std::printf("ratio %s %.2f [%.2f-%.2f] vs %s\n", figure.name.constData(), figure.ratio.median, figure.ratio.min,
                figure.ratio.max, figure.anchor.constData());
        }
        std::fflush(stdout);
    }

private:
    struct Figure
    {
        QByteArray name;
        Spread ratio;
        QByteArray anchor;
    };
    QList<Figure> _figures;
};

} // namespace VXS::Bench
