# Tests of the test helpers themselves.
vx_add_test(testfixturefiles)
vx_add_test(testchildprocess)
