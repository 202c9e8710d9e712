# Tests of the sync core's csync layer.
vx_add_test(testsyncenums)
