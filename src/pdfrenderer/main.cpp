// pavoro-pdf-renderer: renders pages of one PDF file for the client's PDF
// viewer, one request line on standard input, one header line and raw pixels
// on standard output.

#include "pdfrenderermain.h"

int main(int argc, char **argv)
{
    return VXS::pdfRendererMain(argc, argv);
}
