# Tests of the common library.
vx_add_test(testresult)
vx_add_test(testrestartmanager)
vx_add_test(testwinutility)
# The pavoro program started for real, its boxes answered by a preloaded hook;
# the peer of another user is a child run through setpriv.
vx_add_test(testclientprogram LIBS pavoroprogram SQLite::SQLite3)
# The program and the test server program syncing one folder both ways; the
# refresh token lies in a real Secret Service.
vx_add_test(testclientendtoend KEYRING)
# The README's demo run, headless: the script starts its own Secret Service.
vx_add_test(testclientdemo)
vx_add_test(testchecksums)
vx_add_test(testuploadchecksumswitch ENV VX_TEST_UPLOAD_CHECKSUM=enabled)
vx_add_test_variant(testuploadchecksumswitch empty ENV TESSARYN_DISABLE_CHECKSUM_UPLOAD= VX_TEST_UPLOAD_CHECKSUM=enabled)
vx_add_test_variant(testuploadchecksumswitch zero ENV TESSARYN_DISABLE_CHECKSUM_UPLOAD=0 VX_TEST_UPLOAD_CHECKSUM=disabled)
vx_add_test_variant(testuploadchecksumswitch one ENV TESSARYN_DISABLE_CHECKSUM_UPLOAD=1 VX_TEST_UPLOAD_CHECKSUM=disabled)
vx_add_test(testsyncfilestatus)
vx_add_test(testownsql LIBS SQLite::SQLite3)
vx_add_test(testvfs SOURCES ../plugins/testvfsbackend.h)
vx_add_test(testvfsplugins SOURCES ../plugins/testvfsbackend.h)
vx_add_test(testfilesystembase)
vx_add_test_variant(testfilesystembase casepreserving ENV TESSARYN_TEST_CASE_PRESERVING=1)
vx_add_test(testutility)
vx_add_test_variant(testutility casepreserving ENV TESSARYN_TEST_CASE_PRESERVING=1)
vx_add_test(testjournalsetup LIBS SQLite::SQLite3)
vx_add_test_variant(testjournalsetup wal_lower_case ENV TESSARYN_SQLITE_JOURNAL_MODE=wal)
vx_add_test_variant(testjournalsetup truncate ENV TESSARYN_SQLITE_JOURNAL_MODE=TRUNCATE)
vx_add_test_variant(testjournalsetup normal_locking ENV TESSARYN_SQLITE_LOCKING_MODE=NORMAL TESSARYN_SQLITE_TEMP_STORE=MEMORY)
vx_add_test(testjournalsidetables LIBS SQLite::SQLite3)
vx_add_test_variant(testjournalsidetables casepreserving ENV TESSARYN_TEST_CASE_PRESERVING=1)

vx_add_test(testjournalpins LIBS SQLite::SQLite3)
vx_add_test(testvfsjournal SOURCES ../plugins/testvfsbackend.h)
# The off backend is loaded from the application directory at run time.
add_dependencies(testvfsjournal Tessaryn_vfs_off)
vx_add_test(testjournalrecords LIBS SQLite::SQLite3)
vx_add_test(testjournaltransactions)
