# Tests of the sync library.

# TESSARYN_CONTENT_CHECKSUM_TYPE is read once per process: one registration per value.
vx_add_test(testcapabilities)
vx_add_test_variant(testcapabilities adler32 ENV TESSARYN_CONTENT_CHECKSUM_TYPE=adler32)
vx_add_test_variant(testcapabilities unknowntype ENV TESSARYN_CONTENT_CHECKSUM_TYPE=crc32)

# TESSARYN_MAX_PARALLEL and TESSARYN_TEST_CASE_PRESERVING are read once per process.
vx_add_test(testsyncoptions)
vx_add_test_variant(testsyncoptions caseinsensitive ENV TESSARYN_TEST_CASE_PRESERVING=1)
foreach(value IN ITEMS 12 0x10 010 0 -3 many)
    vx_add_test_variant(testsyncoptions maxparallel_${value} ENV TESSARYN_MAX_PARALLEL=${value})
endforeach()
vx_add_test_variant(testsyncoptions maxparallel_empty ENV TESSARYN_MAX_PARALLEL=)

vx_add_test(testsyncfileitem)
vx_add_test(testsyncresult)
vx_add_test(testfilesystem)
# Progress record of a sync run, item texts and the dispatcher.
vx_add_test(testprogressinfo)
