// The folder list actions of an account page: the options menu's entries and
// their enabling, the confirmations and what each answer does, and the count
// line; real folders of a connected loopback account, boxes answered as a user.

#include "foldermanfixture.h"

#include "common/filesystembase.h"
#include "common/syncjournaldb.h"
#include "gui/accounts/accountstate.h"
#include "gui/accounts/networkinformation.h"
#include "gui/folders/folder.h"
#include "gui/folders/folderdefinition.h"
#include "gui/folders/folderman.h"
#include "gui/FoldersGui/accountfolderscontroller.h"
#include "gui/FoldersGui/accountfoldersview.h"
#include "gui/FoldersGui/selectivesyncwidget.h"
#include "gui/scheduling/syncscheduler.h"
#include "gui/widgets/accountmodalwidget.h"
#include "libsync/account.h"
#include "libsync/configfile.h"
#include "libsync/syncengine.h"
#include "libsync/syncresult.h"

#include "plugins/vfswinfixture.h"
#include "server/testserver.h"
#include "support/fakenetworkbackend.h"
#include "support/modalanswer.h"
#include "support/testmain.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtGui/QAction>
#include <QtWidgets/QLabel>
#include <QtTest/QSignalSpy>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QTreeWidget>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTreeView>

using namespace VXS;
using namespace VXS::Test;


namespace {
// Drives the folder list controller through its view's menu and checks what each action does to
// real folders. A test builds a view and a controller, makes a folder current with
// onCurrentFolderChanged(), asks for an update with requestActionsUpdate() where it needs fresh
// texts and enabling, and triggers an action found by object name. Confirmation boxes are met by a
// ModalAnswer that is set up before the trigger, and the outcome is read from the folder, its
// journal, the settings and the disk. Some tests change the current folder, or delete it, while a
// box or page is open.
QAction *action(AccountFoldersView &view, const QString &objectName)
{
    for (auto *action : view.menu()->actions()) {
        if (action->objectName() == objectName) {
            return action;
        }
    }
    return nullptr;
}

// Finds the label by its English wording, so it depends on untranslated texts. Gives an empty
// string when no label has a count yet.
QString countLine(AccountFoldersView &view)
{
    for (auto *label : view.findChildren<QLabel *>()) {
        if (label->text().contains(QStringLiteral("out of"))) {
            return label->text();
        }
    }
    return {};
}

// Makes an answer that can be stored in a data row long before its box exists, which is why the
// name is captured by value. If the button is missing, the check fails and leaves only the lambda,
// with nothing clicked.
ModalAnswer::Answer clickNamed(const QString &objectName)
{
    return [objectName](QWidget *modal) {
        auto *button = modal->findChild<QAbstractButton *>(objectName);
        QVERIFY2(button, qPrintable(objectName));
        button->click();
    };
}
}

// Holds the shared recipes for folders, from a bare list row (addFolder) through one that can sync
// (syncableFolder) to one whose files have arrived (syncedFolderWithTwoSubfolders). Each builds on
// the one before and returns null on failure, so a test checks the pointer before it goes on.
class TestAccountFoldersController : public QObject
{
    Q_OBJECT

    FolderManFixture _fixture;

    /**
     * A folder of the account, saved in the settings and announced as the
     * manager announces the folders it loaded: the list's rows follow that.
     */
    Folder *addFolder(const QString &name)
    {
        auto *folder = _fixture.addFolder(name, name);
        if (folder) {
            // Saved before it is announced; the settings group written here is what folderGroups()
            // counts later.
            _fixture.folderMan()->saveFolder(folder);
            const auto uuid = _fixture.account()->uuid();
            // Passes the account's complete folder list and not just the new folder, because the
            // signal describes the whole list.
            Q_EMIT _fixture.folderMan()->folderListChanged(uuid, _fixture.folderMan()->foldersForAccount(uuid));
        }
        return folder;
    }

    /** A folder of a served space on the connected account, ready to sync. */
    Folder *syncableFolder(const QString &name)
    {
        // The account has to be connected before the space is served, and the space served before
        // a folder is made for it. A failure in either step stops here with null.
        if (!_fixture.connectAccount() || !_fixture.serveDrives({_fixture.drive(name)})) {
            return nullptr;
        }
        auto *folder = addFolder(name);
        // Becoming ready takes time, so this waits up to 30 seconds and turns a timeout into null.
        return folder && QTest::qWaitFor([folder] { return folder->isReady() && folder->canSync(); }, 30000) ? folder : nullptr;
    }

    // Counts the top-level rows, which the tests expect to be one for each folder of the account.
    static int rows(AccountFoldersView &view) { return view.treeView()->model()->rowCount(); }

