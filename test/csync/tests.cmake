# Tests of the csync layer.
vx_add_test(testexcludedfiles)
vx_add_test_variant(testexcludedfiles caseinsensitive ENV TESSARYN_TEST_CASE_PRESERVING=1)
# Tests of the sync core's csync layer.
vx_add_test(testsyncenums)
vx_add_test(testlocaldirectoryreader)
vx_add_test(testfiletimes)
