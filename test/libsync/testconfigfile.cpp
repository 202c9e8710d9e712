// The settings file: defaults, stored keys, floors and their warnings, proxy,
// exclude files, backups, the configuration directory, geometry, the HTTP log
// switch, and damaged or unreadable files that must keep their content, judged
// once for each state of the file.
// Registered once per value of TESSARYN_TIMEOUT (read once per process).

#include "libsync/abstractnetworkjob.h"
#include "libsync/configfile.h"
#include "libsync/pavorotheme.h"

#include "csync/csync.h"
#include "csync/csync_exclude.h"

#include "support/logcapture.h"
#include "support/testfiles.h"
#include "support/testmain.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtGui/QStandardItemModel>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QTableView>

#include <functional>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>

using namespace VXS;
using namespace std::chrono_literals;

// Logging rules apply by category name, so this separate object with the same name shows what
// configureHttpLogging() did. Its default threshold is warning: info messages are enabled here
// only when a rule turns them on.
Q_LOGGING_CATEGORY(lcHttpLogProbe, "sync.httplogger", QtWarningMsg)

namespace {
using GetterConfigFile = std::function<QVariant(const ConfigFile &)>;
using Setter = std::function<void(ConfigFile &)>;

// Brings intervals to one type and unit, so that the QVariant from a getter and the expected one
// compare like with like. Seconds, minutes and hours convert to milliseconds without loss.
QVariant ms(std::chrono::milliseconds value)
{
    return QVariant::fromValue(qint64(value.count()));
}

// Derives from Theme only to reach the static instance pointer. exchange() returns the previous
// pointer and takes no ownership, so the caller has to put it back before the replacement goes out
// of scope.
class ThemeSwapConfigFile : public Theme
{
public:
    static Theme *exchange(Theme *theme) { return std::exchange(_instance, theme); }
};

// Stands for a product that insists on the system proxy. With it installed, proxyType() must
// answer 0 whatever is stored.
class SystemProxyTheme : public PavoroTheme
{
public:
    bool forceSystemNetworkProxy() const override { return true; }
};

// Writes raw values as another program (or an older client) would.
void store(const QVariantMap &values)
{
    // The settings object lives until the end of the function, and its destructor writes pending
    // changes, so the file holds the values once store() returns.
    QSettings settings = ConfigFile::makeQSettings();
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        settings.setValue(it.key(), it.value());
    }
}

// A missing file and an empty one both give empty bytes.
QByteArray readSettingsFile()
{
    QFile file(ConfigFile::configFile());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void removeSettingsFile()
{
    QFile::remove(ConfigFile::configFile());
}

// Writes the file as bytes, as a damaged disk or another program might leave it.
// The toolkit reads a settings file again only when its size or modification
// time changed: every write here gets a time of its own.
bool writeRawSettingsFile(const QString &path, const QByteArray &content)
{
    // The counter gives each write a time one whole second after the last, starting at 1700000001,
    // so the difference survives on file systems that store coarse times.
    static qint64 writes = 0;
    if (!VXS::Test::writeFile(path, content)) {
        return false;
    }
    // Setting the time needs an open file. ReadWrite keeps the bytes just written, whereas
    // WriteOnly would truncate them.
    QFile file(path);
    return file.open(QIODevice::ReadWrite)
        && file.setFileTime(QDateTime::fromSecsSinceEpoch(1700000000 + ++writes), QFileDevice::FileModificationTime);
}

// Gives the inode number and the modification time in nanoseconds, which the test about new states
// of the file has to compare.
std::optional<struct stat> fileStatus(const QString &path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        return std::nullopt;
    }
    return st;
}

/** What the process has read so far, from files and anything else. */
qint64 bytesReadByProcess()
{
    // The rchar counter covers bytes passed to the process by read calls, also when they come from
    // the page cache. A repeated reading of the same file therefore shows up in it.
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray &line : io.readAll().split('\n')) {
        if (line.startsWith("rchar:")) {
            // The line looks like "rchar: 12345". The first six characters are the label, and
            // trimming removes the blank after it.
            return line.mid(6).trimmed().toLongLong();
        }
    }
    return -1;
}

} // namespace

// The declarations stand outside the unnamed namespace because the macro specialises a Qt template
// and has to be used at global scope. They let the test tables carry callables in a QVariant.
Q_DECLARE_METATYPE(GetterConfigFile)
Q_DECLARE_METATYPE(Setter)

// A settings file this user may not read: getters answer their defaults, and a
// setter leaves the file as it is.
VX_CHILD_SCENARIO(unreadableSettings)
{
    // Runs in the child process that unreadableFileKeepsItsContent() starts. The exit code tells
    // the parent how far it came: 2 for a refused directory, 3 for a getter that did not answer
    // its default, 0 for the end.
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Tessaryn"));
    if (!ConfigFile::setConfDir(qEnvironmentVariable("VX_CONF_DIR"))) {
        return 2;
    }
    ConfigFile config;
    // The file holds clientVersion=3.0 and monoIcons=false. As false is also the default for the
    // icons, it is the empty version that proves nothing was read.
    if (config.monoIcons() || !config.clientVersionWithBuildNumberString().isEmpty()) {
        return 3;
    }
    // The result is not judged here. The parent looks for the warning in the child's error output
    // and compares the file's bytes.
    config.setMonoIcons(true);
    return 0;
}