    /** A synced folder of space "a", whose server tree holds "keep/kept.txt" and "skip/data.bin". */
    Folder *syncedFolderWithTwoSubfolders()
    {
        // The files are put on the server before the folder exists locally, so that its first run
        // already finds them.
        if (!_fixture.writeServerFiles(QStringLiteral("a"), {QStringLiteral("keep/kept.txt"), QStringLiteral("skip/data.bin")})) {
            return nullptr;
        }
        auto *folder = syncableFolder(QStringLiteral("a"));
        // The end of a run alone does not prove a download, so the file itself is looked for as
        // well.
        return folder && syncOnce(folder) && QFileInfo::exists(folder->path() + QStringLiteral("/skip/data.bin")) ? folder : nullptr;
    }

    bool syncOnce(Folder *folder)
    {
        // The spy is attached before the run is requested, so an early end cannot be missed. The
        // result says that a run finished within 60 seconds, not that it succeeded.
        QSignalSpy finished(folder, &Folder::syncFinished);
        _fixture.folderMan()->forceFolderSync(folder);
        return finished.wait(60000);
    }

    static QSet<QString> blockList(Folder *folder)
    {
        bool ok = false;
        const auto list = folder->journalDb()->getSelectiveSyncList(SyncJournalDb::SelectiveSyncBlackList, ok);
        // A failed read returns a marker entry. An empty set would look the same as a journal that
        // blocks nothing, and tests expecting an empty list would pass by mistake.
        return ok ? list : QSet<QString>{QStringLiteral("<unreadable>")};
    }

    /** Runs "Manage subfolder sync" for the folder and returns the page it asks the host to show, its tree listed. */
    static AccountModalWidget *openSubfolderPage(AccountFoldersController &controller, AccountFoldersView &view, Folder *folder)
    {
        QSignalSpy requested(&controller, &AccountFoldersController::requestAccountModalWidget);
        controller.onCurrentFolderChanged(folder);
        // Brings the enabling up to date for the new current folder; triggering an action that has
        // been disabled does nothing.
        Q_EMIT view.requestActionsUpdate();
        action(view, QStringLiteral("selectiveSyncAction"))->trigger();
        // Anything but exactly one request counts as failure, so an action that shows nothing
        // yields null here.
        if (requested.size() != 1) {
            return nullptr;
        }
        auto *page = requested.constFirst().constFirst().value<AccountModalWidget *>();
        auto *tree = page->findChild<SelectiveSyncWidget *>()->folderTree();
        // The tree is filled from the server's answers, so it is waited for. One root with two
        // children matches "keep" and "skip" from syncedFolderWithTwoSubfolders(); a folder with
        // another layout would time out.
        const bool listed = QTest::qWaitFor([tree] { return tree->topLevelItemCount() == 1 && tree->topLevelItem(0)->childCount() == 2; }, 30000);
        return listed ? page : nullptr;
    }

    // Ticks or unticks a direct child of the root by its shown name. A name that is not found
    // changes nothing and reports nothing.
    static void setChecked(AccountModalWidget *page, const QString &name, bool checked)
    {
        auto *root = page->findChild<SelectiveSyncWidget *>()->folderTree()->topLevelItem(0);
        for (int i = 0; i < root->childCount(); ++i) {
            if (root->child(i)->text(0) == name) {
                root->child(i)->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
            }
        }
    }

    // Clicks the real button, so the page takes the same way as for a user.
    static void press(AccountModalWidget *page, QDialogButtonBox::StandardButton button)
    {
        page->findChild<QDialogButtonBox *>()->button(button)->click();
    }

    QStringList folderGroups() const
    {
        auto settings = ConfigFile::makeQSettings();
        // Every saved folder has its own child group under the account's index, for example
        // "Accounts/0/Folders". The settings are opened anew on each call, so the answer reflects
        // what is stored now.
        settings.beginGroup(QStringLiteral("Accounts/%1/Folders").arg(_fixture.account()->groupIndex()));
        return settings.childGroups();
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(_fixture.start());
        // Keeps scheduled runs out of the tests. Those that need a run force one, start the engine
        // directly or switch syncing on themselves.
        _fixture.folderMan()->setSyncEnabled(false);
    }
    void cleanup()
    {
        // The network backend and the file system override apply to the whole process. They are
        // undone here and not at the end of a test, because a failed check returns early and would
        // leave them to the next test.
        NetworkInformation::instance()->followBackend(nullptr);
        FileSystem::setFileSystemForPathOverride(std::nullopt);
        _fixture.stop();
    }

