<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="km">
<context>
    <name>AbstractNetworkJob</name>
    <message>
        <location filename="../../libsync/abstractnetworkjob.cpp" line="+430"/>
        <source>Server replied &quot;%1 %2&quot; to &quot;%3 %4&quot;</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>AccountBar</name>
    <message>
        <location filename="../../gui/qml/AccountBar.qml" line="+17"/>
        <source>Navigation bar</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+114"/>
        <source>Add Account</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+20"/>
        <source>Activity</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+11"/>
        <source>Settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+27"/>
        <source>Quit</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>AppProvider</name>
    <message>
        <location filename="../../libsync/appprovider.cpp" line="+76"/>
        <source>Failed to open %1 in web. Error: %2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Invalid web URL returned for %1.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ChecksumHeader</name>
    <message>
        <location filename="../../common/checksums.cpp" line="+230"/>
        <source>The checksum header is malformed: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+6"/>
        <source>The checksum header contained an unknown checksum type &apos;%1&apos;</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CommandLine</name>
    <message>
        <location filename="../../gui/main/commandlineoptions.cpp" line="+23"/>
        <source>%1 version %2<byte value="xd"/>
File synchronization desktop utility.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+5"/>
        <source>For more information, see %1</source>
        <comment>link to homepage</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+13"/>
        <source>Start with the main window visible, or if it is already running, bring it to the front. By default, the client launches in the background.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Quit the running instance.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Write log to file (use - to write to stdout).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Write each sync log output in a new file in folder.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Flush the log file after every write.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Output debug-level messages in the log.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Enable debug mode.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+28"/>
        <source>--logfile and --logdir are mutually exclusive</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CommonStrings</name>
    <message>
        <location filename="../../gui/commonstrings.cpp" line="+16"/>
        <source>Folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Space</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+5"/>
        <source>folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+0"/>
        <source>space</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+5"/>
        <source>folders</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+0"/>
        <source>spaces</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Copy</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+10"/>
        <source>Show in %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Show in web browser</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <location line="+5"/>
        <source>%n Filter(s)</source>
        <translation type="unfinished">
            <numerusform></numerusform>
            <numerusform></numerusform>
        </translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Files that are not downloaded yet cannot be opened by other programs on this system.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>FetchUserInfoJobFactory</name>
    <message>
        <location filename="../../libsync/networkjobs/fetchuserinfojobfactory.cpp" line="+60"/>
        <source>Failed to retrieve user info</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>FileSystem</name>
    <message>
        <location filename="../../common/filesystembase.cpp" line="+31"/>
        <source>Can&apos;t rename %1, the file is currently in use</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../../libsync/filesystem.cpp" line="+187"/>
        <source>Could not remove folder</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>FolderItem</name>
    <message>
        <location filename="../../gui/FoldersGui/folderitem.cpp" line="+56"/>
        <source>%1, sync status: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+33"/>
        <source>Unavailable: the space is no longer available on the server</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <location line="+18"/>
        <source>Offline</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="-12"/>
        <location line="+10"/>
        <source>Sync paused</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="-6"/>
        <source>Synced</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Sync pending</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+10"/>
        <source>Sync failed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+13"/>
        <source>Syncing %1 of %2 (%3 %</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+3"/>
        <source>, ⬇️ %1/s</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+3"/>
        <source>, ⬆️ %1/s</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>FolderWizardSourcePage</name>
    <message>
        <location filename="../../gui/folderwizard/folderwizardsourcepage.ui" line="+14"/>
        <source>Form</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Pick a local folder on your computer to sync</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Enter the path to the local folder.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Click to select a local folder to sync.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Browse…</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>PavoroSidebar</name>
    <message>
        <location filename="../../gui/qml/PavoroSidebar.qml" line="+24"/>
        <source>Pavoro navigation</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+54"/>
        <source>Expand sidebar</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Collapse sidebar</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Expand sidebar (%1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Collapse sidebar (%1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+33"/>
        <source>New Workspace</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+0"/>
        <source>New</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+13"/>
        <source>+  New Workspace</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+0"/>
        <source>+  New</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Create a new workspace</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Create a folder or upload a file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+30"/>
        <source>Personal</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Favorites</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Shares</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Workspaces</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Deleted files</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+26"/>
        <source>Administration</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+18"/>
        <source>Add account</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+23"/>
        <source>Sync</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+16"/>
        <location line="+3"/>
        <source>Quit Pavoro</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+40"/>
        <source>Storage</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+14"/>
        <source>Storage usage</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>PavoroToast</name>
    <message>
        <location filename="../../gui/settings/generalsettings.cpp" line="+359"/>
        <location filename="../../gui/settings/networksettings.cpp" line="+37"/>
        <source>Preference saved.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../../gui/widgets/pavorotoast.cpp" line="+94"/>
        <source>Notification</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+48"/>
        <source>Dismiss notification</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ProcessDirectoryJob</name>
    <message>
        <location filename="../../libsync/discoverysinglelocaldirectoryjob.cpp" line="+111"/>
        <source>Stat failed.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>PropagateItemJob</name>
    <message>
        <location filename="../../libsync/propagateremotedelete.cpp" line="+80"/>
        <source>Wrong HTTP code returned by server. Expected 201, but received &quot;%1 %2&quot;.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message numerus="yes">
        <location filename="../../common/utility.cpp" line="+259"/>
        <source>%n day(s) ago</source>
        <translation>
            <numerusform>%n ថ្ងៃមុន</numerusform>
            <numerusform>%n ថ្ងៃមុន</numerusform>
        </translation>
    </message>
    <message>
        <location line="+4"/>
        <source>in the future</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <location line="+4"/>
        <source>%n hour(s) ago</source>
        <translation>
            <numerusform>%n ម៉ោងមុន</numerusform>
            <numerusform>%n ម៉ោងមុន</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <location line="+4"/>
        <source>%n minute(s) ago</source>
        <translation>
            <numerusform>%n នាទីមុន</numerusform>
            <numerusform>%n នាទីមុន</numerusform>
        </translation>
    </message>
    <message>
        <location line="+3"/>
        <source>less than a minute ago</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>now</source>
        <translation>ឥឡូវនេះ</translation>
    </message>
    <message>
        <location filename="../../libsync/syncresult.cpp" line="+39"/>
        <source>%1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../../gui/admin/admindialog.cpp" line="+114"/>
        <source>Close dialog</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Close</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../../gui/admin/pavoroadminwidget.cpp" line="+119"/>
        <source>No role</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Assigned role</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../../gui/admin/pavoroadminwidget_details.cpp" line="+73"/>
        <source>Allowed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Forbidden</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Not available</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+16"/>
        <source>No groups</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../../gui/admin/pavoroadminwidget_dialogs.cpp" line="+63"/>
        <source>Username</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Full name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Email</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Password</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Group name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+5"/>
        <source>Description</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="-1"/>
        <source>Workspace name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Quota in GB (optional)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+270"/>
        <source>%1 members</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../../gui/admin/pavoroadminwidget_table.cpp" line="+143"/>
        <location line="+447"/>
        <source>User details</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="-447"/>
        <source>Edit user</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+0"/>
        <source>More actions</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+167"/>
        <source>Unknown</source>
        <comment>workspace quota</comment>
        <translation type="unfinished">មិនស្គាល់</translation>
    </message>
    <message>
        <location filename="../../pdfrenderer/budgetedpagerenderer.cpp" line="+34"/>
        <source>This PDF page took too long to render.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>This PDF page needs too much memory to render.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../../pdfrenderer/pavoropdfdocument.cpp" line="+22"/>
        <source>This PDF is unreadable or password protected. Download it to open it on your computer.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+12"/>
        <source>This PDF is too large to preview (maximum 100 MiB). Download it to open it on your computer.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Could not read this PDF.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+64"/>
        <source>This PDF has no readable pages.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../../pdfrenderer/pdfrequestserver.cpp" line="+94"/>
        <source>This PDF page cannot be rendered.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+21"/>
        <source>This page is too large at this zoom. Choose Fit page or a smaller zoom.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>QPushButton</name>
    <message>
        <location filename="../../gui/mainwindow/notificationbadgebutton.cpp" line="+24"/>
        <location line="+1"/>
        <location line="+14"/>
        <source>Notifications</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Notifications (%1 unread)</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>QStyledItemDelegate</name>
    <message>
        <location filename="../../gui/FoldersGui/buttondelegate.cpp" line="+26"/>
        <source>%1 options button</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Menu button with %1 options. Use the space key to show the menu</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SpacesBrowser</name>
    <message>
        <location filename="../../gui/spaces/spacesbrowser.ui" line="+14"/>
        <source>Form</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SpacesPage</name>
    <message>
        <location filename="../../gui/folderwizard/spacespage.ui" line="+36"/>
        <source>Spaces list</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SpacesView</name>
    <message>
        <location filename="../../gui/spaces/qml/SpacesView.qml" line="+16"/>
        <source>Spaces</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SyncFileItem::Status</name>
    <message>
        <location filename="../../libsync/syncfileitem.cpp" line="+154"/>
        <source>Undefined</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Fatal Error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Error</source>
        <translation>កំហុស</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Info</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Success</source>
        <translation>ជោគជ័យ</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Conflict</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>File Ignored</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Restored</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Blacklisted</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Excluded</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Message</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Filename Reserved</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SyncJournalDb</name>
    <message>
        <location filename="../../common/syncjournaldb_records.cpp" line="+267"/>
        <source>Failed to connect database.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TessarynTheme::aboutVersions()</name>
    <message>
        <location filename="../../libsync/theme.cpp" line="+404"/>
        <source>%1 %2%7%8Libraries Qt %3, %4%7Using virtual files plugin: %5%7%6</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TessarynTheme::qtVer</name>
    <message>
        <location line="-21"/>
        <source>%1 (Built against Qt %2)</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TessarynTheme::versionWithSha</name>
    <message>
        <location line="+8"/>
        <source>%1 %2</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Utility</name>
    <message numerus="yes">
        <location filename="../../common/utility.cpp" line="-243"/>
        <source>%n year(s)</source>
        <translation>
            <numerusform>%n ឆ្នាំ</numerusform>
            <numerusform>%n ឆ្នាំ</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <location line="+1"/>
        <source>%n month(s)</source>
        <translation>
            <numerusform>%n ខែ</numerusform>
            <numerusform>%n ខែ</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <location line="+1"/>
        <source>%n day(s)</source>
        <translation>
            <numerusform>%n ថ្ងៃ</numerusform>
            <numerusform>%n ថ្ងៃ</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <location line="+1"/>
        <source>%n hour(s)</source>
        <translation>
            <numerusform>%n ម៉ោង</numerusform>
            <numerusform>%n ម៉ោង</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <location line="+1"/>
        <source>%n minute(s)</source>
        <translation>
            <numerusform>%n នាទី</numerusform>
            <numerusform>%n នាទី</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <location line="+1"/>
        <source>%n second(s)</source>
        <translation>
            <numerusform>%n វិនាទី</numerusform>
            <numerusform>%n វិនាទី</numerusform>
        </translation>
    </message>
    <message>
        <location line="+213"/>
        <source>%1 %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../../libsync/platform_unix.cpp" line="+184"/>
        <source>Shutting down %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VXS::AboutDialog</name>
    <message>
        <location filename="../../gui/settings/aboutdialog.cpp" line="+93"/>
        <location line="+88"/>
        <source>About</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="-25"/>
        <source>Open Pavoro online</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Pavoro brings your Brastow Labs files to your desktop.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+18"/>
        <source>Versions</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+33"/>
        <source>Brastow Labs</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Community &amp; Help</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>License Terms</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+10"/>
        <source>Restart &amp; Update</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+20"/>
        <source>ENVIRONMENT &amp; RUNTIME</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <location line="+99"/>
        <source>Copy System Info</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="-88"/>
        <source>Pavoro Version</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Qt Framework</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>SSL Library</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Virtual Files</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Operating System</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Display Platform</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+5"/>
        <source>BUILD &amp; RUNTIME LOG</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+23"/>
        <source>Brastow Labs Desktop</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+45"/>
        <source>Copied!</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VXS::AbstractNetworkJob</name>
    <message>
        <location filename="../../libsync/abstractnetworkjob.cpp" line="-96"/>
        <source>Connection timed out</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Operation canceled</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Unknown error: network reply was deleted</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VXS::Account</name>
    <message>
        <location filename="../../libsync/account.cpp" line="+86"/>
        <source>%1@%2</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VXS::AccountBasedOAuth</name>
    <message>
        <location filename="../../gui/creds/accountbasedoauth.cpp" line="+107"/>
        <source>Authorization server changed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+11"/>
        <source>Authentication endpoint requires HTTPS</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VXS::AccountFoldersController</name>
    <message>
        <location filename="../../gui/FoldersGui/accountfolderscontroller.cpp" line="+136"/>
        <location line="+28"/>
        <source>Sync now</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="-19"/>
        <source>Manage subfolder sync</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Remove %1 sync</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+16"/>
        <source>Restart sync</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Resume sync</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Pause sync</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Deactivate virtual files</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Activate virtual files</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+52"/>
        <source>Internet connection is metered</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Synchronization is paused because the Internet connection is a metered connection&lt;p&gt;Do you really want to force a Synchronization now?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+18"/>
        <source>Sync Running</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>The sync operation is running.&lt;br/&gt;Do you want to stop it?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Sync paused by user</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+13"/>
        <source>Disable virtual file support?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>This action will disable virtual file support. As a consequence contents of folders that are currently marked as &apos;available online only&apos; will be downloaded.

The only advantage of disabling virtual file support is that the selective sync feature will become available again.

This action will abort any currently running synchronization.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Disable support</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+0"/>
        <location line="+55"/>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="-28"/>
        <source>Choose what to sync</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+24"/>
        <source>Confirm Folder Sync Connection Removal</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>&lt;p&gt;Do you really want to stop syncing the folder &lt;i&gt;%1&lt;/i&gt;?&lt;/p&gt;&lt;p&gt;&lt;b&gt;Note:&lt;/b&gt; This will &lt;b&gt;not&lt;/b&gt; delete any files.&lt;/p&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Remove Folder Sync Connection</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VXS::AccountFoldersView</name>
    <message>
        <location filename="../../gui/FoldersGui/accountfoldersview.cpp" line="+25"/>
        <source>Sync options menu</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+10"/>
        <source>Synced %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Choose which %1 are available on this computer.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+18"/>
        <source>Loading your synced %1…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+9"/>
        <source>%1 list view</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Navigate the %1 list using the up and down arrows</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+58"/>
        <source>%1 out of %2 %3 are synchronized</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VXS::AccountModalWidget</name>
    <message>
        <location filename="../../gui/widgets/accountmodalwidget.ui" line="+14"/>
        <source>Form</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VXS::AccountView</name>
    <message>
        <location filename="../../gui/mainwindow/accountview.ui" line="+30"/>
        <location filename="../../gui/mainwindow/accountview.cpp" line="+80"/>
        <source>Sync</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Keep your files up to date on this computer.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+14"/>
        <source>Open folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+7"/>
        <source>View online</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+43"/>
        <source>Account settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+20"/>
        <source>Preparing the account</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+20"/>
        <source>Sync connections</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../../gui/mainwindow/accountview.cpp" line="+75"/>
        <source>Signed out</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Disconnected</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+4"/>
        <location line="+3"/>
        <source>Connected</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="-2"/>
        <source>The server version %1 is unsupported! Proceed at your own risk.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Server is temporarily unavailable</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Server is currently in maintenance mode</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Server configuration error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Updating credentials…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Captive portal prevents connections to the server.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Sync is paused due to metered internet connection</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Connecting…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+28"/>
        <source>Account options menu</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Reconnect</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Remove</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+12"/>
        <source>Log in</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Log out</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+37"/>
        <source>Open your synced files in the file manager</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Add a space sync to open files on this computer</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Synced folders</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VXS::ActivitySettings</name>
    <message>
        <location filename="../../gui/activity/activitysettings.cpp" line="+30"/>
        <source>Local Activity</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <location line="+2"/>
        <location line="+11"/>
        <source>Not Synced</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Not Synced (%1)</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VXS::AdvancedSettingsPageController</name>
    <message>
        <location filename="../../gui/newaccountwizard/advancedsettingspagecontroller.cpp" line="+101"/>
        <source>Advanced settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Sync and download options</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Sync and download files as you use them (saves hard drive space)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Automatically sync and download folders and files</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Sync and download folders manually</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+10"/>
        <source>Download location</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Download location on the local machine</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Browse…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Browse for a download location</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+81"/>
        <source>Invalid local download directory %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+14"/>
        <source>your user directory may not be chosen as the sync root.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+4"/>
        <source>path must be absolute.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+24"/>
        <source>selected path does not support using virtual file system. %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+22"/>
        <source>Select sync root</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VXS::AppearanceWidget</name>
    <message>
        <location filename="../../gui/settings/appearancewidget.cpp" line="+100"/>
        <source>Appearance</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Customize the color theme and display mode of your workspace.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Light</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Bright &amp; clear daytime look</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Dark</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+0"/>
        <source>60-30-10 charcoal workspace</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>System</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Follows macOS &amp; OS settings</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VXS::Application</name>
    <message>
        <location filename="../../gui/main/main.cpp" line="+44"/>
        <source>Quit</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VXS::AuthSuccessPageController</name>
    <message>
        <location filename="../../gui/newaccountwizard/authsuccesspagecontroller.cpp" line="+25"/>
        <source>Application Name Logo %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>You&apos;re all set! Open %1 and get started.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VXS::ConfirmRemoveAccountDialog</name>
    <message>
        <location filename="../../gui/mainwindow/confirmremoveaccountdialog.cpp" line="+18"/>
        <source>Confirm Account Removal</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+45"/>
        <source>&lt;p&gt;Do you really want to remove the connection to the account &lt;i&gt;%1&lt;/i&gt;?&lt;/p&gt;&lt;p&gt;&lt;b&gt;Note:&lt;/b&gt; This will &lt;b&gt;not&lt;/b&gt; delete any files.&lt;/p&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Remove connection</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VXS::ConnectionValidator</name>
    <message>
        <location filename="../../gui/accounts/connectionvalidator.cpp" line="+55"/>
        <source>No Tessaryn account configured</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+79"/>
        <source>timeout</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+15"/>
        <source>Authentication error: Either username or password are wrong.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+36"/>
        <source>No account configured</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+46"/>
        <source>The provided credentials are not correct</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+48"/>
        <source>The configured server for this client is too old.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Please update to the latest server and restart the client.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VXS::CredentialJob</name>
    <message>
        <location filename="../../libsync/creds/credentialjob.cpp" line="+48"/>
        <source>Failed to parse credentials %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Stored credentials contain an invalid value.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VXS::CredentialsAccessManager</name>
    <message>
        <location filename="../../gui/creds/credentialsaccessmanager.cpp" line="+81"/>
        <source>Authenticated requests require HTTPS. HTTP is only available in local development mode.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VXS::DeleteConfirmDialog</name>
    <message>
        <location filename="../../gui/filebrowser/deleteconfirmdialog.cpp" line="+33"/>
        <source>Empty trash</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Empty Deleted files in “%1”?</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <location line="+1"/>
        <source>All %n item(s) in this space’s Deleted files will be permanently deleted, including items hidden by search and the contents of deleted folders. This action cannot be undone.</source>
        <translation type="unfinished">
            <numerusform></numerusform>
            <numerusform></numerusform>
        </translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Delete permanently</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Permanently delete “%1”?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>This folder and all of its contents will be permanently deleted. This action cannot be undone.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>This item will be permanently deleted. This action cannot be undone.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Move to Deleted files</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Delete</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Move “%1” to Deleted files?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>All contents inside this folder will also be moved to Deleted files. You can restore them anytime.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>This item will be moved to Deleted files. You can restore it anytime.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+23"/>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VXS::DetermineAuthTypeAdapter</name>
    <message>
        <location filename="../../gui/networkadapters/determineauthtypeadapter.cpp" line="+34"/>
        <location line="+9"/>
        <source>Failed to determine authentication type: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="-4"/>
        <source>Server did not ask for authorization</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+15"/>
        <source>Server does not support OAuth</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VXS::DiscoverWebFingerServiceAdapter</name>
    <message>
        <location filename="../../gui/networkadapters/discoverwebfingerserviceadapter.cpp" line="+28"/>
        <source>Invalid reply received from server.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VXS::DiscoveryPhase</name>
    <message>
        <location filename="../../libsync/discoveryphase.cpp" line="+142"/>
        <source>Internal error: the discovery of &quot;%1&quot; reached inconsistent decisions</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VXS::DiscoverySingleDirectoryJob</name>
    <message>
        <location filename="../../libsync/discoverysingledirectoryjob.cpp" line="+152"/>
        <source>The account was deleted before we could start the propfind job</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+51"/>
        <location line="+26"/>
        <source>Server returned an invalid file name.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+19"/>
        <location line="+20"/>
        <source>Server error: PROPFIND reply is not XML formatted!</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VXS::DiscoverySingleLocalDirectoryJob</name>
    <message>
        <location filename="../../libsync/discoverysinglelocaldirectoryjob.cpp" line="-45"/>
        <source>Directory not accessible on client, permission denied</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Directory not found: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Error while opening directory %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+23"/>
        <source>Error while reading directory %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VXS::ExpandingHeaderView</name>
    <message>
        <location filename="../../gui/activity/expandingheaderview.cpp" line="+117"/>
        <source>Reset column sizes</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VXS::FetchCapabilitiesAdapter</name>
    <message>
        <location filename="../../gui/networkadapters/fetchcapabilitiesadapter.cpp" line="+54"/>
        <location line="+10"/>
        <source>could not parse Capabilities from server.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="-4"/>
        <source>server sent invalid content type: %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+8"/>
        <source>reply sent for different subject (server): %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VXS::Folder</name>
    <message>
        <location filename="../../gui/folders/folder.cpp" line="+346"/>
        <source>The folder has been disabled or removed from the server</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+63"/>
        <source>Could not read system exclude file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+187"/>
        <source>%1 failed to open the database.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Local folder %1 does not exist.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+3"/>
        <source>%1 should be a folder but is not.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+3"/>
        <source>%1 is not readable.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>%1 is not writable.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+8"/>
        <source>The path &apos;%1&apos; is too long. Please enable long paths in the Windows settings or choose a different folder.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+103"/>
        <source>Switching VFS mode on folder &apos;%1&apos;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../../gui/folders/folder_notices.cpp" line="+58"/>
        <source>%1 has been removed.</source>
        <extracomment>%1 names a file.</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <location line="+0"/>
        <source>%1 and %n other item(s) have been removed.</source>
        <translation type="unfinished">
            <numerusform></numerusform>
            <numerusform></numerusform>
        </translation>
    </message>
    <message>
        <location line="+4"/>
        <source>%1 has been renamed to %2.</source>
        <extracomment>%1 and %2 name files.</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <location line="+1"/>
        <source>%1 has been renamed to %2 and %n other item(s) have been renamed.</source>
        <translation type="unfinished">
            <numerusform></numerusform>
            <numerusform></numerusform>
        </translation>
    </message>
    <message>
        <location line="+3"/>
        <source>%1 has been moved to %2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <location line="+1"/>
        <source>%1 has been moved to %2 and %n other item(s) have been moved.</source>
        <translation type="unfinished">
            <numerusform></numerusform>
            <numerusform></numerusform>
        </translation>
    </message>
    <message>
        <location line="+4"/>
        <source>%1 has been added.</source>
        <extracomment>%1 names a file.</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <location line="+0"/>
        <source>%1 and %n other item(s) have been added.</source>
        <translation type="unfinished">
            <numerusform></numerusform>
            <numerusform></numerusform>
        </translation>
    </message>
    <message>
        <location line="+3"/>
        <source>%1 could not be synced due to an error. See the log for details.</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <location line="+1"/>
        <source>%1 and %n other item(s) could not be synced due to errors. See the log for details.</source>
        <translation type="unfinished">
            <numerusform></numerusform>
            <numerusform></numerusform>
        </translation>
    </message>
    <message>
        <location line="+3"/>
        <source>%1 has a sync conflict. Please check the conflict file!</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <location line="+1"/>
        <source>%1 and %n other file(s) have sync conflicts.</source>
        <translation type="unfinished">
            <numerusform></numerusform>
            <numerusform></numerusform>
        </translation>
    </message>
    <message>
        <location line="+4"/>
        <source>%1 has been updated.</source>
        <extracomment>%1 names a file.</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <location line="+0"/>
        <source>%1 and %n other item(s) have been updated.</source>
        <translation type="unfinished">
            <numerusform></numerusform>
            <numerusform></numerusform>
        </translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Sync Activity</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+19"/>
        <source>The folder %1 was created but was excluded from synchronization previously. Data inside it will not be synchronized.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>The file %1 was created but was excluded from synchronization previously. It will not be synchronized.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Changes in synchronized folders could not be tracked reliably.

This means that the synchronization client might not upload local changes immediately and will instead only scan for local changes and upload them occasionally (every two hours by default).

%1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VXS::FolderItemUpdater</name>
    <message>
        <location filename="../../gui/FoldersGui/folderitemupdater.cpp" line="+84"/>
        <source>There are unresolved conflicts.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Sync error: %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VXS::FolderMan</name>
    <message>
        <location filename="../../gui/folders/folderman.cpp" line="+304"/>
        <source>Could not reset folder state</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>An old sync journal &apos;%1&apos; was found, but could not be removed. Please make sure that no application is currently using it.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+32"/>
        <source>A second sync connection for the local folder %1 was found in the settings and is not used: only one connection may sync a folder.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+19"/>
        <source> (backup)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source> (backup %1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+206"/>
        <source>Folder is about to be removed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../../gui/folders/folderman_paths.cpp" line="+66"/>
        <source>The selected path is not a folder.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+3"/>
        <source>The folder %1 is used in a folder sync connection.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Folder &apos;%1&apos; is already in use by application %2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Folder &apos;%1&apos; is already in use by another account.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+17"/>
        <source>There is already a sync from the server to this local folder.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+3"/>
        <source>The local folder %1 already contains a folder used in a folder sync connection.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+3"/>
        <source>The local folder %1 is already contained in a folder used in a folder sync connection.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+9"/>
        <source>No valid folder selected.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+12"/>
        <source>The selected path does not exist.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+5"/>
        <source>You have no permission to write to the selected folder.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../../gui/folders/folderman_sync.cpp" line="+39"/>
        <source>Account disconnected or paused</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+14"/>
        <source>User triggered force sync</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VXS::FolderModelController</name>
    <message>
        <location filename="../../gui/FoldersGui/foldermodelcontroller.cpp" line="+68"/>
        <source>%1 options</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Menu button with %1 options. Use the space key to pop the %2 options menu</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VXS::FolderWatcher</name>
    <message>
        <location filename="../../gui/folders/folderwatcher.cpp" line="+141"/>
        <source>The watcher did not receive a test notification.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VXS::FolderWizard</name>
    <message>
        <location filename="../../gui/folderwizard/folderwizard.cpp" line="+32"/>
        <source>Virtual files are not available for the selected folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+22"/>
        <source>Add Folder Sync Connection</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Add Sync Connection</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VXS::FolderWizardLocalPath</name>
    <message>
        <location filename="../../gui/folderwizard/folderwizardlocalpath.cpp" line="+47"/>
        <source>No valid folder selected.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+7"/>
        <source>&lt;b&gt;Warning:&lt;/b&gt; %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+12"/>
        <source>Select the local folder</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VXS::FolderWizardSelectiveSync</name>
    <message>
        <location filename="../../gui/folderwizard/folderwizardselectivesync.cpp" line="+25"/>
        <source>Use virtual files instead of downloading content immediately</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VXS::GETFileJob</name>
    <message>
        <location filename="../../libsync/getfilejob.cpp" line="+147"/>
        <source>No E-Tag received from server, check Proxy/Gateway</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+4"/>
        <source>We received a different E-Tag for resuming. Retrying next time.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+11"/>
        <source>We received an unexpected download Content-Length.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+24"/>
        <source>Server returned wrong content-range</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+65"/>
        <source>Connection Timeout</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VXS::GeneralSettings</name>
    <message>
        <location filename="../../gui/settings/generalsettings.ui" line="+14"/>
        <source>Form</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+16"/>
        <source>General Settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Start on Login</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Show Desktop Notifications</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Use Monochrome Icons in the system tray</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Language</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+10"/>
        <source>Language selector</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+12"/>
        <source>Advanced</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Sync hidden files</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Show crash reporter</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Move remotely deleted files to the local trash bin instead of deleting them</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Edit Ignored Files</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Log Settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+25"/>
        <source>Network</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+74"/>
        <source>About Pavoro</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../../gui/settings/generalsettings.cpp" line="-213"/>
        <source>Brastow Labs</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>About %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+15"/>
        <source>You cannot disable autostart because system-wide autostart is enabled.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+57"/>
        <source>(use default)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+7"/>
        <source>unknown (%1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+23"/>
        <source>Warning</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Language changes require a restart of this application to take effect.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+10"/>
        <location line="+11"/>
        <source>Language saved</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Restart Pavoro to apply your new language.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+3"/>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VXS::GraphApi::Space</name>
    <message>
        <location filename="../../libsync/graphapi/space.cpp" line="+75"/>
        <source>Personal</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Shares</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VXS::IgnoreListEditor</name>
    <message>
        <location filename="../../gui/settings/ignorelisteditor.ui" line="+14"/>
        <source>Ignored Files Editor</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Files Ignored by Patterns</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+18"/>
        <source>Pattern</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Allow Deletion</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+10"/>
        <source>Add</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+10"/>
        <source>Remove</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+27"/>
        <source>Files or folders matching a pattern will not be synchronized. Changes take effect the next time folders are synchronized.

Items where deletion is allowed will be deleted if they prevent a directory from being removed. This is useful for meta data.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../../gui/settings/ignorelisteditor.cpp" line="+57"/>
        <source>This entry is provided by the system at &apos;%1&apos; and cannot be modified in this view.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+129"/>
        <source>Could not open file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Cannot write changes to &apos;%1&apos;.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Add Ignore Pattern</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Add a new ignore pattern:</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VXS::LocalActivityWidget</name>
    <message>
        <location filename="../../gui/activity/localactivitywidget.ui" line="+32"/>
        <source>Filter</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+12"/>
        <source>Local activity table</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../../gui/activity/localactivitywidget.cpp" line="+88"/>
        <source>Sort ascending by %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Sort descending by %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Retry sync</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+37"/>
        <location line="+25"/>
        <source>Account</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <location line="+26"/>
        <source>%n item(s)</source>
        <translation type="unfinished">
            <numerusform></numerusform>
            <numerusform></numerusform>
        </translation>
    </message>
    <message>
        <location line="+8"/>
        <source>No matching activity</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Try selecting a different filter or account.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+3"/>
        <source>No activity yet</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Synced files and updates will appear here as activity occurs.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+30"/>
        <source>Actions menu</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+25"/>
        <source>Filter menu</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VXS::LogBrowser</name>
    <message>
        <location filename="../../gui/app/logbrowser.ui" line="+20"/>
        <location line="+21"/>
        <source>Debug logging</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+35"/>
        <source>Save diagnostic logs to help troubleshoot sync issues.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+52"/>
        <source>Keep logs private</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+10"/>
        <source>Logs may contain sensitive information. Do not share them publicly.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+33"/>
        <source>Logging options</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Enable debug logging</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Include HTTP traffic</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Log files to keep</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+44"/>
        <source>A new file is created for each sync run. Older logs are compressed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+15"/>
        <location filename="../../gui/app/logbrowser.cpp" line="+90"/>
        <source>Log folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+22"/>
        <source>Settings are saved automatically. Command-line logging options take priority.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+32"/>
        <source>Open folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../../gui/app/logbrowser.cpp" line="+3"/>
        <source>Close</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VXS::Models</name>
    <message>
        <location filename="../../gui/activity/models.cpp" line="+49"/>
        <source>%1 Filter:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+21"/>
        <source>All</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+12"/>
        <source>Reset Filters</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../../gui/activity/syncerrorwidget.cpp" line="+276"/>
        <source>Status Filter:</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VXS::NetworkAdapters</name>
    <message>
        <location filename="../../gui/networkadapters/adapterrequests.cpp" line="+47"/>
        <source>The request was canceled.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VXS::NetworkSettings</name>
    <message>
        <location filename="../../gui/settings/networksettings.ui" line="+14"/>
        <source>Form</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Pause synchronization when the Internet connection is metered</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+10"/>
        <source>Proxy Settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+6"/>
        <source>No Proxy</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+13"/>
        <source>Use system proxy</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+10"/>
        <source>Specify proxy manually</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+22"/>
        <source>Proxy type</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+23"/>
        <source>Host</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+10"/>
        <source>Port</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+25"/>
        <source>Proxy Port Number</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+19"/>
        <source>Enter a Proxy hostname.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+10"/>
        <source>Proxy server requires authentication</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+28"/>
        <source>Username</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+10"/>
        <source>Password</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+23"/>
        <source>Note: proxy settings have no effects for accounts on localhost</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../../gui/settings/networksettings.cpp" line="+26"/>
        <location line="+1"/>
        <source>Hostname of proxy server</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+1"/>
        <source>Username for proxy server</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+1"/>
        <source>Password for proxy server</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>HTTP(S) proxy</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>SOCKS5 proxy</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VXS::NewAccountBuilder</name>
    <message>
        <location filename="../../gui/accounts/newaccountbuilder.cpp" line="+77"/>
        <source>no error details are available</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Unable to connect to server during account creation: %1.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VXS::NewAccountWizard</name>
    <message>
        <location filename="../../gui/newaccountwizard/newaccountwizard.cpp" line="+38"/>
        <source>Cancel Setup</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Do you really want to cancel the account setup?</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VXS::NewAccountWizardController</name>
    <message>
        <location filename="../../gui/newaccountwizard/newaccountwizardcontroller.cpp" line="+55"/>
        <source>Add account…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Back</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Advanced</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+75"/>
        <source>Sign in</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Open sign in again</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VXS::NotificationRowWidget</name>
    <message>
        <location filename="../../gui/mainwindow/notificationrowwidget.cpp" line="+111"/>
        <source>Someone shared &lt;b&gt;%1&lt;/b&gt; with you</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>&lt;b&gt;%1&lt;/b&gt; shared &lt;b&gt;%2&lt;/b&gt; with you</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+35"/>
        <source>Time unavailable</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+6"/>
        <source>now</source>
        <translation type="unfinished">ឥឡូវនេះ</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>1 second ago</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>%1 seconds ago</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VXS::OAuth</name>
    <message>
        <location filename="../../gui/creds/oauth.cpp" line="+323"/>
        <source>Authentication endpoint requires HTTPS</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+77"/>
        <source>Error returned from the server: &lt;em&gt;%1&lt;/em&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>There was an error accessing the &apos;token&apos; endpoint: &lt;br&gt;&lt;em&gt;%1&lt;/em&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Could not parse the JSON returned from the server: &lt;br&gt;&lt;em&gt;%1&lt;/em&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Unsupported token type: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>The reply from the server did not contain all expected fields
:%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Unknown Error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+3"/>
        <location line="+14"/>
        <source>Login Error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+6"/>
        <source>You logged-in with user &lt;em&gt;%1&lt;/em&gt;, but must login with user &lt;em&gt;%2&lt;/em&gt;.&lt;br&gt;Please return to the %3 client and restart the authentication.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Wrong user</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+10"/>
        <source>Successfully signed in</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Now, explore %1 on desktop.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VXS::OAuthPageController</name>
    <message>
        <location filename="../../gui/newaccountwizard/oauthpagecontroller.cpp" line="+41"/>
        <source>Application Name Logo %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Leave this screen open. A sign in prompt will appear in your web browser to connect you to the following address.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+17"/>
        <source>Sign in URL</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>To copy the sign in URL to the clipboard, use the copy button</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+10"/>
        <source>Copy URL to sign in</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+28"/>
        <source>URL copied</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Copy URL</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+47"/>
        <source>Please copy the authentication URL using the button above, and provide this information to support.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Unable to open browser with provided URL. %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Error while trying to log in to OAuth2-enabled server. %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+3"/>
        <source>OAuth2 authentication requires a secured connection. %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Authorization server unreachable. %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+24"/>
        <source>The server did not name the signed-in user.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+4"/>
        <source>You are already connected to an account with these credentials.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+16"/>
        <source>Failed to look up WebFinger instances: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+11"/>
        <source>Unable to retrieve capabilities from server.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>The server is not supported by this client.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VXS::PavoroAdminApi</name>
    <message>
        <location filename="../../gui/networkadapters/pavoroadminapi.cpp" line="+283"/>
        <source>Could not verify the signed-in account.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+15"/>
        <source>The server did not provide administration permissions.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+51"/>
        <source>The administration request could not be sent safely.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+50"/>
        <source>The server returned an invalid administration response.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+16"/>
        <source>The server denied this administration request. Your permissions may have changed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>This entry already exists or changed on the server. Refresh and try again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>The server redirected this request. No administration change was retried.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>The administration request failed (HTTP %1). Refresh to check the server before trying again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+8"/>
        <source>The server returned an unsafe or excessive pagination link.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+6"/>
        <source>The server returned an invalid list.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+5"/>
        <source>The administration list is invalid or exceeds 10,000 entries.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+100"/>
        <location line="+2"/>
        <location line="+8"/>
        <source>Changes saved.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Workspace enabled.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Group membership updated.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+13"/>
        <source>Login access updated.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Personal quota updated.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+16"/>
        <source>User role updated.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VXS::PavoroAdminWidget</name>
    <message>
        <location filename="../../gui/admin/pavoroadminwidget.cpp" line="+82"/>
        <source>Administration Settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+7"/>
        <location line="+28"/>
        <source>Users</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="-25"/>
        <source>Administration section</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Refresh</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Refresh administration entries</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+5"/>
        <location line="+1"/>
        <source>Administration settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+13"/>
        <location line="+372"/>
        <location filename="../../gui/admin/pavoroadminwidget_details.cpp" line="+96"/>
        <source>Groups</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="-371"/>
        <source>Workspaces</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+19"/>
        <source>Filter:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Filter by group</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Filter by role</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+9"/>
        <location filename="../../gui/admin/pavoroadminwidget_table.cpp" line="+80"/>
        <source>Search users</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Search administration entries</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+24"/>
        <source>Edit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <location filename="../../gui/admin/pavoroadminwidget_details.cpp" line="+0"/>
        <location filename="../../gui/admin/pavoroadminwidget_table.cpp" line="+5"/>
        <location filename="../../gui/admin/pavoroadminwidget_usereditor.cpp" line="+114"/>
        <location line="+2"/>
        <source>Role</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Members</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Login access</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+183"/>
        <source>Delete</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="-167"/>
        <source>No entries to display</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+73"/>
        <source>Web administration</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+22"/>
        <source>Checking administration permissions…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+13"/>
        <source>Loading…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+57"/>
        <source>Enable</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Disable</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <location line="+6"/>
        <source>%n entries</source>
        <translation type="unfinished">
            <numerusform></numerusform>
            <numerusform></numerusform>
        </translation>
    </message>
    <message>
        <location line="+52"/>
        <source>New user</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>New group</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>New workspace</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+69"/>
        <source>Roles</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <location filename="../../gui/admin/pavoroadminwidget_usereditor.cpp" line="-1"/>
        <source>No role</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../../gui/admin/pavoroadminwidget_details.cpp" line="-86"/>
        <source>User details</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+12"/>
        <source>Back to Details panel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+7"/>
        <location filename="../../gui/admin/pavoroadminwidget_usereditor.cpp" line="+304"/>
        <source>Details</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Close user details</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Close</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+62"/>
        <location filename="../../gui/admin/pavoroadminwidget_table.cpp" line="+0"/>
        <location filename="../../gui/admin/pavoroadminwidget_usereditor.cpp" line="-313"/>
        <source>User name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+0"/>
        <location filename="../../gui/admin/pavoroadminwidget_table.cpp" line="+0"/>
        <location filename="../../gui/admin/pavoroadminwidget_usereditor.cpp" line="+1"/>
        <source>First and last name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+0"/>
        <location filename="../../gui/admin/pavoroadminwidget_table.cpp" line="+0"/>
        <location filename="../../gui/admin/pavoroadminwidget_usereditor.cpp" line="+1"/>
        <source>Email</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+0"/>
        <location filename="../../gui/admin/pavoroadminwidget_table.cpp" line="+0"/>
        <location filename="../../gui/admin/pavoroadminwidget_usereditor.cpp" line="+9"/>
        <location line="+3"/>
        <source>Login</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+0"/>
        <location filename="../../gui/admin/pavoroadminwidget_table.cpp" line="+6"/>
        <source>Quota</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+18"/>
        <location filename="../../gui/admin/pavoroadminwidget_usereditor.cpp" line="+70"/>
        <source>Edit user</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../../gui/admin/pavoroadminwidget_dialogs.cpp" line="-249"/>
        <source>Manage details on %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+23"/>
        <source>Edit group</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Edit workspace</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+27"/>
        <source>Leave empty to keep the server default</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+19"/>
        <source>Create user</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Create group</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Create workspace</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <location filename="../../gui/admin/pavoroadminwidget_usereditor.cpp" line="-52"/>
        <source>Save changes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+21"/>
        <location filename="../../gui/admin/pavoroadminwidget_usereditor.cpp" line="+116"/>
        <source>Enter a name before saving.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Enter a password for the new user.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+13"/>
        <source>Enter a valid quota in GB.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+35"/>
        <location filename="../../gui/admin/pavoroadminwidget_usereditor.cpp" line="+85"/>
        <source>This change is no longer permitted. Refresh and try again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+33"/>
        <source>Group members</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Manage who belongs to %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+14"/>
        <location line="+1"/>
        <source>Choose a user to add</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>User to add to this group</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Add a user</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Add member</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Loading members…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Remove member</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Done</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+69"/>
        <source>Change user role</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Change the server role for %1. Administrator roles grant access to manage other users and server resources.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <location line="+15"/>
        <source>Server role</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="-13"/>
        <source>Choose a server role</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+19"/>
        <source>Update role</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+24"/>
        <source>Delete user</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+4"/>
        <source>Delete %1 from this server? This operation cannot be undone.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="-1"/>
        <source>Delete group</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Enable workspace</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Disable workspace</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Enable workspace %1?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Disable workspace %1? Members will lose access until it is enabled again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+24"/>
        <source>Block sign-in</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Allow sign-in</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Prevent %1 from signing in?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Allow %1 to sign in?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../../gui/admin/pavoroadminwidget_table.cpp" line="-34"/>
        <source>Administration entries</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+23"/>
        <source>Search groups</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Search workspaces</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+5"/>
        <location line="+3"/>
        <location line="+3"/>
        <source>Actions</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="-3"/>
        <source>Group</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+0"/>
        <location line="+3"/>
        <source>Description</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="-3"/>
        <source>ID</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Workspace</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Status</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+44"/>
        <location filename="../../gui/admin/pavoroadminwidget_usereditor.cpp" line="-221"/>
        <source>Allowed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+0"/>
        <location filename="../../gui/admin/pavoroadminwidget_usereditor.cpp" line="+1"/>
        <source>Forbidden</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Disabled</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Active</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+23"/>
        <source>Actions for %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../../gui/admin/pavoroadminwidget_usereditor.cpp" line="-10"/>
        <source>New password (optional)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Leave blank to keep the current password</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+12"/>
        <source>Personal quota in GB</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Not available until the user has signed in</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Personal quota (GB)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+10"/>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+141"/>
        <source>Enter a valid personal quota in GB.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+56"/>
        <source>Changes saved.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+48"/>
        <source>Some changes were saved. %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VXS::PavoroEmojiDialog</name>
    <message>
        <location filename="../../gui/filebrowser/emojicatalogue.cpp" line="+782"/>
        <source>Smileys &amp; People</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Animals &amp; Nature</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Food &amp; Drink</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Activities</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Travel &amp; Places</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Objects</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Symbols</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Flags</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../../gui/filebrowser/pavoroemojidialog.cpp" line="+57"/>
        <source>Set icon</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Set icon for %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+22"/>
        <source>Frequently used</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+13"/>
        <source>Search</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+32"/>
        <source>No emojis found</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+15"/>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+139"/>
        <source>Pick an emoji…</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VXS::PavoroFileBrowser</name>
    <message>
        <location filename="../../gui/filebrowser/filerowdelegate.cpp" line="+104"/>
        <location filename="../../gui/filebrowser/pavorofilebrowser_actions.cpp" line="+241"/>
        <source>Remove from Favorites</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <location filename="../../gui/filebrowser/pavorofilebrowser.cpp" line="+853"/>
        <location filename="../../gui/filebrowser/pavorofilebrowser_actions.cpp" line="+0"/>
        <source>Add to Favorites</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <location filename="../../gui/filebrowser/pavorofilebrowser.cpp" line="-7"/>
        <source>Share this item with other users</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <location filename="../../gui/filebrowser/pavorofilebrowser.cpp" line="+8"/>
        <location filename="../../gui/filebrowser/pavorofilebrowser_actions.cpp" line="+2"/>
        <source>Copy sign-in link</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <location filename="../../gui/filebrowser/pavorofilebrowser.cpp" line="-247"/>
        <location line="+71"/>
        <location filename="../../gui/filebrowser/pavorofilebrowser_details.cpp" line="+293"/>
        <location line="+94"/>
        <location line="+252"/>
        <location filename="../../gui/filebrowser/pavorofilebrowser_sections.cpp" line="+456"/>
        <source>Actions</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../../gui/filebrowser/pavorofilebrowser.cpp" line="-590"/>
        <location line="+123"/>
        <source>Search</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="-112"/>
        <source>Filter:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+43"/>
        <source>Recent</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+392"/>
        <source>A-Z</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="-391"/>
        <location line="+391"/>
        <source>Z-A</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="-390"/>
        <source>Newest</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Oldest</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Largest</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Smallest</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+63"/>
        <source>Clear search</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <location line="+1"/>
        <location filename="../../gui/filebrowser/pavorofilebrowser_sections.cpp" line="-72"/>
        <source>Search this folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+3"/>
        <source>New</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+8"/>
        <location filename="../../gui/filebrowser/pavorofilebrowser_operations.cpp" line="+431"/>
        <source>New folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <location filename="../../gui/filebrowser/pavorofilebrowser_transfers.cpp" line="+126"/>
        <source>Upload file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+9"/>
        <location line="+359"/>
        <location filename="../../gui/filebrowser/pavorofilebrowser_details.cpp" line="-115"/>
        <location line="+68"/>
        <location filename="../../gui/filebrowser/pavorofilebrowser_sections.cpp" line="-53"/>
        <source>Personal</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="-348"/>
        <source>Choose a space</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+18"/>
        <location line="+178"/>
        <location line="+1"/>
        <location line="+53"/>
        <location line="+1"/>
        <source>Refresh</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="-210"/>
        <location line="+496"/>
        <location filename="../../gui/filebrowser/pavorofilebrowser_actions.cpp" line="-105"/>
        <location filename="../../gui/filebrowser/pavorofilebrowser_sections.cpp" line="+223"/>
        <location filename="../../gui/filebrowser/pavorofilebrowser_workspaces.cpp" line="+315"/>
        <location filename="../../gui/filebrowser/versionitemwidget.cpp" line="+62"/>
        <source>Download</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="-495"/>
        <location filename="../../gui/filebrowser/pavorofilebrowser_workspaces.cpp" line="+3"/>
        <source>Duplicate</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <location filename="../../gui/filebrowser/pavorofilebrowser_workspaces.cpp" line="+6"/>
        <location line="+208"/>
        <source>Edit quota</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <location filename="../../gui/filebrowser/pavorofilebrowser_workspaces.cpp" line="-206"/>
        <location line="+263"/>
        <source>Disable</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <location filename="../../gui/filebrowser/pavorofilebrowser_workspaces.cpp" line="-261"/>
        <source>Enable</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <location filename="../../gui/filebrowser/pavorofilebrowser_workspaces.cpp" line="+1"/>
        <location line="+251"/>
        <source>Delete</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+13"/>
        <source>Learn about workspaces</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+53"/>
        <location line="+27"/>
        <location line="+10"/>
        <location filename="../../gui/filebrowser/pavorofilebrowser_sections.cpp" line="-4"/>
        <location filename="../../gui/filebrowser/pavorofilebrowser_shares.cpp" line="+624"/>
        <source>Shared with me</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="-35"/>
        <location filename="../../gui/filebrowser/pavorofilebrowser_sections.cpp" line="+1"/>
        <source>Shared with others</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <location filename="../../gui/filebrowser/pavorofilebrowser_sections.cpp" line="+1"/>
        <location filename="../../gui/filebrowser/pavorofilebrowser_shares.cpp" line="+0"/>
        <source>Shared via link</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Share settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+4"/>
        <location line="+188"/>
        <source>Hidden Shares</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="-185"/>
        <source>Reset filters</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+11"/>
        <source>Share direction</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+6"/>
        <location filename="../../gui/filebrowser/pavorofilebrowser_shares.cpp" line="-137"/>
        <location line="+137"/>
        <source>Shared by me</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+10"/>
        <location filename="../../gui/filebrowser/pavorofilebrowser_sections.cpp" line="+5"/>
        <source>Empty trash</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Permanently delete all items in this space’s Deleted files.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+4"/>
        <location line="+109"/>
        <source>Select all</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="-105"/>
        <source>Select all files in the current results.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+5"/>
        <location line="+106"/>
        <source>Sort by</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="-78"/>
        <location line="+1"/>
        <source>Change file view</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Condensed table view</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+22"/>
        <source>Default table view</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="-21"/>
        <location line="+22"/>
        <source>Tiles view</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="-9"/>
        <location line="+1"/>
        <source>Workspace view</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+33"/>
        <location filename="../../gui/filebrowser/pavorofilebrowser_sections.cpp" line="-177"/>
        <source>Search workspaces</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <location line="+3"/>
        <location filename="../../gui/filebrowser/pavorofilebrowser_workspaces.cpp" line="-347"/>
        <location line="+3"/>
        <source>Include disabled</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+39"/>
        <source>Search shares</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+10"/>
        <location filename="../../gui/filebrowser/pavorofilebrowser_details.cpp" line="-203"/>
        <location filename="../../gui/filebrowser/pavorofilebrowser_sections.cpp" line="-49"/>
        <location filename="../../gui/filebrowser/pavorofilebrowser_sharepanel.cpp" line="+48"/>
        <source>Shares</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Share Type</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Files</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Folders</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Shared By</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <location filename="../../gui/filebrowser/pavorofilebrowser_shares.cpp" line="-20"/>
        <source>Anyone</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+15"/>
        <source>Folder path</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Open space root</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+10"/>
        <location line="+71"/>
        <location filename="../../gui/filebrowser/pavorofilebrowser_sections.cpp" line="+125"/>
        <location line="+90"/>
        <location filename="../../gui/filebrowser/pavorofilebrowser_workspaces.cpp" line="+259"/>
        <source>Name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="-71"/>
        <location filename="../../gui/filebrowser/pavorofilebrowser_details.cpp" line="-7"/>
        <location filename="../../gui/filebrowser/pavorofilebrowser_sections.cpp" line="+1"/>
        <source>Size</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+0"/>
        <location line="+71"/>
        <location filename="../../gui/filebrowser/pavorofilebrowser_sections.cpp" line="-209"/>
        <location line="+118"/>
        <location line="+92"/>
        <source>Modified</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="-71"/>
        <location filename="../../gui/filebrowser/pavorofilebrowser_details.cpp" line="+1"/>
        <location filename="../../gui/filebrowser/pavorofilebrowser_shares.cpp" line="+131"/>
        <source>Location</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+25"/>
        <source>Files in this folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+32"/>
        <source>Files in tiles view</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+14"/>
        <location filename="../../gui/filebrowser/pavorofilebrowser_sections.cpp" line="-92"/>
        <source>Manager</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+0"/>
        <location filename="../../gui/filebrowser/pavorofilebrowser_sections.cpp" line="+0"/>
        <location filename="../../gui/filebrowser/pavorofilebrowser_workspaces.cpp" line="-181"/>
        <source>Members</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+0"/>
        <location filename="../../gui/filebrowser/pavorofilebrowser_sections.cpp" line="+0"/>
        <source>Remaining quota</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+10"/>
        <location line="+9"/>
        <source>Workspaces catalog</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+61"/>
        <location filename="../../gui/filebrowser/pavorofilebrowser_actions.cpp" line="+356"/>
        <location filename="../../gui/filebrowser/pavorofilebrowser_shares.cpp" line="-295"/>
        <source>No shares</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+23"/>
        <location filename="../../gui/filebrowser/pavorofilebrowser_sections.cpp" line="+97"/>
        <location filename="../../gui/filebrowser/pavorofilebrowser_workspaces.cpp" line="+20"/>
        <source>Open</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+7"/>
        <location line="+58"/>
        <location filename="../../gui/filebrowser/pavorofilebrowser_sections.cpp" line="+2"/>
        <source>Share</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="-53"/>
        <location line="+58"/>
        <location filename="../../gui/filebrowser/pavorofilebrowser_details.cpp" line="+519"/>
        <location filename="../../gui/filebrowser/pavorofilebrowser_sections.cpp" line="+1"/>
        <location filename="../../gui/filebrowser/versionitemwidget.cpp" line="-10"/>
        <source>Restore</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="-46"/>
        <source>Upload details</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+13"/>
        <location filename="../../gui/filebrowser/pavorofilebrowser_transfers.cpp" line="+286"/>
        <source>Download progress</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+3"/>
        <location filename="../../gui/filebrowser/pavorofilebrowser_transfers.cpp" line="+2"/>
        <source>Cancel download</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+26"/>
        <location filename="../../gui/filebrowser/pavorofilebrowser_operations.cpp" line="+17"/>
        <location filename="../../gui/filebrowser/pavorofilebrowser_workspaces.cpp" line="-17"/>
        <location line="+206"/>
        <source>Rename</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <location filename="../../gui/filebrowser/pavorofilebrowser_operations.cpp" line="+0"/>
        <source>Make a copy</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Move to folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Move to Deleted files</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Delete permanently</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>People opening this link must sign in and have access to this file.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <location filename="../../gui/filebrowser/pavorofilebrowser_workspaces.cpp" line="-188"/>
        <source>Open on Web</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Open this item in your web browser</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <location filename="../../gui/filebrowser/pavorofilebrowser_workspaces.cpp" line="-2"/>
        <location line="+149"/>
        <source>Details</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Version history</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+0"/>
        <source>View and restore previous versions of this file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../../gui/filebrowser/pavorofilebrowser_actions.cpp" line="-342"/>
        <location line="+107"/>
        <location filename="../../gui/filebrowser/pavorofilebrowser_details.cpp" line="-354"/>
        <source>Open PDF</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="-107"/>
        <source>Open in PDF Viewer</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+91"/>
        <source>Copy permanent link</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+13"/>
        <location filename="../../gui/filebrowser/pavorofilebrowser_details.cpp" line="-2"/>
        <source>Open folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Preview this PDF inside Pavoro.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <location filename="../../gui/filebrowser/pavorofilebrowser_details.cpp" line="+4"/>
        <source>Open in app</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Open this file with its installed application. Files outside a sync folder open as read-only copies.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <location filename="../../gui/filebrowser/pavorofilebrowser_details.cpp" line="-6"/>
        <source>Preview</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Preview this file inside Pavoro.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+103"/>
        <source>Open workspace</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+67"/>
        <source>%1 selected (%2). Select one item to use file actions.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>%1 selected. Select one item to use file actions.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+19"/>
        <location line="+34"/>
        <location filename="../../gui/filebrowser/pavorofilebrowser_sections.cpp" line="-126"/>
        <source>No workspaces found.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="-34"/>
        <location filename="../../gui/filebrowser/pavorofilebrowser_sections.cpp" line="+0"/>
        <source>Workspaces: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Selected workspaces: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+26"/>
        <location filename="../../gui/filebrowser/pavorofilebrowser_listing.cpp" line="+262"/>
        <source>This folder is empty.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+13"/>
        <source>No Favorites</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+3"/>
        <source>No deleted files</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+4"/>
        <source>No results found.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+26"/>
        <location filename="../../gui/filebrowser/pavorofilebrowser_sections.cpp" line="-99"/>
        <source>Workspaces</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+3"/>
        <source>All workspaces</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+44"/>
        <location line="+1"/>
        <source>Earlier parent folders</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+67"/>
        <source>Sign-in link copied. Access permissions still apply.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../../gui/filebrowser/pavorofilebrowser_details.cpp" line="-308"/>
        <location line="+391"/>
        <source>File details</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="-342"/>
        <location line="+1"/>
        <source>Back to Details panel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+16"/>
        <location line="+1"/>
        <source>Close details</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+77"/>
        <source>Last modified</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Owner</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+10"/>
        <location line="+263"/>
        <source>Versions</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="-251"/>
        <location line="+236"/>
        <source>File actions</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="-208"/>
        <location line="+223"/>
        <source>File versions</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="-134"/>
        <source>Folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+187"/>
        <source>Versions are only available for files.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+15"/>
        <source>Loading versions…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+6"/>
        <location line="+21"/>
        <location line="+15"/>
        <source>No previous versions available.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+22"/>
        <source>%1 (version %2)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+0"/>
        <source>%1 (version %2).%3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Download Version</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+6"/>
        <location line="+41"/>
        <source>Could not download version.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="-38"/>
        <source>Downloading version of “%1”…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+29"/>
        <source>Downloaded “%1”.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Could not write downloaded file: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Security error: Version source and target do not match origin.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+4"/>
        <location line="+14"/>
        <source>Could not restore version.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Restored “%1” to selected version.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+13"/>
        <source>Restore version</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Restore “%1”?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+6"/>
        <source>The current file will be replaced with the version from %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../../gui/filebrowser/pavorofilebrowser_favorites.cpp" line="+94"/>
        <source>Loading Favorites…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+35"/>
        <source>Could not load Favorites. %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>%1 Favorites shown; some items are no longer available.</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <location line="+2"/>
        <source>%n favorite(s)</source>
        <translation type="unfinished">
            <numerusform></numerusform>
            <numerusform></numerusform>
        </translation>
    </message>
    <message>
        <location line="+2"/>
        <source>No Favorites yet. Use Actions to add a file or folder.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+82"/>
        <source>Added to Favorites.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Removed from Favorites.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../../gui/filebrowser/pavorofilebrowser_listing.cpp" line="-89"/>
        <location filename="../../gui/filebrowser/pavorofilebrowser_sections.cpp" line="+265"/>
        <source>Sign in to browse your files. You can open synced folders from Sync.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+37"/>
        <source>No spaces are available in this section.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Waiting for your spaces. Use Sync to check your connection.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+4"/>
        <source>The server returned an invalid space address.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Loading files…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Deleted files are not available for this space.</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <location line="+43"/>
        <source>%n item(s) (%1)</source>
        <translation type="unfinished">
            <numerusform></numerusform>
            <numerusform></numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <location line="+2"/>
        <location filename="../../gui/filebrowser/pavorofilebrowser_shares.cpp" line="-61"/>
        <source>%n item(s)</source>
        <translation type="unfinished">
            <numerusform></numerusform>
            <numerusform></numerusform>
        </translation>
    </message>
    <message>
        <location line="+15"/>
        <source>The server did not return a valid folder listing.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Could not load this folder: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+264"/>
        <location filename="../../gui/filebrowser/pavorofilebrowser_shares.cpp" line="-16"/>
        <source>Open this share on the web to enable syncing with this device.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../../gui/filebrowser/pavorofilebrowser_operations.cpp" line="-245"/>
        <source>Operation canceled. Refresh to check the server.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+49"/>
        <source>New Workspace</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+0"/>
        <location filename="../../gui/filebrowser/pavorofilebrowser_workspaces.cpp" line="+42"/>
        <source>Workspace name:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Create Workspace</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+21"/>
        <source>Download and open file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Save file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+37"/>
        <location filename="../../gui/filebrowser/pavorofilebrowser_transfers.cpp" line="-233"/>
        <source>Uploading…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+0"/>
        <location filename="../../gui/filebrowser/pavorofilebrowser_workspaces.cpp" line="-96"/>
        <location line="+264"/>
        <source>Working…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+21"/>
        <source>A file already exists or this item changed. Refresh and try again. Nothing was overwritten.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Operation failed: %1 (HTTP %2)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+3"/>
        <source>The server did not confirm the Favorite change. Refresh to check the result.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>The server did not confirm that all items succeeded. Some changes may have completed. Refresh to check the result.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+4"/>
        <source>The original parent folder is missing. Restore or recreate that folder first.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+41"/>
        <source>Item moved.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Item renamed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Copy created.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+15"/>
        <source>Item restored to its original location.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Folder created.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Folder name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+0"/>
        <location line="+17"/>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="-12"/>
        <source>Enter a valid new folder name.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+12"/>
        <source>New name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Choose a different, valid name.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+10"/>
        <source>Choose a valid destination folder. Existing files will not be overwritten.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+46"/>
        <source>The selected item changed. Review it and confirm again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Item permanently deleted.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Item moved to Deleted files.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+22"/>
        <source>Deleted files changed. Refresh and try again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+36"/>
        <source>Deleted files changed. Review them and confirm again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Empty trash progress</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Stop</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+17"/>
        <location line="+77"/>
        <source>Empty trash stopped. Some items may already have been permanently deleted.</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <location line="-73"/>
        <source>Permanently deleted %n item(s).</source>
        <translation type="unfinished">
            <numerusform></numerusform>
            <numerusform></numerusform>
        </translation>
    </message>
    <message>
        <location line="+12"/>
        <location line="+22"/>
        <source>Emptying trash… %1 of %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="-9"/>
        <source>Could not empty trash (HTTP %1). %2 of %3 items were confirmed deleted. Some changes may have completed; remaining items were not processed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+51"/>
        <source>Download canceled.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Upload canceled. Refresh to check the server.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../../gui/filebrowser/pavorofilebrowser_rows.cpp" line="+233"/>
        <location filename="../../gui/filebrowser/pavorofilebrowser_workspaces.cpp" line="-195"/>
        <source>Disabled</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../../gui/filebrowser/pavorofilebrowser_sections.cpp" line="-265"/>
        <source>Favorites</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Deleted files</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+7"/>
        <location line="+210"/>
        <source>Deleted</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="-172"/>
        <source>Search Favorites</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Search Deleted files</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Search files shared by me</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Search files shared with you</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+167"/>
        <location filename="../../gui/filebrowser/pavorofilebrowser_shares.cpp" line="+372"/>
        <source>Shared by</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+101"/>
        <source>Preference saved.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../../gui/filebrowser/pavorofilebrowser_sharepanel.cpp" line="+4"/>
        <source>File shares</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../../gui/filebrowser/pavorofilebrowser_shares.cpp" line="-546"/>
        <source>People with the link</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+90"/>
        <source>Loading files shared with you…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Loading files shared by you…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+91"/>
        <source>%1 shared items shown; some items are no longer available.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+24"/>
        <source>Could not load files shared with you. %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+103"/>
        <source>Could not load files shared by you. %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+49"/>
        <source>No files shared by you yet.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+135"/>
        <source>Share metadata is not available from this server.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+47"/>
        <source>Shared with</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../../gui/filebrowser/pavorofilebrowser_sorting.cpp" line="+156"/>
        <source>Sort by: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Files opened most recently in Pavoro; unopened files follow by modified date.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../../gui/filebrowser/pavorofilebrowser_transfers.cpp" line="-82"/>
        <source>%1%</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>%1 of %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Estimating time remaining…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+3"/>
        <source>%1/s</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+4"/>
        <source>About %1 remaining</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+3"/>
        <source>%1 elapsed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Finalizing…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+56"/>
        <location line="+75"/>
        <source>File uploaded.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="-34"/>
        <location line="+2"/>
        <location line="+38"/>
        <source>Upload failed: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="-40"/>
        <source>The server named an unsafe upload address.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>The server reported an invalid upload offset.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Upload failed: %1 (HTTP %2)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+76"/>
        <source>Upload progress</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Cancel upload</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+50"/>
        <source>Uploading “%1”
%2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+44"/>
        <source>This PDF is too large to preview (maximum 100 MiB).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+3"/>
        <source>This file is too large to preview. Use Download to save a copy.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+23"/>
        <source>Downloading %1…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+17"/>
        <source>Could not secure the temporary preview file.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+87"/>
        <source>The server returned HTTP %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+11"/>
        <source>Preview failed: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+17"/>
        <source>Download failed: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>PDF opened in Pavoro.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Saved to %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+25"/>
        <source>Saved to %1. Files that can run as programs are not opened automatically.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Opened %1. The downloaded copy is saved to %2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Saved to %1, but no application could open this file. Choose a default application for this file type.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+17"/>
        <source>Preview is not available for this file type. Use Download to save a copy.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+19"/>
        <source>Could not create a temporary preview.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+46"/>
        <source>Could not create a temporary PDF preview.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+76"/>
        <source>Could not prepare a read-only copy of this file.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+13"/>
        <source>Opened a read-only copy. Sync this folder to edit files and upload changes automatically.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+0"/>
        <source>File opened.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>No application could open this file. Install an application for this file type, or use Download.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../../gui/filebrowser/pavorofilebrowser_workspaces.cpp" line="-357"/>
        <source>%1 (copy)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+179"/>
        <location line="+345"/>
        <source>Edit description</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="-344"/>
        <location line="+207"/>
        <source>Edit subtitle</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="-206"/>
        <location line="+314"/>
        <source>Edit image</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="-313"/>
        <source>Set icon</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Show deleted files</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Copy web link</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+138"/>
        <source>Link copied to clipboard.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+22"/>
        <source>Subtitle</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Status</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Active</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Total quota</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Workspace ID</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+20"/>
        <source>Subtitle:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Quota in GB (minimum 0.001):</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Save</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+10"/>
        <source>Enter a valid workspace name.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Enter a quota between 0.001 and 9000000 GB.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+24"/>
        <source>Permanently delete %1 workspace(s) and all their files? This cannot be undone.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Delete workspaces</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Disable %1 workspace(s)? Their files will become unavailable until restored.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Disable workspaces</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+24"/>
        <source>Download workspaces</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+0"/>
        <source>ZIP archives (*.zip)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+17"/>
        <source>Enter one emoji.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Images (*.png *.jpg *.jpeg *.webp)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Choose a PNG, JPEG, or WebP image up to 8 MiB and 16 megapixels.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Could not read this image.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+28"/>
        <source>Describe this workspace using Markdown.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../../gui/filebrowser/versionitemwidget.cpp" line="+3"/>
        <source>Restore this version to replace the active file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+3"/>
        <source>You need edit permission to restore this file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Download and save this version locally</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VXS::PavoroFilePreview</name>
    <message>
        <location filename="../../gui/workspaces/pavorofilepreview.cpp" line="+52"/>
        <source>Loading preview…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+135"/>
        <source>Back to files</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Image zoom</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Fit page</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>%1%</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Download</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+70"/>
        <source>Playback position</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+5"/>
        <location line="+294"/>
        <location line="+120"/>
        <source>Play (Space)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="-414"/>
        <location line="+294"/>
        <location line="+120"/>
        <source>Play</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="-412"/>
        <source>Back 10 seconds</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Rewind 10 seconds</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Left arrow or J</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Forward 10 seconds</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Right arrow or L</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+3"/>
        <location line="+288"/>
        <location line="+37"/>
        <source>Full screen (F)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="-325"/>
        <location line="+288"/>
        <location line="+37"/>
        <source>Full screen</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="-293"/>
        <location line="+314"/>
        <source>Video preview</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="-190"/>
        <source>This file is too large to preview. You can still download it.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+18"/>
        <source>Preview is not available for this file type. Use Download to save a copy.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+22"/>
        <source>This file could not be previewed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+9"/>
        <source>This file is not readable UTF-8 text. You can still download it.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Read-only text preview</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+23"/>
        <source>This image could not be previewed. You can still download it.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Image preview</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+81"/>
        <source>Exit full screen (Esc / F)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Exit full screen</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+23"/>
        <source>Audio preview</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+59"/>
        <source>Pause (Space)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Pause</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+53"/>
        <source>This audio file cannot be played with the available codecs. You can still download it.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>This video cannot be played with the available codecs. You can still download it.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VXS::PavoroIncomingSharesNotifier</name>
    <message>
        <location filename="../../gui/filebrowser/pavoroincomingsharesnotifier.cpp" line="+71"/>
        <source>Someone shared &apos;%1&apos; with you</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>%1 shared &apos;%2&apos; with you</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <location line="+270"/>
        <source>%n new item(s) were shared with you</source>
        <translation type="unfinished">
            <numerusform></numerusform>
            <numerusform></numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <location line="+1"/>
        <source>%1 shared &apos;%2&apos; and %n other item(s) with you</source>
        <translation type="unfinished">
            <numerusform></numerusform>
            <numerusform></numerusform>
        </translation>
    </message>
</context>
<context>
    <name>VXS::PavoroInputDialog</name>
    <message>
        <location filename="../../gui/filebrowser/pavoroinputdialog.cpp" line="+68"/>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+5"/>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VXS::PavoroNotificationPopup</name>
    <message>
        <location filename="../../gui/mainwindow/pavoronotificationpopup.cpp" line="+50"/>
        <source>Notifications</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Mark all as read</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+46"/>
        <source>No notifications</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VXS::PavoroPdfPreview</name>
    <message>
        <location filename="../../gui/workspaces/pavoropdfpreview.cpp" line="+176"/>
        <source>Back to files</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+17"/>
        <source>Previous page</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+3"/>
        <source>PDF page number</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Next page</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+10"/>
        <source>PDF zoom</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Fit width</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Fit page</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>%1%</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Download</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+21"/>
        <source>PDF document pages</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+5"/>
        <source>PDF page preview</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+21"/>
        <source>This PDF took too long to render. Download it to open it on your computer.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+9"/>
        <location line="+53"/>
        <location line="+495"/>
        <source>Loading PDF…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="-427"/>
        <location line="+25"/>
        <source>The PDF renderer could not run. Download this file to open it on your computer.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+221"/>
        <source>The PDF renderer returned an invalid page.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+151"/>
        <source>Page %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+19"/>
        <source>Page %1 of %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+27"/>
        <source>/ %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+0"/>
        <source>/ —</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VXS::PavoroShareDialog</name>
    <message>
        <location filename="../../gui/filebrowser/pavorosharedialog.cpp" line="+96"/>
        <source>Workspace members — %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Share “%1”</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+55"/>
        <location line="+455"/>
        <location filename="../../gui/filebrowser/pavorosharedialog_members.cpp" line="+122"/>
        <source>Type at least 2 characters to find a user or group.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="-331"/>
        <source>Manage workspace membership</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Share folder with other users</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Share file with other users</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+24"/>
        <source>Share with people</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Invite user or group</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Share directly with people or groups in your organization.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Permanent link</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Requires sign-in and existing access to this file. This does not grant access.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Search</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Search users or groups…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+18"/>
        <location filename="../../gui/filebrowser/pavorosharedialog_rows.cpp" line="+153"/>
        <location line="+107"/>
        <source>Can view</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+0"/>
        <location filename="../../gui/filebrowser/pavorosharedialog_members.cpp" line="-78"/>
        <source>Viewer</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <location filename="../../gui/filebrowser/pavorosharedialog_rows.cpp" line="-106"/>
        <location line="+106"/>
        <source>Can edit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+0"/>
        <location filename="../../gui/filebrowser/pavorosharedialog_members.cpp" line="+1"/>
        <source>Editor</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+13"/>
        <source>Add member</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Share</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+20"/>
        <source>Workspace members</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Shared with</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+0"/>
        <source>People with access</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+35"/>
        <source>Public links</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Add link</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+35"/>
        <source>Copy sign-in link</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Done</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+20"/>
        <source>Matching users and groups</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../../gui/filebrowser/pavorosharedialog_access.cpp" line="+92"/>
        <source>Could not load shares: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+56"/>
        <source>Updating access…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+19"/>
        <source>Access updated.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Could not update access: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+12"/>
        <source>Revoking access…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+27"/>
        <source>Access removed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Failed to revoke: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../../gui/filebrowser/pavorosharedialog_linkeditor.cpp" line="+108"/>
        <location filename="../../gui/filebrowser/pavorosharedialog_rows.cpp" line="+100"/>
        <source>Set expiration date</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Link password</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Rename link</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+11"/>
        <source>Expiration date</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+0"/>
        <source>New password</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Link name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Remove expiration date</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Remove password</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+30"/>
        <source>Could not save link settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+20"/>
        <location line="+109"/>
        <source>Confirm</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="-109"/>
        <location line="+109"/>
        <source>Save</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="-108"/>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+59"/>
        <source>Clear</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Today</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+47"/>
        <source>Saving…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+49"/>
        <source>Choose a stronger password</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Couldn&apos;t rename this link</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Couldn&apos;t update the expiration date</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Couldn&apos;t save the password</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Check your connection and try again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+28"/>
        <source>Update cancelled.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../../gui/filebrowser/pavorosharedialog_links.cpp" line="+42"/>
        <source>Sign-in link copied to clipboard.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+10"/>
        <source>Public link copied to clipboard.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+10"/>
        <source>Creating public link…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+6"/>
        <location filename="../../gui/filebrowser/pavorosharedialog_rows.cpp" line="-305"/>
        <source>Unnamed link</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+20"/>
        <source>Failed to create public link: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Public link created and copied to clipboard.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Public link created.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+22"/>
        <source>This link can&apos;t be updated right now. Close this dialog and try again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Enter a link name with 1 to 64 characters.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Choose today&apos;s date or a later date.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Updating public link…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+25"/>
        <source>Public link permissions updated.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Public link updated.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+16"/>
        <source>Could not update link permissions. Try again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../../gui/filebrowser/pavorosharedialog_members.cpp" line="+1"/>
        <source>Manager</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+48"/>
        <source>Loading workspace members…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+19"/>
        <source>Could not load workspace members. Close and try again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+9"/>
        <source>You can view members but cannot add them.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+46"/>
        <source>No workspace members found.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+9"/>
        <location line="+2"/>
        <source>Member</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+11"/>
        <location filename="../../gui/filebrowser/pavorosharedialog_rows.cpp" line="+158"/>
        <source>Remove</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+18"/>
        <source>Adding workspace member…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+19"/>
        <source>Workspace member added.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Could not add workspace member. Try again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+11"/>
        <source>Removing workspace member…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+15"/>
        <source>Workspace member removed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Could not remove workspace member. Try again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../../gui/filebrowser/pavorosharedialog_recipients.cpp" line="+31"/>
        <source>Searching…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+16"/>
        <location line="+13"/>
        <source>Could not search users and groups. Try again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+11"/>
        <source>No matching users or groups. Try another name or email.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Select a user or group, then click Share.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+38"/>
        <source>Group · %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+0"/>
        <source>User · %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+34"/>
        <source>Selected: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+21"/>
        <source>Sharing with %1…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+24"/>
        <source>Failed to share: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Successfully shared with %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../../gui/filebrowser/pavorosharedialog_rows.cpp" line="-3"/>
        <source>Access for %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+18"/>
        <source>More options for %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Remove access</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+13"/>
        <source>Remove access for %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+29"/>
        <source>Password protected</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Expires %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+55"/>
        <source>Copy link</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Link settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Settings for %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+22"/>
        <source>Rename</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Change expiration date</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Change password</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Add password</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Delete link</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+24"/>
        <source>No people added yet.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Not shared with anyone yet.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+5"/>
        <source>No public links created.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+0"/>
        <source>This file has no public link.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VXS::PavoroTheme</name>
    <message>
        <location filename="../../libsync/pavorotheme.cpp" line="+55"/>
        <source>&lt;p&gt;Version %1. For more information visit &lt;a href=&quot;%2&quot;&gt;%3&lt;/a&gt;&lt;/p&gt;&lt;p&gt;%4 is a desktop client of the Tessaryn file synchronisation family.&lt;/p&gt;&lt;p&gt;Copyright %5&lt;/p&gt;&lt;p&gt;%6&lt;/p&gt;</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VXS::ProcessDirectoryJob</name>
    <message>
        <location filename="../../libsync/discovery.cpp" line="+138"/>
        <location filename="../../libsync/discovery_local.cpp" line="+305"/>
        <location filename="../../libsync/discovery_remote.cpp" line="+188"/>
        <source>account was deleted. Unable to continue</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+44"/>
        <source>This Space is currently unavailable</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Server replied with an error while reading directory &apos;%1&apos; : %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+79"/>
        <source>Error while reading the database</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../../libsync/discovery_remote.cpp" line="-92"/>
        <source>server reported no %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+162"/>
        <source>Error while doing a rename, unhandled status code: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../../libsync/discovery_rules.cpp" line="+102"/>
        <source>Not allowed because you don&apos;t have permission to add subfolders to that folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Not allowed because you don&apos;t have permission to add files in that folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+11"/>
        <source>Not allowed to upload this file because it is read-only on the server, restoring</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+23"/>
        <source>Moved to invalid target, restoring</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Not allowed to remove, restoring</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+56"/>
        <source>Symbolic links are not supported in syncing.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+9"/>
        <source>File is listed on the ignore list.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+5"/>
        <location line="+47"/>
        <source>The file name is a reserved name on this file system.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="-42"/>
        <source>Filename contains trailing spaces.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Filename is too long.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+3"/>
        <source>File/Folder is ignored because it&apos;s hidden.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Stat failed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Conflict: Server version downloaded, local copy renamed and not uploaded.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+4"/>
        <source>The filename cannot be encoded on your file system.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+3"/>
        <source>The filename is blacklisted on the server.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+12"/>
        <source>File names ending with a period are not supported on this file system.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+4"/>
        <source>File names containing the character &apos;%1&apos; are not supported on this file system.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+4"/>
        <source>File name contains at least one invalid character</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+25"/>
        <source>SelectiveSync: Ignored because its path is deselected</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VXS::PropagateDirectory</name>
    <message>
        <location filename="../../libsync/tessarynpropagator_jobtree.cpp" line="+541"/>
        <source>Error updating metadata: %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VXS::PropagateDownloadFile</name>
    <message>
        <location filename="../../libsync/propagatedownload.cpp" line="+85"/>
        <location line="+506"/>
        <source>File has changed since discovery</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="-503"/>
        <source>Failed to free up space, the file %1 is currently in use</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+24"/>
        <location line="+108"/>
        <source>File %1 can not be downloaded because of a local file name clash with %2!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+6"/>
        <location line="+350"/>
        <location line="+22"/>
        <source>The file %1 is currently in use</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="-335"/>
        <source>The download would reduce free local disk space below the limit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Free space on disk is less than %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+121"/>
        <source>The downloaded file is empty despite the server announced it should have been %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+44"/>
        <source>File was deleted from server</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+29"/>
        <source>Broken webserver returned empty content length for non-empty file on resume</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+12"/>
        <source>The file could not be downloaded completely.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+85"/>
        <source>File %1 cannot be saved because of a local file name clash with %2!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+80"/>
        <source>Error updating metadata: %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VXS::PropagateItemJob</name>
    <message>
        <location filename="../../libsync/tessarynpropagator_jobtree.cpp" line="-164"/>
        <source>; Restoration Failed: %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VXS::PropagateLocalMkdir</name>
    <message>
        <location filename="../../libsync/propagatorjobs.cpp" line="+72"/>
        <source>Can not create local folder %1 because of a local file name clash with %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+4"/>
        <source>could not create folder %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Error updating metadata: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+20"/>
        <source>could not delete file %1, error: %2</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VXS::PropagateLocalRemove</name>
    <message>
        <location line="+26"/>
        <source>Could not remove %1 because of a local file name clash with %2!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+20"/>
        <location line="+47"/>
        <source>%1 the file is currently in use</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="-41"/>
        <source>File has changed since discovery</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Could not move &apos;%1&apos; to the trash bin</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+29"/>
        <source>%1 failed with: %2</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VXS::PropagateLocalRename</name>
    <message>
        <location line="+69"/>
        <source>File %1 can not be renamed to %2 because of a local file name clash</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Could not rename %1 to %2, the file is currently in use</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+31"/>
        <source>Failed to rename file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+11"/>
        <location line="+12"/>
        <source>Error updating metadata: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Error setting pin state</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VXS::PropagateRemoteDelete</name>
    <message>
        <location filename="../../libsync/propagateremotedelete.cpp" line="+47"/>
        <source>Wrong HTTP code returned by server. Expected 204, but received &quot;%1 %2&quot;.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VXS::PropagateRemoteMkdir</name>
    <message>
        <location filename="../../libsync/propagateremotemkdir.cpp" line="+107"/>
        <source>The server has a file where the folder %1 should be created</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+23"/>
        <source>Error writing metadata to the database: %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VXS::PropagateRemoteMove</name>
    <message>
        <location filename="../../libsync/propagateremotemove.cpp" line="+123"/>
        <source>Error updating metadata: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Error setting pin state</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Error writing metadata to the database</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VXS::PropagateUpdateMetaDataJob</name>
    <message>
        <location filename="../../libsync/propagatorjobs.cpp" line="-283"/>
        <source>Could not update file : %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VXS::PropagateUploadCommon</name>
    <message>
        <location filename="../../libsync/propagateuploadcommon.cpp" line="+51"/>
        <location line="+259"/>
        <source>Upload of %1 exceeds the quota for the folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="-249"/>
        <source>File %1 cannot be uploaded because another file with the same name, differing only in case, exists</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+31"/>
        <source>%1 the file is currently in use</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+9"/>
        <source>The local file was removed during sync.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+82"/>
        <source>File Removed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+196"/>
        <source>The server did not provide the file permissions</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+25"/>
        <source>Error updating metadata: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../../libsync/propagateuploadcommon.h" line="+70"/>
        <source>Local file changed during sync. It will be resumed.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VXS::PropagateUploadFile</name>
    <message>
        <location filename="../../libsync/propagateuploadfile.cpp" line="+24"/>
        <source>%1 the file is currently in use</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+70"/>
        <source>The server did ask for a removed legacy feature(polling)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+15"/>
        <source>The server did not acknowledge the file upload. (No e-tag was present)</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VXS::PropagateUploadFileTUS</name>
    <message>
        <location filename="../../libsync/propagateuploadtus.cpp" line="+45"/>
        <source>Checksum computation failed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+109"/>
        <source>The server reported an impossible upload offset.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+40"/>
        <source>Server did not report an upload offset.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+115"/>
        <source>Could not verify uploaded file metadata.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VXS::ProtocolItemModel</name>
    <message>
        <location filename="../../gui/activity/protocolitemmodel.cpp" line="+194"/>
        <source>Issues</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Action</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>File</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Size</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Account</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Time</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Status</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VXS::RequestAuthenticationController</name>
    <message>
        <location filename="../../gui/signin/requestauthenticationcontroller.cpp" line="+151"/>
        <source>IdP is unreachable. Contact your system administrator or try again later.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Authentication failed.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VXS::RequestAuthenticationWidget</name>
    <message>
        <location filename="../../gui/signin/requestauthenticationwidget.cpp" line="+49"/>
        <source>Application Name Logo %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Sign in required</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+6"/>
        <source>You may have been automatically disconnected due to a server issue or time out. Please sign in again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Sign in URL</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>To copy the sign in URL to the clipboard, use the copy button</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+10"/>
        <source>Copy URL to sign in</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+15"/>
        <source>Additional logo defined by the organization</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Stay logged out</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Sign in</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+125"/>
        <source>URL copied</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Copy URL</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VXS::ResolveUrlAdapter</name>
    <message>
        <location filename="../../gui/networkadapters/resolveurladapter.cpp" line="+47"/>
        <location line="+15"/>
        <source>Could not detect compatible server at %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="-4"/>
        <source>SSL failure when connecting to server at %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Resolved url is invalid %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VXS::SelectiveSyncWidget</name>
    <message>
        <location filename="../../gui/FoldersGui/selectivesyncwidget.cpp" line="+46"/>
        <source>Loading …</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Deselect remote folders you do not wish to synchronize.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+14"/>
        <source>Name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Size</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+45"/>
        <location line="+94"/>
        <source>Currently there are no subfolders on the server.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="-94"/>
        <source>An error occurred while loading the list of subfolders.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VXS::SettingsDialog</name>
    <message>
        <location filename="../../gui/mainwindow/settingsdialog.cpp" line="+113"/>
        <source>Hide</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Toggle Sidebar</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+15"/>
        <location filename="../../gui/mainwindow/settingsdialog_header.cpp" line="+99"/>
        <source>Activity</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Review file transfers and sync issues.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+4"/>
        <location filename="../../gui/mainwindow/settingsdialog_header.cpp" line="+1"/>
        <source>Settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Choose how Pavoro works on this computer.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+425"/>
        <source>%1 - %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Quit %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Are you sure you want to quit %1?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../../gui/mainwindow/settingsdialog_header.cpp" line="-9"/>
        <location line="+116"/>
        <source>Select an account to search files</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="-102"/>
        <location line="+1"/>
        <source>Switch or manage accounts</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+39"/>
        <location line="+1"/>
        <source>Go to Personal</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+61"/>
        <source>Search in Pavoro</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+28"/>
        <source>No account connected</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+9"/>
        <source>%1 of %2 used</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>%1 used</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Storage information unavailable</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../../gui/mainwindow/settingsdialog_look.cpp" line="+98"/>
        <source>%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../../gui/mainwindow/settingsdialog_popups.cpp" line="+306"/>
        <source>Accounts</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Switch between your accounts.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+56"/>
        <source>Add account</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Manage account and sync</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+10"/>
        <source>Admin settings</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VXS::ShareRecipientDelegate</name>
    <message>
        <location filename="../../gui/filebrowser/sharerecipientdelegate.cpp" line="+16"/>
        <source>Group · %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+0"/>
        <source>User · %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Group</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+0"/>
        <source>User</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VXS::ShareRoleItemDelegate</name>
    <message>
        <location filename="../../gui/filebrowser/shareroleitemdelegate.cpp" line="+33"/>
        <source>Can edit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Can view</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+5"/>
        <source>View, download, upload and edit.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+0"/>
        <source>View and download.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VXS::SocketApi</name>
    <message>
        <location filename="../../gui/socketapi/socketapi_actions.cpp" line="+118"/>
        <source>I shared something with you</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+83"/>
        <source>Do you want to delete the directory &lt;i&gt;%1&lt;/i&gt; and all its contents permanently?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Do you want to delete the file &lt;i&gt;%1&lt;/i&gt; permanently?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Confirm deletion</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+33"/>
        <source>Select new location…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Error</source>
        <translation type="unfinished">កំហុស</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Moving file failed:

%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../../gui/socketapi/socketapi_menu.cpp" line="+48"/>
        <location line="+115"/>
        <source>Share…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="-113"/>
        <location line="+119"/>
        <source>Copy private link to clipboard</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="-80"/>
        <source>Share with %1</source>
        <extracomment>parameter is the application name</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+33"/>
        <source>Open in %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Show file versions in web browser</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+16"/>
        <source>Rename…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Rename and upload…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Move and rename…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Move, rename and upload…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Delete local changes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+16"/>
        <source>Resharing this folder is not allowed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Resharing this file is not allowed</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VXS::SpacesPage</name>
    <message>
        <location filename="../../gui/folderwizard/spacespage.cpp" line="+14"/>
        <source>Select a folder to sync it to your computer.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Select a Space to sync it to your computer.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VXS::SyncEngine</name>
    <message>
        <location filename="../../libsync/syncengine.cpp" line="+60"/>
        <source>application exit</source>
        <comment>abort reason</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+154"/>
        <source>Unable to read the blacklist from the local database</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+27"/>
        <source>Only %1 are available, need at least %2 to start</source>
        <extracomment>Placeholders are postfixed with file sizes using Utility::octetsToString()</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+16"/>
        <source>Unable to open or create the local sync database. Make sure you have write access in the sync folder.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+28"/>
        <source>Unable to read from the sync journal.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+94"/>
        <source>Cannot open the sync journal</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+372"/>
        <source>Aborted due to %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+63"/>
        <source>%1 (skipped due to earlier error, trying again in %2)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+20"/>
        <source>Disk space is low: Downloads that would reduce free space below %1 were skipped.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+6"/>
        <source>There is insufficient space available on the server for some uploads.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VXS::SyncErrorWidget</name>
    <message>
        <location filename="../../gui/activity/syncerrorwidget.ui" line="+32"/>
        <location filename="../../gui/activity/syncerrorwidget.cpp" line="-68"/>
        <source>Filter</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+12"/>
        <source>Issues table</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+32"/>
        <source>There were too many issues. Not all will be visible here.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+10"/>
        <source>There were conflicts. Check the documentation on how to resolve them.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../../gui/activity/syncerrorwidget.cpp" line="-134"/>
        <source>The file %1 was ignored as its name is reserved by %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+44"/>
        <source>There were conflicts. &lt;a href=&quot;%1&quot;&gt;Check the documentation on how to resolve them.&lt;/a&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+101"/>
        <source>0 issues</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <location line="+0"/>
        <source>%n issue(s)</source>
        <translation type="unfinished">
            <numerusform></numerusform>
            <numerusform></numerusform>
        </translation>
    </message>
    <message>
        <location line="+8"/>
        <source>No matching issues</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>No sync issues match your active filter settings.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+3"/>
        <source>All files are in sync</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+0"/>
        <source>There are no sync errors or conflicts. Your files are up to date.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+29"/>
        <source>Filter menu</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Account</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VXS::TessarynPropagator</name>
    <message>
        <location filename="../../libsync/tessarynpropagator_local.cpp" line="+169"/>
        <source>File %1 is currently in use</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VXS::Theme</name>
    <message>
        <location filename="../../libsync/theme.cpp" line="-210"/>
        <source>&lt;p&gt;Version %1. For more information visit &lt;a href=&quot;%2&quot;&gt;https://%3&lt;/a&gt;&lt;/p&gt;&lt;p&gt;For known issues and help, please visit the &lt;a href=&quot;%2/support&quot;&gt;support pages&lt;/a&gt;.&lt;/p&gt;&lt;p&gt;&lt;small&gt;By the %5 developers and contributors.&lt;/small&gt;&lt;/p&gt;&lt;p&gt;Copyright %4&lt;/p&gt;&lt;p&gt;Distributed by %4 and licensed under the GNU General Public License (GPL) Version 2.0.&lt;br/&gt;%5 and its logo are trademarks of %4.&lt;/p&gt;&lt;p&gt;%6&lt;/p&gt;</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VXS::ThemeCardWidget</name>
    <message>
        <location filename="../../gui/settings/themecardwidget.cpp" line="+116"/>
        <source>Dark</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Light</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>System &lt;span style=&apos;font-size:11px; font-weight:normal; color:#9BA3AF;&apos;&gt;(%1)&lt;/span&gt;</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VXS::TlsErrorDialog</name>
    <message>
        <location filename="../../gui/app/tlserrordialog.ui" line="+14"/>
        <source>TLS Certificate Error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+28"/>
        <source>Do you want to trust this certificate anyway?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../../gui/app/tlserrordialog.cpp" line="+19"/>
        <source>&amp;lt;not specified&amp;gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+14"/>
        <source>Cannot connect securely to %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+22"/>
        <source>&lt;div id=&quot;cert&quot;&gt;&lt;h3&gt;with Certificate %1&lt;/h3&gt;&lt;div id=&quot;ccert&quot;&gt;&lt;p&gt;Organization: %2&lt;br/&gt;Unit: %3&lt;br/&gt;Country: %4&lt;/p&gt;&lt;p&gt;Fingerprint (MD5): &lt;tt&gt;%5&lt;/tt&gt;&lt;br/&gt;Fingerprint (SHA1): &lt;tt&gt;%6&lt;/tt&gt;&lt;br/&gt;Fingerprint (SHA256): &lt;tt&gt;%7&lt;/tt&gt;&lt;br/&gt;&lt;br/&gt;Effective Date: %8&lt;br/&gt;Expiration Date: %9&lt;/div&gt;&lt;h3&gt;Issuer: %10&lt;/h3&gt;&lt;div id=&quot;issuer&quot;&gt;&lt;p&gt;Organization: %11&lt;br/&gt;Unit: %12&lt;br/&gt;Country: %13&lt;/p&gt;&lt;/div&gt;&lt;/div&gt;</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VXS::UploadDevice</name>
    <message>
        <location filename="../../libsync/uploaddevice.cpp" line="+143"/>
        <source>The file changed while it was being sent: it ended before byte %1 of %2</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VXS::UrlPageController</name>
    <message>
        <location filename="../../gui/newaccountwizard/urlpagecontroller.cpp" line="+52"/>
        <source>%1 logo</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Welcome to %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Enter your server address to get started. Your web browser will be opened to complete sign in.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+10"/>
        <source>Server address field</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Enter your server address here</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+24"/>
        <source>Your web browser will be opened to complete sign in.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+52"/>
        <source>Enter the address of your server, for example https://cloud.example.com.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Invalid server URL: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Invalid URL scheme. Only https is accepted.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+25"/>
        <source>The requested URL failed with query value: %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VXS::UserInfoAdapter</name>
    <message>
        <location filename="../../gui/networkadapters/userinfoadapter.cpp" line="+39"/>
        <source>User info request was canceled.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+22"/>
        <source>Unable to retrieve user info: invalid credentials.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Network request to collect user info failed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Unexpected network response when retrieving user info.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Retrieving user info failed with JSON error.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VXS::Vfs</name>
    <message>
        <location filename="../../common/vfs.cpp" line="+56"/>
        <source>The Virtual filesystem feature does not support a drive as sync root</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+5"/>
        <source>The Virtual filesystem feature requires a NTFS file system, %1 is using %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+3"/>
        <source>The Virtual filesystem feature is not supported on network drives</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VXS::VfsOff</name>
    <message>
        <location filename="../../plugins/vfs/off/vfs_off.cpp" line="+36"/>
        <source>Virtual files are switched off for this folder</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VXS::VfsWinPrivate</name>
    <message>
        <location filename="../../plugins/vfs/win/vfswinprivate.cpp" line="+219"/>
        <source>Could not find StorageProviderState property %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+30"/>
        <source>Could not find StorageFolder for %1 error: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Could not retrieve StorageFolder for %1 %2 (0x%3)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+17"/>
        <source>Error registering StorageProvider for %1: %2 (0x%3)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+10"/>
        <source>Unable to connect sync root: %1 error: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+35"/>
        <source>The folder is used by a different client: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+5"/>
        <source>%1 is managed by another sync client</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+10"/>
        <source>Downgrading the folder from %1 to %2 is not supported</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VXS::WebFingerLookupAdapter</name>
    <message>
        <location filename="../../gui/networkadapters/webfingerlookupadapter.cpp" line="+62"/>
        <location line="+15"/>
        <source>WebFinger lookup returned no links</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="-9"/>
        <source>Failed to retrieve user info</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VXS::WorkspaceCardDelegate</name>
    <message>
        <location filename="../../gui/filebrowser/workspacecarddelegate.cpp" line="+139"/>
        <source>Disabled</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VXS::WorkspaceHeader</name>
    <message>
        <location filename="../../gui/filebrowser/workspaceheader.cpp" line="+20"/>
        <source>Select all</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VXS::WorkspaceTableDelegate</name>
    <message>
        <location filename="../../gui/filebrowser/workspacetabledelegate.cpp" line="+54"/>
        <source>Disabled</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VXS::tessarynGui</name>
    <message>
        <location filename="../../gui/app/tessaryngui.cpp" line="+97"/>
        <location line="+133"/>
        <source>New account failure</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="-132"/>
        <source>The information required to create a new account is incomplete. Please run the wizard again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+24"/>
        <source>Show %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Help</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+3"/>
        <source>About %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Quit %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+97"/>
        <source>The account could not be created due to an error:
%1
Please check the server&apos;s availability then run the wizard again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+34"/>
        <source>Unsupported Server Version</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>The server on account %1 runs an unsupported version %2. Using this client with unsupported server versions is untested and potentially dangerous. Proceed at your own risk.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ValidateChecksumHeader</name>
    <message>
        <location filename="../../common/checksums.cpp" line="+186"/>
        <source>The downloaded file does not match the checksum, it will be resumed. &apos;%1&apos; != &apos;%2&apos;</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>WizardPageFrame</name>
    <message>
        <location filename="../../gui/newaccountwizard/wizardpageframe.cpp" line="+36"/>
        <source>Additional logo defined by the organization</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>account loading</name>
    <message>
        <location filename="../../gui/main/main.cpp" line="+102"/>
        <source>Error accessing the configuration file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>There was an error while accessing the configuration file at %1.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>pinstate</name>
    <message>
        <location filename="../../common/pinstate.cpp" line="+11"/>
        <source>Always available locally</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Currently available locally</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Some available online only</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Available online only</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>progress</name>
    <message>
        <location filename="../../libsync/progressdispatcher.cpp" line="+279"/>
        <source>deleting</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>moving</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+6"/>
        <source>uploading</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>downloading</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>ignoring</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>error</source>
        <translation>កំហុស</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>updating local metadata</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+11"/>
        <source>Deleted</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Renamed %1 to %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Moved %1 to %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Uploaded</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Virtual file created</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Replaced by virtual file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Downloaded</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Server version downloaded, local copy was backed up as conflict file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Ignored</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Error</source>
        <translation>កំហុស</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Updated local metadata</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Unknown</source>
        <translation>មិនស្គាល់</translation>
    </message>
</context>
<context>
    <name>utility</name>
    <message>
        <location filename="../../gui/guiutility.cpp" line="+86"/>
        <source>Could not open browser</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>There was an error when launching the browser to go to URL %1. Maybe no default browser is configured?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+15"/>
        <source>Could not open email client</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>There was an error when launching the email client to create a new message. Maybe no default email client is configured?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+16"/>
        <source>Free up local space</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Make always available locally</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>version check</name>
    <message>
        <location filename="../../gui/main/main.cpp" line="-105"/>
        <source>Some settings were configured in newer versions of this client and use features that are not available in this version</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
