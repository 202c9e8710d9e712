# Tests of the common library.
vx_add_test(testresult)
vx_add_test(testrestartmanager)
vx_add_test(testwinutility)
vx_add_test(testclientprogram)
vx_add_test(testsyncfilestatus)
vx_add_test(testownsql LIBS SQLite::SQLite3)