    void actionsInOrder()
    {
        AccountFoldersView view;
        // Created after the view it points to, so it is destroyed before it. The null parent
        // leaves its lifetime to the stack.
        AccountFoldersController controller(_fixture.accountState(), &view, nullptr);
        QStringList names;
        for (auto *action : view.menu()->actions()) {
            names.append(action->objectName());
        }
        // The server offers no private links: no browser entry at all.
        const QStringList expected = {QStringLiteral("showInFileSystemAction"), QStringLiteral("sparatorAction"),
            QStringLiteral("forceSyncAction"), QStringLiteral("pauseSyncAction"), QStringLiteral("enableVfsAction"), QStringLiteral("selectiveSyncAction"),
            QStringLiteral("removeFolderSyncAction")};
        QCOMPARE(names, expected);
        QVERIFY(action(view, QStringLiteral("sparatorAction"))->isSeparator());
        // Pause and resume share one action, so its text stays empty until the first update
        // decides which it is.
        QVERIFY(action(view, QStringLiteral("pauseSyncAction"))->text().isEmpty());

        // Nothing current: everything off, and the slots do nothing.
        Q_EMIT view.requestActionsUpdate();
        for (auto *action : view.menu()->actions()) {
            // Separators are left out, since their enabled state means nothing to the user.
            QVERIFY2(!action->isEnabled() || action->isSeparator(), qPrintable(action->objectName()));
        }
        // With no folder the texts fall back to the wording for an idle folder that is not paused.
        QCOMPARE(action(view, QStringLiteral("forceSyncAction"))->text(), QStringLiteral("Sync now"));
        QCOMPARE(action(view, QStringLiteral("pauseSyncAction"))->text(), QStringLiteral("Pause sync"));
    }

    void pausedFolderOnDisconnectedAccount()
    {
        AccountFoldersView view;
        AccountFoldersController controller(_fixture.accountState(), &view, nullptr);
        auto *folder = addFolder(QStringLiteral("a"));
        // connectAccount() is not called here, so the folder is paused and its account is offline
        // at the same time.
        folder->setSyncPaused(true);
        controller.onCurrentFolderChanged(folder);
        Q_EMIT view.requestActionsUpdate();
        // Opening the local folder, resuming and removing need no server and stay available; a
        // forced sync and the subfolder choice do not.
        QVERIFY(action(view, QStringLiteral("showInFileSystemAction"))->isEnabled());
        QCOMPARE(action(view, QStringLiteral("pauseSyncAction"))->text(), QStringLiteral("Resume sync"));
        QVERIFY(action(view, QStringLiteral("pauseSyncAction"))->isEnabled());
        QVERIFY(!action(view, QStringLiteral("forceSyncAction"))->isEnabled());
        QVERIFY(!action(view, QStringLiteral("selectiveSyncAction"))->isEnabled());
        QVERIFY(action(view, QStringLiteral("removeFolderSyncAction"))->isEnabled());
        QCOMPARE(action(view, QStringLiteral("removeFolderSyncAction"))->text(), QStringLiteral("Remove space sync"));

        // No run is going on, so the action takes effect at once and no box has to be answered.
        action(view, QStringLiteral("pauseSyncAction"))->trigger();
        QVERIFY(!folder->syncPaused());
    }

    void pauseRunningSync_data()
    {
        QTest::addColumn<ModalAnswer::Answer>("answer");
        QTest::addColumn<bool>("paused");
        // Only an explicit Yes pauses. Return presses the default button, which is the cancelling
        // one, and closing the box counts as No.
        QTest::newRow("No") << clickNamed(QStringLiteral("cancelPausRunningSyncButton")) << false;
        QTest::newRow("Enter") << ModalAnswer::pressKey(Qt::Key_Return) << false;
        QTest::newRow("closed") << ModalAnswer::Answer([](QWidget *modal) { modal->close(); }) << false;
        QTest::newRow("Yes") << clickNamed(QStringLiteral("pauseRunningSyncButton")) << true;
    }
    void pauseRunningSync()
    {
        QFETCH(ModalAnswer::Answer, answer);
        QFETCH(bool, paused);
        AccountFoldersView view;
        AccountFoldersController controller(_fixture.accountState(), &view, nullptr);
        auto *folder = syncableFolder(QStringLiteral("a"));
        QVERIFY(folder);
        controller.onCurrentFolderChanged(folder);
        // Slow answers keep the run going while the box is open.
        _fixture.server()->setReplyDelay(1500);
        // Starts the engine directly, because init() has switched off syncing in the folder
        // manager.
        folder->syncEngine()->startSync();
        QVERIFY(QTest::qWaitFor([folder] { return folder->isSyncRunning(); }, 30000));
        Q_EMIT view.requestActionsUpdate();
        // While a run is going on the sync action offers a restart, and the pause action keeps its
        // normal wording.
        QCOMPARE(action(view, QStringLiteral("forceSyncAction"))->text(), QStringLiteral("Restart sync"));
        QCOMPARE(action(view, QStringLiteral("pauseSyncAction"))->text(), QStringLiteral("Pause sync"));

        QString defaultButton;
        // Reads the default button before answering, since the box may be gone afterwards. It is
        // set up before the trigger so that it is already waiting when the box opens.
        ModalAnswer box(ModalAnswer::lookThen(
            [&defaultButton](QWidget *modal) { defaultButton = static_cast<QMessageBox *>(modal)->defaultButton()->objectName(); }, answer));
        action(view, QStringLiteral("pauseSyncAction"))->trigger();
        QVERIFY(box.wait());
        QCOMPARE(box.objectName(), QStringLiteral("confirmPauseRunningSyncDialog"));
        QCOMPARE(box.windowTitle(), QStringLiteral("Sync Running"));
        QCOMPARE(defaultButton, QStringLiteral("cancelPausRunningSyncButton"));
        QCOMPARE(folder->syncPaused(), paused);
        // Yes also ends the run, while the other answers leave it going. The slow server keeps the
        // run from ending by itself before this is read.
        QCOMPARE(folder->isSyncRunning(), !paused);

        // Answers become quick again and the run is ended before the fixture stops, so that no run
        // is left in progress during cleanup().
        _fixture.server()->setReplyDelay(0);
        folder->slotTerminateSync(QStringLiteral("test over"));
        QVERIFY(QTest::qWaitFor([folder] { return !folder->isSyncRunning(); }, 30000));
    }