// What the tests share lies outside the ConfigFile objects: the settings file and the static
// configuration directory. That is why a value set through one object is often read through a new
// one. init() removes the file before each test, and a test that changes the directory or the
// theme has to restore it.
class TestConfigFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QCoreApplication::setApplicationName(QStringLiteral("Tessaryn"));
        // The trailing slash belongs to the path: the next check appends the file name without a
        // separator.
        QCOMPARE(ConfigFile::configPath(),
            QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Tessaryn/"));
        QCOMPARE(ConfigFile::configFile(), ConfigFile::configPath() + QStringLiteral("tessaryn.cfg"));
        // Several tests write files into this directory with QFile, which does not create missing
        // directories.
        QDir().mkpath(ConfigFile::configPath());
    }

    // Qt Test calls this before each test function and again before each data row, so no row sees
    // what an earlier one stored.
    void init() { removeSettingsFile(); }

    void defaults_data()
    {
        QTest::addColumn<GetterConfigFile>("getter");
        QTest::addColumn<QVariant>("expected");
        // The typed parameters turn each lambda and literal into the type its column declares.
        // Streamed directly, a lambda would have its own type and not match the column.
        const auto row = [](const char *name, GetterConfigFile getter, QVariant expected) { QTest::newRow(name) << getter << expected; };
        row("logHttp", [](const ConfigFile &c) { return c.logHttp(); }, false);
        row("automaticLogDir", [](const ConfigFile &c) { return c.automaticLogDir(); }, false);
        row("automaticDeleteOldLogs", [](const ConfigFile &c) { return c.automaticDeleteOldLogs(); }, 0);
        row("crashReporter", [](const ConfigFile &c) { return c.crashReporter(); }, true);
        row("monoIcons", [](const ConfigFile &c) { return c.monoIcons(); }, false);
        row("optionalDesktopNotifications", [](const ConfigFile &c) { return c.optionalDesktopNotifications(); }, true);
        row("promptDeleteFiles", [](const ConfigFile &c) { return c.promptDeleteFiles(); }, true);
        row("moveToTrash", [](const ConfigFile &c) { return c.moveToTrash(); }, true);
        row("pauseSyncWhenMetered", [](const ConfigFile &c) { return c.pauseSyncWhenMetered(); }, false);
        row("uiLanguage", [](const ConfigFile &c) { return c.uiLanguage(); }, QString());
        row("themeMode", [](const ConfigFile &c) { return int(c.themeMode()); }, int(ConfigFile::ThemeMode::System));
        // Nothing stored is different from an empty list. The row "empty issues filter" in
        // storedValues covers the other case.
        row("issuesWidgetFilter", [](const ConfigFile &c) { return c.issuesWidgetFilter().has_value(); }, false);
        row("timeout", [](const ConfigFile &c) { return qint64(c.timeout().count()); }, qint64(300));
        row("clientVersion", [](const ConfigFile &c) { return c.clientVersionWithBuildNumberString(); }, QString());
        // The argument is the caller's fallback. 0 s is not above the floor of 5 seconds, so the
        // built-in 30 s answers instead.
        row("remotePollInterval", [](const ConfigFile &c) { return ms(c.remotePollInterval(0s)); }, ms(30s));
        // The argument is the poll interval, below which the result may not fall. With 0 s it has
        // no influence and the default of two hours shows.
        row("forceSyncInterval", [](const ConfigFile &c) { return ms(c.forceSyncInterval(0s)); }, ms(2h));
        row("fullLocalDiscoveryInterval", [](const ConfigFile &c) { return ms(c.fullLocalDiscoveryInterval()); }, ms(1h));
        row("updateCheckInterval", [](const ConfigFile &c) { return ms(c.updateCheckInterval()); }, ms(10h));
        // 0 is QNetworkProxy::DefaultProxy. Switching proxies off is a different value, NoProxy,
        // which is 2.
        row("proxyType", [](const ConfigFile &c) { return c.proxyType(); }, 0);
        row("proxyHostName", [](const ConfigFile &c) { return c.proxyHostName(); }, QString());
        row("proxyPort", [](const ConfigFile &c) { return c.proxyPort(); }, 0);
        row("proxyNeedsAuth", [](const ConfigFile &c) { return c.proxyNeedsAuth(); }, false);
        row("proxyUser", [](const ConfigFile &c) { return c.proxyUser(); }, QString());
        // This name is also the group of the interval keys, as in Tessaryn/remotePollInterval.
        row("defaultConnection", [](const ConfigFile &c) { return c.defaultConnection(); }, QStringLiteral("Tessaryn"));
    }

    void defaults()
    {
        QFETCH(GetterConfigFile, getter);
        QFETCH(QVariant, expected);
        // Relies on init() having removed the file. With a file left behind, the row could pass on
        // a stored value and not on the default.
        QVERIFY(!ConfigFile::exists());
        QCOMPARE(getter(ConfigFile()), expected);
        // Reading never creates the file.
        QVERIFY(!ConfigFile::exists());
    }

    void storedUnderItsKey_data()
    {
        QTest::addColumn<Setter>("setter");
        QTest::addColumn<GetterConfigFile>("getter");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        // The key doubles as the row's name. The values differ from the defaults, so a setter that
        // stored nothing could not go unnoticed.
        const auto row = [](const char *key, Setter setter, GetterConfigFile getter, QVariant value) {
            QTest::newRow(key) << setter << getter << QString::fromLatin1(key) << value;
        };
        // Some keys differ from the names of their methods, as here and for numberOfLogsToKeep,
        // promptDeleteAllFiles and pauseWhenMetered. Renaming a key to match would lose what
        // existing files hold.
        row("logToTemporaryLogDir", [](ConfigFile &c) { c.setAutomaticLogDir(true); },
            [](const ConfigFile &c) { return c.automaticLogDir(); }, true);
        row("numberOfLogsToKeep", [](ConfigFile &c) { c.setAutomaticDeleteOldLogs(7); },
            [](const ConfigFile &c) { return c.automaticDeleteOldLogs(); }, 7);
        row("crashReporter", [](ConfigFile &c) { c.setCrashReporter(false); },
            [](const ConfigFile &c) { return c.crashReporter(); }, false);
        row("monoIcons", [](ConfigFile &c) { c.setMonoIcons(true); }, [](const ConfigFile &c) { return c.monoIcons(); }, true);
        row("optionalDesktopNotifications", [](ConfigFile &c) { c.setOptionalDesktopNotifications(false); },
            [](const ConfigFile &c) { return c.optionalDesktopNotifications(); }, false);
        row("promptDeleteAllFiles", [](ConfigFile &c) { c.setPromptDeleteFiles(false); },
            [](const ConfigFile &c) { return c.promptDeleteFiles(); }, false);
        row("moveToTrash", [](ConfigFile &c) { c.setMoveToTrash(false); },
            [](const ConfigFile &c) { return c.moveToTrash(); }, false);
        row("pauseWhenMetered", [](ConfigFile &c) { c.setPauseSyncWhenMetered(true); },
            [](const ConfigFile &c) { return c.pauseSyncWhenMetered(); }, true);
        row("uiLanguage", [](ConfigFile &c) { c.setUiLanguage(QStringLiteral("km")); },
            [](const ConfigFile &c) { return c.uiLanguage(); }, QStringLiteral("km"));
        // The number of the enumerator is what the file holds, so reordering ThemeMode would
        // change the meaning of stored files.
        row("themeMode", [](ConfigFile &c) { c.setThemeMode(ConfigFile::ThemeMode::Dark); },
            [](const ConfigFile &c) { return int(c.themeMode()); }, 2);
        // The fallback list {"none"} makes a missing value visible as a wrong list.
        row("issuesWidgetFilter", [](ConfigFile &c) { c.setIssuesWidgetFilter({QStringLiteral("errors")}); },
            [](const ConfigFile &c) { return c.issuesWidgetFilter().value_or(QStringList{QStringLiteral("none")}); },
            QStringList{QStringLiteral("errors")});
        row("clientVersion", [](ConfigFile &c) { c.setClientVersionWithBuildNumberString(QStringLiteral("7.1.1.9")); },
            [](const ConfigFile &c) { return c.clientVersionWithBuildNumberString(); }, QStringLiteral("7.1.1.9"));
        row("logHttp", [](ConfigFile &c) { c.configureHttpLogging(true); }, [](const ConfigFile &c) { return c.logHttp(); },
            true);
        // 5 s is the smallest interval the setter accepts. The fallback of 60 s would show up if
        // the value had been dropped.
        row("Tessaryn/remotePollInterval", [](ConfigFile &c) { c.setRemotePollInterval(5s); },
            [](const ConfigFile &c) { return ms(c.remotePollInterval(60s)); }, ms(5s));
        // The connection name picks the group, so the same setting can differ between connections.
        row("other/remotePollInterval", [](ConfigFile &c) { c.setRemotePollInterval(7s, QStringLiteral("other")); },
            [](const ConfigFile &c) { return ms(c.remotePollInterval(60s, QStringLiteral("other"))); }, ms(7s));
    }

    void storedUnderItsKey()
    {
        QFETCH(Setter, setter);
        QFETCH(GetterConfigFile, getter);
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        ConfigFile config;
        setter(config);
        // Written by the time the setter returns, under the key other programs read.
        QVERIFY(ConfigFile::exists());
        // A new QSettings object checks the key itself. The getter alone could not notice a setter
        // and getter that agree on a wrong key.
        const QVariant stored = ConfigFile::makeQSettings().value(key);
        QVERIFY2(stored.isValid(), qPrintable(key));
        // The getter runs on a new ConfigFile, so the value has to come from the file and not from
        // the object that set it.
        QCOMPARE(getter(ConfigFile()), value);
    }

    void storedValues_data()
    {
        QTest::addColumn<QVariantMap>("stored");
        QTest::addColumn<GetterConfigFile>("getter");
        QTest::addColumn<QVariant>("expected");
        // An empty text means that the log must stay empty altogether, not just that some warning
        // is absent.
        QTest::addColumn<QString>("warning");

        // The three getters differ only in the fallback they pass, which lies at the floor, above
        // it or below it.
        const GetterConfigFile poll5 = [](const ConfigFile &c) { return ms(c.remotePollInterval(5s)); };
        const GetterConfigFile poll6 = [](const ConfigFile &c) { return ms(c.remotePollInterval(6s)); };
        const GetterConfigFile poll0 = [](const ConfigFile &c) { return ms(c.remotePollInterval(0s)); };
        const QString pollWarning = QStringLiteral("Remote Interval is less than 5 seconds, reverting to");
        // A fallback has to be above 5 seconds to be used: 5 s gives the built-in 30 s, while 6 s
        // is taken. Nothing is stored in these rows, so there is no warning.
        QTest::newRow("poll default 5 s") << QVariantMap() << poll5 << ms(30s) << QString();
        QTest::newRow("poll default 6 s") << QVariantMap() << poll6 << ms(6s) << QString();
        QTest::newRow("poll default 0 s") << QVariantMap() << poll0 << ms(30s) << QString();
        // One millisecond below the floor, the stored value is dropped with a warning and the
        // fallback of 6 s applies.
        QTest::newRow("poll 4999 ms") << QVariantMap{{QStringLiteral("Tessaryn/remotePollInterval"), 4999}} << poll6
                                      << ms(6s) << pollWarning;
        // A stored value of exactly 5000 ms is accepted, unlike a fallback of the same length.
        QTest::newRow("poll 5000 ms") << QVariantMap{{QStringLiteral("Tessaryn/remotePollInterval"), 5000}} << poll6
                                      << ms(5s) << QString();
        // Text that is no number counts as a value below the floor, hence the warning. The
        // fallback of 5 s is not usable either, which leaves 30 s.
        QTest::newRow("poll not a number") << QVariantMap{{QStringLiteral("Tessaryn/remotePollInterval"), QStringLiteral("often")}}
                                           << poll5 << ms(30s) << pollWarning;

        const GetterConfigFile force = [](const ConfigFile &c) { return ms(c.forceSyncInterval(120s)); };
        // 60000 ms is shorter than the poll interval of 120 s passed in, so the poll interval is
        // returned.
        QTest::newRow("force below poll") << QVariantMap{{QStringLiteral("Tessaryn/forceSyncInterval"), 60000}} << force
                                          << ms(120s)
                                          << QStringLiteral("Force sync interval is less than the remote poll inteval, reverting to");
        QTest::newRow("force above poll") << QVariantMap{{QStringLiteral("Tessaryn/forceSyncInterval"), 180000}} << force
                                          << ms(180s) << QString();

        const GetterConfigFile update = [](const ConfigFile &c) { return ms(c.updateCheckInterval()); };
        // Five minutes are 300000 ms. One millisecond less is raised with a warning, and the next
        // row shows that the limit itself passes in silence.
        QTest::newRow("update check 299999 ms") << QVariantMap{{QStringLiteral("Tessaryn/updateCheckInterval"), 299999}}
                                                << update << ms(5min)
                                                << QStringLiteral("Update check interval less than five minutes, resetting to 5 minutes");
        QTest::newRow("update check 300000 ms") << QVariantMap{{QStringLiteral("Tessaryn/updateCheckInterval"), 300000}}
                                                << update << ms(5min) << QString();
        // The value sits in the group of the named connection. 400000 ms is above the floor and
        // comes back as 400 s.
        QTest::newRow("update check of another connection")
            << QVariantMap{{QStringLiteral("other/updateCheckInterval"), 400000}}
            << GetterConfigFile([](const ConfigFile &c) { return ms(c.updateCheckInterval(QStringLiteral("other"))); }) << ms(400s)
            << QString();

        // Always the default connection, without a floor.
        QTest::newRow("full discovery negative") << QVariantMap{{QStringLiteral("Tessaryn/fullLocalDiscoveryInterval"), -1}}
                                                 << GetterConfigFile([](const ConfigFile &c) { return ms(c.fullLocalDiscoveryInterval()); })
                                                 << ms(-1ms) << QString();

        const GetterConfigFile timeout = [](const ConfigFile &c) { return qint64(c.timeout().count()); };
        // The timeout is stored in seconds at the top level of the file, not in milliseconds under
        // a connection like the intervals. Zero, negative numbers and text give 300 without a
        // warning.
        QTest::newRow("timeout 45") << QVariantMap{{QStringLiteral("timeout"), 45}} << timeout << QVariant(qint64(45)) << QString();
        QTest::newRow("timeout 0") << QVariantMap{{QStringLiteral("timeout"), 0}} << timeout << QVariant(qint64(300)) << QString();
        QTest::newRow("timeout negative") << QVariantMap{{QStringLiteral("timeout"), -5}} << timeout << QVariant(qint64(300))
                                          << QString();
        QTest::newRow("timeout not a number") << QVariantMap{{QStringLiteral("timeout"), QStringLiteral("long")}} << timeout
                                              << QVariant(qint64(300)) << QString();

        const GetterConfigFile themeMode = [](const ConfigFile &c) { return int(c.themeMode()); };
        // -1 and 3 lie just outside the known modes 0 to 2 and read as 0, the system mode.
        for (const int stored : {-1, 0, 1, 2, 3}) {
            QTest::addRow("theme mode %d", stored) << QVariantMap{{QStringLiteral("themeMode"), stored}} << themeMode
                                                   << QVariant(stored == 1 || stored == 2 ? stored : 0) << QString();
        }
        // A user who cleared the filter has stored an empty list. It must come back as a present,
        // empty value and not as nothing stored.
        QTest::newRow("empty issues filter")
            << QVariantMap{{QStringLiteral("issuesWidgetFilter"), QStringList()}}
            << GetterConfigFile([](const ConfigFile &c) { return c.issuesWidgetFilter().has_value() && c.issuesWidgetFilter()->isEmpty(); })
            << QVariant(true) << QString();
    }

    void storedValues()
    {
        QFETCH(QVariantMap, stored);
        QFETCH(GetterConfigFile, getter);
        QFETCH(QVariant, expected);
        QFETCH(QString, warning);
        // Storing comes before the capture starts, so the log holds only what reading causes.
        store(stored);
        Test::LogCapture log;
        QCOMPARE(getter(ConfigFile()), expected);
        if (warning.isEmpty()) {
            QVERIFY2(log.entries().isEmpty(), qPrintable(log.dump()));
        } else {
            QVERIFY2(log.contains(QtWarningMsg, warning), qPrintable(log.dump()));
        }
    }

    void pollIntervalBelowFloorIsNotWritten()
    {
        Test::LogCapture log;
        ConfigFile config;
        config.setRemotePollInterval(4999ms);
        // The doubled blanks are part of the message: the log stream adds a blank between its
        // items, next to those already in the texts.
        QVERIFY(log.contains(QtWarningMsg, QStringLiteral("Remote Poll interval of  4999  is below five seconds.")));
        QVERIFY(!ConfigFile::makeQSettings().contains(QStringLiteral("Tessaryn/remotePollInterval")));
    }

    void proxy()
    {
        ConfigFile config;
        config.setProxyType(QNetworkProxy::HttpProxy, QStringLiteral("proxy.example.org"), 3128, true, QStringLiteral("alice"));
        QCOMPARE(config.proxyType(), int(QNetworkProxy::HttpProxy));
        QCOMPARE(config.proxyHostName(), QStringLiteral("proxy.example.org"));
        QCOMPARE(config.proxyPort(), 3128);
        QVERIFY(config.proxyNeedsAuth());
        QCOMPARE(config.proxyUser(), QStringLiteral("alice"));

        // Only SOCKS 5 and HTTP proxies carry the other values; theirs stay.
        config.setProxyType(QNetworkProxy::NoProxy, QStringLiteral("ignored"), 1, false, QStringLiteral("bob"));
        // The type itself changes to NoProxy while host, port, authentication and user of the HTTP
        // proxy remain, ready for switching back.
        QCOMPARE(config.proxyType(), int(QNetworkProxy::NoProxy));
        QCOMPARE(config.proxyHostName(), QStringLiteral("proxy.example.org"));
        QCOMPARE(config.proxyPort(), 3128);
        QVERIFY(config.proxyNeedsAuth());
        QCOMPARE(config.proxyUser(), QStringLiteral("alice"));

        // A SOCKS proxy does carry these values, so they replace those of the HTTP proxy,
        // including the need for authentication.
        config.setProxyType(QNetworkProxy::Socks5Proxy, QStringLiteral("socks.example.org"), 1080, false, QString());
        QCOMPARE(config.proxyHostName(), QStringLiteral("socks.example.org"));
        QVERIFY(!config.proxyNeedsAuth());

        SystemProxyTheme systemProxy;
        Theme *previous = ThemeSwapConfigFile::exchange(&systemProxy);
        // The answer is kept and compared only after the theme has been put back. A failing
        // QCOMPARE returns from the function at once and would leave the instance pointing at a
        // destroyed local object.
        const int forced = config.proxyType();
        ThemeSwapConfigFile::exchange(previous);
        // The stored type is still SOCKS 5, so the 0 comes from the theme.
        QCOMPARE(forced, 0);
    }

    void excludeFiles_data()
    {
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("userListRegistered");
        // With no list present the path still names sync-exclude.lst, but the missing file is not
        // registered. Streaming a plain literal works here because Qt Test turns it into a
        // QString.
        QTest::newRow("none") << QStringList() << "sync-exclude.lst" << false;
        QTest::newRow("legacy only") << QStringList{QStringLiteral("exclude.lst")} << "exclude.lst" << true;
        // When both exist, the newer name wins and the legacy file is ignored.
        QTest::newRow("both") << QStringList{QStringLiteral("exclude.lst"), QStringLiteral("sync-exclude.lst")}
                              << "sync-exclude.lst" << true;
    }

    void excludeFiles()
    {
        QFETCH(QStringList, present);
        QFETCH(QString, expected);
        QFETCH(bool, userListRegistered);
        const QDir dir(ConfigFile::configPath());
        // init() removes only the settings file, so lists written by an earlier row have to go
        // here.
        for (const QString &name : {QStringLiteral("exclude.lst"), QStringLiteral("sync-exclude.lst")}) {
            QFile::remove(dir.filePath(name));
        }
        for (const QString &name : std::as_const(present)) {
            QFile file(dir.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            // Each list gets one pattern made from its own name: exclude.lst holds *.exclude and
            // sync-exclude.lst holds *.syncexclude. A match therefore tells which list was loaded.
            // The file is closed, and so written, at the end of each turn.
            file.write(QStringLiteral("*.%1\n").arg(QString(name).remove(QLatin1Char('-')).remove(QStringLiteral(".lst"))).toUtf8());
        }

        const ConfigFile config;
        QCOMPARE(config.excludeFile(ConfigFile::UserScope), dir.absoluteFilePath(expected));
        QCOMPARE(config.excludeFile(ConfigFile::SystemScope),
            QCoreApplication::applicationDirPath() + QStringLiteral("/sync-exclude.lst"));

        Test::LogCapture log;
        ExcludedFiles excludes;
        ConfigFile::setupDefaultExcludeFilePaths(excludes);
        // The system list beside this program does not exist, yet it is registered:
        // reading it fails.
        QVERIFY(!excludes.reloadExcludeFiles());
        QVERIFY(log.contains(QStringLiteral("Adding system ignore list to csync:")));
        QCOMPARE(log.contains(QStringLiteral("Adding user defined ignore list to csync:")), userListRegistered);
        const QString expectedPattern = QString(expected).remove(QLatin1Char('-')).remove(QStringLiteral(".lst"));
        // The user list has to work even though reloading reported failure because of the system
        // list. In the row without files, a.syncexclude must not be excluded.
        QCOMPARE(excludes.isExcludedRemote(QString(QStringLiteral("/base/a.") + expectedPattern), u"/base/", false, ItemTypeFile),
            userListRegistered);
    }

    void excludeFileOfUnknownScope()
    {
        Test::LogCapture log;
        // The cast makes a scope the function does not handle. The assertion logs a critical
        // message and execution goes on, so the caller receives an empty path.
        QCOMPARE(ConfigFile().excludeFile(ConfigFile::Scope(2)), QString());
        QVERIFY(log.contains(QtCriticalMsg, QStringLiteral("ASSERT: \"false\"")));
    }

    void backup_data()
    {
        QTest::addColumn<QString>("version");
        QTest::newRow("with version") << "7.1.1.9";
        QTest::newRow("without version") << QString();
    }

    void backup()
    {
        QFETCH(QString, version);
        ConfigFile config;
        // This also creates the settings file, which init() removed. Without it backup() would
        // have nothing to copy.
        config.setClientVersionWithBuildNumberString(version);
        // Two calls in the same second share one name; the second copies nothing.
        QByteArray original;
        QString first;
        QString second;
        // The name has a resolution of one second, so two calls on either side of a second's
        // change get different names. The loop then tries again, up to three times. Storing a new
        // value in between makes an overwritten copy detectable, and the original is read anew
        // because the previous turn changed the file.
        for (int attempt = 0; attempt < 3 && (first.isEmpty() || first != second); ++attempt) {
            original = readSettingsFile();
            first = config.backup();
            store({{QStringLiteral("changed"), attempt}});
            second = config.backup();
        }
        QCOMPARE(second, first);
        static const QRegularExpression name(QStringLiteral("^tessaryn\\.cfg\\.backup_\\d{8}_\\d{6}(.*)$"));
        const auto match = name.match(QFileInfo(first).fileName());
        QVERIFY2(match.hasMatch(), qPrintable(first));
        QCOMPARE(match.captured(1), version.isEmpty() ? QString() : QLatin1Char('_') + version);
        QCOMPARE(QFileInfo(first).absolutePath() + QLatin1Char('/'), ConfigFile::configPath());
        QFile copy(first);
        QVERIFY(copy.open(QIODevice::ReadOnly));
        // The copy must hold the bytes from before the change, which shows that the second call
        // left it alone.
        QCOMPARE(copy.readAll(), original);
        QFile::remove(first);
    }

    void backupWithoutSettingsFile()
    {
        // The returned path is only the name a backup would have. It is not proof that a copy
        // exists, so a caller that needs one has to check the file.
        const QString path = ConfigFile().backup();
        QVERIFY(!path.isEmpty());
        QVERIFY(!QFileInfo::exists(path));
    }

    void setConfDir()
    {
        // The directory is static and serves all ConfigFile objects, so it is remembered here and
        // put back at the end for the tests that follow.
        const QString original = ConfigFile::configPath();
        QTemporaryDir dir;
        QVERIFY(!ConfigFile::setConfDir(QString()));
        const QString file = dir.filePath(QStringLiteral("a-file"));
        // Creates an empty file: the temporary QFile is closed again at the end of the statement.
        QFile(file).open(QIODevice::WriteOnly);
        QVERIFY(!ConfigFile::setConfDir(file));
        // Neither refused call, with an empty path or with a file, may have changed the directory
        // in use.
        QCOMPARE(ConfigFile::configPath(), original);

        Test::LogCapture log;
        // Both new and conf are missing, so the parent directory has to be created too.
        const QString missing = dir.filePath(QStringLiteral("new/conf"));
        QVERIFY(ConfigFile::setConfDir(missing));
        QVERIFY(QFileInfo(missing).isDir());
        QCOMPARE(ConfigFile::configPath(), missing + QLatin1Char('/'));
        QVERIFY(log.contains(QtInfoMsg, QStringLiteral("Using custom config dir")));
        // Storing a value shows that writes follow the new directory, not just that configPath()
        // reports it.
        ConfigFile().setMonoIcons(true);
        QVERIFY(QFileInfo::exists(missing + QStringLiteral("/tessaryn.cfg")));

        QVERIFY(ConfigFile::setConfDir(original));
        QCOMPARE(ConfigFile::configPath(), original);
    }

    void windowGeometry()
    {
        QWidget saved;
        saved.setObjectName(QStringLiteral("mainWindow"));
        saved.setGeometry(40, 50, 640, 480);
        saved.show();
        // The window has to be on screen before its geometry is saved, since the window system may
        // still adjust it while it is being shown.
        QVERIFY(QTest::qWaitForWindowExposed(&saved));
        ConfigFile().saveGeometry(&saved);
        QVERIFY(ConfigFile::makeQSettings().contains(QStringLiteral("mainWindow/geometry")));

        QWidget restored;
        // The object name is the only link between the two widgets: it forms the key
        // mainWindow/geometry.
        restored.setObjectName(QStringLiteral("mainWindow"));
        // Starts from a different size, so that 640 by 480 afterwards can only come from the
        // stored geometry.
        restored.resize(100, 100);
        ConfigFile().restoreGeometry(&restored);
        QCOMPARE(restored.size(), QSize(640, 480));

        // Nothing stored: the widget keeps its size.
        QWidget other;
        other.setObjectName(QStringLiteral("otherWindow"));
        other.resize(123, 45);
        ConfigFile().restoreGeometry(&other);
        QCOMPARE(other.size(), QSize(123, 45));
    }

    void headerGeometry()
    {
        QStandardItemModel model(2, 3);
        QTableView savedView;
        savedView.setModel(&model);
        QHeaderView *header = savedView.horizontalHeader();
        header->setObjectName(QStringLiteral("activityHeader"));
        header->resizeSection(1, 222);
        // moveSection() takes visual positions. Moving the first of three columns to the end gives
        // the order 1, 2, 0, so section 0 is later expected at visual index 2.
        header->moveSection(0, 2);
        ConfigFile().saveGeometryHeader(header);
        // A null header is accepted and does nothing, so callers need no check of their own.
        ConfigFile().saveGeometryHeader(nullptr);

        QTableView restoredView;
        restoredView.setModel(&model);
        QHeaderView *restored = restoredView.horizontalHeader();
        restored->setObjectName(QStringLiteral("activityHeader"));
        QVERIFY(ConfigFile().restoreGeometryHeader(restored));
        QCOMPARE(restored->sectionSize(1), 222);
        QCOMPARE(restored->visualIndex(0), 2);

        // The new name has no stored state, and the return value is how a caller learns that it
        // has to lay out the header itself.
        restored->setObjectName(QStringLiteral("neverSaved"));
        QVERIFY(!ConfigFile().restoreGeometryHeader(restored));
    }

    void unnamedWidgetsAreStoredAtTheTopLevel()
    {
        Test::LogCapture log;
        QWidget widget;
        // The widget has no name. The assertion logs its condition as a critical message, but
        // execution continues and the geometry is still saved.
        ConfigFile().saveGeometry(&widget);
        QVERIFY(log.contains(QtCriticalMsg, QStringLiteral("!w->objectName().isNull()")));
        QStandardItemModel model(1, 1);
        QTableView view;
        view.setModel(&model);
        ConfigFile().saveGeometryHeader(view.horizontalHeader());
        QVERIFY(log.contains(QtCriticalMsg, QStringLiteral("!header->objectName().isEmpty()")));
        // Without a name there is no group in front, so the key is plain geometry where a named
        // window gives mainWindow/geometry.
        QVERIFY(ConfigFile::makeQSettings().contains(QStringLiteral("geometry")));
    }

    void httpLogSwitch()
    {
        ConfigFile config;
        // Nothing stored: off, stored as off, and the rule is gone.
        config.configureHttpLogging();
        QCOMPARE(ConfigFile::makeQSettings().value(QStringLiteral("logHttp")).toBool(), false);
        QVERIFY(ConfigFile::makeQSettings().contains(QStringLiteral("logHttp")));
        QVERIFY(!lcHttpLogProbe().isInfoEnabled());

        // A call with a value both stores the switch and applies the logging rule at once, as the
        // probe category shows.
        config.configureHttpLogging(true);
        QVERIFY(lcHttpLogProbe().isInfoEnabled());
        // Without a value the stored switch applies again.
        config.configureHttpLogging();
        QVERIFY(lcHttpLogProbe().isInfoEnabled());
        // Switching off has to remove the rule as well as store the value. The probe checks the
        // first and logHttp() the second.
        config.configureHttpLogging(false);
        QVERIFY(!lcHttpLogProbe().isInfoEnabled());
        QVERIFY(!config.logHttp());
    }

    void damagedFileKeepsItsContent_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("state");

        const QString damaged = QStringLiteral("is damaged");
        // monoIcons stands on a line without an equals sign. The version comes before the damage
        // in each of these contents, so the test can expect it to be readable.
        QTest::newRow("line without value") << QByteArray("[General]\nclientVersion=3.0\nmonoIcons\n[Tessaryn]\nremotePollInterval=60000\n") << damaged;
        QTest::newRow("binary garbage") << QByteArray("[General]\nclientVersion=3.0\n\x01\xff\xfe\x80\n[Tessaryn]\nremotePollInterval=60000\n") << damaged;
        // Kept as an array because a QByteArray made from a plain pointer would end at the nul.
        // sizeof also counts the terminator, hence the minus one.
        static const char withNul[] = "[General]\nclientVersion=3.0\nui\0Language=de\n[Tessaryn]\nremotePollInterval=60000\n";
        QTest::newRow("nul byte") << QByteArray(withNul, sizeof(withNul) - 1) << damaged;
        QTest::newRow("open group header") << QByteArray("[General]\nclientVersion=3.0\n[Tessaryn\nremotePollInterval=60000\n") << damaged;
        // The equals sign lets the open header pass for a key with a value, so a check that only
        // looks for lines without one would miss it.
        QTest::newRow("open group header with =") << QByteArray("[General]\nclientVersion=3.0\n[Tess=aryn\nremotePollInterval=60000\n") << damaged;
        // A lone 0xE9 followed by a line end is not a valid UTF-8 sequence, although the line has
        // the proper form of key and value.
        QTest::newRow("value not UTF-8") << QByteArray("[General]\nclientVersion=3.0\n[Proxy]\nuser=caf\xe9\n") << damaged;

        // Every value reads; only writing would lose text.
        const QString unkeepable = QStringLiteral("holds comments or line ends that saving would drop");
        QTest::newRow("comment line") << QByteArray("[General]\n; keep me\nclientVersion=3.0\n[Tessaryn]\nremotePollInterval=60000\n") << unkeepable;
        // The hash sign is indented, so comments have to be recognised after leading blanks too.
        QTest::newRow("hash comment line") << QByteArray("[General]\nclientVersion=3.0\n  # and me\n[Tessaryn]\nremotePollInterval=60000\n") << unkeepable;
        QTest::newRow("carriage returns only") << QByteArray("[General]\rclientVersion=3.0\r[Tessaryn]\rremotePollInterval=60000\r") << unkeepable;
    }

    // Whatever the order of reads and writes: the toolkit tells a parse's
    // trouble only to the first reader, so the guard must not rely on it.
    void damagedFileKeepsItsContent()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, state);

        const QString path = ConfigFile::configFile();
        QVERIFY(writeRawSettingsFile(path, content));
        Test::LogCapture log;
        ConfigFile config;
        // What can be read still is.
        QCOMPARE(config.clientVersionWithBuildNumberString(), QStringLiteral("3.0"));
        const QString unreadable = QStringLiteral("The settings file %1 %2; settings that cannot be read use their defaults").arg(path, state);
        // The comparison of two truth values covers both kinds of row: a damaged file must cause
        // this warning on reading, and a file that only cannot be kept must not, because its
        // values all read.
        QVERIFY2(log.contains(QtWarningMsg, unreadable) == state.startsWith(QLatin1String("is damaged")), qPrintable(log.dump()));

        // Goes through separate ways of writing: a plain switch, the proxy values, an interval in
        // a connection's group and a window's geometry. Each one has to respect the same guard.
        const auto writeEverything = [&config] {
            config.setMonoIcons(true);
            config.setProxyType(QNetworkProxy::HttpProxy, QStringLiteral("h"), 1, false, QString());
            config.setRemotePollInterval(10s);
            QWidget window;
            window.setObjectName(QStringLiteral("MainWindow"));
            config.saveGeometry(&window);
        };
        writeEverything();
        // Compares bytes and not parsed values, as comments and line ends would not show up in a
        // parsed comparison.
        QCOMPARE(VXS::Test::readFile(path), content);
        QVERIFY2(log.contains(QtWarningMsg,
                     QStringLiteral("The settings file %1 %2; monoIcons is not saved so that the file keeps its content").arg(path, state)),
            qPrintable(log.dump()));

        // Written anew, the file is parsed again by the first writer.
        QVERIFY(writeRawSettingsFile(path, content));
        writeEverything();
        QCOMPARE(VXS::Test::readFile(path), content);
    }

    // Windows editors start the file with a byte-order mark and end lines with
    // CR LF; the toolkit reads both, and only they are lost on writing.
    void windowsTextIsNoDamage_data()
    {
        QTest::addColumn<QByteArray>("content");
        // A hexadecimal escape runs on for as long as hex digits follow. The bracket is none, so
        // the mark ends where it should.
        QTest::newRow("byte-order mark") << QByteArray("\xef\xbb\xbf[General]\nclientVersion=3.0\n");
        QTest::newRow("CR LF line ends") << QByteArray("[General]\r\nclientVersion=3.0\r\n");
    }

    void windowsTextIsNoDamage()
    {
        QFETCH(QByteArray, content);
        const QString path = ConfigFile::configFile();
        QVERIFY(writeRawSettingsFile(path, content));
        Test::LogCapture log;
        ConfigFile config;
        QCOMPARE(config.clientVersionWithBuildNumberString(), QStringLiteral("3.0"));
        // This write has to succeed, unlike those in the previous test. The checks after it make
        // sure that the old value survives beside the new one.
        config.setMonoIcons(true);
        QVERIFY(config.monoIcons());
        QCOMPARE(config.clientVersionWithBuildNumberString(), QStringLiteral("3.0"));
        QVERIFY2(!log.contains(QtWarningMsg, QStringLiteral("The settings file")), qPrintable(log.dump()));
    }

    void unreadableFileKeepsItsContent()
    {
        // The unprivileged child could replace the file in this folder, but must not.
        QTemporaryDir shared;
        // Qt's permission flags use one hexadecimal digit each for owner, user, group and others,
        // and 7 grants reading, writing and entering. A temporary directory is otherwise open to
        // its owner alone, which would keep the child out.
        QVERIFY(QFile::setPermissions(shared.path(), QFileDevice::Permissions(0x7777)));
        const QString path = shared.filePath(QStringLiteral("tessaryn.cfg"));
        const QByteArray content("[General]\nclientVersion=3.0\nmonoIcons=false\n");
        QVERIFY(writeRawSettingsFile(path, content));
        // An empty set of permissions denies access to everyone but a privileged user, which is
        // why the check needs an unprivileged child. It comes after writing, since writing needs
        // the permissions.
        QVERIFY(QFile::setPermissions(path, QFileDevice::Permissions()));

        const auto outcome = Test::ChildProcess::runUnprivileged(QStringLiteral("unreadableSettings"), {},
            {{QStringLiteral("VX_CONF_DIR"), shared.path()}});
        QVERIFY2(outcome.started && !outcome.crashed, outcome.standardError.constData());
        // An exit code of 2 or 3 comes from the checks in the child scenario, and its error output
        // is shown as the reason.
        QVERIFY2(outcome.exitCode == 0, outcome.standardError.constData());
        QVERIFY2(outcome.standardError.contains(
                     QStringLiteral("The settings file %1 cannot be read; settings that cannot be read use their defaults").arg(path).toUtf8()),
            outcome.standardError.constData());
        QVERIFY2(outcome.standardError.contains("cannot be read; monoIcons is not saved"), outcome.standardError.constData());
        // Reading back needs permission again, as this process may be running without privileges
        // itself.
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        QCOMPARE(VXS::Test::readFile(path), content);
    }

    // Written values are read back at once, also when writes follow each other
    // within the file system's time resolution and keep the file's size.
    void writtenValueIsReadAtOnce()
    {
        ConfigFile config;
        // All values from 10 to 39 have two digits, so the file keeps its size and a change cannot
        // be recognised by size alone.
        for (int count = 10; count < 40; ++count) {
            config.setAutomaticDeleteOldLogs(count);
            QCOMPARE(config.automaticDeleteOldLogs(), count);
            // A second object has to see the value too, not only the one that wrote it.
            QCOMPARE(ConfigFile().automaticDeleteOldLogs(), count);
        }
    }

    // The file is judged once per state, and any new state is judged again:
    // one put in its place with the same size and time, or one changed in place
    // within the same microsecond.
    void everyNewStateOfTheFileIsJudged_data()
    {
        QTest::addColumn<bool>("replaced");
        QTest::newRow("replaced, same size and time") << true;
        QTest::newRow("changed in place a nanosecond later") << false;
    }

    void everyNewStateOfTheFileIsJudged()
    {
        QFETCH(bool, replaced);
        const QString path = ConfigFile::configFile();
        const QByteArray clean("[General]\nclientVersion=3.0\nuiLanguage=de\n");
        // Has the same length as the other content: a semicolon replaces the u of uiLanguage and
        // turns the line into a comment, which makes the file one that must not be rewritten.
        const QByteArray commented("[General]\nclientVersion=3.0\n;iLanguage=de\n");
        QVERIFY(writeRawSettingsFile(path, clean));
        ConfigFile config;
        // Reading first makes the first state of the file judged as writable. Without it, the
        // later refusal would not show that the new state was judged again.
        QCOMPARE(config.uiLanguage(), QStringLiteral("de"));
        const auto before = fileStatus(path);
        QVERIFY(before);

        // The first entry leaves the access time alone, and the second carries the modification
        // time of the first state over to the new one.
        struct timespec times[2] = {{0, UTIME_OMIT}, before->st_mtim};
        if (replaced) {
            const QString next = path + QStringLiteral(".next");
            VX_WRITE_FILE(next, commented);
            // The time is set before the rename, which keeps it. The file thus appears under its
            // final name with the old size and time at once, and only the inode differs.
            QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(next).constData(), times, 0), 0);
            QCOMPARE(::rename(QFile::encodeName(next).constData(), QFile::encodeName(path).constData()), 0);
        } else {
            QFile file(path);
            // ReadWrite does not truncate, so the content is overwritten in the same inode and,
            // being of equal length, keeps its size.
            QVERIFY(file.open(QIODevice::ReadWrite));
            QCOMPARE(file.write(commented), commented.size());
            // Closing writes out the buffered bytes. Done after setting the time, that write would
            // replace it with the current time.
            file.close();
            // Moves the time by a single nanosecond. At 999999999 it goes down instead of up,
            // because the field must stay below one second and the seconds must not change.
            times[1].tv_nsec += times[1].tv_nsec < 999999999 ? 1 : -1;
            QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
        }
        const auto after = fileStatus(path);
        QVERIFY(after);
        QCOMPARE(after->st_size, before->st_size);
        // These checks make sure that the setup worked: a replaced file differs in its inode only,
        // a changed one in its nanoseconds only. Otherwise the test could pass for another reason.
        QCOMPARE(after->st_ino != before->st_ino, replaced);
        QCOMPARE(after->st_mtim.tv_sec, before->st_mtim.tv_sec);
        QCOMPARE(after->st_mtim.tv_nsec == before->st_mtim.tv_nsec, replaced);

        // The setter must refuse now, because saving would drop the comment. A judgement kept from
        // the first state would let it rewrite the file.
        config.setMonoIcons(true);
        QCOMPARE(VXS::Test::readFile(path), commented);
    }

    // A large value costs one reading of the file for each state of it, not
    // one for each getter.
    void gettersReadTheFileOncePerState()
    {
        const QString path = ConfigFile::configFile();
        // 4 << 20 is 4194304, so the value takes 4 MiB and far outweighs whatever else the process
        // reads meanwhile.
        const QByteArray content = "[General]\nclientVersion=3.0\nuiLanguage=" + QByteArray(4 << 20, 'x') + "\n";
        QVERIFY(writeRawSettingsFile(path, content));
        ConfigFile config;
        const qint64 before = bytesReadByProcess();
        for (int i = 0; i < 50; ++i) {
            QCOMPARE(config.clientVersionWithBuildNumberString(), QStringLiteral("3.0"));
        }
        const qint64 read = bytesReadByProcess() - before;
        // Fifty readings would come to about 200 MiB, while the limit is about 12 MiB. That leaves
        // room for more than one pass over the file but not for one with each getter.
        QVERIFY2(read < 3 * content.size(), qPrintable(QString::number(read)));
    }

    void networkTimeoutFromEnvironment()
    {
        // A positive TESSARYN_TIMEOUT wins; anything else leaves the default.
        static const QHash<QByteArray, int> expectations = {{"120", 120}, {"300", 300}, {"0", 300}, {"-5", 300}, {"soon", 300}};
        const QByteArray value = qgetenv("TESSARYN_TIMEOUT");
        // A registration with a value missing from the table expects -1 and fails, so a new value
        // has to be added in both places. The variable cannot be set here, as the timeout has
        // already been read by then.
        const int expected = qEnvironmentVariableIsSet("TESSARYN_TIMEOUT") ? expectations.value(value, -1) : 300;
        QCOMPARE(AbstractNetworkJob::httpTimeout.count(), expected);
        // The constant stays at 300 s whatever the environment says. Only httpTimeout follows the
        // variable.
        QCOMPARE(AbstractNetworkJob::DefaultHttpTimeout, 300s);
    }
};

VX_TEST_MAIN(TestConfigFile)
#include "testconfigfile.moc"
