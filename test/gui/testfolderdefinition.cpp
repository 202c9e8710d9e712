// Folder definitions: path normalising, the derived display name, and the keys
// of a definition's settings group as they are written and read back.

#include "gui/folders/folderdefinition.h"

#include "libsync/theme.h"

#include "support/testmain.h"

#include <QtCore/QDir>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>

#include <memory>

using namespace VXS;

namespace {

// Both the settings checks and the getter checks compare against this one URL, so a definition
// that is saved and loaded again has to give it back unchanged.
const QUrl davUrl(QStringLiteral("https://cloud.example/dav/spaces/abc"));

// The id matches the last part of the group opened by group() and the id the tests hand to load().
// Without an argument the display name is empty, which is what makes displayName() derive one from
// the target path.
FolderDefinition definition(const QString &displayName = {})
{
    return FolderDefinition(QByteArrayLiteral("folder-1"), davUrl, QStringLiteral("space-1"), displayName);
}

} // namespace

class TestFolderDefinition : public QObject
{
    Q_OBJECT

    QTemporaryDir _dir;
    // Held by pointer because group() replaces the whole object. A reference from an earlier
    // group() call is dangling once group() runs again.
    std::unique_ptr<QSettings> _settings;

    /** A fresh settings file with the definition's group begun, as the folder manager opens it. */
    QSettings &group()
    {
        _settings = std::make_unique<QSettings>(_dir.filePath(QStringLiteral("folders.cfg")), QSettings::IniFormat);
        // Successive calls use the same file name, so keys from an earlier data row or test would
        // still be there. clear() wipes the whole file, not just one group.
        _settings->clear();
        // From here on keys are relative to this group: "paused" means
        // Accounts/0/Folders/folder-1/paused. save() and load() use bare key names and rely on the
        // group being open.
        _settings->beginGroup(QStringLiteral("Accounts/0/Folders/folder-1"));
        return *_settings;
    }

private Q_SLOTS:
    // A target path gets a leading slash if it has none and loses at most one trailing slash. The
    // root is the exception, keeping its only slash, and an empty path becomes the root.
    void targetPathIsNormalised_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("stored");
        QTest::newRow("empty") << QString() << "/";
        QTest::newRow("root") << "/" << "/";
        QTest::newRow("relative with trailing slash") << "Documents/Work/" << "/Documents/Work";
        // Only one slash is taken off the end, so "a//" gains one in front and keeps one behind:
        // "/a/".
        QTest::newRow("only one trailing slash dropped") << "a//" << "/a/";
        QTest::newRow("already normal") << "/x/y" << "/x/y";
    }
    void targetPathIsNormalised()
    {
        QFETCH(QString, given);
        QFETCH(QString, stored);
        auto d = definition();
        d.setTargetPath(given);
        QCOMPARE(d.targetPath(), stored);
    }

    // The local path follows the opposite rule to the target path: it ends in a slash, so a file
    // name can be appended directly. An empty path becomes "/", hence an unset local path reads
    // the same as the root.
    void localPathIsNormalised_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("stored");
        // Separators are the platform's: a backslash is a file-name character here.
        QTest::newRow("native separators") << QDir::toNativeSeparators(QStringLiteral("/home/u/Sync")) << "/home/u/Sync/";
        QTest::newRow("trailing slash kept single") << "/home/u/Sync/" << "/home/u/Sync/";
        QTest::newRow("empty") << QString() << "/";
    }
    void localPathIsNormalised()
    {
        QFETCH(QString, given);
        QFETCH(QString, stored);
        auto d = definition();
        d.setLocalPath(given);
        QCOMPARE(d.localPath(), stored);
    }

    // The rows go by precedence: a stored name wins, then the last part of the target path, and
    // the application's name stands in when the target is the root and has no last part.
    void displayNameIsDerived_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("shown");
        QTest::newRow("explicit") << "Mine" << "/Documents/Work" << "Mine";
        QTest::newRow("last part of the target") << QString() << "/Documents/Work" << "Work";
        QTest::newRow("root target") << QString() << "/" << Theme::instance()->appNameGUI();
    }
    void displayNameIsDerived()
    {
        QFETCH(QString, stored);
        QFETCH(QString, target);
        QFETCH(QString, shown);
        auto d = definition(stored);
        d.setTargetPath(target);
        QCOMPARE(d.displayName(), shown);
    }

    // Opening a journal replaces a file that is no database: a path that names
    // anything but a journal's own file in the folder gives way to the default.
    void journalPathNamesOnlyAJournalInTheFolder_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("taken");
        const QString fallback = QStringLiteral(".sync_journal.db");
        QTest::newRow("journal name") << ".sync_1.db" << ".sync_1.db";
        QTest::newRow("default name") << fallback << fallback;
        // Empty means that no journal has been chosen yet. It is kept as it is and not swapped for
        // the default name, so callers can still tell the two apart.
        QTest::newRow("not set yet") << QString() << QString();
        QTest::newRow("user's file") << "mynotes.txt" << fallback;
        QTest::newRow("climbing out") << "../outside.txt" << fallback;
        // The last part alone would pass as a journal name; it is the directory in front that
        // makes the path unacceptable.
        QTest::newRow("journal name beside the folder") << "../.sync_1.db" << fallback;
        QTest::newRow("in a subfolder") << "sub/.sync_1.db" << fallback;
        // This text begins with .sync_ and ends in .db, so looking at its two ends is not enough.
        // On Windows the backslashes would split it into parts that climb out of the folder, and
        // it is refused on other platforms too.
        QTest::newRow("through a Windows separator") << ".sync_\\..\\x.db" << fallback;
        QTest::newRow("absolute") << "/var/j.db" << fallback;
        // SQLite keeps its write-ahead log under the database's name plus "-wal". The start
        // matches a journal, but the file is not the database itself.
        QTest::newRow("side file of a journal") << ".sync_1.db-wal" << fallback;
    }
    void journalPathNamesOnlyAJournalInTheFolder()
    {
        QFETCH(QString, given);
        QFETCH(QString, taken);
        auto d = definition();
        d.setLocalPath(QStringLiteral("/home/u/Sync"));
        d.setJournalPath(given);
        QCOMPARE(d.journalPath(), taken);
        // An unset journal path names no file, so there is no absolute path to compare.
        if (!taken.isEmpty()) {
            QCOMPARE(d.absoluteJournalPath(), QStringLiteral("/home/u/Sync/") + taken);
        }

        // The same when read from the settings, which keep what they hold.
        auto &settings = group();
        // Written straight into the settings, past setJournalPath(), so that load() meets the raw
        // text and has to apply the rule itself.
        settings.setValue("journalPath", given);
        QCOMPARE(FolderDefinition::load(settings, d.id()).journalPath(), taken);
        QCOMPARE(settings.value("journalPath").toString(), given);
    }

    // The constructor without an id makes one up. Its text is a UUID without braces: 32 hex digits
    // and 4 hyphens, 36 characters. Two definitions with equal arguments must still differ, as the
    // id names the settings group.
    void newDefinitionsGetDistinctUuidIds()
    {
        const FolderDefinition a(davUrl, QString(), QString());
        const FolderDefinition b(davUrl, QString(), QString());
        QCOMPARE(a.id().size(), 36);
        QCOMPARE(b.id().size(), 36);
        QVERIFY(!a.id().startsWith('{'));
        // QUuid::fromString() answers a null UUID for text it cannot parse, so this checks the
        // form and not just the length.
        QVERIFY(!QUuid::fromString(QString::fromLatin1(a.id())).isNull());
        QVERIFY(a.id() != b.id());
    }

    // The values set here differ from what an empty group loads, so a key that save() left out
    // would show up as a mismatch. The deployed flag is the exception: it is left at false.
    void saveWritesEveryKey()
    {
        auto d = definition();
        d.setLocalPath(QStringLiteral("/home/u/Sync"));
        d.setTargetPath(QStringLiteral("/Documents/Work"));
        d.setJournalPath(QStringLiteral(".sync_1.db"));
        d.setPaused(true);
        d.setPriority(100);
        d.setVirtualFilesMode(Vfs::WindowsCfApi);
        auto &settings = group();
        FolderDefinition::save(settings, d);

        QCOMPARE(settings.value("localPath").toString(), QStringLiteral("/home/u/Sync/"));
        QCOMPARE(settings.value("journalPath").toString(), QStringLiteral(".sync_1.db"));
        QCOMPARE(settings.value("targetPath").toString(), QStringLiteral("/Documents/Work"));
        QCOMPARE(settings.value("spaceId").toString(), QStringLiteral("space-1"));
        QCOMPARE(settings.value("davUrl").toUrl(), davUrl);
        // No name was given, yet save() writes the derived one. That turns it into an explicit
        // name on the next load.
        QCOMPARE(settings.value("displayString").toString(), QStringLiteral("Work"));
        QCOMPARE(settings.value("paused").toBool(), true);
        QCOMPARE(settings.value("deployed").toBool(), false);
        QCOMPARE(settings.value("priority").toUInt(), 100u);
        // The mode is stored as text and not as the enumerator's number, so renumbering the enum
        // would not change what existing files mean.
        QCOMPARE(settings.value("virtualFilesMode").toString(), QStringLiteral("wincfapi"));
    }

    void roundTripStoresTheDerivedName()
    {
        auto d = definition();
        d.setLocalPath(QStringLiteral("/home/u/Sync"));
        d.setTargetPath(QStringLiteral("/Documents/Work"));
        d.setPriority(50);
        auto &settings = group();
        FolderDefinition::save(settings, d);
        settings.sync();

        const auto loaded = FolderDefinition::load(settings, QByteArrayLiteral("folder-1"));
        QCOMPARE(loaded.id(), QByteArrayLiteral("folder-1"));
        QCOMPARE(loaded.localPath(), d.localPath());
        QCOMPARE(loaded.targetPath(), d.targetPath());
        QCOMPARE(loaded.webDavUrl(), davUrl);
        QCOMPARE(loaded.spaceId(), QStringLiteral("space-1"));
        QCOMPARE(loaded.priority(), 50u);
        QCOMPARE(loaded.virtualFilesMode(), Vfs::Off);
        // The default mode is written out too, as "off", and is not left as a missing key.
        QCOMPARE(settings.value("virtualFilesMode").toString(), QStringLiteral("off"));
        // The stored name is now explicit: another target keeps it.
        auto renamedTarget = loaded;
        renamedTarget.setTargetPath(QStringLiteral("/Elsewhere"));
        QCOMPARE(renamedTarget.displayName(), QStringLiteral("Work"));
    }

    // Two passes are needed. With a key already present, save() must neither overwrite nor remove
    // it; in a cleared group it must not create one.
    void emptySpaceIdWritesNoKey()
    {
        FolderDefinition d(QByteArrayLiteral("folder-1"), davUrl, QString(), QString());
        auto &settings = group();
        settings.setValue("spaceId", "left-alone");
        FolderDefinition::save(settings, d);
        QCOMPARE(settings.value("spaceId").toString(), QStringLiteral("left-alone"));

        // This call destroys the object that settings refers to, so only fresh may be used below.
        auto &fresh = group();
        FolderDefinition::save(fresh, d);
        QVERIFY(!fresh.contains("spaceId"));
        QCOMPARE(FolderDefinition::load(fresh, d.id()).spaceId(), QString());
    }

    void modeTextIsRead_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<Vfs::Mode>("mode");
        QTest::newRow("wincfapi") << QVariant("wincfapi") << Vfs::WindowsCfApi;
        QTest::newRow("off") << QVariant("off") << Vfs::Off;
        // The stored text is its own vocabulary: the enumerator's C++ name is not understood and
        // reads as off, like other unknown text.
        QTest::newRow("enumerator name") << QVariant("WindowsCfApi") << Vfs::Off;
        QTest::newRow("other text") << QVariant("suffix") << Vfs::Off;
        QTest::newRow("missing") << QVariant() << Vfs::Off;
    }
    void modeTextIsRead()
    {
        QFETCH(QVariant, stored);
        QFETCH(Vfs::Mode, mode);
        auto &settings = group();
        // The invalid variant stands for a key that was never written, so nothing is stored for
        // that row.
        if (stored.isValid()) {
            settings.setValue("virtualFilesMode", stored);
        }
        QCOMPARE(FolderDefinition::load(settings, QByteArrayLiteral("folder-1")).virtualFilesMode(), mode);
    }

    // The id comes from the argument, not from the group: "x" is returned although the open group
    // ends in folder-1. The name falls through to the application's because the default target is
    // the root.
    void emptyGroupLoadsDefaults()
    {
        const auto d = FolderDefinition::load(group(), QByteArrayLiteral("x"));
        QCOMPARE(d.id(), QByteArrayLiteral("x"));
        QCOMPARE(d.localPath(), QStringLiteral("/"));
        QCOMPARE(d.targetPath(), QStringLiteral("/"));
        QCOMPARE(d.journalPath(), QString());
        QVERIFY(d.webDavUrl().isEmpty());
        QVERIFY(!d.paused());
        QVERIFY(!d.isDeployed());
        QCOMPARE(d.priority(), 0u);
        QCOMPARE(d.displayName(), Theme::instance()->appNameGUI());
    }

    // load() changes the settings it reads: it removes the old version key from the group.
    // Settings passed to it must therefore be writable, and the other keys are still read as
    // usual.
    void legacyVersionKeyIsDropped()
    {
        auto &settings = group();
        settings.setValue("version", 3);
        settings.setValue("deployed", true);
        const auto d = FolderDefinition::load(settings, QByteArrayLiteral("folder-1"));
        QVERIFY(!settings.contains("version"));
        QVERIFY(d.isDeployed());
    }
};

VX_TEST_MAIN(TestFolderDefinition)
#include "testfolderdefinition.moc"
