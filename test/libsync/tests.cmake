# Tests of the sync library.

vx_test_group(libsync_base)
# TESSARYN_CONTENT_CHECKSUM_TYPE is read once per process: one registration per value.
vx_add_test(testcapabilities)
vx_add_test_variant(testcapabilities adler32 ENV TESSARYN_CONTENT_CHECKSUM_TYPE=adler32)
vx_add_test_variant(testcapabilities unknowntype ENV TESSARYN_CONTENT_CHECKSUM_TYPE=crc32)

# TESSARYN_TEST_CASE_PRESERVING is read once per process; TESSARYN_MAX_PARALLEL as a folder starts with it.
vx_add_test(testsyncoptions)
vx_add_test_variant(testsyncoptions caseinsensitive ENV TESSARYN_TEST_CASE_PRESERVING=1)
foreach(value IN ITEMS 12 0x10 010 0 -3 many)
    vx_add_test_variant(testsyncoptions maxparallel_${value} ENV TESSARYN_MAX_PARALLEL=${value})
endforeach()
vx_add_test_variant(testsyncoptions maxparallel_empty ENV TESSARYN_MAX_PARALLEL=)

vx_add_test(testsyncfileitem)
vx_add_test(testsyncresult)
vx_add_test(testfilesystem)
vx_add_test(testhttplogger)

