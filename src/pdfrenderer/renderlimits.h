#pragma once

#include <QtCore/QByteArray>

namespace VXS {

/**
 * The renderer's own bounds: it reads files from anywhere, and one page can ask
 * for unbounded time or memory. The client bounds each reply by a watchdog; these
 * hold also when the client hangs or is gone.
 */

/** Exit code of a renderer that gave up a page over its budget, after answering it with a page error. */
constexpr int PdfBudgetExitCode = 3;

/**
 * Ends the program when the process that started it ends, and at once when that
 * process is already gone. Call first thing; parentIsTheStarter() tells later.
 */
void bindToStartingParent();
bool parentIsTheStarter();

/** Caps the memory the program may take (not in sanitizer builds, whose shadow memory needs far more). */
void limitMemory();

/**
 * Guards one request: over its budget of wall time or CPU time, or out of
 * memory, the program writes the matching reply (a complete header line) to
 * standard output and ends with PdfBudgetExitCode. The first request's wall
 * time counts from the program's start, as the client's clock for its reply
 * does. disarmRequestBudget() ends the guard once the request is answered.
 */
void armRequestBudget(const QByteArray &overTimeReply, const QByteArray &outOfMemoryReply);
void disarmRequestBudget();

} // namespace VXS
