// The folder manager's share of an account's spaces against the Graph drives
// of the loopback server: the folders of a new account, spaces that only get
// listed, spaces that appear and disappear later.

#include "foldermanfixture.h"

#include "gui/accounts/accountstate.h"
#include "gui/folders/folder.h"
#include "gui/folders/folderman.h"
#include "gui/scheduling/syncscheduler.h"

#include "libsync/account.h"
#include "libsync/configfile.h"
#include "libsync/graphapi/spacesmanager.h"
#include "libsync/pavorotheme.h"

#include "server/testserver.h"
#include "support/logcapture.h"
#include "support/scopedtheme.h"
#include "support/testfiles.h"
#include "support/testmain.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QSettings>
#include <QtTest/QSignalSpy>

using namespace VXS;
using namespace VXS::Test;

namespace {
// Runs the folder manager against drives served by a loopback server and checks the folders it
// makes, the counts it announces and the settings it stores. Each test begins in init() with a
// started fixture and a connected account, serves a list of drives and calls one of the two set-up
// methods. Where the list has to change afterwards, relist() swaps it and waits for the spaces
// manager's signal. Announced counts are read from the latest emission through lastCount(). The
// theme defined here changes a single answer, so laterSpaces() can walk both brandings through the
// same steps.
class SyncingNewSpaces : public PavoroTheme
{
public:
    bool syncNewlyDiscoveredSpaces() const override { return true; }
};

/** The last announced (unsynced, total) of the spy on unsyncedSpaceCountChanged. */
QPair<int, int> lastCount(const QSignalSpy &spy)
{
    // The pair (-1, -1) stands for "never announced". No real count is negative, so a comparison
    // then fails with a telling value instead of reading from an empty spy.
    return spy.isEmpty() ? QPair<int, int>(-1, -1) : QPair<int, int>(spy.last().at(1).toInt(), spy.last().at(2).toInt());
}
}

class TestFolderManSpaces : public QObject
{
    Q_OBJECT

    FolderManFixture _fixture;

    FolderMan *folderMan() const { return _fixture.folderMan(); }
    Account *account() const { return _fixture.account(); }

    QList<GraphDrive> drives(const QStringList &ids) const
    {
        // The id "a" gives a drive named "Space a". The tests build the expected folder names and
        // directories from this same pattern, so the two must change together.
        QList<GraphDrive> result;
        for (const auto &id : ids) {
            result.append(_fixture.drive(id, QStringLiteral("Space ") + id));
        }
        return result;
    }

    /** Lists the drives on the server and waits until the spaces manager has announced the change. */
    bool relist(const QStringList &ids, const char *signal)
    {
        // The spy takes the signal as SIGNAL() text, so one helper serves signals with different
        // arguments. A signature that doesn't match the declaration shows only at run time, as a
        // spy that never counts anything.
        QSignalSpy announced(account()->spacesManager(), signal);
        // The ids are the complete new list and not an addition: a test removes a space by leaving
        // its id out.
        _fixture.server()->graphDrives().setDrives(drives(ids));
        account()->spacesManager()->refresh();
        // wait() counts only what is emitted after it starts, so this relies on refresh()
        // answering through the event loop and not inside the call.
        return announced.wait(30000);
    }

    // absoluteFilePath() also works while the directory doesn't exist yet; canonicalFilePath()
    // would give an empty string then.
    QString syncRoot() const { return QFileInfo(_fixture.path(QStringLiteral("root"))).absoluteFilePath(); }

    bool waitForHighRequests(const QList<Folder *> &folders) const
    {
        // The folders must all stand at High in the same pass; one that got there earlier and has
        // left the queue position since makes the pass fail. An empty list succeeds at once.
        return QTest::qWaitFor(
            [&] {
                for (auto *folder : folders) {
                    if (folderMan()->scheduler()->queuedPriority(folder) != SyncScheduler::Priority::High) {
                        return false;
                    }
                }
                return true;
            },
            30000);
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(_fixture.start());
        QVERIFY(_fixture.connectAccount());
        // Set before any set-up call, because the folders of a new account are placed below this
        // root.
        account()->setDefaultSyncRoot(_fixture.path(QStringLiteral("root")));
    }

    void cleanup() { _fixture.stop(); }

    void newAccountGetsFolders_data()
    {
        QTest::addColumn<bool>("nameExhausted");
        QTest::newRow("four free names") << false;
        QTest::newRow("one name taken with every suffix") << true;
    }

