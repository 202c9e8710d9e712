<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>AbstractNetworkJob</name>
    <message>
        <location filename="../../libsync/abstractnetworkjob.cpp" line="+393"/>
        <source>Server replied &quot;%1 %2&quot; to &quot;%3 %4&quot;</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ChecksumHeader</name>
    <message>
        <location filename="../../common/checksums.cpp" line="+233"/>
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
        <location filename="../../gui/main/main.cpp" line="+22"/>
        <source>%1 version %2<byte value="xd"/>
File synchronization desktop utility.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>FileSystem</name>
    <message>
        <location filename="../../common/filesystembase.cpp" line="+30"/>
        <source>Can&apos;t rename %1, the file is currently in use</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../../libsync/filesystem.cpp" line="+164"/>
        <source>Could not remove folder</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message numerus="yes">
        <location filename="../../common/utility.cpp" line="+200"/>
        <source>%n day(s) ago</source>
        <translation>
            <numerusform>%n 天前</numerusform>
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
            <numerusform>%n 小时前</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <location line="+4"/>
        <source>%n minute(s) ago</source>
        <translation>
            <numerusform>%n 分钟前</numerusform>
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
        <translation>现在</translation>
    </message>
    <message>
        <location filename="../../libsync/syncresult.cpp" line="+39"/>
        <source>%1: %2</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SyncFileItem::Status</name>
    <message>
        <location filename="../../libsync/syncfileitem.cpp" line="+147"/>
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
        <translation>错误</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Info</source>
        <translation>信息</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Success</source>
        <translation>成功</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Conflict</source>
        <translation>冲突</translation>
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
        <location filename="../../common/syncjournaldb_records.cpp" line="+265"/>
        <source>Failed to connect database.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TessarynTheme::aboutVersions()</name>
    <message>
        <location filename="../../libsync/theme.cpp" line="+400"/>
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
        <location filename="../../common/utility.cpp" line="-184"/>
        <source>%n year(s)</source>
        <translation>
            <numerusform>%n 年</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <location line="+1"/>
        <source>%n month(s)</source>
        <translation>
            <numerusform>%n 个月</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <location line="+1"/>
        <source>%n day(s)</source>
        <translation>
            <numerusform>%n 天</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <location line="+1"/>
        <source>%n hour(s)</source>
        <translation>
            <numerusform>%n 小时</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <location line="+1"/>
        <source>%n minute(s)</source>
        <translation>
            <numerusform>%n 分钟</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <location line="+1"/>
        <source>%n second(s)</source>
        <translation>
            <numerusform>%n 秒</numerusform>
        </translation>
    </message>
    <message>
        <location line="+154"/>
        <source>%1 %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../../libsync/platform_unix.cpp" line="+181"/>
        <source>Shutting down %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VXS::AbstractNetworkJob</name>
    <message>
        <location filename="../../libsync/abstractnetworkjob.cpp" line="-96"/>
        <source>Connection timed out</source>
        <translation>连接超时</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Operation canceled</source>
        <translation>操作已取消</translation>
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
        <location filename="../../libsync/account.cpp" line="+60"/>
        <source>%1@%2</source>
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
    <name>VXS::Theme</name>
    <message>
        <location filename="../../libsync/theme.cpp" line="-210"/>
        <source>&lt;p&gt;Version %1. For more information visit &lt;a href=&quot;%2&quot;&gt;https://%3&lt;/a&gt;&lt;/p&gt;&lt;p&gt;For known issues and help, please visit the &lt;a href=&quot;%2/support&quot;&gt;support pages&lt;/a&gt;.&lt;/p&gt;&lt;p&gt;&lt;small&gt;By the %5 developers and contributors.&lt;/small&gt;&lt;/p&gt;&lt;p&gt;Copyright %4&lt;/p&gt;&lt;p&gt;Distributed by %4 and licensed under the GNU General Public License (GPL) Version 2.0.&lt;br/&gt;%5 and its logo are trademarks of %4.&lt;/p&gt;&lt;p&gt;%6&lt;/p&gt;</source>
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
    <name>ValidateChecksumHeader</name>
    <message>
        <location filename="../../common/checksums.cpp" line="+169"/>
        <source>The downloaded file does not match the checksum, it will be resumed. &apos;%1&apos; != &apos;%2&apos;</source>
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
        <translation>正在删除</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>moving</source>
        <translation>正在移动</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>uploading</source>
        <translation>正在上传</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>downloading</source>
        <translation>正在下载</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>ignoring</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>error</source>
        <translation>错误</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>updating local metadata</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+11"/>
        <source>Deleted</source>
        <translation>已删除</translation>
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
        <translation>已上传</translation>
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
        <translation>已下载</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Server version downloaded, local copy was backed up as conflict file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Ignored</source>
        <translation>已忽略</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Error</source>
        <translation>错误</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Updated local metadata</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Unknown</source>
        <translation>未知</translation>
    </message>
</context>
</TS>
