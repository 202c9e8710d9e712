# Tests of the user-interface library.
vx_add_test(testtranslations SOURCES translationsfixture.qrc LIBS tessarynGui ENV LANGUAGE=fr_FR)
vx_add_test_variant(testtranslations traditionalchinese ENV LANGUAGE=zh_TW)
