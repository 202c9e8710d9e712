<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
    <context>
        <name>CommonStrings</name>
        <message numerus="yes">
            <location filename="../../gui/commonstrings.cpp" line="+51" />
            <source>%n Filter(s)</source>
            <translation>
                <numerusform>%n Filter</numerusform>
                <numerusform>%n Filters</numerusform>
            </translation>
        </message>
    </context>
    <context>
        <name>QObject</name>
        <message numerus="yes">
            <location filename="../../common/utility.cpp" line="+259" />
            <source>%n day(s) ago</source>
            <translation>
                <numerusform>%n day ago</numerusform>
                <numerusform>%n days ago</numerusform>
            </translation>
        </message>
        <message numerus="yes">
            <location line="+8" />
            <source>%n hour(s) ago</source>
            <translation>
                <numerusform>%n hour ago</numerusform>
                <numerusform>%n hours ago</numerusform>
            </translation>
        </message>
        <message numerus="yes">
            <location line="+4" />
            <source>%n minute(s) ago</source>
            <translation>
                <numerusform>%n minute ago</numerusform>
                <numerusform>%n minutes ago</numerusform>
            </translation>
        </message>
    </context>
    <context>
        <name>Utility</name>
        <message numerus="yes">
            <location line="-238" />
            <source>%n year(s)</source>
            <translation>
                <numerusform>%n year</numerusform>
                <numerusform>%n years</numerusform>
            </translation>
        </message>
        <message numerus="yes">
            <location line="+1" />
            <source>%n month(s)</source>
            <translation>
                <numerusform>%n month</numerusform>
                <numerusform>%n months</numerusform>
            </translation>
        </message>
        <message numerus="yes">
            <location line="+1" />
            <source>%n day(s)</source>
            <translation>
                <numerusform>%n day</numerusform>
                <numerusform>%n days</numerusform>
            </translation>
        </message>
        <message numerus="yes">
            <location line="+1" />
            <source>%n hour(s)</source>
            <translation>
                <numerusform>%n hour</numerusform>
                <numerusform>%n hours</numerusform>
            </translation>
        </message>
        <message numerus="yes">
            <location line="+1" />
            <source>%n minute(s)</source>
            <translation>
                <numerusform>%n minute</numerusform>
                <numerusform>%n minutes</numerusform>
            </translation>
        </message>
        <message numerus="yes">
            <location line="+1" />
            <source>%n second(s)</source>
            <translation>
                <numerusform>%n second</numerusform>
                <numerusform>%n seconds</numerusform>
            </translation>
        </message>
    </context>
    <context>
        <name>VXS::DeleteConfirmDialog</name>
        <message numerus="yes">
            <location filename="../../gui/filebrowser/deleteconfirmdialog.cpp" line="+35" />
            <source>All %n item(s) in this space’s Deleted files will be permanently deleted, including items hidden by search and the contents of deleted folders. This action cannot be undone.</source>
            <translation>
                <numerusform>All %n item in this space’s Deleted files will be permanently deleted, including items hidden by search and the contents of deleted folders. This action cannot be undone.</numerusform>
                <numerusform>All %n items in this space’s Deleted files will be permanently deleted, including items hidden by search and the contents of deleted folders. This action cannot be undone.</numerusform>
            </translation>
        </message>
    </context>
    <context>
        <name>VXS::Folder</name>
        <message numerus="yes">
            <location filename="../../gui/folders/folder_notices.cpp" line="+58" />
            <source>%1 and %n other item(s) have been removed.</source>
            <translation>
                <numerusform>%1 and %n other item have been removed.</numerusform>
                <numerusform>%1 and %n other items have been removed.</numerusform>
            </translation>
        </message>
        <message numerus="yes">
            <location line="+5" />
            <source>%1 has been renamed to %2 and %n other item(s) have been renamed.</source>
            <translation>
                <numerusform>%1 has been renamed to %2 and %n other item have been renamed.</numerusform>
                <numerusform>%1 has been renamed to %2 and %n other items have been renamed.</numerusform>
            </translation>
        </message>
        <message numerus="yes">
            <location line="+4" />
            <source>%1 has been moved to %2 and %n other item(s) have been moved.</source>
            <translation>
                <numerusform>%1 has been moved to %2 and %n other item have been moved.</numerusform>
                <numerusform>%1 has been moved to %2 and %n other items have been moved.</numerusform>
            </translation>
        </message>
        <message numerus="yes">
            <location line="+4" />
            <source>%1 and %n other item(s) have been added.</source>
            <translation>
                <numerusform>%1 and %n other item have been added.</numerusform>
                <numerusform>%1 and %n other items have been added.</numerusform>
            </translation>
        </message>
        <message numerus="yes">
            <location line="+4" />
            <source>%1 and %n other item(s) could not be synced due to errors. See the log for details.</source>
            <translation>
                <numerusform>%1 and %n other item could not be synced due to errors. See the log for details.</numerusform>
                <numerusform>%1 and %n other items could not be synced due to errors. See the log for details.</numerusform>
            </translation>
        </message>
        <message numerus="yes">
            <location line="+4" />
            <source>%1 and %n other file(s) have sync conflicts.</source>
            <translation>
                <numerusform>%1 and %n other file have sync conflicts.</numerusform>
                <numerusform>%1 and %n other files have sync conflicts.</numerusform>
            </translation>
        </message>
        <message numerus="yes">
            <location line="+4" />
            <source>%1 and %n other item(s) have been updated.</source>
            <translation>
                <numerusform>%1 and %n other item have been updated.</numerusform>
                <numerusform>%1 and %n other items have been updated.</numerusform>
            </translation>
        </message>
    </context>
    <context>
        <name>VXS::LocalActivityWidget</name>
        <message numerus="yes">
            <location filename="../../gui/activity/localactivitywidget.cpp" line="+183" />
            <source>%n item(s)</source>
            <translation>
                <numerusform>%n item</numerusform>
                <numerusform>%n items</numerusform>
            </translation>
        </message>
    </context>
    <context>
        <name>VXS::PavoroAdminWidget</name>
        <message numerus="yes">
            <location filename="../../gui/admin/pavoroadminwidget.cpp" line="+493" />
            <source>%n entries</source>
            <translation>
                <numerusform>%n entry</numerusform>
                <numerusform>%n entries</numerusform>
            </translation>
        </message>
    </context>
    <context>
        <name>VXS::PavoroFileBrowser</name>
        <message numerus="yes">
            <location filename="../../gui/filebrowser/pavorofilebrowser_favorites.cpp" line="+133" />
            <source>%n favorite(s)</source>
            <translation>
                <numerusform>%n favorite</numerusform>
                <numerusform>%n favorites</numerusform>
            </translation>
        </message>
        <message numerus="yes">
            <location filename="../../gui/filebrowser/pavorofilebrowser_listing.cpp" line="+264" />
            <source>%n item(s) (%1)</source>
            <translation>
                <numerusform>%n item (%1)</numerusform>
                <numerusform>%n items (%1)</numerusform>
            </translation>
        </message>
        <message numerus="yes">
            <location line="+2" />
            <location filename="../../gui/filebrowser/pavorofilebrowser_shares.cpp" line="+379" />
            <source>%n item(s)</source>
            <translation>
                <numerusform>%n item</numerusform>
                <numerusform>%n items</numerusform>
            </translation>
        </message>
        <message numerus="yes">
            <location filename="../../gui/filebrowser/pavorofilebrowser_operations.cpp" line="+602" />
            <source>Permanently deleted %n item(s).</source>
            <translation>
                <numerusform>Permanently deleted %n item.</numerusform>
                <numerusform>Permanently deleted %n items.</numerusform>
            </translation>
        </message>
    </context>
    <context>
        <name>VXS::PavoroIncomingSharesNotifier</name>
        <message numerus="yes">
            <location filename="../../gui/filebrowser/pavoroincomingsharesnotifier.cpp" line="+343" />
            <source>%n new item(s) were shared with you</source>
            <translation>
                <numerusform>%n new item were shared with you</numerusform>
                <numerusform>%n new items were shared with you</numerusform>
            </translation>
        </message>
        <message numerus="yes">
            <location line="+1" />
            <source>%1 shared '%2' and %n other item(s) with you</source>
            <translation>
                <numerusform>%1 shared '%2' and %n other item with you</numerusform>
                <numerusform>%1 shared '%2' and %n other items with you</numerusform>
            </translation>
        </message>
    </context>
    <context>
        <name>VXS::SyncErrorWidget</name>
        <message numerus="yes">
            <location filename="../../gui/activity/syncerrorwidget.cpp" line="+217" />
            <source>%n issue(s)</source>
            <translation>
                <numerusform>%n issue</numerusform>
                <numerusform>%n issues</numerusform>
            </translation>
        </message>
    </context>
</TS>