    void virtualFiles_data()
    {
        QTest::addColumn<ModalAnswer::Answer>("answer");
        QTest::addColumn<bool>("disabled");
        // Switching off takes the explicit button; cancelling and closing leave virtual files on.
        QTest::newRow("Cancel") << clickNamed(QStringLiteral("cancelDisableVfsButton")) << false;
        QTest::newRow("closed") << ModalAnswer::Answer([](QWidget *modal) { modal->close(); }) << false;
        QTest::newRow("Disable support") << clickNamed(QStringLiteral("disableVfsButton")) << true;
    }
    void virtualFiles()
    {
        QFETCH(ModalAnswer::Answer, answer);
        QFETCH(bool, disabled);
        // Makes paths report NTFS whatever disk the test runs on, so that the action is offered.
        // The FAT32 test below is the counterpart.
        FileSystem::setFileSystemForPathOverride(QStringLiteral("NTFS"));
        CfApiSandbox layer;
        AccountFoldersView view;
        AccountFoldersController controller(_fixture.accountState(), &view, nullptr);
        // Guarded, because the waits below run the event loop and look at the folder again each
        // time; they check that it still exists before using it.
        QPointer<Folder> folder = syncableFolder(QStringLiteral("a"));
        QVERIFY(folder);
        controller.onCurrentFolderChanged(folder);
        // One action serves both directions, so the pointer stays good while the text changes
        // between activate and deactivate.
        auto *vfs = action(view, QStringLiteral("enableVfsAction"));
        Q_EMIT view.requestActionsUpdate();
        QCOMPARE(vfs->text(), QStringLiteral("Activate virtual files"));
        QVERIFY(vfs->isEnabled());
        QVERIFY(action(view, QStringLiteral("selectiveSyncAction"))->isEnabled());

        // Switching on asks nothing.
        vfs->trigger();
        // The switch pauses the folder and restarts its backend: the action comes back once it can sync again.
        QVERIFY(QTest::qWaitFor([&folder] { return folder && folder->virtualFilesEnabled() && folder->canSync(); }, 30000));
        Q_EMIT view.requestActionsUpdate();
        QCOMPARE(vfs->text(), QStringLiteral("Deactivate virtual files"));
        // Choosing subfolders is available only while virtual files are off.
        QVERIFY(!action(view, QStringLiteral("selectiveSyncAction"))->isEnabled());

        QString text;
        ModalAnswer box(ModalAnswer::lookThen([&text](QWidget *modal) { text = static_cast<QMessageBox *>(modal)->text(); }, answer));
        vfs->trigger();
        QVERIFY(box.wait());
        QCOMPARE(box.objectName(), QStringLiteral("confirmDisableVfsDialog"));
        QCOMPARE(box.windowTitle(), QStringLiteral("Disable virtual file support?"));
        // Two blank lines mean three paragraphs in the message.
        QCOMPARE(text.count(QStringLiteral("\n\n")), 2);
        // In the row that disables, this waits until virtualFilesEnabled() turns false. In the
        // other rows virtual files are still on, so true != false holds at the first look and the
        // wait ends at once.
        QVERIFY(QTest::qWaitFor([&folder, disabled] { return folder && folder->virtualFilesEnabled() != disabled; }, 30000));
    }

    void virtualFilesOffOnARefusedPath()
    {
        // Everything else matches the NTFS case, so the file system alone has to switch the action
        // off, while syncing and the subfolder choice stay available.
        FileSystem::setFileSystemForPathOverride(QStringLiteral("FAT32"));
        AccountFoldersView view;
        AccountFoldersController controller(_fixture.accountState(), &view, nullptr);
        auto *folder = syncableFolder(QStringLiteral("a"));
        QVERIFY(folder);
        controller.onCurrentFolderChanged(folder);
        Q_EMIT view.requestActionsUpdate();
        QVERIFY(!action(view, QStringLiteral("enableVfsAction"))->isEnabled());
        QVERIFY(action(view, QStringLiteral("forceSyncAction"))->isEnabled());
        QVERIFY(action(view, QStringLiteral("selectiveSyncAction"))->isEnabled());
    }

