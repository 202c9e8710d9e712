# Tests of the user-interface library.
vx_add_test(testtranslations SOURCES translationsfixture.qrc LIBS tessarynGui ENV LANGUAGE=fr_FR)
vx_add_test_variant(testtranslations traditionalchinese ENV LANGUAGE=zh_TW)
vx_add_test_variant(testtranslations clocale ENV LANGUAGE=)

vx_test_group(gui_network)
# Network information: a stand-in back end plays the system's signals.
vx_add_test(testnetworkinformation)

# Proxy set-up against the loopback forward proxy; the system lookup reads the
# proxy environment once per process: one registration per value.
vx_add_test(testclientproxy)
vx_add_test_variant(testclientproxy environmentproxy ENV http_proxy=http://proxy.invalid:3128)

# The connection validator against the loopback server; TESSARYN_TIMEOUT is read
# once per process: a short one lets a stalled status request time out.
vx_add_test(testconnectionvalidator)
vx_add_test_variant(testconnectionvalidator shorttimeout ENV TESSARYN_TIMEOUT=3)

# The network adapters of the sign-in against the loopback server.
vx_add_test(testnetworkadapters)

# The untrusted-certificate dialog answered under the offscreen platform, and
# the main window its callers reach through the application object.
vx_add_test(testtlserrordialog)

# The account state machine with real checks against the loopback server.
vx_add_test(testaccountstate)

# The status-address adapter, with the certificate question over the main window.
vx_add_test(testresolveurladapter)

# The OAuth sign-in and token refresh against the test server's OpenID Connect
# provider, the test playing the browser.
vx_add_test(testoauth)

vx_test_group(gui_core)
# The folder watcher and its inotify thread over real directories, with its
# periods shortened through its test hook.
vx_add_test(testfolderwatcher)

# The tray object's optional notices and the setting that silences them.
vx_add_test(testtraymessage)

# Folder definitions and their settings keys.
vx_add_test(testfolderdefinition)

# The sync-run log against golden files; times stay in UTC in any zone.
vx_add_test(testsyncrunlog)
vx_add_test_variant(testsyncrunlog farzone ENV TZ=Pacific/Kiritimati)

# The sync folder with a real journal, the off backend and the loopback server;
# TESSARYN_MAX_PARALLEL is read once per process.
vx_add_test(testfolder LIBS TessarynCfApi)
add_dependencies(testfolder Tessaryn_vfs_off Tessaryn_vfs_wincfapi)
vx_add_test_variant(testfolder maxparallel ENV TESSARYN_MAX_PARALLEL=3 VX_TEST_PARALLEL_JOBS=3)
# Sync-root markings, browser, mail and file manager; the private D-Bus session
# carries the stand-in file manager.
vx_add_test(testguiutility KEYRING)

# The account manager on temporary settings files; removing an account clears
# its entries in a real Secret Service.
vx_add_test(testaccountmanager KEYRING)
# The access manager of an account with OAuth credentials: refusals and the
# bearer token by host, against the loopback server.
vx_add_test(testcredentialsaccessmanager)

# The OAuth credentials of an account: refresh, retry table, log-outs and the
# browser sign-in, against the loopback provider and a real Secret Service.
vx_add_test(testoauthcredentials KEYRING)
# A sign-in that the credential store does not keep: client sessions in child
# processes on session buses of the test's own whose Secret Service is missing,
# locked or never answers.
vx_add_test(testunstoredsignin)

vx_test_group(gui_folders)
# The folder manager on a real settings file with folders on the off backend and
# an account against the loopback server; TESSARYN_TEST_CASE_PRESERVING is read
# once per process: path lookups in both case variants.
vx_add_test(testfolderman SOURCES foldermanfixture.cpp LIBS SQLite::SQLite3 TessarynCfApi)
add_dependencies(testfolderman Tessaryn_vfs_off Tessaryn_vfs_wincfapi)
vx_add_test_variant(testfolderman casepreserving ENV TESSARYN_TEST_CASE_PRESERVING=1)

# A sync folder's local changes and notices: a real watcher and journal, a test
# backend with pin states and the loopback server.
vx_add_test(testfolderchanges)
add_dependencies(testfolderchanges Tessaryn_vfs_off)

# The lock watcher against locks a child process holds, and the folder
# manager's hand-over of a released file to its folder.
vx_add_test(testlockwatcher)
add_dependencies(testlockwatcher Tessaryn_vfs_off)

# The scheduler, the ETag watcher and unattended syncing of real folders on a
# connected loopback account. Folder runs read the system exclude list beside
# the program: this one lives in a directory of its own with an empty list.
vx_add_test(testsyncscheduler SOURCES foldermanfixture.cpp)
add_dependencies(testsyncscheduler Tessaryn_vfs_off)
set_target_properties(testsyncscheduler PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/test/bin/withexcludes)
file(WRITE ${CMAKE_BINARY_DIR}/test/bin/withexcludes/sync-exclude.lst "# no patterns\n")
# The folder manager's checks of proposed local directories and its proposals
# of free names, over temporary trees; TESSARYN_TEST_CASE_PRESERVING is read once
# per process: both case variants of the path comparisons.
vx_add_test(testfoldermanpaths SOURCES foldermanfixture.cpp)
add_dependencies(testfoldermanpaths Tessaryn_vfs_off)
vx_add_test_variant(testfoldermanpaths casepreserving ENV TESSARYN_TEST_CASE_PRESERVING=1)

# The folder manager and an account's spaces: the Graph drives of the loopback
# server, folders on the off backend.
vx_add_test(testfoldermanspaces SOURCES foldermanfixture.cpp)
add_dependencies(testfoldermanspaces Tessaryn_vfs_off)

# The folder manager's control of many folders and the tray's overall state,
# with real folders of a connected loopback account.
vx_add_test(testfoldermansync SOURCES foldermanfixture.cpp LIBS SQLite::SQLite3)
add_dependencies(testfoldermansync Tessaryn_vfs_off)
# A folder whose set-up heals runs as the scheduler starts it, which reads the
# system exclude list beside the program.
set_target_properties(testfoldermansync PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/test/bin/withexcludes)

vx_test_group(gui_folders)
# The shared words of the views and the label that shortens its text, under the
# offscreen platform.
vx_add_test(testcommonstrings)

# The shell extension's context menu and its actions over a real local socket,
# with folders of a connected loopback account; folders of the mode "wincfapi"
# get the test plug-in's backend, which a test lets offer pin actions.
vx_add_test(testsocketapimenu SOURCES foldermanfixture.cpp shellfixture.cpp shellclient.cpp)
add_dependencies(testsocketapimenu Tessaryn_vfs_off vx_test_vfs_plugin_good)
vx_add_test(testsocketapiactions SOURCES foldermanfixture.cpp shellfixture.cpp shellclient.cpp)
add_dependencies(testsocketapiactions Tessaryn_vfs_off vx_test_vfs_plugin_good)
# The shell-integration channel with real local-socket clients; the case
# sensitivity of the file system is set once per process: one registration per value.
vx_add_test(testsocketapi SOURCES foldermanfixture.cpp)
add_dependencies(testsocketapi Tessaryn_vfs_off)
# Its folders sync: beside the exclude list that a run reads.
set_target_properties(testsocketapi PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/test/bin/withexcludes)
vx_add_test_variant(testsocketapi casepreserving ENV TESSARYN_TEST_CASE_PRESERVING=1)
vx_test_group(gui_application)
# The pavoro program started for real, its boxes answered by a preloaded hook;
# the peer of another user is a child run through setpriv.
vx_add_test(testclientprogram LIBS pavoroprogram SQLite::SQLite3)
# The programs it starts, and the hook without which no box is answered.
add_dependencies(testclientprogram pavoro vx_boxanswer)
# The program and the test server program syncing one folder both ways; the
# refresh token lies in a real Secret Service.
vx_add_test(testclientendtoend KEYRING)
add_dependencies(testclientendtoend pavoro vx_boxanswer vx-testserver vx-clientsetup)
# The README's demo run, headless: the script starts its own Secret Service.
vx_add_test(testclientdemo)
add_dependencies(testclientdemo pavoro vx-testserver vx-clientsetup)
# The program on an X server that gives no OpenGL context: the wizard and the
# main window with its QML sidebar draw; and on one that gives it, a client in
# its tray with the test server program as its account holds no OpenGL driver.
vx_add_test(testclientwithoutopengl XVFB LIBS PkgConfig::XCB)
add_dependencies(testclientwithoutopengl pavoro)
# The minimized main window brought back by the tray and by a second copy, under
# a window manager (openbox) on a virtual X server.
vx_add_test(testmainwindowrestore XVFB SOURCES foldermanfixture.cpp LIBS PkgConfig::XCB)
add_dependencies(testmainwindowrestore pavoro vx_boxanswer Tessaryn_vfs_off)
add_dependencies(testclientwithoutopengl pavoro vx-testserver vx-clientsetup)
vx_test_group(gui_application)
# The application object: theme palettes, the wiring of accounts, folders and
# tray, the clean-up at quit with a restart in a child process, and stale
# preview sessions; removing accounts clears their entries in a real Secret
# Service.
vx_add_test(testapplication SOURCES foldermanfixture.cpp KEYRING)
add_dependencies(testapplication Tessaryn_vfs_off)
# The network time-out of the application object; TESSARYN_TIMEOUT is read once
# per process: unset, a value of its own, the default value, and no number.
vx_add_test(testapplicationtimeout)
vx_add_test_variant(testapplicationtimeout environment ENV TESSARYN_TIMEOUT=60)
vx_add_test_variant(testapplicationtimeout defaultvalue ENV TESSARYN_TIMEOUT=300)
vx_add_test_variant(testapplicationtimeout notanumber ENV TESSARYN_TIMEOUT=soon)
# The start-up rule of the stored debug-log setting against the process's logger.
vx_add_test(testlogbrowser)
# The edition's widgets under the offscreen platform: the icon engine, toasts
# and combo boxes, the modal page frame and removal question, the busy
# indicator; their screenshots go to the build tree's test/screenshots.
vx_add_test(testpavoroicons)
vx_add_test(testpavorotoast)
vx_add_test(testaccountmodalwidget)
vx_add_test(testprogressindicator)
# Rounded popups and menus where the window system can and cannot show
# translucent windows: offscreen, and an X server without a compositor.
vx_add_test(testwindowtranslucency LIBS PkgConfig::XCB)
vx_add_test_variant(testwindowtranslucency nocompositor ENV VX_TEST_XVFB=1)

# How non-window code asks the user: the application's boxes and dialogs
# answered under the offscreen platform, and the stand-in without application.
vx_add_test(testuserprompt)

vx_test_group(gui_pages)
# The new-account wizard's dialog, URL page and sign-in page against the
# loopback server, with the browser stand-in and real question windows;
# screenshots of both pages go to the build tree's test/screenshots.
vx_add_test(testnewaccountwizard)
# The ignore-list editor over real exclude files and real folders of a connected
# loopback account; the unwritable user list is met by an unprivileged child.
# The program lives beside a system exclude list of its own.
vx_add_test(testignorelisteditor SOURCES foldermanfixture.cpp)
add_dependencies(testignorelisteditor Tessaryn_vfs_off)
set_target_properties(testignorelisteditor PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/test/bin/ignorelisteditor)
file(WRITE ${CMAKE_BINARY_DIR}/test/bin/ignorelisteditor/sync-exclude.lst "# the system's\nsystem-pattern\n]system-deletable\n")
# The network settings page: the test's own settings file, the proxy password in
# a real Secret Service, accounts re-checked through the loopback forward proxy,
# real folders for the scheduler's metered switch.
vx_add_test(testnetworksettings SOURCES foldermanfixture.cpp KEYRING)
add_dependencies(testnetworksettings Tessaryn_vfs_off)
# The folder list of the account pages: model rows of real folders on a
# connected loopback account (their runs read the exclude list beside the
# program), and the view with its delegates under the offscreen platform.
vx_add_test(testfolderlistmodel SOURCES foldermanfixture.cpp)
add_dependencies(testfolderlistmodel Tessaryn_vfs_off)
set_target_properties(testfolderlistmodel PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/test/bin/withexcludes)
vx_add_test(testaccountfoldersview SOURCES foldermanfixture.cpp)
add_dependencies(testaccountfoldersview Tessaryn_vfs_off)

# Account page: folder list actions, account view, main window pages. The
# actions' folders sync beside the exclude list a run reads.
vx_add_test(testaccountfolderscontroller SOURCES foldermanfixture.cpp LIBS TessarynCfApi)
add_dependencies(testaccountfolderscontroller Tessaryn_vfs_off Tessaryn_vfs_wincfapi)
set_target_properties(testaccountfolderscontroller PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/test/bin/withexcludes)
vx_add_test(testaccountview SOURCES foldermanfixture.cpp KEYRING)
add_dependencies(testaccountview Tessaryn_vfs_off)
# The activity tables' rows, model, header, filter menu, copied text and row
# painter, with rows of real folders of a loopback account; screenshots of a
# table of every status go to the build tree's test/screenshots.
vx_add_test(testprotocolitemmodel SOURCES foldermanfixture.cpp)
add_dependencies(testprotocolitemmodel Tessaryn_vfs_off)
vx_add_test(testactivitytable SOURCES foldermanfixture.cpp)
add_dependencies(testactivitytable Tessaryn_vfs_off)
# The local activity table and the issues' status filter beside a real folder
# manager; its folders sync beside the exclude list a run reads, and the
# stand-in file manager lives on the private D-Bus session.
vx_add_test(testlocalactivitywidget SOURCES foldermanfixture.cpp KEYRING)
add_dependencies(testlocalactivitywidget Tessaryn_vfs_off)
set_target_properties(testlocalactivitywidget PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/test/bin/withexcludes)
# The sync issues table and the activity page beside a real folder manager whose
# folder syncs beside the exclude list a run reads.
vx_add_test(testsyncerrorwidget SOURCES foldermanfixture.cpp)
add_dependencies(testsyncerrorwidget Tessaryn_vfs_off)
set_target_properties(testsyncerrorwidget PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/test/bin/withexcludes)

vx_test_group(gui_pavoro)
# The administration client against the loopback server over TLS: access
# chain, permission questions, paged lists, changes and reply rules.
vx_add_test(testpavoroadminapi)
# Server thumbnails.
vx_add_test(testpavorothumbnails)
# The QML views: the host widget, the module org.Tessaryn.gui, and the spaces
# browser with its model on the Graph drives of the loopback server; QML
# pictures come from the software renderer (test/run-test.sh).
vx_add_test(testvxquickwidget SOURCES qmlhostfixture.qrc LIBS Qt6::QuickControls2)
vx_add_test(testguiqmlmodule LIBS Qt6::QuickControls2)
vx_add_test(testspacesbrowser SOURCES foldermanfixture.cpp LIBS Qt6::QuickControls2)
add_dependencies(testspacesbrowser Tessaryn_vfs_off)

# The file preview page: classification, image and text previews, media playback.
vx_add_test(testpavorofilepreview ENV QT_MEDIA_BACKEND=gstreamer)

# The workspace actions against the loopback server over TLS: name and reply
# checks, permission matrix, root-permission reads, catalogue, workspace changes.
vx_add_test(testpavoroworkspaceactions LIBS TessarynOpenApiModels)
# File browser building blocks on real widgets under the offscreen platform.
vx_add_test(testpavoroinputdialog)
vx_add_test(testpavoromenu)
vx_add_test(testpavoroemojidialog)
vx_add_test(testbrowserwidgets)
# The header logo: a label that takes its picture when polished.
vx_add_test(testiconlabel)
vx_test_group(gui_filebrowser)
# The file browser page: its widget tree, guards, cancel members, preferences,
# recently opened files, row icons and opening items, on the loopback server.
vx_add_test(testpavorofilebrowser)
# The file browser's action state, status line, empty page and breadcrumb, and
# the painting and hit areas of its rows and tiles; once more on a virtual X
# screen for the screenshots of the table, condensed and tile views.
vx_add_test(testpavorofilebrowser_actions)
vx_add_test_variant(testpavorofilebrowser_actions xvfb ENV VX_TEST_XVFB=1)

# The file browser page's sections, view and sort modes and recently opened files.
vx_add_test(testpavorofilebrowser_sections)

# The file browser's details panel and file versions, on the loopback server.
vx_add_test(testpavorofilebrowser_details)

# The Shares section of the file browser: share lists, views, filters and columns.
vx_add_test(testpavorofilebrowser_shares)

# The workspace overview: menu, bulk bar, sorting, members and the workspace actions with their dialogs.
vx_add_test(testpavorofilebrowser_workspaces LIBS TessarynOpenApiModels)
# The incoming-shares notifier: polls, tray notices and read marks.
vx_add_test(testincomingsharesnotifier)
# The Favorites section across spaces and the favorite mark, on the loopback server.
vx_add_test(testpavorofilebrowser_favorites)
# The file browser's changes on the server: the operation gate, replies, the
# empty-trash run and the confirmations, against the loopback server over TLS.
vx_add_test(testpavorofilebrowser_operations)
# Uploads, downloads and previews of the file browser page, also from sync
# folders of both modes.
vx_add_test(testpavorofilebrowser_transfers SOURCES foldermanfixture.cpp LIBS TessarynCfApi KEYRING)
add_dependencies(testpavorofilebrowser_transfers Tessaryn_vfs_off Tessaryn_vfs_wincfapi)

# The move dialog's folder tree, refusals and new folders, against the loopback server over TLS.
vx_add_test(testpavoromovedialog)
# The file browser's wiring: header sorting, the mirrored search fields, the
# transfer button's cancel texts, teardown and language change.
vx_add_test(testpavorofilebrowser_wiring)

vx_test_group(gui_windows)
# The about dialog: tabs, palette columns, copy feedback and links.
vx_add_test(testaboutdialog)

# The tray object: icon, menu, click and the windows it opens.
vx_add_test(testtray SOURCES foldermanfixture.cpp)
add_dependencies(testtray Tessaryn_vfs_off)
# The PDF viewer, each program in a folder of its own because the viewer starts
# the renderer from its own program's folder: beside the real renderer, beside
# the scripted stand-in built under the renderer's name, and without any.
vx_add_test(testpavoropdfpreview)
add_dependencies(testpavoropdfpreview pavoro-pdf-renderer)
set_target_properties(testpavoropdfpreview PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/test/bin/pdfreal)
add_custom_command(TARGET testpavoropdfpreview POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E create_symlink $<TARGET_FILE:pavoro-pdf-renderer> ${CMAKE_BINARY_DIR}/test/bin/pdfreal/pavoro-pdf-renderer)
add_executable(vx-scriptedpdfrenderer ${CMAKE_CURRENT_LIST_DIR}/pdfpreview/scriptedrenderer.cpp)
target_link_libraries(vx-scriptedpdfrenderer PRIVATE Qt6::Core)
set_target_properties(vx-scriptedpdfrenderer PROPERTIES OUTPUT_NAME pavoro-pdf-renderer
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/test/bin/pdfscripted)
vx_add_test(testpavoropdfpreviewscripted)
add_dependencies(testpavoropdfpreviewscripted vx-scriptedpdfrenderer)
set_target_properties(testpavoropdfpreviewscripted PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/test/bin/pdfscripted)
vx_add_test(testpavoropdfpreviewnorenderer)
set_target_properties(testpavoropdfpreviewnorenderer PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/test/bin/pdfnone)
# The selective-sync tree against trees of the loopback server; a screenshot of
# a tree with partly checked folders goes to the build tree's test/screenshots.
vx_add_test(testselectivesyncwidget SOURCES foldermanfixture.cpp)
add_dependencies(testselectivesyncwidget Tessaryn_vfs_off)
# The folder wizard on a connected loopback account with spaces; the connection
# it describes syncs for real, beside the exclude list a run reads. Screenshots
# of its pages go to the build tree's test/screenshots.
vx_add_test(testfolderwizard SOURCES foldermanfixture.cpp LIBS Qt6::QuickControls2)
add_dependencies(testfolderwizard Tessaryn_vfs_off Tessaryn_vfs_wincfapi)
set_target_properties(testfolderwizard PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/test/bin/withexcludes)
# The administration page against the loopback server over TLS: sections,
# table, filters, toolbar, table input, result routing and the access timer.
vx_add_test(testpavoroadminwidget)
# The main window: pages, account pages, modality, title, geometry, quit and
# avatars, on the offscreen default screen and on a 1920 x 1080 one.
vx_add_test(testsettingsdialog SOURCES foldermanfixture.cpp KEYRING LIBS Qt6::Concurrent)
add_dependencies(testsettingsdialog Tessaryn_vfs_off)
vx_add_test_variant(testsettingsdialog fullhd ENV VX_TEST_SCREEN=1920x1080 KEYRING)
# The sign-in page of an account that must sign in again, in the account's view
# of a real main window, against the loopback OpenID Connect provider with the
# browser stand-in; tokens in a real Secret Service.
vx_add_test(testrequestauthentication SOURCES foldermanfixture.cpp KEYRING)
add_dependencies(testrequestauthentication Tessaryn_vfs_off)
# The general settings page and its appearance section: the test's own settings
# file and XDG folders, real folders on a loopback account, a catalogue without
# a known language beside the client's; the system language is read once per
# process: one registration per language. Screenshots go to test/screenshots.
vx_add_test(testgeneralsettings SOURCES foldermanfixture.cpp generalsettingsfixture.qrc KEYRING ENV LANGUAGE=de_DE)
add_dependencies(testgeneralsettings Tessaryn_vfs_off)
vx_add_test_variant(testgeneralsettings khmer ENV LANGUAGE=km_KH KEYRING)
# Workspace creation, duplication, readme and image, and the archive download against the loopback server.
vx_add_test(testworkspacecontent LIBS TessarynOpenApiModels)
# The archive's libcurl transfer: trust, the account's headers, answers handed
# back or reported, an abort in a stalled body, a large archive as it comes.
vx_add_test(testarchivetransfer)
# The new-account model, and its builder registering accounts against the
# loopback server with their secrets in a real Secret Service.
vx_add_test(testnewaccountmodel)
vx_add_test(testnewaccountbuilder KEYRING)
# The new-account wizard assembled by its controller, end to end against the
# loopback server; built beside an empty system exclude list so that the new
# folders sync. Virtual files need the plug-ins.
vx_add_test(testnewaccountwizardcontroller KEYRING)
add_dependencies(testnewaccountwizardcontroller Tessaryn_vfs_off Tessaryn_vfs_wincfapi vx_test_vfs_plugin_good)
set_target_properties(testnewaccountwizardcontroller PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/test/bin/withexcludes)

# The administration dialogs' size and place on a real X screen.
vx_add_test(testadmindialogplacement XVFB)
# The main window's look: colour sets by theme mode and palette, the style sheet
# on every page, palette, theme and language changes, the sidebar's stored state.
vx_add_test(testsettingsdialoglook SOURCES foldermanfixture.cpp KEYRING)
add_dependencies(testsettingsdialoglook Tessaryn_vfs_off)
# The main window at its minimum size on a desktop-sized screen: the Shares
# filter row and the appearance cards keep their texts whole.
vx_add_test(testmainwindowminimum SOURCES foldermanfixture.cpp KEYRING ENV VX_TEST_SCREEN=1600x1000)
add_dependencies(testmainwindowminimum Tessaryn_vfs_off)
# One sweep over the client's windows, pages, dialogs and menus in both looks
# and after a switch each way: contrast of every text, icon and arrow, disabled
# controls, the windows' bottom edges and their smallest sizes.
vx_add_test(testreadabilitysweep SOURCES foldermanfixture.cpp KEYRING ENV VX_TEST_SCREEN=1600x1000)
add_dependencies(testreadabilitysweep Tessaryn_vfs_off)
# The navigation sidebar and the workspace header: a real main window with
# loopback accounts and drives, QML pixels from the framebuffer.
vx_add_test(testpavorosidebar SOURCES foldermanfixture.cpp KEYRING)
add_dependencies(testpavorosidebar Tessaryn_vfs_off)
# The header's account and notification popups and the account bar: a real
# main window with loopback accounts.
vx_add_test(testpavoropopups SOURCES foldermanfixture.cpp KEYRING)
add_dependencies(testpavoropopups Tessaryn_vfs_off)
# The account bar of other brandings: a real main window with loopback accounts,
# QML pixels from the framebuffer.
vx_add_test(testaccountbar SOURCES foldermanfixture.cpp KEYRING)
add_dependencies(testaccountbar Tessaryn_vfs_off)

# The share dialog and its popups against the loopback server over TLS;
# screenshots go to the build tree's test/screenshots.
vx_add_test(testpavorosharedialog)

vx_test_group(gui_filebrowser)
# The file browser's folder listing, item properties, workspace rows and thumbnails on the loopback server.
vx_add_test(testpavorofilebrowser_listing LIBS TessarynOpenApiModels)
