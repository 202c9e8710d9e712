#pragma once

#include "libsync/theme.h"

#include <utility>

namespace VXS::Test {

/**
 * Makes another branding the process's theme while it lives, and restores the
 * one before when it goes:
 *
 *     OtherBranding branding;
 *     ScopedTheme scoped(&branding); // Theme::instance() is &branding here
 */
class ScopedTheme
{
public:
    explicit ScopedTheme(Theme *theme)
        : _previous(Access::exchange(theme))
    {
    }
    ~ScopedTheme() { Access::exchange(_previous); }
    ScopedTheme(const ScopedTheme &) = delete;
    ScopedTheme &operator=(const ScopedTheme &) = delete;

private:
    // Never made: only the way to the instance pointer, which the theme keeps for its subclasses.
    class Access : public Theme
    {
    public:
        static Theme *exchange(Theme *theme) { return std::exchange(_instance, theme); }
    };

    Theme *_previous;
};

} // namespace VXS::Test
