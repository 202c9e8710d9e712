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

/**
 * Guards the document's load the same way. The client's clock for the first
 * reply runs from before the program's start, through the load, to the end of
 * the first request, so the load and the first request share one wall budget
 * counted from the program's start: the reply over it (a document error) still
 * comes before the client gives up. disarmRequestBudget() ends the guard.
 */
void armLoadBudget(const QByteArray &overTimeReply, const QByteArray &outOfMemoryReply);

} // namespace VXS
