#pragma once

#include <csignal>

#include <sys/resource.h>

namespace VXS::Test {

/**
 * Files of this process may not grow past the limit while it lives: a write
 * beyond it fails as on a full disk (the signal the kernel sends for it is
 * ignored meanwhile). The limit and the signal's handler before come back
 * when it goes.
 *
 *     ScopedFileSizeLimit limit(4096);
 *     QVERIFY(limit.active());
 */
class ScopedFileSizeLimit
{
public:
    explicit ScopedFileSizeLimit(rlim_t bytes)
    {
        if (getrlimit(RLIMIT_FSIZE, &_previous) != 0) {
            return;
        }
        _previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = _previous;
        limited.rlim_cur = bytes;
        _active = setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~ScopedFileSizeLimit() { lift(); }
    ScopedFileSizeLimit(const ScopedFileSizeLimit &) = delete;
    ScopedFileSizeLimit &operator=(const ScopedFileSizeLimit &) = delete;

    bool active() const { return _active; }

    /** Gives the limit and the handler before back now. */
    void lift()
    {
        if (_previousHandler == SIG_ERR) {
            return;
        }
        setrlimit(RLIMIT_FSIZE, &_previous);
        std::signal(SIGXFSZ, _previousHandler);
        _previousHandler = SIG_ERR;
        _active = false;
    }

private:
    rlimit _previous{};
    void (*_previousHandler)(int) = SIG_ERR;
    bool _active = false;
};

} // namespace VXS::Test