    // The account pauses its syncing when the connection turns metered with pausing on;
    // the box is met when pausing is switched on while the account is connected on a
    // metered connection: the folder can sync, and only a forced run may start.
    void meteredSyncNow_data()
    {
        QTest::addColumn<bool>("pauseWhenMetered");
        QTest::addColumn<ModalAnswer::Answer>("answer");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("synced");
        // No box is expected in this row, so its answer only fills the column.
        QTest::newRow("pausing off: at once") << false << ModalAnswer::reject() << false << true;
        QTest::newRow("pausing on, No") << true << clickNamed(QStringLiteral("cancelForceSyncWhenMeteredButton")) << true << false;
        QTest::newRow("pausing on, closed") << true << ModalAnswer::Answer([](QWidget *modal) { modal->close(); }) << true << false;
        QTest::newRow("pausing on, Yes") << true << clickNamed(QStringLiteral("forceSyncWhenMeteredButton")) << true << true;
    }
    void meteredSyncNow()
    {
        QFETCH(bool, pauseWhenMetered);
        QFETCH(ModalAnswer::Answer, answer);
        QFETCH(bool, asked);
        QFETCH(bool, synced);
        // Pausing starts switched off in every row, whatever the settings held before.
        ConfigFile().setPauseSyncWhenMetered(false);
        AccountFoldersView view;
        AccountFoldersController controller(_fixture.accountState(), &view, nullptr);
        // Unlike most tests here this one needs the scheduler, which brings about the folder's
        // first run without the test forcing it.
        _fixture.folderMan()->setSyncEnabled(true);
        auto *folder = syncableFolder(QStringLiteral("a"));
        QVERIFY(folder);
        controller.onCurrentFolderChanged(folder);
        // The folder's first run ends: nothing is left in the queue.
        QVERIFY(QTest::qWaitFor([folder] { return folder->syncResult().status() == SyncResult::Success; }, 30000));

        FakeNetworkBackend network;
        NetworkInformation::instance()->followBackend(&network);
        // The value is set before the signal goes out, so a receiver that asks the backend back
        // already finds it metered.
        network.metered = true;
        Q_EMIT network.isMeteredChanged(true);
        // Changed only after the metered signal, since the opposite order would pause the account
        // and the box would not be met. Both the stored setting and the running scheduler are
        // told.
        ConfigFile().setPauseSyncWhenMetered(pauseWhenMetered);
        _fixture.folderMan()->scheduler()->setPauseSyncWhenMetered(pauseWhenMetered);
        QVERIFY(_fixture.accountState()->isConnected());
        Q_EMIT view.requestActionsUpdate();
        QVERIFY(action(view, QStringLiteral("forceSyncAction"))->isEnabled());

        // Attached after the first run has ended, so it counts only starts caused by the action.
        QSignalSpy started(folder, &Folder::syncStarted);
        ModalAnswer box(answer);
        action(view, QStringLiteral("forceSyncAction"))->trigger();
        // Read without waiting, because the row without a box has nothing to wait for; by the time
        // trigger() returns a box must have been answered.
        QCOMPARE(box.answered(), asked);
        if (asked) {
            QCOMPARE(box.objectName(), QStringLiteral("confirmForceSyncWhenMeteredDialog"));
            QCOMPARE(box.windowTitle(), QStringLiteral("Internet connection is metered"));
        }
        if (synced) {
            // wait() sees only signals that arrive from now on. A start that already came during
            // trigger() is caught by the second condition.
            QVERIFY(started.wait(30000) || !started.isEmpty());
        } else {
            // That something does not happen cannot be waited for, so a start gets 300 ms to show
            // itself.
            QTest::qWait(300);
            QVERIFY(started.isEmpty());
        }
        // The run has to end while the network backend, a local of this test, still exists.
        QVERIFY(QTest::qWaitFor([folder] { return !folder->isSyncRunning(); }, 30000));
        _fixture.folderMan()->setSyncEnabled(false);
    }

