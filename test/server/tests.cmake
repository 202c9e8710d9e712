# Tests of the loopback test server.
vx_add_test(testloopbackserver)
vx_add_test(testwebdavtree)
vx_add_test(testtusendpoint)
vx_add_test(testpreviewservice)
