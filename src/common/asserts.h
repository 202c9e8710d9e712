#pragma once

#include <QtCore/QtGlobal>

// Assertions that never abort in release builds. VX_ASSERT and VX_ENSURE log a
// critical message and let execution go on, so a broken invariant is visible in
// the log without taking the user's sync down; VX_ENFORCE is for invariants whose
// violation would corrupt data, and ends the process. VX_ENSURE_OR also runs its
// fallback (a return, a break) when the condition fails.
//
// The message forms are fixed; log readers and tests match them. Every condition
// is evaluated once.

// The condition's text is taken by each public form, before any macro in it is expanded.
#define VX_REPORT_FAILED_CONDITION_(report, kind, cond, text, message, fallback)                            \
    do {                                                                                                    \
        if (Q_UNLIKELY(!(cond))) {                                                                          \
            report(kind ": \"%s\" in file %s, line %d %s", text, __FILE__, __LINE__, message);              \
            fallback;                                                                                       \
        }                                                                                                   \
    } while (false)

#define VX_ASSERT_X(cond, message) VX_REPORT_FAILED_CONDITION_(qCritical, "ASSERT", cond, #cond, message, (void)0)
#define VX_ASSERT(cond) VX_ASSERT_X(cond, "")

#define VX_ENSURE_X(cond, message) VX_REPORT_FAILED_CONDITION_(qCritical, "ENSURE", cond, #cond, message, (void)0)
#define VX_ENSURE(cond) VX_ENSURE_X(cond, "")
#define VX_ENSURE_OR(cond, fallback) VX_REPORT_FAILED_CONDITION_(qCritical, "ENSURE", cond, #cond, "", fallback)

#define VX_ENFORCE_X(cond, message) VX_REPORT_FAILED_CONDITION_(qFatal, "ENFORCE", cond, #cond, message, (void)0)
#define VX_ENFORCE(cond) VX_ENFORCE_X(cond, "")