    void count_data()
    {
        QTest::addColumn<bool>("ownAccount");
        QTest::addColumn<int>("unsynced");
        QTest::addColumn<int>("total");
        QTest::addColumn<QString>("expected");
        // The line counts synced spaces, so 3 unsynced of 5 gives 5 - 3 = 2.
        QTest::newRow("3 of 5 unsynced") << true << 3 << 5 << QStringLiteral("2 out of 5");
        // A negative number counts as none unsynced: the result is 5 out of 5, not 5 + 1 = 6.
        QTest::newRow("negative unsynced") << true << -1 << 5 << QStringLiteral("5 out of 5");
        // An empty expectation means that the line must stay as it was.
        QTest::newRow("other account") << false << 3 << 5 << QString();
    }
    void count()
    {
        QFETCH(bool, ownAccount);
        QFETCH(int, unsynced);
        QFETCH(int, total);
        QFETCH(QString, expected);
        AccountFoldersView view;
        AccountFoldersController controller(_fixture.accountState(), &view, nullptr);
        const QString before = countLine(view);
        // A freshly made UUID matches no account, so the controller has to ignore the signal as
        // meant for somebody else.
        Q_EMIT _fixture.folderMan()->unsyncedSpaceCountChanged(ownAccount ? _fixture.account()->uuid() : QUuid::createUuid(), unsynced, total);
        if (expected.isEmpty()) {
            QCOMPARE(countLine(view), before);
        } else {
            // Only the beginning is compared, which leaves the wording after the numbers open.
            QVERIFY2(countLine(view).startsWith(expected), qPrintable(countLine(view)));
        }
    }

    void remove_data()
    {
        QTest::addColumn<ModalAnswer::Answer>("answer");
        QTest::addColumn<bool>("removed");
        // Every way out of the box except the removing button keeps the folder.
        QTest::newRow("Cancel") << clickNamed(QStringLiteral("cancelRemoveFolderSyncButton")) << false;
        QTest::newRow("Escape") << ModalAnswer::pressKey(Qt::Key_Escape) << false;
        QTest::newRow("closed") << ModalAnswer::Answer([](QWidget *modal) { modal->close(); }) << false;
        QTest::newRow("Remove") << clickNamed(QStringLiteral("removeFolderSyncButton")) << true;
    }
    void remove()
    {
        QFETCH(ModalAnswer::Answer, answer);
        QFETCH(bool, removed);
        AccountFoldersView view;
        AccountFoldersController controller(_fixture.accountState(), &view, nullptr);
        // The guarded pointer turns null when the folder object is deleted, which is how the
        // removal is recognised below.
        QPointer<Folder> folder = addFolder(QStringLiteral("a"));
        QVERIFY(QFileInfo::exists(_fixture.path(QStringLiteral("a"))));
        // Opening for writing creates the empty file, and the temporary closes it again at the end
        // of the statement. It stands for a user's data, which removing the connection must leave
        // on disk.
        QFile(_fixture.path(QStringLiteral("a/kept.txt"))).open(QIODevice::WriteOnly);
        QCOMPARE(rows(view), 1);
        QCOMPARE(folderGroups().size(), 1);
        controller.onCurrentFolderChanged(folder);

        QString title;
        ModalAnswer box(ModalAnswer::lookThen([&title](QWidget *modal) { title = modal->windowTitle(); }, answer));
        action(view, QStringLiteral("removeFolderSyncAction"))->trigger();
        QVERIFY(box.wait());
        QCOMPARE(box.objectName(), QStringLiteral("confirmRemoveFolderSyncDialog"));
        QCOMPARE(title, QStringLiteral("Confirm Folder Sync Connection Removal"));
        // Objects given to deleteLater() are deleted only when their event is handled. Sending
        // those events now makes the null check below dependable.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        QCOMPARE(folder.isNull(), removed);
        // The row, the settings group and the object have to agree: all three go with the removing
        // button, and all three stay otherwise.
        QCOMPARE(rows(view), removed ? 0 : 1);
        QCOMPARE(folderGroups().size(), removed ? 0 : 1);
        QVERIFY(QFileInfo::exists(_fixture.path(QStringLiteral("a/kept.txt"))));
    }

    // The box names the folder the action began with; what happens to the list
    // while it is open must not turn the answer onto another folder.
    void removeActsOnTheFolderItBeganWith_data()
    {
        QTest::addColumn<bool>("deleteFirst");
        QTest::newRow("another row becomes current") << false;
        QTest::newRow("the folder goes away") << true;
    }
    void removeActsOnTheFolderItBeganWith()
    {
        QFETCH(bool, deleteFirst);
        AccountFoldersView view;
        AccountFoldersController controller(_fixture.accountState(), &view, nullptr);
        QPointer<Folder> first = addFolder(QStringLiteral("a"));
        QPointer<Folder> second = addFolder(QStringLiteral("b"));
        QCOMPARE(rows(view), 2);
        controller.onCurrentFolderChanged(first);

        ModalAnswer box(ModalAnswer::lookThen(
            [&](QWidget *) {
                // Runs while the box is open and before its button is clicked, so the answer
                // arrives when another folder is already current.
                controller.onCurrentFolderChanged(second);
                if (deleteFirst) {
                    // Removes the folder from under the open box. The deferred deletion is carried
                    // out at once, so the controller is left with a folder that really is gone and
                    // not one that is merely about to go.
                    _fixture.folderMan()->removeFolderFromGui(first);
                    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                }
            },
            clickNamed(QStringLiteral("removeFolderSyncButton"))));
        action(view, QStringLiteral("removeFolderSyncAction"))->trigger();
        QVERIFY(box.wait());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        // Gone in both rows: removed by the answer in one, by the lambda in the other. The second
        // folder has to survive both, although it was current when the button was clicked.
        QVERIFY(first.isNull());
        QVERIFY(!second.isNull());
        QCOMPARE(rows(view), 1);
    }

