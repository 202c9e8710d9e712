#pragma once

namespace VXS {

/**
 * Makes standard input and output carry raw bytes, and a closed output a failed
 * write rather than the end of the process.
 */
void prepareStandardStreams();

} // namespace VXS
