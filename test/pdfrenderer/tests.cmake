# Tests of the PDF page renderer: the request loop in-process with a scripted
# renderer, and the program itself over real PDF files.
vx_add_test(testpdfrequestserver LIBS pavoro_pdfserve)
vx_add_test(testpdfrendererprogram)