    // The same for the running-sync box: its Yes pauses the folder it asked about, or nothing once that is gone.
    void pauseActsOnTheFolderItBeganWith_data()
    {
        QTest::addColumn<bool>("deleteFirst");
        QTest::newRow("another row becomes current") << false;
        QTest::newRow("the folder goes away") << true;
    }
    void pauseActsOnTheFolderItBeganWith()
    {
        QFETCH(bool, deleteFirst);
        AccountFoldersView view;
        AccountFoldersController controller(_fixture.accountState(), &view, nullptr);
        // Only this folder has to run, so it alone gets a served space; the second just needs a
        // row to become current.
        QPointer<Folder> first = syncableFolder(QStringLiteral("a"));
        QVERIFY(first);
        QPointer<Folder> second = addFolder(QStringLiteral("b"));
        controller.onCurrentFolderChanged(first);
        // Slow replies keep the run going until the box has been answered, since the box is asked
        // only for a running sync.
        _fixture.server()->setReplyDelay(1500);
        first->syncEngine()->startSync();
        QVERIFY(QTest::qWaitFor([first] { return first->isSyncRunning(); }, 30000));

        ModalAnswer box(ModalAnswer::lookThen(
            [&](QWidget *) {
                controller.onCurrentFolderChanged(second);
                if (deleteFirst) {
                    _fixture.folderMan()->removeFolderFromGui(first);
                    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                }
            },
            clickNamed(QStringLiteral("pauseRunningSyncButton"))));
        action(view, QStringLiteral("pauseSyncAction"))->trigger();
        QVERIFY(box.wait());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        // Pausing must not delete anything, so the pointer is null only where the lambda removed
        // the folder.
        QCOMPARE(first.isNull(), deleteFirst);
        // The order matters: when the folder was deleted the first condition holds, and the null
        // pointer is not dereferenced.
        QVERIFY(deleteFirst || first->syncPaused());
        QVERIFY(!second->syncPaused());
        _fixture.server()->setReplyDelay(0);
        // A folder that still exists may be winding down its run, which is waited for before the
        // fixture stops.
        if (first) {
            QVERIFY(QTest::qWaitFor([first] { return !first->isSyncRunning(); }, 30000));
        }
    }

