#pragma once

namespace VXS {

/** The program: 0 at the end of its input, 2 on a wrong argument count or the first protocol or output error. */
int pdfRendererMain(int argc, char **argv);

} // namespace VXS
