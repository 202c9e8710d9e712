# Tests of the loopback test server.
vx_add_test(testloopbackserver)
vx_add_test(testwebdavtree)
# Conditional MOVE, COPY and DELETE, and the drives' Deleted files.
vx_add_test(testtrashbin)
vx_add_test(testtusendpoint)
# The settings service and Graph administration of the test server.
vx_add_test(testgraphadmin)
vx_add_test(testpreviewservice)
# The OCS share API over the share store.
vx_add_test(testocsshares)
add_dependencies(testocsshares vx-testserver)
# Favourite marks, minimal PROPFIND replies and the drives' trashes.
vx_add_test(testdrivetrash)
# Earlier versions of the files of the served trees.
vx_add_test(testfileversions)
# The Graph lists of shares with and by the user over the share store.
vx_add_test(testgraphsharelists)
# The favourites report across the user's drives and PROPPATCH of the favourite mark.
vx_add_test(testfavoritesreport)
add_dependencies(testfavoritesreport vx-testserver)
# The members of the drives on their roots: listing, invitations and removals.
vx_add_test(testdrivemembers)