    void chooseWhatToSync_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::newRow("Ok") << true;
        QTest::newRow("Cancel") << false;
    }
    void chooseWhatToSync()
    {
        QFETCH(bool, accept);
        AccountFoldersView view;
        AccountFoldersController controller(_fixture.accountState(), &view, nullptr);
        auto *folder = syncedFolderWithTwoSubfolders();
        QVERIFY(folder);
        // No host is connected that would take the page, so the test owns it and deletes it at the
        // end.
        std::unique_ptr<AccountModalWidget> page(openSubfolderPage(controller, view, folder));
        QVERIFY(page);
        QCOMPARE(page->findChild<QGroupBox *>()->title(), QStringLiteral("Choose what to sync"));
        QCOMPARE(page->findChild<QDialogButtonBox *>()->standardButtons(), QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        setChecked(page.get(), QStringLiteral("skip"), false);

        press(page.get(), accept ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel);
        // Cancel has to leave the journal, the run state and the files as they were; the rest of
        // the test concerns only an accepted choice.
        if (!accept) {
            QCOMPARE(blockList(folder), QSet<QString>());
            QVERIFY(!folder->isSyncRunning());
            QVERIFY(QFileInfo::exists(folder->path() + QStringLiteral("/skip/data.bin")));
            return;
        }
        // Entries are folder paths with a trailing slash, so "skip" is stored as "skip/". The list
        // is already written when the click returns, so there is no wait.
        QCOMPARE(blockList(folder), QSet<QString>{QStringLiteral("skip/")});
        // Runs started before the choice may end first: what counts is the tree the choice leaves.
        QVERIFY(QTest::qWaitFor([folder] { return !QFileInfo::exists(folder->path() + QStringLiteral("/skip")); }, 60000));
        QVERIFY(QFileInfo::exists(folder->path() + QStringLiteral("/keep/kept.txt")));
        // Leaving a folder out removes the local copy only; the server keeps its file, and this is
        // what makes the way back below possible.
        QVERIFY(QFileInfo::exists(_fixture.path(QStringLiteral("server/a/skip/data.bin"))));

        // Taken back in, the folder comes down again with the next run.
        page.reset(openSubfolderPage(controller, view, folder));
        QVERIFY(page);
        // The new page has to start from the stored choice. The list is taken from the widget, so
        // this shows that "skip" came up unticked without any input.
        QCOMPARE(page->findChild<SelectiveSyncWidget *>()->createBlackList(), QSet<QString>{QStringLiteral("skip/")});
        setChecked(page.get(), QStringLiteral("skip"), true);
        press(page.get(), QDialogButtonBox::Ok);
        // Ticking everything empties the list again, with no entry left behind.
        QCOMPARE(blockList(folder), QSet<QString>());
        QVERIFY(QTest::qWaitFor([folder] { return QFileInfo::exists(folder->path() + QStringLiteral("/skip/data.bin")); }, 60000));
    }

    // The page stays open while the list changes: its choice belongs to the folder it was opened for.
    void chooseWhatToSyncKeepsItsFolder_data()
    {
        QTest::addColumn<bool>("deleteFirst");
        QTest::newRow("another row becomes current") << false;
        QTest::newRow("the folder goes away") << true;
    }
    void chooseWhatToSyncKeepsItsFolder()
    {
        QFETCH(bool, deleteFirst);
        AccountFoldersView view;
        AccountFoldersController controller(_fixture.accountState(), &view, nullptr);
        // Guarded, because one row deletes this folder while the page made for it is still open.
        QPointer<Folder> first = syncedFolderWithTwoSubfolders();
        QVERIFY(first);
        QPointer<Folder> second = addFolder(QStringLiteral("b"));
        std::unique_ptr<AccountModalWidget> page(openSubfolderPage(controller, view, first));
        QVERIFY(page);
        setChecked(page.get(), QStringLiteral("skip"), false);

        // The page is already open with a changed tick, so from here on the current folder and the
        // page's folder differ.
        controller.onCurrentFolderChanged(second);
        if (deleteFirst) {
            _fixture.folderMan()->removeFolderFromGui(first);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QVERIFY(first.isNull());
        }
        // With its folder deleted, the page still has to take the click, and the choice must not
        // land on any other folder.
        press(page.get(), QDialogButtonBox::Ok);

        // The second folder is current at the click, so a choice applied to the current folder
        // would show up here.
        QCOMPARE(blockList(second), QSet<QString>());
        if (!deleteFirst) {
            QCOMPARE(blockList(first), QSet<QString>{QStringLiteral("skip/")});
            // Accepting may have started a run, and it has to be over before the fixture is taken
            // down.
            QVERIFY(QTest::qWaitFor([&first] { return !first->isSyncRunning(); }, 60000));
        }
    }

    void chooseWhatToSyncWithoutJournalShowsNothing()
    {
        AccountFoldersView view;
        AccountFoldersController controller(_fixture.accountState(), &view, nullptr);
        auto *folder = syncableFolder(QStringLiteral("a"));
        QVERIFY(folder);
        // Attached before the trigger, so the zero at the end means that no page was asked for at
        // all.
        QSignalSpy requested(&controller, &AccountFoldersController::requestAccountModalWidget);
        controller.onCurrentFolderChanged(folder);
        // A journal that cannot be opened cannot be read.
        folder->journalDb()->close();
        // Removing the file is not enough, because opening could simply create a new, empty
        // database. A directory of the same name takes its place, so the open has to fail.
        QVERIFY(QFile::remove(folder->journalDb()->databaseFilePath()));
        QVERIFY(QDir().mkpath(folder->journalDb()->databaseFilePath()));
        Q_EMIT view.requestActionsUpdate();
        action(view, QStringLiteral("selectiveSyncAction"))->trigger();
        QCOMPARE(requested.size(), 0);
    }

    void removalBoxEscapesThePath()
    {
        AccountFoldersView view;
        AccountFoldersController controller(_fixture.accountState(), &view, nullptr);
        // The name holds a tag and an ampersand, which are the characters that would break out of
        // a message shown as rich text.
        auto *folder = addFolder(QStringLiteral("x<b>y&z"));
        controller.onCurrentFolderChanged(folder);
        QString text;
        ModalAnswer box(ModalAnswer::lookThen(
            [&text](QWidget *modal) { text = static_cast<QMessageBox *>(modal)->text(); }, clickNamed(QStringLiteral("cancelRemoveFolderSyncButton"))));
        action(view, QStringLiteral("removeFolderSyncAction"))->trigger();
        QVERIFY(box.wait());
        // The angle brackets and the ampersand have to arrive as entities. The closing italic tag
        // right after the name is the message's own markup, which stays unescaped and shows that
        // the path ends there.
        QVERIFY2(text.contains(QStringLiteral("x&lt;b&gt;y&amp;z</i>")), qPrintable(text));
        // Makes sure that the raw form does not appear anywhere else in the message either.
        QVERIFY(!text.contains(QStringLiteral("<b>y")));
    }
};

VX_TEST_MAIN(TestAccountFoldersController)
#include "testaccountfolderscontroller.moc"
