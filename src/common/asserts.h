#pragma once

#include <QtCore/QtGlobal>

// Assertions that never abort in release builds. VX_ASSERT and VX_ENSURE log a
// critical message and let execution go on, so a broken invariant is visible in
// the log without taking the user's sync down; VX_ENFORCE is for invariants whose
// violation would corrupt data, and ends the process.
//
// The message forms are fixed; log readers and tests match them.

#define VX_ASSERT_X(cond, message)                                                                          \
    do {                                                                                                    \
        if (Q_UNLIKELY(!(cond))) {                                                                          \
            qCritical("ASSERT: \"%s\" in file %s, line %d %s", #cond, __FILE__, __LINE__, message);         \
        }                                                                                                   \
    } while (false)

#define VX_ASSERT(cond) VX_ASSERT_X(cond, "")

#define VX_ENSURE_X(cond, message)                                                                          \
    do {                                                                                                    \
        if (Q_UNLIKELY(!(cond))) {                                                                          \
            qCritical("ENSURE: \"%s\" in file %s, line %d %s", #cond, __FILE__, __LINE__, message);         \
        }                                                                                                   \
    } while (false)

#define VX_ENSURE(cond) VX_ENSURE_X(cond, "")

#define VX_ENFORCE_X(cond, message)                                                                         \
    do {                                                                                                    \
        if (Q_UNLIKELY(!(cond))) {                                                                          \
            qFatal("ENFORCE: \"%s\" in file %s, line %d %s", #cond, __FILE__, __LINE__, message);           \
        }                                                                                                   \
    } while (false)

#define VX_ENFORCE(cond) VX_ENFORCE_X(cond, "")
