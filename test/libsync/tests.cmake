# Tests of the sync library.

# TESSARYN_CONTENT_CHECKSUM_TYPE is read once per process: one registration per value.
vx_add_test(testcapabilities)
vx_add_test_variant(testcapabilities adler32 ENV TESSARYN_CONTENT_CHECKSUM_TYPE=adler32)
vx_add_test_variant(testcapabilities unknowntype ENV TESSARYN_CONTENT_CHECKSUM_TYPE=crc32)