# Branding values; TESSARYN_OVERRIDE_SERVER_URL is read once per process.
vx_add_test(testtheme)
vx_add_test_variant(testtheme overrideurl ENV TESSARYN_OVERRIDE_SERVER_URL=https://cloud.example.org)

# Machine policy; TESSARYN_OVERRIDE_SERVER_URL is read once per process.
vx_add_test(testappconfig)
vx_add_test_variant(testappconfig overrideurl ENV TESSARYN_OVERRIDE_SERVER_URL=https://cloud.example.org)

# Platform services; the shut-down watcher runs in child processes.
vx_add_test(testplatform LIBS Qt6::QuickControls2)

# Settings file; TESSARYN_TIMEOUT is read once per process.
vx_add_test(testconfigfile)
foreach(value IN ITEMS 120 300 0 -5 soon)
    vx_add_test_variant(testconfigfile timeout_${value} ENV TESSARYN_TIMEOUT=${value})
endforeach()

# Application log; QT_LOGGING_RULES is read once per process.
vx_add_test(testlogger LIBS ZLIB::ZLIB)
vx_add_test_variant(testlogger environmentrules ENV "QT_LOGGING_RULES=sync.probe.debug=false\\;sync.extra.info=true")
# Progress record of a sync run, item texts and the dispatcher.
vx_add_test(testprogressinfo)

vx_test_group(libsync_network)
# Network jobs, the job queue and the account's request path, against the loopback server.
vx_add_test(testnetworkjobs)

# The account model: names, capabilities, cache folder, removal and access managers.
vx_add_test(testaccount)
# The credential store, through a real Secret Service (gnome-keyring on a private D-Bus session).
vx_add_test(testcredentialmanager KEYRING)

# Access manager; TESSARYN_HTTP2_ENABLED is read once per process.
vx_add_test(testaccessmanager)
vx_add_test_variant(testaccessmanager http2_on ENV TESSARYN_HTTP2_ENABLED=1)
vx_add_test_variant(testaccessmanager http2_off ENV TESSARYN_HTTP2_ENABLED=0)
# Graph API models: the tests link their own copy, as each library does.
vx_add_test(testopenapiconversions LIBS TessarynOpenApiModels)
vx_add_test(testopenapimodels LIBS TessarynOpenApiModels TessarynOpenApiDriveList)
# PROPFIND, the small WebDAV and HTTP jobs and the JSON and OCS jobs, against the loopback server.
vx_add_test(testdavjobs)

# Transfers: the download request and the upload device, against the loopback server.
vx_add_test(testgetfilejob)
vx_add_test(testuploaddevice)

# The account's spaces and resources cache, against the loopback server's Graph drives; the test links its own copy of the Graph models.
vx_add_test(testspaces LIBS TessarynOpenApiModels)
vx_test_group(libsync_discovery)
# One directory listed on the server (loopback server) and on disk; closed directories as an unprivileged user.
vx_add_test(testdiscoverylistings)

# The discovery phase's bookkeeping and scheduling, and the engine's choice of local directories to list.
vx_add_test(testdiscoveryphase)
# Core job factories: the status check and the user info request, against the loopback server.
vx_add_test(testcorejobs)
# The server's web applications and opening files in them, against the loopback server.
vx_add_test(testappprovider)

# Whole discovery runs: walk order, the listing limit, listing errors, the end of a folder's job, permissions, conflicts, exclusions, selective sync.
vx_add_test(testdirectoryprocessing)

vx_test_group(libsync_network)
# The DELETE and MOVE requests against the loopback server, and the classification of failed requests.
vx_add_test(testremotejobs)
vx_test_group(libsync_discovery)
# Local propagation: directory creation, removal and renames, conflict copies, metadata and the free-space check, on a
# real tree and journal. Conflict names carry the local time; TESSARYN_TEST_CASE_PRESERVING is read once per process.
vx_add_test(testlocalpropagation ENV TZ=UTC)
vx_add_test_variant(testlocalpropagation casepreserving ENV TZ=UTC TESSARYN_TEST_CASE_PRESERVING=1)
# The free-space limits, read once per process: one registration per value.
vx_add_test(testfreespacelimits)
vx_add_test_variant(testfreespacelimits free_1000 ENV TESSARYN_FREE_SPACE_BYTES=1000)
vx_add_test_variant(testfreespacelimits critical_negative ENV TESSARYN_CRITICAL_FREE_SPACE_BYTES=-5)
vx_add_test_variant(testfreespacelimits free_negative ENV TESSARYN_FREE_SPACE_BYTES=-10)
vx_add_test_variant(testfreespacelimits both ENV TESSARYN_FREE_SPACE_BYTES=400000000 TESSARYN_CRITICAL_FREE_SPACE_BYTES=100000000)
vx_add_test_variant(testfreespacelimits not_decimal ENV TESSARYN_FREE_SPACE_BYTES=lots TESSARYN_CRITICAL_FREE_SPACE_BYTES=0x10)
# The propagator's job tree, scheduling, abort, item completion and the error
# blacklist; TESSARYN_BLACKLIST_TIME_MIN/MAX are read once per process, and
# VX_EXPECTED_BACKOFF gives each registration its ignore durations.
vx_add_test(testpropagator)
vx_add_test_variant(testpropagator blacklistmin_10 ENV TESSARYN_BLACKLIST_TIME_MIN=10 VX_EXPECTED_BACKOFF=25,125,625)
vx_add_test_variant(testpropagator blacklistmin_100_max_50 ENV TESSARYN_BLACKLIST_TIME_MIN=100 TESSARYN_BLACKLIST_TIME_MAX=50
    VX_EXPECTED_BACKOFF=100,100,100)
vx_add_test_variant(testpropagator blacklistmax_1000 ENV TESSARYN_BLACKLIST_TIME_MAX=1000 VX_EXPECTED_BACKOFF=25,125,625,1000,1000)
vx_add_test_variant(testpropagator blacklistmin_text ENV TESSARYN_BLACKLIST_TIME_MIN=soon VX_EXPECTED_BACKOFF=25,125)

# The local-discovery tracker's settled and failed paths across runs.
vx_add_test(testlocaldiscoverytracker)
# Runs that read only the paths a folder was told of, and what makes them read more.
vx_add_test(testpartialdiscovery)

vx_test_group(libsync_engine)
# Whole sync runs on a real tree, journal and the loopback server: start-up
# checks, signal order, blacklist, fingerprint, file filter, abort, destruction.
# TESSARYN_CRITICAL_FREE_SPACE_BYTES is read once per process: one registration
# with a limit above any free space (the free-space limit caps it, so it is raised too).
vx_add_test(testsyncengine LIBS SQLite::SQLite3)
vx_add_test_variant(testsyncengine criticalspace
    ENV TESSARYN_FREE_SPACE_BYTES=9000000000000000000 TESSARYN_CRITICAL_FREE_SPACE_BYTES=9000000000000000000)
# Both sides changed below a directory that one of them deleted or replaced.
vx_add_test(testtwosidedchanges)

vx_test_group(libsync_discovery)
# Shell statuses of an engine's paths; TESSARYN_TEST_CASE_PRESERVING is read once per process.
vx_add_test(testsyncfilestatustracker)
vx_add_test_variant(testsyncfilestatustracker caseinsensitive ENV TESSARYN_TEST_CASE_PRESERVING=1)
vx_test_group(libsync_engine)
# Remote deletion, move and directory creation in propagation runs against the loopback server's tree.
vx_add_test(testremotepropagation SOURCES propagationfixture.h)
vx_test_group(libsync_discovery)
# The analysis of each name on the server and the local side, renames; TESSARYN_TEST_CASE_PRESERVING is read once per process.
vx_add_test(testdiscoveryanalysis)
vx_add_test_variant(testdiscoveryanalysis caseinsensitive ENV TESSARYN_TEST_CASE_PRESERVING=1)
vx_test_group(libsync_engine)
# Uploads by one PUT in propagation runs against the loopback server's tree; TESSARYN_DISABLE_CHECKSUM_UPLOAD is read once per process.
vx_add_test(testuploadpropagation)
vx_add_test_variant(testuploadpropagation nouploadchecksum ENV TESSARYN_DISABLE_CHECKSUM_UPLOAD=1)
# Downloads in whole propagation runs against the loopback server; TESSARYN_TEST_CASE_PRESERVING is read once per process.
vx_add_test(testdownloadpropagation SOURCES propagationfixture.h)
vx_add_test_variant(testdownloadpropagation casepreserving ENV TESSARYN_TEST_CASE_PRESERVING=1)
# Recall files, with the Vorn edition's switch forced on in the program.
vx_add_test(testrecallfiles SOURCES propagationfixture.h)

# Whole folders against the vx-testserver program over HTTPS, with clients killed mid-run.
vx_add_test(testendtoend SOURCES endtoendfixture.cpp endtoendfixture.h LIBS SQLite::SQLite3)
add_dependencies(testendtoend vx-testserver)
# Resumable (TUS) uploads in whole propagation runs against the loopback server.
vx_add_test(testtuspropagation SOURCES propagationfixture.h)
# Random changes on both sides of a folder between runs, checked after each
# quiescent pair of runs; VX_STRESS_KILLS, VX_STRESS_SEED and VX_STRESS_ROUNDS
# are read once per process (a longer run by hand, also with kills, is
# described in the test). 100 rounds of the default seed take about 40 s.
vx_add_test(testsyncstress SOURCES endtoendfixture.cpp endtoendfixture.h LIBS SQLite::SQLite3 TessarynCfApi ENV VX_STRESS_ROUNDS=100)
add_dependencies(testsyncstress vx-testserver Tessaryn_vfs_wincfapi)
# The same with runs that read only the local paths the rounds changed.
vx_add_test_variant(testsyncstress partial ENV VX_STRESS_ROUNDS=70 VX_STRESS_PARTIAL=1)
# The same with runs killed before each quiescent pair, at steps the seed
# fixes (an answered request or a completed item), so that it replays.
vx_add_test_variant(testsyncstress kills ENV VX_STRESS_ROUNDS=25 VX_STRESS_KILLS=steps)
# The same with virtual files: placeholders, pins, frees and hydration
# requests.
vx_add_test_variant(testsyncstress vfs ENV VX_STRESS_SEED=2 VX_STRESS_ROUNDS=25 VX_STRESS_VFS=1)
# Virtual files with runs that read only the local paths the rounds changed,
# as a folder with placeholders runs on its watcher's reports.
vx_add_test_variant(testsyncstress vfs_partial ENV VX_STRESS_SEED=105 VX_STRESS_ROUNDS=25 VX_STRESS_VFS=1 VX_STRESS_PARTIAL=1)
# Virtual files with runs killed at steps the seed fixes, pins and frees
# between them included.
vx_add_test_variant(testsyncstress vfs_kills ENV VX_STRESS_SEED=9 VX_STRESS_ROUNDS=22 VX_STRESS_VFS=1 VX_STRESS_KILLS=steps)
# A killed run that made the placeholder of a server file in place of a
# pinned directory, before it wrote its row: the next runs settle it.
vx_add_test_variant(testsyncstress vfs_kills_pinned_type_change ENV VX_STRESS_SEED=702 VX_STRESS_ROUNDS=4 VX_STRESS_VFS=1 VX_STRESS_KILLS=steps)