    void newAccountGetsFolders()
    {
        QFETCH(bool, nameExhausted);
        const QStringList ids{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")};
        QVERIFY(_fixture.serveDrives(drives(ids)));
        if (nameExhausted) {
            QVERIFY(QDir().mkpath(syncRoot() + QStringLiteral("/Space c")));
            // Together with the plain "Space c" this takes 99 names, up to "Space c (99)". Space c
            // then gets no folder, which leaves 3 folders and an announced count of (1, 4).
            for (int n = 2; n <= 99; ++n) {
                QVERIFY(QDir().mkpath(syncRoot() + QStringLiteral("/Space c (%1)").arg(n)));
            }
        }
        // Both spies start after the drives were served, so they hold only what the set-up call
        // itself announces.
        QSignalSpy unsynced(folderMan(), &FolderMan::unsyncedSpaceCountChanged);
        QSignalSpy listChanged(folderMan(), &FolderMan::folderListChanged);
        folderMan()->setUpInitialSyncFolders(_fixture.accountState(), false);

        const auto folders = folderMan()->foldersForAccount(account()->uuid());
        QCOMPARE(folders.size(), nameExhausted ? 3 : 4);
        QCOMPARE(lastCount(unsynced), qMakePair(nameExhausted ? 1 : 0, 4));
        // One announcement covers the whole batch of new folders; it isn't repeated for each
        // folder.
        QCOMPARE(listChanged.size(), 1);
        QCOMPARE(listChanged.first().at(1).value<QList<Folder *>>().size(), folders.size());
        QVERIFY(folderMan()->scheduler()->isRunning());
        auto settings = ConfigFile::makeQSettings();
        for (auto *folder : folders) {
            const QString name = QStringLiteral("Space ") + folder->spaceId();
            // By now the root exists, so its canonical path can be taken. It also resolves
            // symbolic links, as a temporary directory may lie behind one. The folder's path ends
            // in a slash, as in "root/Space a/".
            QCOMPARE(folder->path(), QFileInfo(syncRoot()).canonicalFilePath() + QLatin1Char('/') + name + QLatin1Char('/'));
            QCOMPARE(folder->definition().displayName(), name);
            QCOMPARE(settings.value(QStringLiteral("Accounts/%1/Folders/%2/localPath").arg(account()->groupIndex(), QString::fromUtf8(folder->id())))
                         .toString(),
                folder->definition().localPath());
        }
        // Comparing two booleans covers both rows: the folder of c is missing exactly when its
        // names were used up.
        QCOMPARE(folderMan()->folder(account()->uuid(), QStringLiteral("c")) == nullptr, nameExhausted);
        // Each new folder waits at the head of the queue once its backend has started.
        QVERIFY(waitForHighRequests(folders));
    }

    void syncRootCannotBeMade()
    {
        QVERIFY(_fixture.serveDrives(drives({QStringLiteral("a")})));
        VX_WRITE_FILE(_fixture.path(QStringLiteral("file")), "x");
        // The parent of this root is a regular file, so creating the directory fails whatever
        // rights the test runs with.
        account()->setDefaultSyncRoot(_fixture.path(QStringLiteral("file/root")));
        QSignalSpy unsynced(folderMan(), &FolderMan::unsyncedSpaceCountChanged);
        folderMan()->setUpInitialSyncFolders(_fixture.accountState(), false);
        QVERIFY(folderMan()->folders().isEmpty());
        // Nothing is announced at all, which differs from announcing a count of zero.
        QVERIFY(unsynced.isEmpty());
        QVERIFY(folderMan()->scheduler()->isRunning());
        // No space handler follows the account: a later list changes nothing here.
        QVERIFY(relist({QStringLiteral("a"), QStringLiteral("b")}, SIGNAL(spacesAdded(QUuid, QList<VXS::GraphApi::Space *>, int))));
        QVERIFY(unsynced.isEmpty());
    }

    void setUpBeforeReadyActsOnce()
    {
        QVERIFY(!account()->spacesManager()->isReady());
        QSignalSpy listChanged(folderMan(), &FolderMan::folderListChanged);
        folderMan()->setUpInitialSyncFolders(_fixture.accountState(), false);
        // The spaces aren't known yet, so the call returns without folders and the work waits for
        // the first list.
        QVERIFY(folderMan()->folders().isEmpty());
        QVERIFY(_fixture.serveDrives(drives({QStringLiteral("a"), QStringLiteral("b")})));
        QCOMPARE(folderMan()->folders().size(), 2);
        QCOMPARE(listChanged.size(), 1);
        // The first list has used up the waiting set-up: a third drive brings neither a third
        // folder nor a second announcement.
        QVERIFY(relist({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}, SIGNAL(spacesAdded(QUuid, QList<VXS::GraphApi::Space *>, int))));
        QCOMPARE(folderMan()->folders().size(), 2);
        QCOMPARE(listChanged.size(), 1);
    }

    void laterSpaces_data()
    {
        QTest::addColumn<bool>("syncNewSpaces");
        QTest::newRow("listed only") << false;
        QTest::newRow("branding syncs new spaces") << true;
    }

    void laterSpaces()
    {
        QFETCH(bool, syncNewSpaces);
        SyncingNewSpaces syncing;
        PavoroTheme edition;
        // Both themes are declared before the scope object and so outlive it, as locals are
        // destroyed in reverse order.
        ScopedTheme branding(syncNewSpaces ? static_cast<Theme *>(&syncing) : &edition);
        QVERIFY(_fixture.serveDrives(drives({QStringLiteral("a"), QStringLiteral("b")})));
        folderMan()->setUpInitialSyncFolders(_fixture.accountState(), false);
        QCOMPARE(folderMan()->folders().size(), 2);
        // A QPointer turns null when its object is deleted, so the later check on it proves that
        // the folder survived the loss of its space.
        QPointer<Folder> folderB = folderMan()->folder(account()->uuid(), QStringLiteral("b"));
        QVERIFY(folderB && folderB->isAvailable());

        QSignalSpy unsynced(folderMan(), &FolderMan::unsyncedSpaceCountChanged);
        LogCapture log;
        QVERIFY(relist({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}, SIGNAL(spacesAdded(QUuid, QList<VXS::GraphApi::Space *>, int))));
        QCOMPARE(folderMan()->folders().size(), syncNewSpaces ? 3 : 2);
        // Three spaces are listed now. With the syncing theme c has a folder, giving (0, 3);
        // otherwise c is the one without, giving (1, 3).
        QCOMPARE(lastCount(unsynced), qMakePair(syncNewSpaces ? 0 : 1, 3));
        QCOMPARE(log.contains(QtInfoMsg, QStringLiteral("Adding sync connection for newly discovered space \"Space c\"")), syncNewSpaces);

        // A space that goes leaves its folder registered and unavailable.
        unsynced.clear();
        QVERIFY(relist({QStringLiteral("a"), QStringLiteral("c")}, SIGNAL(spacesRemoved(QUuid, QStringList, int))));
        QVERIFY(folderB);
        QCOMPARE(folderMan()->folder(account()->uuid(), QStringLiteral("b")), folderB.data());
        QVERIFY(!folderB->isAvailable());
        QCOMPARE(folderB->syncResult().status(), SyncResult::Unavailable);
        // Only a and c are still listed, so the total is 2. The folder of b stays registered but
        // doesn't enter the count: in the syncing row 3 folders stand beside (0, 2).
        QCOMPARE(lastCount(unsynced), qMakePair(syncNewSpaces ? 0 : 1, 2));
        auto settings = ConfigFile::makeQSettings();
        QVERIFY(settings.contains(QStringLiteral("Accounts/%1/Folders/%2/localPath").arg(account()->groupIndex(), QString::fromUtf8(folderB->id()))));

        // A space without folder that goes lowers the count; the one that comes back finds its folder.
        unsynced.clear();
        // One refresh takes c away and brings b back. Both listed spaces then have folders, hence
        // (0, 2), while the syncing row also keeps the folder of c.
        QVERIFY(relist({QStringLiteral("a"), QStringLiteral("b")}, SIGNAL(spacesAdded(QUuid, QList<VXS::GraphApi::Space *>, int))));
        QVERIFY(folderB->isAvailable());
        QCOMPARE(lastCount(unsynced), qMakePair(0, 2));
        QCOMPARE(folderMan()->folders().size(), syncNewSpaces ? 3 : 2);
    }

    void spacesOnlyListed()
    {
        QVERIFY(_fixture.serveDrives(drives({QStringLiteral("a"), QStringLiteral("b")})));
        QSignalSpy unsynced(folderMan(), &FolderMan::unsyncedSpaceCountChanged);
        folderMan()->setUpInitialSpaces(_fixture.accountState());
        QVERIFY(folderMan()->folders().isEmpty());
        QCOMPARE(unsynced.size(), 1);
        QCOMPARE(lastCount(unsynced), qMakePair(2, 2));
        // The handlers follow the account once, however often it is set up.
        folderMan()->setUpInitialSpaces(_fixture.accountState());
        unsynced.clear();
        QVERIFY(relist({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}, SIGNAL(spacesAdded(QUuid, QList<VXS::GraphApi::Space *>, int))));
        // Handlers connected twice by the repeated set-up would show here as two announcements for
        // a single change.
        QCOMPARE(unsynced.size(), 1);
        QCOMPARE(lastCount(unsynced), qMakePair(3, 3));
        QVERIFY(folderMan()->folders().isEmpty());
    }
};

VX_TEST_MAIN(TestFolderManSpaces)
#include "testfoldermanspaces.moc"
