// The folder manager on a real settings file, real folders with the off backend
// and an account registered with the account manager against the loopback
// server: loading from the settings, lookups, adding from the wizard's
// description and removing one by one or with the account.

#include "gui/accounts/accountmanager.h"
#include "gui/accounts/accountstate.h"
#include "gui/folders/folder.h"
#include "gui/folders/folderdefinition.h"
#include "gui/folders/folderman.h"
#include "gui/scheduling/syncscheduler.h"
#include "gui/socketapi/socketapi.h"

#include "common/syncjournaldb.h"
#include "common/utility.h"
#include "libsync/account.h"
#include "libsync/configfile.h"
#include "libsync/graphapi/space.h"
#include "libsync/graphapi/spacesmanager.h"
#include "libsync/syncengine.h"
#include "libsync/syncfilestatustracker.h"
#include "plugins/vfs/win/cfapi/cfapitestcontrol.h"

#include "foldermanfixture.h"
#include "server/graphdrives.h"
#include "server/testserver.h"
#include "support/logcapture.h"
#include "support/rawjournaldb.h"
#include "support/recordingprompt.h"
#include "support/testcredentials.h"
#include "support/testfiles.h"
#include "support/testmain.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFileInfo>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtTest/QSignalSpy>

#include <memory>

#include <sys/stat.h>

using namespace VXS;
using namespace VXS::Test;

namespace {
// Relative name that definitionFor() puts into each definition. Some tests create this file by
// hand inside the local folder before the manager opens it, so both sides have to use the same
// name.
const QString journalName = QStringLiteral(".sync_folder.db");
}

// A journal in a directory the user may not write: the question comes back on
// Retry while the file cannot go and Abort gives up; Retry after the directory
// opened removes it. Prints the results and the questions, one a line.
VX_CHILD_SCENARIO(undeletableJournal)
{
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QString closed = dir.filePath(QStringLiteral("closed"));
    const QString journal = closed + QLatin1Char('/') + journalName;
    // Whether a file can be deleted depends on the mode of its directory, not on its own. So the
    // directory is switched: 0555 keeps the journal in place, 0755 lets it go.
    const auto setMode = [&closed](mode_t mode) { return ::chmod(QFile::encodeName(closed).constData(), mode) == 0; };
    // The journal has to be written before the directory is closed, because nothing can be created
    // in it afterwards. Exit code 2 means the setup failed; the parent test demands exit code 0
    // before it reads the output.
    if (!QDir().mkpath(closed) || !writeFile(journal, "journal") || !setMode(0555)) {
        return 2;
    }
    RecordingPrompt prompt;
    // Both answers are used up by the first call: Retry meets the directory still closed and leads
    // to a second question, then Abort ends it with false.
    prompt.answer(UserPrompt::Retry).answer(UserPrompt::Abort);
    const bool abortedResult = FolderMan::ensureJournalGone(journal);
    const bool keptAfterAbort = QFileInfo::exists(journal);
    // The directory opens as part of giving the answer. The first attempt of this call therefore
    // still fails and asks, and the attempt after Retry succeeds, which makes three questions in
    // all.
    prompt.answer(UserPrompt::Retry, [&] { setMode(0755); });
    const bool retriedResult = FolderMan::ensureJournalGone(journal);
    QStringList boxes = prompt.texts(RecordingPrompt::Kind::Question);
    for (const auto &asked : prompt.asked()) {
        if (asked.icon != UserPrompt::Icon::Warning || asked.buttons != (UserPrompt::Retry | UserPrompt::Abort)) {
            // An extra line breaks the parent's count of exactly five lines, so a box with the
            // wrong icon or buttons fails the test there without a check of its own.
            boxes.append(QStringLiteral("not a warning with Retry and Abort"));
        }
    }
    // The journal's path is printed because the temporary directory's name is known only in this
    // process, and the parent needs it to build the expected question text. One line of results,
    // one path and three questions make the five lines.
    printf("%d|%d|%d|%d\n%s\n%s\n", abortedResult, keptAfterAbort, retriedResult, QFileInfo::exists(journal), qPrintable(journal),
        qPrintable(boxes.join(QLatin1Char('\n'))));
    return 0;
}

