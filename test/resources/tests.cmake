# Tests of the resources library.
vx_add_test(testresourcetrees)
vx_add_test(testiconlookup SOURCES themefixture.qrc coloredonly.qrc darkonly.qrc)
vx_add_test_variant(testiconlookup forcedark ENV TESSARYN_FORCE_DARK_MODE=1)
vx_add_test_variant(testiconlookup forcedarkyes ENV TESSARYN_FORCE_DARK_MODE=yes)
vx_add_test(testcoreicons)
vx_add_test(testlazyicon)
vx_add_test(testqmlresources)