// Each test starts from cleared settings, a new directory, a running server and a new manager, all
// made by init(). The usual path is addAccount(), then knowSpaces() if the folders are to be
// available, then storeDefinition() for each folder, and last setupFoldersFromConfig(), which
// turns the stored groups into folders. addAccount() has to come first because account() and the
// helpers built on it use _accountState, which is null until then.
class TestFolderMan : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> _dir;
    std::unique_ptr<TestServer> _server;
    std::unique_ptr<FolderMan> _folderMan;
    // Points to the state that the account manager returned; the test does not delete it.
    // cleanup() merely clears the pointer, so that a test that forgets addAccount() does not meet
    // the state of the test before.
    AccountState *_accountState = nullptr;

    // Dereferences _accountState without a check, so it may be called only after addAccount().
    Account *account() const { return _accountState->account(); }

    // Also creates the directory, since a definition's local folder is expected to exist when it
    // loads. Calling it again with the same name is harmless, because mkpath() accepts a directory
    // that is already there.
    QString localDir(const QString &name) const
    {
        const QString path = _dir->filePath(name);
        QDir().mkpath(path);
        return path;
    }

    // Builds the definition in memory only; nothing is stored or loaded until it goes to
    // storeDefinition() or addFolder(). The journal path stays a bare name, and the journal is
    // then found inside the local folder.
    FolderDefinition definitionFor(const QString &localPath, const QString &spaceId) const
    {
        FolderDefinition definition(account()->davUrl(), spaceId, QString());
        definition.setLocalPath(localPath);
        definition.setJournalPath(journalName);
        return definition;
    }

    /** Writes a folder group of the account as an earlier run left it. */
    void storeDefinition(const FolderDefinition &definition, const QString &groupIndex = {})
    {
        auto settings = ConfigFile::makeQSettings();
        // The group is named after the definition's id, not after its space. Two definitions of
        // one space therefore get two groups and neither overwrites the other, which the
        // "samespace" case relies on.
        settings.beginGroup(QStringLiteral("Accounts/%1/Folders/%2")
                .arg(groupIndex.isEmpty() ? account()->groupIndex() : groupIndex, QString::fromUtf8(definition.id())));
        FolderDefinition::save(settings, definition);
    }

    void addAccount(const QString &defaultSyncRoot = {})
    {
        auto newAccount = makeTestAccount(*_server);
        // Set before the account is handed over, because the shell learns of the sync root while
        // the account is being added: shellIntegrationKnowsTheAccount() finds the message right
        // after this helper returns.
        newAccount->setDefaultSyncRoot(defaultSyncRoot);
        // release() gives up the test's ownership together with the call, so from here on the
        // account is reached through the returned state.
        _accountState = AccountManager::instance()->addAccount(newAccount.release());
        auto settings = ConfigFile::makeQSettings();
        // Makes sure the account has a group in the settings even when no folder is stored.
        // Loading compares the registered accounts with these groups and warns about an account
        // that has none.
        settings.setValue(QStringLiteral("Accounts/%1/url").arg(account()->groupIndex()), account()->url());
    }

    /** Makes the account's spaces manager know the spaces, as the server lists them; a root item id of its own when given. */
    bool knowSpaces(const QStringList &ids, const QString &rootIdSuffix = {})
    {
        QList<GraphDrive> drives;
        for (const auto &id : ids) {
            GraphDrive drive;
            drive.id = id;
            drive.name = id;
            drive.rootPath = QStringLiteral("/dav/spaces/%1/").arg(id);
            // With the suffix "$root", the drive "space-p" gets the root item id "space-p$root",
            // so a test can tell the two ids apart. Without a suffix the drive is given no root
            // id.
            drive.rootId = rootIdSuffix.isEmpty() ? QString() : id + rootIdSuffix;
            drives.append(drive);
        }
        _server->graphDrives().setDrives(drives);
        // The spy is connected before refresh() so that the update cannot slip by. The result is
        // false if no update comes within 30 seconds or if the manager then holds another number
        // of spaces than was asked for.
        QSignalSpy updated(account()->spacesManager(), &GraphApi::SpacesManager::updated);
        account()->spacesManager()->refresh();
        return updated.wait(30000) && account()->spacesManager()->spacesCount() == ids.size();
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Lets Qt look for plugins in the build's binary directory as well. Once for the whole
        // class is enough, because the search path belongs to the application and not to a single
        // test.
        QCoreApplication::addLibraryPath(QStringLiteral(VX_BIN_DIR));
    }

    void init()
    {
        // Has to come before the manager is created. emptySettingsLoadNothing() reads the
        // ignore-hidden-files value from the settings right after init(), and clearing them later
        // would wipe it.
        ConfigFile::makeQSettings().clear();
        _dir = std::make_unique<QTemporaryDir>();
        _server = std::make_unique<TestServer>();
        QVERIFY(_server->start());
        _folderMan = FolderMan::createInstance();
    }

    void cleanup()
    {
        // The manager goes first, while the server and the directory its folders use still exist;
        // the directory goes last because its removal deletes the journals. Some tests have shut
        // the manager down themselves, so this call also has to cope with the pointer they leave
        // behind.
        FolderManFixture::shutDown(_folderMan);
        _accountState = nullptr;
        _server.reset();
        _dir.reset();
    }

    void emptySettingsLoadNothing()
    {
        QCOMPARE(ConfigFile::makeQSettings().value(FolderMan::IgnoreHiddenFilesKey), QVariant(true));
        QVERIFY(_folderMan->ignoreHiddenFiles());
        // Zero is a successful load that set up no account, which differs from an empty optional,
        // the result of a load that was broken off. The scheduler stays stopped in both cases.
        QCOMPARE(_folderMan->setupFoldersFromConfig(), std::optional<qint64>(0));
        QVERIFY(!_folderMan->scheduler()->isRunning());
        QVERIFY(_folderMan->folders().isEmpty());
    }

    void setupFoldersFromConfig_data()
    {
        QTest::addColumn<QString>("layout");
        // Counts accounts, not folders. The "refused" case stores three definitions and loads two
        // folders, yet expects 1; an empty optional stands for the load that fails on a newer
        // journal.
        QTest::addColumn<std::optional<qint64>>("expected");
        QTest::addColumn<int>("folders");
        QTest::newRow("account without folders") << "none" << std::optional<qint64>(1) << 0;
        QTest::newRow("refused folder, later ones load") << "refused" << std::optional<qint64>(1) << 2;
        QTest::newRow("two groups, one space") << "samespace" << std::optional<qint64>(1) << 1;
        QTest::newRow("newer journal") << "newer" << std::optional<qint64>() << 0;
        QTest::newRow("account missing from the settings") << "missing" << std::optional<qint64>(0) << 0;
    }

    void setupFoldersFromConfig()
    {
        QFETCH(QString, layout);
        QFETCH(std::optional<qint64>, expected);
        QFETCH(int, folders);
        addAccount();
        if (layout == QLatin1String("missing")) {
            // The account stays registered with the account manager while its settings disappear,
            // and this mismatch is what the case is about.
            ConfigFile::makeQSettings().remove(QStringLiteral("Accounts"));
        } else if (layout == QLatin1String("refused")) {
            storeDefinition(definitionFor(localDir(QStringLiteral("a")), QStringLiteral("space-a")));
            // The relative local path is what makes validation fail. The two valid definitions
            // have to load wherever this one falls in the settings' order.
            auto refused = definitionFor(QStringLiteral("relative/path"), QStringLiteral("space-r"));
            storeDefinition(refused);
            storeDefinition(definitionFor(localDir(QStringLiteral("c")), QStringLiteral("space-c")));
        } else if (layout == QLatin1String("samespace")) {
            storeDefinition(definitionFor(localDir(QStringLiteral("a")), QStringLiteral("space-a")));
            // The directories differ, so the second definition is turned down for its space and
            // not for its place. The shared place is covered by
            // secondDefinitionOnOnePlaceIsRefusedAtOnce().
            storeDefinition(definitionFor(localDir(QStringLiteral("b")), QStringLiteral("space-a")));
        } else if (layout == QLatin1String("newer")) {
            const QString local = localDir(QStringLiteral("a"));
            // Prepares a journal whose major version, 999, is higher than the program's own.
            // Opening it has to stop the whole load rather than leave one folder out. The RawDb
            // object ends with this branch, before the folders are loaded.
            RawDb journal(QDir(local).filePath(journalName));
            QCOMPARE(journal.exec("CREATE TABLE version(major INTEGER, minor INTEGER, patch INTEGER, custom VARCHAR(256));"
                                  "INSERT INTO version VALUES (999, 0, 0, '');"),
                SQLITE_OK);
            storeDefinition(definitionFor(local, QStringLiteral("space-a")));
        }
        QSignalSpy listChanged(_folderMan.get(), &FolderMan::folderListChanged);
        LogCapture log;
        QCOMPARE(_folderMan->setupFoldersFromConfig(), expected);
        QCOMPARE(_folderMan->folders().size(), folders);
        // value_or(0) treats a failed load and a load without accounts alike: in neither case may
        // the scheduler run.
        QCOMPARE(_folderMan->scheduler()->isRunning(), expected.value_or(0) > 0);
        if (layout == QLatin1String("refused")) {
            QVERIFY(log.contains(QtWarningMsg, QStringLiteral("Folder Definition validation failed for folder")));
        } else if (layout == QLatin1String("samespace")) {
            QVERIFY(log.contains(QtWarningMsg, QStringLiteral("but it already exists in folder list")));
            // The second group stays for the next start.
            auto settings = ConfigFile::makeQSettings();
            settings.beginGroup(QStringLiteral("Accounts/%1/Folders").arg(account()->groupIndex()));
            QCOMPARE(settings.childGroups().size(), 2);
        } else if (layout == QLatin1String("missing")) {
            QVERIFY(log.contains(QtWarningMsg, QStringLiteral("Account id from account manager is missing from Config")));
        }
        if (expected.value_or(0) > 0) {
            // One signal for the account, whatever the number of its folders: "account without
            // folders" gets one as well, and so does "refused" with its two.
            QCOMPARE(listChanged.size(), 1);
            QCOMPARE(listChanged.first().at(0).toUuid(), account()->uuid());
        }
    }

    // The drive id is the key of a folder's space, also where the server gives
    // the space's root item another id; settings written when the root item's
    // id was the key still find their space.
    void folderFindsItsSpaceByDriveId_data()
    {
        QTest::addColumn<QString>("storedKey");
        QTest::newRow("drive id") << QStringLiteral("space-p");
        QTest::newRow("root item id of older settings") << QStringLiteral("space-p$root");
    }

    void folderFindsItsSpaceByDriveId()
    {
        QFETCH(QString, storedKey);
        addAccount();
        // The spaces have to be known before the folders load, because the checks below expect the
        // folder to be tied to its space and available at once. "space-q" has no folder and serves
        // as the counterexample for isSpaceSynced().
        QVERIFY(knowSpaces({QStringLiteral("space-p"), QStringLiteral("space-q")}, QStringLiteral("$root")));
        QCOMPARE(account()->spacesManager()->space(QStringLiteral("space-p"))->id(), QStringLiteral("space-p$root"));
        // In the second row the stored key is "space-p$root", which is no drive id. The load has
        // to recognise it as the root item's id and still end at the space whose drive id is
        // "space-p".
        storeDefinition(definitionFor(localDir(QStringLiteral("p")), storedKey));
        QCOMPARE(_folderMan->setupFoldersFromConfig(), std::optional<qint64>(1));

        auto *folder = _folderMan->folders().value(0);
        QVERIFY(folder);
        QVERIFY(folder->space());
        QCOMPARE(folder->space()->driveId(), QStringLiteral("space-p"));
        QVERIFY(folder->isAvailable());
        QCOMPARE(_folderMan->folderOf(folder->space()), folder);
        QVERIFY(_folderMan->isSpaceSynced(folder->space()));
        QVERIFY(!_folderMan->isSpaceSynced(account()->spacesManager()->space(QStringLiteral("space-q"))));
    }

    void secondDefinitionOnOnePlaceIsRefusedAtOnce()
    {
        addAccount();
        const QString shared = localDir(QStringLiteral("a"));
        // The same directory is stored under three spellings: plain, with a trailing slash and
        // through this link. Comparing the paths as text would miss both repeats, so the manager
        // has to compare the places they lead to.
        QVERIFY(QFile::link(shared, _dir->filePath(QStringLiteral("link"))));
        storeDefinition(definitionFor(shared, QStringLiteral("space-a")));
        storeDefinition(definitionFor(shared + QLatin1Char('/'), QStringLiteral("space-b")));
        storeDefinition(definitionFor(_dir->filePath(QStringLiteral("link")), QStringLiteral("space-l")));
        storeDefinition(definitionFor(localDir(QStringLiteral("c")), QStringLiteral("space-c")));
        // Counts the account's stored folder groups. It gives 4 before and after the load, which
        // shows that a refused definition keeps its settings.
        const auto storedGroups = [this] {
            auto settings = ConfigFile::makeQSettings();
            settings.beginGroup(QStringLiteral("Accounts/%1/Folders").arg(account()->groupIndex()));
            return settings.childGroups().size();
        };
        QCOMPARE(storedGroups(), 4);

        QSignalSpy refused(_folderMan.get(), &FolderMan::refusedDefinitionsChanged);
        LogCapture log;
        QElapsedTimer took;
        took.start();
        QCOMPARE(_folderMan->setupFoldersFromConfig(), std::optional<qint64>(1));
        // A second connection to the first folder's journal would wait on its lock for minutes.
        QVERIFY2(took.elapsed() < 3000, qPrintable(QString::number(took.elapsed())));
        // Four definitions less the two refused ones leaves the winner on the shared directory and
        // the folder on "c".
        QCOMPARE(_folderMan->folders().size(), 2);
        // The first of the three in the settings' order wins.
        QList<Folder *> kept;
        // The order in which the definitions were stored above does not decide the winner, so the
        // test looks under all three spaces and asks only that exactly one of them has a folder.
        for (const auto &space : {QStringLiteral("space-a"), QStringLiteral("space-b"), QStringLiteral("space-l")}) {
            if (auto *folder = _folderMan->folder(account()->uuid(), space)) {
                kept.append(folder);
            }
        }
        QCOMPARE(kept.size(), 1);
        QVERIFY(!kept.first()->hasSetupError());
        QVERIFY(_folderMan->folder(account()->uuid(), QStringLiteral("space-c")));
        QCOMPARE(log.count(QStringLiteral("refused: its local folder")), 2);
        QCOMPARE(_folderMan->refusedDefinitions(account()->uuid()).size(), 2);
        for (const QString &message : _folderMan->refusedDefinitions(account()->uuid())) {
            QVERIFY2(message.startsWith(QStringLiteral("A second sync connection for the local folder ")), qPrintable(message));
        }
        // The signal comes once per refusal and carries the account's uuid, while
        // refusedDefinitions() collects the messages, so two refusals give two of each.
        QCOMPARE(refused.size(), 2);
        QCOMPARE(refused.last().at(0).toUuid(), account()->uuid());
        QCOMPARE(storedGroups(), 4);

        // A folder added later on a place in use is refused the same way.
        QVERIFY(!_folderMan->addFolder(_accountState, definitionFor(shared, QStringLiteral("space-x"))));
        QCOMPARE(_folderMan->folders().size(), 2);
    }

    // A settings file that saving would change (here a comment of the user's)
    // stays as it is through loading the folders, a change of the user's and
    // the unloading at quit.
    void settingsWithCommentKeptThroughLoadAndQuit()
    {
        addAccount();
        const auto definition = definitionFor(localDir(QStringLiteral("a")), QStringLiteral("space-a"));
        storeDefinition(definition);
        ConfigFile::makeQSettings().setValue(
            QStringLiteral("Accounts/%1/Folders/%2/version").arg(account()->groupIndex(), QString::fromUtf8(definition.id())), 2);
        // The comment goes in with a plain file write after the last change made through
        // QSettings, because a later save by QSettings would drop it. These bytes are the
        // reference for the comparison at the end.
        const QByteArray content = "; my note\n" + readFile(ConfigFile::configFile());
        VX_WRITE_FILE(ConfigFile::configFile(), content);

        LogCapture log;
        QCOMPARE(_folderMan->setupFoldersFromConfig(), std::optional<qint64>(1));
        // Flipping the value guarantees a real change that the manager would normally save.
        // Setting the value it already has might not lead to a write at all.
        _folderMan->setIgnoreHiddenFiles(!_folderMan->ignoreHiddenFiles());
        // Shut down here and not in cleanup(), since unloading the folders can also write settings
        // and the file has to be compared after that.
        FolderManFixture::shutDown(_folderMan);
        QCOMPARE(readFile(ConfigFile::configFile()), content);
        QVERIFY2(log.contains(QtWarningMsg, QStringLiteral("holds comments or line ends that saving would drop; the folder ")), qPrintable(log.dump()));
    }

    void busyJournalIsReportedOnItsFolder()
    {
        addAccount();
        const QString local = localDir(QStringLiteral("a"));
        RawDb holder(QDir(local).filePath(journalName));
        // The transaction is left open on purpose. The exclusive lock lasts as long as this
        // connection, and holder lives until the end of the test, so the manager cannot use the
        // journal at any time during the load.
        QCOMPARE(holder.exec("CREATE TABLE held(v); BEGIN EXCLUSIVE; INSERT INTO held VALUES (1);"), SQLITE_OK);
        storeDefinition(definitionFor(local, QStringLiteral("space-a")));
        storeDefinition(definitionFor(localDir(QStringLiteral("c")), QStringLiteral("space-c")));

        LogCapture log;
        QElapsedTimer took;
        took.start();
        // A held journal is a fault of one folder, so the account still counts as loaded. A
        // journal of a newer version is treated differently and makes the whole result empty.
        QCOMPARE(_folderMan->setupFoldersFromConfig(), std::optional<qint64>(1));
        // About a second for each look at the held journal, not the retries of a worker.
        QVERIFY2(took.elapsed() < 5000, qPrintable(QString::number(took.elapsed())));
        auto *busy = _folderMan->folder(account()->uuid(), QStringLiteral("space-a"));
        // The folder is listed although its journal could not be opened, but it has no sync
        // engine. Code that walks the folders has to check syncEngine() before using it.
        QVERIFY(busy && !busy->syncEngine());
        QVERIFY(log.contains(QtWarningMsg, QStringLiteral("failed to open the database")));
        auto *other = _folderMan->folder(account()->uuid(), QStringLiteral("space-c"));
        QVERIFY(other && !other->hasSetupError());
    }

    /** Loads one folder per local directory name from the settings; returns them in that order. */
    QList<Folder *> loadFolders(const QStringList &names)
    {
        QStringList spaces;
        for (const auto &name : names) {
            // One name gives both the directory and the space, so "a" becomes the local folder "a"
            // synced with "space-a". Tests rely on this rule when they look a folder up by its
            // space.
            storeDefinition(definitionFor(localDir(name), QStringLiteral("space-") + name));
        }
        // Tests whether the optional holds a value, not whether the number is above zero. A
        // broken-off load returns an empty list, which callers notice by comparing its size with
        // the number of names.
        if (!_folderMan->setupFoldersFromConfig()) {
            return {};
        }
        QList<Folder *> result;
        for (const auto &name : names) {
            // Looked up by space, because the manager's own order follows the settings and not the
            // names. A folder that did not load leaves a null entry, so the size alone does not
            // prove that each one is there.
            result.append(_folderMan->folder(account()->uuid(), QStringLiteral("space-") + name));
        }
        return result;
    }

    void folderForPath_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("relative");
        QTest::addColumn<bool>("onlyCaseInsensitive");
        QTest::newRow("inside") << "Sync/Docs/a.txt" << "Sync" << "Docs/a.txt" << false;
        QTest::newRow("root") << "Sync" << "Sync" << "" << false;
        QTest::newRow("root with slash") << "Sync/" << "Sync" << "" << false;
        // Cleaning takes "Sync/./x/../Docs" to "Sync/Docs", which leaves "Docs" relative to the
        // folder. The directory "x" does not exist, so the path has to be cleaned as text.
        QTest::newRow("unclean") << "Sync/./x/../Docs" << "Sync" << "Docs" << false;
        // "Sync2/a" also begins with the text "Sync". A match has to end at a path separator, or
        // the file would be given to the wrong folder.
        QTest::newRow("sibling with the prefix") << "Sync2/a" << "Sync2" << "a" << false;
        QTest::newRow("other case") << "sync/Docs" << "Sync" << "Docs" << true;
        QTest::newRow("outside") << "Other/a" << "" << "" << false;
    }

    void folderForPath()
    {
        QFETCH(QString, path);
        QFETCH(QString, folder);
        QFETCH(QString, relative);
        QFETCH(bool, onlyCaseInsensitive);
        addAccount();
        const auto loaded = loadFolders({QStringLiteral("Sync"), QStringLiteral("Sync2")});
        QCOMPARE(loaded.size(), 2);
        // The row with another case expects a folder only where the file system ignores case.
        // Elsewhere the same row checks the opposite, that nothing is found.
        const bool matches = !folder.isEmpty() && (!onlyCaseInsensitive || Utility::fsCasePreservingButCaseInsensitive());
        // Starts with a wrong value to prove that folderForPath() writes the output in both
        // outcomes, and in particular empties it when no folder matches.
        QString relativePath = QStringLiteral("stale");
        Folder *found = _folderMan->folderForPath(_dir->filePath(path), &relativePath);
        if (matches) {
            QVERIFY(found);
            // The expected side is made canonical because the temporary directory may itself be
            // reached through a link, and then the two paths would differ as text.
            QCOMPARE(found->cleanPath(), QFileInfo(_dir->filePath(folder)).canonicalFilePath());
            QCOMPARE(relativePath, relative);
        } else {
            QCOMPARE(found, nullptr);
            QCOMPARE(relativePath, QString());
        }
    }

    void getBackupName()
    {
        const QString data = _dir->filePath(QStringLiteral("data"));
        // The trailing slash has to go before the suffix is added, or the backup would be named
        // inside the directory. "data" itself need not exist for this.
        QCOMPARE(_folderMan->getBackupName(data + QLatin1Char('/')), data + QStringLiteral(" (backup)"));
        QVERIFY(QDir().mkpath(data + QStringLiteral(" (backup)")));
        QCOMPARE(_folderMan->getBackupName(data), data + QStringLiteral(" (backup 2)"));
        // A plain file takes a name just as a directory does. With " (backup)" and " (backup 2)"
        // both in use, the next free name is " (backup 3)".
        VX_WRITE_FILE(data + QStringLiteral(" (backup 2)"), "x");
        QCOMPARE(_folderMan->getBackupName(data), data + QStringLiteral(" (backup 3)"));
        // The root directory has no name that a suffix could be added to, so the result is empty
        // and callers have to be ready for that.
        QCOMPARE(_folderMan->getBackupName(QStringLiteral("/")), QString());
    }

    void ensureJournalGone()
    {
        LogCapture log;
        // A box would block the test: none may open for a missing file.
        QVERIFY(FolderMan::ensureJournalGone(_dir->filePath(QStringLiteral("nothing.db"))));
        const QString existing = _dir->filePath(QStringLiteral("old.db"));
        VX_WRITE_FILE(existing, "journal");
        QVERIFY(FolderMan::ensureJournalGone(existing));
        QVERIFY(!QFileInfo::exists(existing));
        QVERIFY(!log.contains(QStringLiteral("Could not remove old db file at")));
    }

    void ensureJournalGoneAsksWhileTheFileStays()
    {
        // Root removes any file: only another user meets a journal that cannot go.
        const auto outcome = ChildProcess::runUnprivileged(QStringLiteral("undeletableJournal"));
        // Checked before the output is read: if the child could not start, crashed or failed in
        // its setup, its error output is shown instead of a puzzling mismatch in the lines.
        QVERIFY2(outcome.started && !outcome.crashed && outcome.exitCode == 0, outcome.standardError.constData());
        const QStringList lines = QString::fromUtf8(outcome.standardOutput).trimmed().split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 5);
        // Abort gives up and keeps the file; Retry once it can go removes it.
        QCOMPARE(lines.at(0), QStringLiteral("0|1|1|0"));
        const QString box = QStringLiteral("Could not reset folder state|An old sync journal '%1' was found, but could not be removed. "
                                           "Please make sure that no application is currently using it.")
                                .arg(lines.at(1));
        // Two of the questions come from the first call, answered Retry and then Abort, and the
        // third from the call that succeeds. All three have to carry the same title and text.
        QCOMPARE(lines.mid(2), QStringList({box, box, box}));
        QVERIFY(outcome.standardError.contains("Could not remove old db file at"));
    }

    void ensureJournalGoneGivesUpWithNoOneToAsk()
    {
        // No application, no prompt: asking again could never end.
        QVERIFY(!UserPrompt::installed());
        const QString held = _dir->filePath(QStringLiteral("held.db"));
        // A directory that holds something cannot be removed as a file, whichever user runs the
        // test, so this stands in for a journal that stays.
        QVERIFY(QDir().mkpath(held + QStringLiteral("/inner")));
        LogCapture log;
        QVERIFY(!FolderMan::ensureJournalGone(held));
        // Exactly one attempt: without anybody to answer, the function returns false after the
        // first failure instead of looping.
        QCOMPARE(log.count(QStringLiteral("Could not remove old db file at")), 1);
        QVERIFY2(log.contains(QtWarningMsg, QStringLiteral("No user interface to ask the user")), qPrintable(log.dump()));
        QVERIFY(QFileInfo(held).isDir());
    }

    void saveOnPause()
    {
        addAccount();
        const auto loaded = loadFolders({QStringLiteral("a")});
        QCOMPARE(loaded.size(), 1);
        Folder *folder = loaded.first();
        QVERIFY(folder);
        folder->setSyncPaused(true);
        auto settings = ConfigFile::makeQSettings();
        // Read while the folder and the manager are still alive, which shows that pausing saves at
        // once and does not wait for the shutdown.
        QCOMPARE(settings.value(QStringLiteral("Accounts/%1/Folders/%2/paused").arg(account()->groupIndex(), QString::fromUtf8(folder->id()))),
            QVariant(true));
    }

    void addFolderFromGui()
    {
        addAccount();
        QVERIFY(knowSpaces({QStringLiteral("space-old")}));
        const auto loaded = loadFolders({QStringLiteral("old")});
        QCOMPARE(loaded.size(), 1);
        // The old folder's space goes back to the unsynced ones and is taken by the new folder.
        QVERIFY(loaded.first()->isAvailable());
        _folderMan->removeFolderFromGui(loaded.first());
        // The removed folder is deleted through the event loop, which does not run here, so the
        // pending deletion is delivered by hand before the same space is used again.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        FolderMan::SyncConnectionDescription description;
        description.davUrl = account()->davUrl();
        description.spaceId = QStringLiteral("space-old");
        // Neither "new" nor "new/sub" exists yet, so adding the folder has to create the whole
        // path.
        description.localPath = _dir->filePath(QStringLiteral("new/sub"));
        description.displayName = QStringLiteral("New");
        description.priority = 7;
        description.selectiveSyncBlackList = {QStringLiteral("a/"), QStringLiteral("b/"), QStringLiteral("c/")};
        // Both spies are made after the old folder is gone, so they count what adding the new one
        // causes and not the removal.
        QSignalSpy added(_folderMan.get(), &FolderMan::folderAdded);
        QSignalSpy unsynced(_folderMan.get(), &FolderMan::unsyncedSpaceCountChanged);
        _folderMan->addFolderFromGui(_accountState, description);

        QCOMPARE(added.size(), 1);
        auto *folder = added.first().at(1).value<Folder *>();
        QVERIFY(folder);
        QCOMPARE(_folderMan->folder(account()->uuid(), QStringLiteral("space-old")), folder);
        QVERIFY(QFileInfo(description.localPath).isDir());
        // Adding from the description gives the journal a name generated from the local path,
        // unlike the fixed name that definitionFor() uses.
        QCOMPARE(folder->definition().journalPath(), SyncJournalDb::makeDbName(folder->definition().localPath(), QStringLiteral("journal")));
        QCOMPARE(unsynced.size(), 1);
        // The server lists a single space and the new folder takes it, so the number of unsynced
        // spaces falls to 0.
        QCOMPARE(unsynced.first().at(1).toInt(), 0);
        bool ok = false;
        QCOMPARE(folder->journalDb()->getSelectiveSyncList(SyncJournalDb::SelectiveSyncBlackList, ok), description.selectiveSyncBlackList);
        QVERIFY(ok);
        // A new folder allows everything from the root down, and the black list checked above then
        // cuts out the deselected directories.
        QCOMPARE(folder->journalDb()->getSelectiveSyncList(SyncJournalDb::SelectiveSyncWhiteList, ok), QSet<QString>{QStringLiteral("/")});
        // The folder is queued at high priority if it can already sync, and is not queued at all
        // if it cannot. Both are correct, since the backend may or may not have finished starting
        // by now.
        QCOMPARE(_folderMan->scheduler()->queuedPriority(folder),
            folder->canSync() ? std::optional<SyncScheduler::Priority>(SyncScheduler::Priority::High) : std::nullopt);
        QVERIFY(_folderMan->scheduler()->isRunning());

        auto settings = ConfigFile::makeQSettings();
        settings.beginGroup(QStringLiteral("Accounts/%1/Folders/%2").arg(account()->groupIndex(), QString::fromUtf8(folder->id())));
        QCOMPARE(settings.value(QStringLiteral("localPath")).toString(), folder->definition().localPath());
        QCOMPARE(settings.value(QStringLiteral("spaceId")).toString(), QStringLiteral("space-old"));
        QCOMPARE(settings.value(QStringLiteral("priority")).toUInt(), 7u);
    }

    void addFolderFromGuiGivesUpOnAbort()
    {
        addAccount();
        const QString local = localDir(QStringLiteral("new"));
        // A directory in the journal's place cannot be removed, whoever runs the test.
        const QString oldJournal = QDir(local).filePath(SyncJournalDb::makeDbName(local, QStringLiteral("journal")));
        QVERIFY(QDir().mkpath(oldJournal + QStringLiteral("/held")));
        FolderMan::SyncConnectionDescription description;
        description.davUrl = account()->davUrl();
        description.spaceId = QStringLiteral("space-new");
        description.localPath = local;
        QSignalSpy added(_folderMan.get(), &FolderMan::folderAdded);
        RecordingPrompt prompt;
        prompt.answer(UserPrompt::Abort);
        _folderMan->addFolderFromGui(_accountState, description);
        QCOMPARE(prompt.asked().size(), 1);
        QCOMPARE(prompt.asked().first().title, QStringLiteral("Could not reset folder state"));
        QCOMPARE(added.size(), 0);
        QVERIFY(_folderMan->folders().isEmpty());
        // The scheduler has to run after an aborted add too, or one failed folder would keep the
        // others from syncing.
        QVERIFY(_folderMan->scheduler()->isRunning());
        QVERIFY(QFileInfo(oldJournal).isDir());
        auto settings = ConfigFile::makeQSettings();
        settings.beginGroup(QStringLiteral("Accounts/%1/Folders").arg(account()->groupIndex()));
        // Giving up has to leave no trace in the settings, otherwise the next start would try to
        // load a folder that was never added.
        QVERIFY(settings.childGroups().isEmpty());
    }

    void removeFolder_data()
    {
        QTest::addColumn<bool>("available");
        QTest::addColumn<bool>("withAccount");
        QTest::addColumn<bool>("journalGone");
        QTest::newRow("available") << true << false << false;
        QTest::newRow("unavailable") << false << false << false;
        QTest::newRow("with the account") << true << true << false;
        QTest::newRow("journal already gone") << true << false << true;
    }

    void removeFolder()
    {
        QFETCH(bool, available);
        QFETCH(bool, withAccount);
        QFETCH(bool, journalGone);
        addAccount();
        // Without this call the account knows no spaces, and that is what makes the folders of the
        // "unavailable" row unavailable.
        if (available) {
            QVERIFY(knowSpaces({QStringLiteral("space-a"), QStringLiteral("space-b")}));
        }
        const auto loaded = loadFolders({QStringLiteral("a"), QStringLiteral("b")});
        QCOMPARE(loaded.size(), 2);
        // These pointers become null when their folders are destroyed, which is how the test tells
        // a deleted folder from one merely taken off the list.
        QPointer<Folder> folder = loaded.first();
        QPointer<Folder> other = loaded.last();
        QCOMPARE(folder->isAvailable(), available);
        const QString journal = folder->journalDb()->databaseFilePath();
        VX_WRITE_FILE(folder->path() + QStringLiteral("user.txt"), "mine");
        // Files that can lie beside the journal. SQLite uses "-shm" and "-wal" for write-ahead
        // logging and "-journal" for rollback; any that stayed could be taken for part of a later
        // database of the same name.
        const QStringList companions = {QStringLiteral(".ctmp"), QStringLiteral("-shm"), QStringLiteral("-wal"), QStringLiteral("-journal")};
        for (const auto &suffix : companions) {
            VX_WRITE_FILE(journal + suffix, "");
        }
        // Taken now, because the id is needed for the settings checks after the folder has been
        // deleted.
        const QString id = QString::fromUtf8(folder->id());
        {
            auto settings = ConfigFile::makeQSettings();
            settings.beginGroup(QStringLiteral("Accounts/%1").arg(account()->groupIndex()));
            // A folder's id can appear in three groups of the account, and removal has to clear it
            // from all of them. The two extra entries are planted here because storing the
            // definition fills just "Folders". The inner scope ends the settings object before the
            // removal starts.
            settings.setValue(QStringLiteral("Multifolders/%1/x").arg(id), 1);
            settings.setValue(QStringLiteral("FoldersWithPlaceholders/%1/x").arg(id), 1);
        }
        QVERIFY(QFileInfo::exists(journal));
        if (journalGone) {
            // The database is closed before its file is deleted, so the removal below meets a
            // journal that is neither open nor on disk. It then logs a warning and still finishes
            // the rest.
            folder->journalDb()->close();
            QVERIFY(QFile::remove(journal));
        }
        // As a folder that could sync is; the removal withdraws it from the shell.
        Folder *const removed = folder.data();
        _folderMan->socketApi()->slotRegisterPath(removed);
        const QString unregister = SocketApi::composeMessage(QStringLiteral("UNREGISTER_PATH"), removed->cleanPath(), QString());

        QSignalSpy unsynced(_folderMan.get(), &FolderMan::unsyncedSpaceCountChanged);
        QSignalSpy listChanged(_folderMan.get(), &FolderMan::folderListChanged);
        LogCapture log;
        if (withAccount) {
            // Only the signal is sent and the account itself is not removed, so account() can
            // still be used in the checks below.
            Q_EMIT AccountManager::instance()->accountRemoved(_accountState);
        } else {
            _folderMan->removeFolderFromGui(folder);
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Both removal paths end without touching a released backend.
        QVERIFY(folder.isNull());
        QVERIFY(!QFileInfo::exists(journal));
        for (const auto &suffix : companions) {
            QVERIFY2(!QFileInfo::exists(journal + suffix), qPrintable(suffix));
        }
        // Removing the connection deletes the journal and its companions but has to leave the
        // user's own files in the local folder.
        QVERIFY(QFileInfo::exists(_dir->filePath(QStringLiteral("a/user.txt"))));
        if (journalGone) {
            QVERIFY(log.contains(QtWarningMsg, QStringLiteral("statedb is empty, can not remove.")));
        } else {
            QVERIFY(log.contains(QtInfoMsg, QStringLiteral("wipe: Removed csync StateDB")));
        }
        QVERIFY(!_folderMan->socketApi()->pathRegisteredFolders().contains(removed));
        QCOMPARE(_folderMan->socketApi()->sentMessages().count(unregister), 1);

        auto settings = ConfigFile::makeQSettings();
        settings.beginGroup(QStringLiteral("Accounts/%1").arg(account()->groupIndex()));
        for (const auto *group : {"Folders", "Multifolders", "FoldersWithPlaceholders"}) {
            settings.beginGroup(QString::fromLatin1(group));
            QVERIFY2(!settings.childGroups().contains(id), group);
            settings.endGroup();
        }
        if (withAccount) {
            QVERIFY(other.isNull());
            QVERIFY(_folderMan->foldersForAccount(account()->uuid()).isEmpty());
            // Removing the account takes both folders down, yet the list is announced once,
            // already empty, and not once for each folder.
            QCOMPARE(listChanged.size(), 1);
            QVERIFY(listChanged.first().at(1).value<QList<Folder *>>().isEmpty());
            QCOMPARE(unsynced.size(), 1);
            QCOMPARE(unsynced.first().at(1).toInt(), 0);
            QCOMPARE(unsynced.first().at(2).toInt(), 0);
        } else {
            QVERIFY(!other.isNull());
            QCOMPARE(_folderMan->foldersForAccount(account()->uuid()), QList<Folder *>{other});
            // A count is sent only where the spaces are known. With two spaces and "a" removed, it
            // reports 1 unsynced space out of 2; the unavailable row stays silent.
            QCOMPARE(unsynced.size(), available ? 1 : 0);
            if (available) {
                QCOMPARE(unsynced.first().at(1).toInt(), 1);
                QCOMPARE(unsynced.first().at(2).toInt(), 2);
            }
            // The group has to remain because "b" is still stored in it; removing one folder may
            // not clear the whole group.
            QVERIFY(settings.childGroups().contains(QStringLiteral("Folders")));
        }
    }

    void removeFolderDuringRun()
    {
        const QString remote = _dir->filePath(QStringLiteral("remote"));
        QVERIFY(QDir().mkpath(remote));
        for (int i = 0; i < 20; ++i) {
            VX_WRITE_FILE(remote + QStringLiteral("/f%1.txt").arg(i), QByteArray(1000, 'x'));
        }
        addAccount();
        _server->serveDirectory(account()->davPath(), remote);
        // A delay of 200 ms for each reply, along with the twenty files, keeps the run going long
        // enough for the removal to fall in the middle of it.
        _server->setReplyDelay(200);
        const auto loaded = loadFolders({QStringLiteral("a")});
        QCOMPARE(loaded.size(), 1);
        QPointer<Folder> folder = loaded.first();
        // The backend has to have started before the engine is used. The run is then started on
        // the engine directly, so it does not depend on the scheduler's queue.
        QVERIFY(QTest::qWaitFor([&] { return folder->isReady(); }, 30000));
        QSignalSpy started(folder.data(), &Folder::syncStarted);
        folder->syncEngine()->startSync();
        QVERIFY(QTest::qWaitFor([&] { return folder->isSyncRunning(); }, 30000));
        LogCapture log;
        _folderMan->removeFolderFromGui(folder);
        QVERIFY(log.contains(QStringLiteral("Terminating!")));
        QVERIFY(log.contains(QStringLiteral("Folder is about to be removed")));
        // The run ends before the journal under it goes.
        const auto entries = log.entries();
        // Gives the position of the first log entry that contains the text, or the number of
        // entries if there is none. A missing "Terminating!" therefore cannot come before the
        // wipe.
        const auto indexOf = [&entries](const QString &text) {
            return std::find_if(entries.cbegin(), entries.cend(), [&text](const LogCapture::Entry &entry) { return entry.message.contains(text); })
                - entries.cbegin();
        };
        QVERIFY(indexOf(QStringLiteral("Terminating!")) < indexOf(QStringLiteral("wipe: Removed csync StateDB")));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(folder.isNull());
    }

    void legacyIgnoreHiddenFilesReachesTheManager()
    {
        addAccount();
        // Confirms the starting value, so that the false seen after the load can only come from
        // the folder's old key.
        QVERIFY(_folderMan->ignoreHiddenFiles());
        const auto definition = definitionFor(localDir(QStringLiteral("a")), QStringLiteral("space-a"));
        storeDefinition(definition);
        const QString group = QStringLiteral("Accounts/%1/Folders/%2").arg(account()->groupIndex(), QString::fromUtf8(definition.id()));
        // The old layout kept this value in each folder's group. Loading has to move it to the
        // manager's own key, delete it from the group and leave the other keys, such as localPath,
        // alone.
        ConfigFile::makeQSettings().setValue(group + QStringLiteral("/ignoreHiddenFiles"), false);

        QCOMPARE(_folderMan->setupFoldersFromConfig(), std::optional<qint64>(1));
        QVERIFY(!_folderMan->ignoreHiddenFiles());
        auto settings = ConfigFile::makeQSettings();
        QCOMPARE(settings.value(FolderMan::IgnoreHiddenFilesKey), QVariant(false));
        QVERIFY(!settings.contains(group + QStringLiteral("/ignoreHiddenFiles")));
        QVERIFY(settings.contains(group + QStringLiteral("/localPath")));
        auto *folder = _folderMan->folder(account()->uuid(), QStringLiteral("space-a"));
        QVERIFY(folder);
        // The moved value has to reach the engine of the folder in the same load, not first after
        // a restart.
        QVERIFY(!folder->syncEngine()->ignoreHiddenFiles());
    }

    void shellIntegrationKnowsTheAccount()
    {
        const QString root = localDir(QStringLiteral("Root"));
        // The root is given with a trailing slash, but the expected messages carry it without one,
        // so the path has to be cleaned before it is sent. Register and unregister need the same
        // spelling to refer to the same place.
        addAccount(root + QLatin1Char('/'));
        const QString registered = SocketApi::buildRegisterPathMessage(root);
        QCOMPARE(_folderMan->socketApi()->sentMessages().count(registered), 1);
        Q_EMIT AccountManager::instance()->accountRemoved(_accountState);
        QCOMPARE(_folderMan->socketApi()->sentMessages().last(), SocketApi::composeMessage(QStringLiteral("UNREGISTER_PATH"), root, QString()));
    }

    void outsideChangeReachesTheFileStatus()
    {
        addAccount();
        const auto loaded = loadFolders({QStringLiteral("a")});
        QCOMPARE(loaded.size(), 1);
        Folder *folder = loaded.first();
        QVERIFY(QTest::qWaitFor([&] { return folder->isReady(); }, 30000));
        const QString changed = folder->path() + QStringLiteral("new.txt");
        VX_WRITE_FILE(changed, "new");
        QSignalSpy statusChanged(&folder->syncEngine()->syncFileStatusTracker(), &SyncFileStatusTracker::fileStatusChanged);
        // Calls the slot directly instead of waiting for the file system watcher, which would make
        // the timing uncertain. The status has to be sent within this call, as it is checked right
        // after it.
        folder->slotWatchedPathsChanged({changed}, Folder::ChangeReason::Other);
        QCOMPARE(statusChanged.size(), 1);
        QCOMPARE(statusChanged.first().at(0).toString(), changed);
        // The new file has not been synced yet, so its status is "sync" and not "up to date".
        QCOMPARE(statusChanged.first().at(1).value<SyncFileStatus>().tag(), SyncFileStatus::StatusSync);
    }

    void wipedFolderIgnoresItsBackend()
    {
        addAccount();
        const auto loaded = loadFolders({QStringLiteral("a")});
        QCOMPARE(loaded.size(), 1);
        QPointer<Folder> folder = loaded.first();
        QVERIFY(QTest::qWaitFor([&] { return folder->isReady(); }, 30000));
        // The engine's options keep the backend after the wipe released it.
        QPointer<Vfs> backend = &folder->vfs();
        _folderMan->removeFolderFromGui(folder);
        // The folder is already wiped but its deletion is still pending, because the event loop
        // has not run. In this gap late signals from the backend can still reach it.
        QVERIFY(folder);
        QVERIFY(backend);
        // Sent by hand in place of a backend that answers late. The first would normally make the
        // folder ready and the second would queue it; after the wipe neither may have an effect.
        Q_EMIT backend->started();
        Q_EMIT backend->needSync();
        QVERIFY(!folder->isReady());
        QCOMPARE(_folderMan->scheduler()->queuedPriority(folder), std::nullopt);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(folder.isNull());
    }

    // The placeholder backend's stop runs this thread's events until the platform
    // has answered its registration. The manager, gone outside any event loop,
    // must take each folder down once, however its teardown turns the loop.
    void managerGoesWhileABackendRegisters()
    {
        using CfApiTestControl::Call;
        addAccount();
        auto definition = definitionFor(localDir(QStringLiteral("placeholders")), QStringLiteral("space-p"));
        definition.setVirtualFilesMode(Vfs::WindowsCfApi);
        storeDefinition(definition);
        // Set before the folders load, so that the backend's registration is caught at this call
        // and is still unanswered when the manager goes.
        CfApiTestControl::hold(Call::GetFolderFromPathAsync);
        QCOMPARE(_folderMan->setupFoldersFromConfig(), std::optional<qint64>(1));
        QVERIFY(QTest::qWaitFor([] { return CfApiTestControl::waitUntilHeld(Call::GetFolderFromPathAsync, 0); }, 30000));

        auto *folder = _folderMan->folder(account()->uuid(), QStringLiteral("space-p"));
        QVERIFY(folder);
        // A counter and not a null check, since the point is that the folder is destroyed exactly
        // once even if its teardown is entered again from the event loop.
        int destroyed = 0;
        connect(folder, &QObject::destroyed, this, [&destroyed] { ++destroyed; });
        // The timer can fire only while events are being processed, and that happens inside the
        // shutdown below, when the backend's stop runs the loop. Without the release, the stop
        // would have no answer to wait for.
        QTimer::singleShot(200, this, [] { CfApiTestControl::release(Call::GetFolderFromPathAsync); });
        FolderManFixture::shutDown(_folderMan);
        // The hold is shared state outside this object, so it is cleared here to keep it from
        // affecting the tests that follow.
        CfApiTestControl::reset();
        QCOMPARE(destroyed, 1);
    }
};

VX_TEST_MAIN(TestFolderMan)
#include "testfolderman.moc"
