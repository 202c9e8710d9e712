// The folder wizard on a connected loopback account with two spaces: its
// pages, the local folder suggestions and checks, the choice between a block
// list and virtual files, the default sync root, and the connection it
// describes, added through the folder manager and synced for real.

#include "foldermanfixture.h"

#include "gui/folders/folder.h"
#include "gui/folders/folderman.h"
#include "gui/FoldersGui/selectivesyncwidget.h"
#include "gui/folderwizard/folderwizard.h"
#include "gui/folderwizard/folderwizardlocalpath.h"
#include "gui/folderwizard/folderwizardselectivesync.h"
#include "gui/folderwizard/spacespage.h"
#include "gui/spaces/spacesbrowser.h"

#include "common/filesystembase.h"
#include "common/syncjournaldb.h"
#include "libsync/account.h"
#include "libsync/configfile.h"
#include "libsync/graphapi/space.h"
#include "libsync/graphapi/spacesmanager.h"
#include "libsync/pavorotheme.h"

#include "server/testserver.h"
#include "support/modalanswer.h"
#include "support/scopedtheme.h"
#include "support/screenshot.h"
#include "support/testmain.h"

#include <QtCore/QDir>
#include <QtQuickControls2/QQuickStyle>
#include <QtTest/QSignalSpy>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QTreeWidget>

using namespace VXS;
using namespace VXS::Test;

namespace {
// Theme that insists on virtual files. With the file system named NTFS the wizard has just the
// space and local folder pages; in the child scenario, where no virtual files are available, the
// selective sync page is there in spite of it.
class ForcedVirtualFiles : public PavoroTheme
{
public:
    bool forceVirtualFilesOption() const override { return true; }
};

// Theme that hides the choice. The selective sync page still exists then, but its
// virtualFilesCheckBox() is null, so code that reaches for the box has to test the pointer first.
class NoVirtualFilesOption : public PavoroTheme
{
public:
    bool showVirtualFilesOption() const override { return false; }
};

using Description = FolderMan::SyncConnectionDescription;
using Set = QSet<QString>;

/** Restores the volume's own file-system name when it goes. */
struct FileSystemName
{
    // The override belongs to the process, not to a wizard, so the object has to live as long as
    // any wizard that checks a path. Declare it before the wizard, so that it is destroyed after
    // it. The destructor clears the override instead of putting an earlier one back, so two of
    // these do not nest.
    explicit FileSystemName(const QString &name) { FileSystem::setFileSystemForPathOverride(name); }
    ~FileSystemName() { FileSystem::setFileSystemForPathOverride(std::nullopt); }
};

// Resolves symbolic links, so that a root under a linked temporary directory still compares equal
// to the path the wizard suggests. Qt returns an empty string for a path that does not exist, so
// pass existing paths.
QString canonical(const QString &path)
{
    return QFileInfo(path).canonicalFilePath();
}
}

// Each test runs between init() and cleanup() with a newly started server and account, and builds
// its own wizard on the stack. The usual path is toLocalFolder(), then next() to the selective
// sync page where a test needs it, then finish(), which hands back the description to compare.
class TestFolderWizard : public QObject
{
    Q_OBJECT

    FolderManFixture _fixture;

    /** The space of that id on the account, served from a tree with these folders. */
    GraphApi::Space *space(const QString &id) const { return _fixture.account()->spacesManager()->space(id); }

    // These finders return null when the wizard has no such child, and the callers use the result
    // unchecked. The object names in them are thus part of what the tests rely on.
    static Spaces::SpacesBrowser *browserOf(FolderWizard &wizard) { return wizard.findChild<Spaces::SpacesBrowser *>(); }
    static QLineEdit *pathEdit(FolderWizard &wizard) { return wizard.findChild<QLineEdit *>(QStringLiteral("localFolderLineEdit")); }
    static QLabel *warnLabel(FolderWizard &wizard) { return wizard.findChild<QLabel *>(QStringLiteral("warnLabel")); }
    static FolderWizardSelectiveSync *selectivePage(FolderWizard &wizard)
    {
        // page() gives null for an id the wizard does not have, and the cast passes that null on.
        // treeOf() and treeLoaded() dereference it, so they must not be used on a wizard without
        // the selective sync page.
        return qobject_cast<FolderWizardSelectiveSync *>(wizard.page(FolderWizard::Page_SelectiveSync));
    }
    static QTreeWidget *treeOf(FolderWizard &wizard) { return selectivePage(wizard)->selectiveSyncWidget()->folderTree(); }

    /** Waits until the tree shows the space root with that many top folders. */
    static bool treeLoaded(FolderWizard &wizard, int folders)
    {
        // The folder list arrives from the server, so the tree is polled while events run, for up
        // to 30 seconds. The count must match exactly: after a switch from space a to space b, a
        // tree still showing the 2 folders of a does not pass for the 3 of b.
        return QTest::qWaitFor(
            [&] { return treeOf(wizard)->topLevelItemCount() == 1 && treeOf(wizard)->topLevelItem(0)->childCount() == folders; }, 30000);
    }

    /** Shows the wizard, chooses the space and goes to the local folder page. */
    bool toLocalFolder(FolderWizard &wizard, const QString &spaceId)
    {
        wizard.show();
        if (!QTest::qWaitForWindowExposed(&wizard)) {
            return false;
        }
        // The space must be chosen before Next is looked at, because the first page is incomplete
        // without one and keeps the button disabled.
        browserOf(wizard)->setCurrentSpace(space(spaceId));
        if (!wizard.button(QWizard::NextButton)->isEnabled()) {
            return false;
        }
        // next() does nothing if the page refuses to be left, so the page id decides the result,
        // not the call.
        wizard.next();
        return wizard.currentId() == FolderWizard::Page_Source;
    }

    /** Presses "Add Sync Connection" and returns what folderWizardAccepted carried. */
    static Description finish(FolderWizard &wizard)
    {
        // The signal is emitted while click() runs, so the spy has to exist before it. If the
        // wizard opens a message box on accept, click() does not return until the box is answered.
        // Unless exactly one signal came, the caller gets a default description, whose empty
        // fields then fail the comparisons.
        QSignalSpy accepted(&wizard, &FolderWizard::folderWizardAccepted);
        wizard.button(QWizard::FinishButton)->click();
        return accepted.size() == 1 ? accepted.constFirst().constFirst().value<Description>() : Description();
    }

private Q_SLOTS:
    // Qt Quick Controls takes its style before the first QML using it is loaded. This slot runs
    // once, before any init() and so before the first spaces browser is built.
    void initTestCase() { QQuickStyle::setStyle(QStringLiteral("Fusion")); }

    // Runs before each test and each data row. The folders and files are put on disk first and the
    // drives are served last. A failed check here makes Qt Test skip the test function.
    void init()
    {
        QVERIFY(_fixture.start());
        // On a metered connection the pause would keep the folder from syncing, and
        // connectionSyncsWithoutDeselectedFolders() would wait in vain.
        ConfigFile().setPauseSyncWhenMetered(false);
        QVERIFY(_fixture.connectAccount());
        GraphDrive alpha = _fixture.drive(QStringLiteral("a"), QStringLiteral("Alpha"));
        GraphDrive beta = _fixture.drive(QStringLiteral("b"), QStringLiteral("Beta"));
        // Space a gets two top folders, keep and skip, and space b gets three. These are the
        // numbers the tests pass to treeLoaded(); inner lies one level down and is not counted. A
        // new top folder here means changing those calls.
        for (const QString &folder : {QStringLiteral("a/keep/inner"), QStringLiteral("a/skip"), QStringLiteral("b/one"), QStringLiteral("b/two"),
                 QStringLiteral("b/three")}) {
            QVERIFY(QDir().mkpath(_fixture.path(QStringLiteral("server/") + folder)));
        }
        QFile file(_fixture.path(QStringLiteral("server/a/skip/data.bin")));
        // resize() makes a file of 1000 bytes without writing content, enough to show whether skip
        // was downloaded.
        QVERIFY(file.open(QIODevice::WriteOnly) && file.resize(1000));
        file.close();
        QFile kept(_fixture.path(QStringLiteral("server/a/keep/kept.txt")));
        QVERIFY(kept.open(QIODevice::WriteOnly) && kept.write("kept") == 4);
        kept.close();
        QVERIFY(_fixture.serveDrives({alpha, beta}));
    }

    // Qt Test calls this after a failed test too, so whatever a test left behind does not reach
    // the next one.
    void cleanup()
    {
        FileSystem::setFileSystemForPathOverride(std::nullopt);
        _fixture.stop();
        // Suggestions are made in the home directory.
        const QDir home = QDir::home();
        // Every visible home directory whose name starts with "Pavoro" is removed with its
        // content, including PavoroA and PavoroB from the chooser test. A leftover would also
        // change later suggestions, since a taken name gets a number.
        for (const QString &name : home.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            if (name.startsWith(QLatin1String("Pavoro"))) {
                QDir(home.filePath(name)).removeRecursively();
            }
        }
    }

    void pagesFormsAndTexts()
    {
        FolderWizard wizard(_fixture.accountState());
        QCOMPARE(wizard.pageIds(), (QList<int>{FolderWizard::Page_Space, FolderWizard::Page_Source, FolderWizard::Page_SelectiveSync}));
        QCOMPARE(wizard.windowTitle(), QStringLiteral("Add Folder Sync Connection"));
        QCOMPARE(wizard.objectName(), QStringLiteral("AddFolderSyncWizard"));
        // The whole option set is compared, so one more option set on the wizard fails here as
        // well as a missing one.
        QCOMPARE(wizard.options(), QWizard::WizardOptions(QWizard::CancelButtonOnLeft));
        QCOMPARE(wizard.buttonText(QWizard::FinishButton), QStringLiteral("Add Sync Connection"));
        QCOMPARE(wizard.wizardStyle(), QWizard::ModernStyle);
        QCOMPARE(wizard.accountState(), _fixture.accountState());

        auto *spaces = qobject_cast<SpacesPage *>(wizard.page(FolderWizard::Page_Space));
        QVERIFY(spaces);
        auto *label = spaces->findChild<QLabel *>(QStringLiteral("label"));
        QCOMPARE(label->text(), QStringLiteral("Select a Space to sync it to your computer."));
        QCOMPARE(label->textFormat(), Qt::PlainText);
        QCOMPARE(browserOf(wizard)->objectName(), QStringLiteral("widget"));
        QCOMPARE(browserOf(wizard)->accessibleName(), QStringLiteral("Spaces list"));
        QCOMPARE(browserOf(wizard)->focusPolicy(), Qt::WheelFocus);

        wizard.resize(800, 600);
        wizard.show();
        QVERIFY(QTest::qWaitForWindowExposed(&wizard));
        QCOMPARE(wizard.currentId(), int(FolderWizard::Page_Space));
        // Nothing is chosen at the start, so the page is incomplete and Next is disabled. Setting
        // the current space has to turn both without any further event, as the checks right after
        // it do not wait.
        QVERIFY(!spaces->isComplete());
        QVERIFY(!wizard.button(QWizard::NextButton)->isEnabled());
        browserOf(wizard)->setCurrentSpace(space(QStringLiteral("a")));
        QCOMPARE(spaces->currentSpace(), space(QStringLiteral("a")));
        QVERIFY(wizard.button(QWizard::NextButton)->isEnabled());
        // Lets the event loop run so that the QML list can paint the selection before the picture
        // is taken.
        QTest::qWait(200);
        QVERIFY(!saveScreenshot(&wizard, QStringLiteral("spaces")).isEmpty());

        wizard.next();
        QCOMPARE(wizard.currentId(), int(FolderWizard::Page_Source));
        auto *choose = wizard.findChild<QAbstractButton *>(QStringLiteral("localFolderChooseBtn"));
        QCOMPARE(choose->text(), QStringLiteral("Browse…"));
        QCOMPARE(choose->toolTip(), QStringLiteral("Click to select a local folder to sync."));
        QCOMPARE(pathEdit(wizard)->toolTip(), QStringLiteral("Enter the path to the local folder."));
        // isHidden() asks whether the label itself was hidden, whatever its parents do, so it is
        // stricter than a negated isVisible().
        QVERIFY(warnLabel(wizard)->isHidden());
        QVERIFY(wizard.button(QWizard::NextButton)->isEnabled());
        QVERIFY(!saveScreenshot(&wizard, QStringLiteral("localfolder")).isEmpty());

        wizard.next();
        QCOMPARE(wizard.currentId(), int(FolderWizard::Page_SelectiveSync));
        QVERIFY(treeLoaded(wizard, 2));
        QCOMPARE(treeOf(wizard)->topLevelItem(0)->text(0), QStringLiteral("Pavoro"));
        QVERIFY(!saveScreenshot(&wizard, QStringLiteral("selectivesync")).isEmpty());
    }

    void spacesCalledFolders()
    {
        // The type is local and its one object is created with it. It stands before the
        // ScopedTheme that points to it, so it is destroyed later.
        class FolderBranding : public PavoroTheme
        {
        public:
            bool spacesAreCalledFolders() const override { return true; }
        } branding;
        ScopedTheme scoped(&branding);
        FolderWizard wizard(_fixture.accountState());
        QCOMPARE(wizard.page(FolderWizard::Page_Space)->findChild<QLabel *>(QStringLiteral("label"))->text(),
            QStringLiteral("Select a folder to sync it to your computer."));
    }

    void forcedVirtualFiles()
    {
        ForcedVirtualFiles branding;
        ScopedTheme scoped(&branding);
        // Virtual files depend on the file system of the chosen folder; refusedFolder() shows vfat
        // and nfs being turned down. The fixed name makes the outcome independent of the disk the
        // test runs on.
        FileSystemName ntfs(QStringLiteral("NTFS"));
        FolderWizard wizard(_fixture.accountState());
        QCOMPARE(wizard.pageIds(), (QList<int>{FolderWizard::Page_Space, FolderWizard::Page_Source}));
        QVERIFY(toLocalFolder(wizard, QStringLiteral("a")));
        // The local folder page is the last one here, so Finish is pressed without another next().
        const Description description = finish(wizard);
        QVERIFY(description.useVirtualFiles);
        QCOMPARE(description.selectiveSyncBlackList, Set());
        QCOMPARE(description.spaceId, QStringLiteral("a"));
    }

    void offeredVirtualFiles()
    {
        FileSystemName ntfs(QStringLiteral("NTFS"));
        FolderWizard wizard(_fixture.accountState());
        QVERIFY(toLocalFolder(wizard, QStringLiteral("a")));
        wizard.next();
        // The pages are built with the wizard, but the test goes to this page first because
        // isVisible() on the note is true only once the page is on screen.
        auto *box = selectivePage(wizard)->virtualFilesCheckBox();
        QVERIFY(box);
        QCOMPARE(box->text(), QStringLiteral("Use virtual files instead of downloading content immediately"));
        // Other programs cannot open a placeholder here: offered with a word on it, not chosen.
        QVERIFY(!box->isChecked());
        const auto *note = selectivePage(wizard)->findChild<QLabel *>(QStringLiteral("VirtualFilesNote"));
        QVERIFY(note);
        QCOMPARE(note->text(), QStringLiteral("Files that are not downloaded yet cannot be opened by other programs on this system."));
        QVERIFY(note->isVisible());
        QVERIFY(selectivePage(wizard)->selectiveSyncWidget()->isEnabled());
        QVERIFY(treeLoaded(wizard, 2));
        box->setChecked(true);
        // The tree follows the box both ways: checked disables it, unchecked enables it again. The
        // box ends up checked for the rest of the test.
        QVERIFY(!selectivePage(wizard)->selectiveSyncWidget()->isEnabled());
        box->setChecked(false);
        QVERIFY(selectivePage(wizard)->selectiveSyncWidget()->isEnabled());
        box->setChecked(true);
        QVERIFY(!saveScreenshot(&wizard, QStringLiteral("virtualfiles-offered")).isEmpty());

        // With the box checked the tree's choices do not count.
        treeOf(wizard)->topLevelItem(0)->child(0)->setCheckState(0, Qt::Unchecked);
        // One folder is unchecked in the tree, which on its own would put an entry on the block
        // list. The list must still come back empty, because virtual files and a block list
        // exclude each other in the description.
        const Description description = finish(wizard);
        QVERIFY(description.useVirtualFiles);
        QCOMPARE(description.selectiveSyncBlackList, Set());
    }

    void optionHidden()
    {
        NoVirtualFilesOption branding;
        ScopedTheme scoped(&branding);
        FolderWizard wizard(_fixture.accountState());
        // The box is missing altogether, not just hidden, and virtualFilesChosen() has to cope
        // with that and answer false. No page is shown for this.
        QVERIFY(!selectivePage(wizard)->virtualFilesCheckBox());
        QVERIFY(!selectivePage(wizard)->virtualFilesChosen());
    }

    void refusedFolder_data()
    {
        // Each row pairs a file system name with a fragment of the message it must produce. The
        // test searches for the fragment, so the rest of the wording may change.
        QTest::addColumn<QString>("fileSystem");
        QTest::addColumn<QString>("reason");
        QTest::newRow("fat") << QStringLiteral("vfat") << QStringLiteral("requires a NTFS file system");
        QTest::newRow("network") << QStringLiteral("nfs") << QStringLiteral("not supported on network drives");
    }

    void refusedFolder()
    {
        QFETCH(QString, fileSystem);
        QFETCH(QString, reason);
        FileSystemName name(fileSystem);
        FolderWizard wizard(_fixture.accountState());
        QVERIFY(toLocalFolder(wizard, QStringLiteral("a")));
        wizard.next();
        QVERIFY(treeLoaded(wizard, 2));
        // Unchecks a folder before virtual files are chosen, to see what a refusal does with it.
        // The description then has neither virtual files nor a block list: the tree's choice does
        // not come back when virtual files are turned down.
        treeOf(wizard)->topLevelItem(0)->child(0)->setCheckState(0, Qt::Unchecked);
        selectivePage(wizard)->virtualFilesCheckBox()->setChecked(true);
        QVERIFY(selectivePage(wizard)->virtualFilesChosen());

        QString text;
        // Has to be set up before finish(), since the box blocks inside the click. The text is
        // copied first and OK pressed afterwards, because the box is gone once it is answered.
        ModalAnswer answer(ModalAnswer::lookThen([&text](QWidget *box) { text = static_cast<QMessageBox *>(box)->text(); },
            ModalAnswer::clickButton(QDialogButtonBox::Ok)));
        // The opener reads the result once more, as the account view does.
        Description again;
        // Connected before finish() so that result() is called a second time during the same
        // accept. That second call must give the same refusal as the first.
        connect(&wizard, &QDialog::accepted, this, [&] { again = wizard.result(); });
        const Description description = finish(wizard);
        QVERIFY(answer.wait());
        QCOMPARE(answer.windowTitle(), QStringLiteral("Virtual files are not available for the selected folder"));
        QVERIFY2(text.contains(reason), qPrintable(text));
        QVERIFY(!description.useVirtualFiles);
        QCOMPARE(description.selectiveSyncBlackList, Set());
        QVERIFY(!again.useVirtualFiles);
        // One box per accept.
        QTest::qWait(100);
        // Looks for message boxes still on screen after events have run; one opened by the second
        // result() call would be counted here.
        int boxes = 0;
        for (auto *widget : QApplication::topLevelWidgets()) {
            boxes += widget->isVisible() && qobject_cast<QMessageBox *>(widget) ? 1 : 0;
        }
        QCOMPARE(boxes, 0);
    }

    void defaultSyncRootKept()
    {
        const QString root = _fixture.path(QStringLiteral("root"), true);
        _fixture.account()->setDefaultSyncRoot(root);
        // With Alpha already on disk under the root, the suggestion has to move on to "Alpha (2)".
        QVERIFY(QDir().mkpath(root + QStringLiteral("/Alpha")));
        FolderWizard wizard(_fixture.accountState());
        QVERIFY(toLocalFolder(wizard, QStringLiteral("a")));
        // The space's folder name is taken: its first free variant.
        QCOMPARE(QDir::fromNativeSeparators(pathEdit(wizard)->text()), canonical(root) + QStringLiteral("/Alpha (2)"));
        wizard.next();
        finish(wizard);
        // A root that was already set stays as it was, even though a connection was just added
        // beneath it.
        QCOMPARE(_fixture.account()->defaultSyncRoot(), root);
    }

    void defaultSyncRootAdopted_data()
    {
        QTest::addColumn<bool>("inside");
        QTest::newRow("inside the account folder") << true;
        QTest::newRow("elsewhere") << false;
    }

    void defaultSyncRootAdopted()
    {
        QFETCH(bool, inside);
        // Both rows need an account without a root, because the wizard adopts one only in that
        // case.
        QVERIFY(!_fixture.account()->hasDefaultSyncRoot());
        // Asks the folder manager for the same account folder the wizard will propose. It must not
        // exist yet, so that its existence afterwards shows whether the wizard created it.
        const QString accountFolder = FolderMan::suggestSyncFolder(FolderMan::NewFolderType::SyncRoot, _fixture.account()->uuid(), {}, {});
        QVERIFY(!accountFolder.isEmpty());
        QVERIFY(!QFileInfo::exists(accountFolder));
        FolderWizard wizard(_fixture.accountState());
        QVERIFY(toLocalFolder(wizard, QStringLiteral("a")));
        QCOMPARE(QDir::fromNativeSeparators(pathEdit(wizard)->text()), accountFolder + QStringLiteral("/Alpha"));
        if (!inside) {
            pathEdit(wizard)->setText(QDir::toNativeSeparators(_fixture.path(QStringLiteral("elsewhere"), true)));
        }
        wizard.next();
        const Description description = finish(wizard);
        // With the suggestion kept, the local path lies in the account folder, which is created
        // and becomes the default root. With a path elsewhere the account stays without a root and
        // no account folder is left on disk.
        if (inside) {
            QCOMPARE(_fixture.account()->defaultSyncRoot(), accountFolder);
            QVERIFY(QFileInfo(accountFolder).isDir());
            QCOMPARE(description.localPath, accountFolder + QStringLiteral("/Alpha"));
        } else {
            QVERIFY(!_fixture.account()->hasDefaultSyncRoot());
            QVERIFY(!QFileInfo::exists(accountFolder));
        }
    }

    void anotherSpaceAfterBack()
    {
        FolderWizard wizard(_fixture.accountState());
        QVERIFY(toLocalFolder(wizard, QStringLiteral("a")));
        // A path typed for space a must not survive the switch to space b, where the suggestion
        // ends in Beta again.
        pathEdit(wizard)->setText(QDir::toNativeSeparators(_fixture.path(QStringLiteral("typed"), true)));
        wizard.next();
        QVERIFY(treeLoaded(wizard, 2));
        // Two steps back: from selective sync to the local folder page, and from there to the
        // spaces.
        wizard.back();
        wizard.back();
        QCOMPARE(wizard.currentId(), int(FolderWizard::Page_Space));
        browserOf(wizard)->setCurrentSpace(space(QStringLiteral("b")));
        wizard.next();
        QVERIFY(QDir::fromNativeSeparators(pathEdit(wizard)->text()).endsWith(QStringLiteral("/Beta")));
        wizard.next();
        QVERIFY(treeLoaded(wizard, 3));
        const Description description = finish(wizard);
        QCOMPARE(description.spaceId, QStringLiteral("b"));
        QCOMPARE(description.displayName, QStringLiteral("Beta"));
        QVERIFY(description.localPath.endsWith(QStringLiteral("/Beta")));
    }

    void typingChecksEveryChange()
    {
        // Space b is synced already, so the wizard has an existing connection that the typed path
        // can collide with.
        Folder *synced = _fixture.addFolder(QStringLiteral("synced"), QStringLiteral("b"));
        QVERIFY(synced);
        FolderWizard wizard(_fixture.accountState());
        QVERIFY(toLocalFolder(wizard, QStringLiteral("a")));
        pathEdit(wizard)->clear();
        QVERIFY(warnLabel(wizard)->isVisible());
        QCOMPARE(warnLabel(wizard)->text(), QStringLiteral("<b>Warning:</b> No valid folder selected."));
        QVERIFY(!wizard.button(QWizard::NextButton)->isEnabled());

        // The target lies inside the synced folder, so the last character typed ends in a refusal,
        // while some shorter prefixes on the way are acceptable.
        const QString target = QDir::toNativeSeparators(QDir::cleanPath(synced->path() + QStringLiteral("/inner")));
        int shown = 0;
        int hidden = 0;
        for (const QChar character : target) {
            QTest::keyClicks(pathEdit(wizard), QString(character));
            // The folder manager's own verdict on the same text is the yardstick after each key.
            // Label, text and Next button must agree with it at once, so a check that is delayed
            // or runs only on leaving the field fails.
            const QString reason = _fixture.folderMan()->checkPathValidity(QDir::fromNativeSeparators(pathEdit(wizard)->text()),
                FolderMan::NewFolderType::SpaceFolder, _fixture.account()->uuid());
            QCOMPARE(warnLabel(wizard)->isVisible(), !reason.isEmpty());
            QCOMPARE(wizard.button(QWizard::NextButton)->isEnabled(), reason.isEmpty());
            if (!reason.isEmpty()) {
                QCOMPARE(warnLabel(wizard)->text(), QStringLiteral("<b>Warning:</b> %1").arg(reason.toHtmlEscaped()));
                ++shown;
            } else {
                QVERIFY(warnLabel(wizard)->text().isEmpty());
                ++hidden;
            }
        }
        // Without this the loop could pass having seen only valid or only invalid prefixes,
        // leaving one branch untested.
        QVERIFY(shown > 0 && hidden > 0);
        QVERIFY(warnLabel(wizard)->text().contains(QStringLiteral("is already contained in a folder used in a folder sync connection")));
    }

    void markupInPathShownAsText()
    {
        QVERIFY(_fixture.addFolder(QStringLiteral("<b>x"), QStringLiteral("b")));
        FolderWizard wizard(_fixture.accountState());
        QVERIFY(toLocalFolder(wizard, QStringLiteral("a")));
        // The warning label shows rich text and the message names the synced folder, whose name
        // starts with a bold tag. The name must arrive with its angle brackets escaped, or it
        // would change the formatting instead of being read.
        pathEdit(wizard)->setText(QDir::toNativeSeparators(_fixture.path(QStringLiteral("<b>x/inner"))));
        QVERIFY2(warnLabel(wizard)->text().contains(QStringLiteral("&lt;b&gt;x")), qPrintable(warnLabel(wizard)->text()));
    }

    void noSpacesManager()
    {
        // After this the account has no spaces to offer, so toLocalFolder() cannot be used. The
        // wizard must still open and stay on its first page.
        _fixture.account()->cleanupForRemoval();
        FolderWizard wizard(_fixture.accountState());
        wizard.show();
        QVERIFY(QTest::qWaitForWindowExposed(&wizard));
        QTest::qWait(100);
        QCOMPARE(wizard.currentId(), int(FolderWizard::Page_Space));
        QVERIFY(!wizard.button(QWizard::NextButton)->isEnabled());
        // A click on a disabled button does nothing in Qt; the page id afterwards confirms it.
        wizard.button(QWizard::NextButton)->click();
        QCOMPARE(wizard.currentId(), int(FolderWizard::Page_Space));
    }

    void acceptedSignalComesFirst()
    {
        FolderWizard wizard(_fixture.accountState());
        QStringList order;
        // The opener is connected first on purpose of the comparison: these are two different
        // signals, so the recorded order comes from when they are emitted and not from the order
        // of the connections. An opener may thus rely on folderWizardAccepted having been handled.
        connect(&wizard, &QDialog::accepted, this, [&order] { order.append(QStringLiteral("opener")); });
        connect(&wizard, &FolderWizard::folderWizardAccepted, this, [&order] { order.append(QStringLiteral("wizard")); });
        QVERIFY(toLocalFolder(wizard, QStringLiteral("a")));
        wizard.next();
        finish(wizard);
        QCOMPARE(order, (QStringList{QStringLiteral("wizard"), QStringLiteral("opener")}));
    }

    void chooserStartsInFirstHomeFolder()
    {
        const QDir home = QDir::home();
        // Sets up decoys: a hidden folder and a link that both sort before the Pavoro folders by
        // name. PavoroB is made before PavoroA, so order of creation and order of name differ.
        QVERIFY(home.mkpath(QStringLiteral(".hidden-first")));
        QVERIFY(home.mkpath(QStringLiteral("PavoroB")));
        QVERIFY(home.mkpath(QStringLiteral("PavoroA")));
        // Creating a link fails if the name exists, so one left by an interrupted run is removed
        // first.
        QFile::remove(home.filePath(QStringLiteral("0link")));
        QVERIFY(QFile::link(home.filePath(QStringLiteral("PavoroB")), home.filePath(QStringLiteral("0link"))));
        FolderWizard wizard(_fixture.accountState());
        QVERIFY(toLocalFolder(wizard, QStringLiteral("a")));
        const QString picked = _fixture.path(QStringLiteral("picked"), true);
        QString caption;
        QString start;
        // The dialog blocks inside the click below, so the answer is prepared beforehand. It notes
        // the title and start directory, and only then selects the folder, since selecting can
        // move the dialog elsewhere.
        ModalAnswer answer(ModalAnswer::lookThen(
            [&](QWidget *modal) {
                auto *dialog = static_cast<QFileDialog *>(modal);
                caption = dialog->windowTitle();
                start = dialog->directory().absolutePath();
                dialog->selectFile(picked);
            },
            ModalAnswer::accept()));
        wizard.findChild<QAbstractButton *>(QStringLiteral("localFolderChooseBtn"))->click();
        QVERIFY(answer.wait());
        // The decoys go before the comparisons, because a failing QCOMPARE returns at once and
        // cleanup() removes only names starting with "Pavoro".
        QFile::remove(home.filePath(QStringLiteral("0link")));
        QDir(home.filePath(QStringLiteral(".hidden-first"))).removeRecursively();
        QCOMPARE(caption, QStringLiteral("Select the local folder"));
        // The home directory may hold other folders that sort before PavoroA, so the expected
        // start is worked out from the real listing, without links and hidden entries.
        const QStringList visible = home.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name);
        QCOMPARE(start, home.absoluteFilePath(visible.first()));
        QVERIFY(!start.endsWith(QLatin1String("0link")) && !start.endsWith(QLatin1String(".hidden-first")));
        QCOMPARE(QDir::fromNativeSeparators(pathEdit(wizard)->text()), picked);
    }

    void connectionSyncsWithoutDeselectedFolders()
    {
        FolderWizard wizard(_fixture.accountState());
        wizard.resize(800, 600);
        QVERIFY(toLocalFolder(wizard, QStringLiteral("a")));
        const QString local = _fixture.path(QStringLiteral("local-a"), true);
        pathEdit(wizard)->setText(QDir::toNativeSeparators(local));
        wizard.next();
        QVERIFY(treeLoaded(wizard, 2));
        // The box is cleared explicitly, since with it checked the block list would be empty
        // whatever the tree says.
        selectivePage(wizard)->virtualFilesCheckBox()->setChecked(false);
        auto *root = treeOf(wizard)->topLevelItem(0);
        // Finds skip by name, so the test does not depend on the order in which the server lists
        // the folders.
        for (int i = 0; i < root->childCount(); ++i) {
            if (root->child(i)->text(0) == QLatin1String("skip")) {
                root->child(i)->setCheckState(0, Qt::Unchecked);
            }
        }
        QVERIFY(!saveScreenshot(&wizard, QStringLiteral("deselected")).isEmpty());

        Folder *added = nullptr;
        // The Folder does not exist yet, so no spy can be attached to it. folderSynced stands in
        // as a relay that can be watched from the start.
        QSignalSpy finished(this, &TestFolderWizard::folderSynced);
        // Connects to the new folder as soon as it is announced, before control returns to the
        // event loop, so that the end of its first sync is not missed.
        connect(_fixture.folderMan(), &FolderMan::folderAdded, this, [&added, this](const QUuid &, Folder *folder) {
            added = folder;
            connect(folder, &Folder::syncFinished, this, &TestFolderWizard::folderSynced);
        });
        // Plays the part of the opener. It runs inside finish(), which is why added can be checked
        // as soon as finish() returns.
        connect(&wizard, &FolderWizard::folderWizardAccepted, this,
            [this](const Description &description) { _fixture.folderMan()->addFolderFromGui(_fixture.accountState(), description); });
        const Description description = finish(wizard);

        // Slashes at the end are stripped from both sides, because the space's own URL may lack
        // one; the next check then demands it of the description.
        QCOMPARE(description.davUrl.adjusted(QUrl::StripTrailingSlash), space(QStringLiteral("a"))->webDavUrl().adjusted(QUrl::StripTrailingSlash));
        QVERIFY(description.davUrl.path().endsWith(QLatin1Char('/')));
        QCOMPARE(description.spaceId, QStringLiteral("a"));
        QCOMPARE(description.localPath, local);
        QCOMPARE(description.remotePath, QString());
        QCOMPARE(description.displayName, QStringLiteral("Alpha"));
        QVERIFY(!description.useVirtualFiles);
        QCOMPARE(description.priority, space(QStringLiteral("a"))->sortPriority());
        // Entries are relative to the space root and end with a slash: unchecking skip gives
        // "skip/". The journal has to hold the same form.
        QCOMPARE(description.selectiveSyncBlackList, Set{QStringLiteral("skip/")});

        QVERIFY(added);
        bool ok = false;
        QCOMPARE(added->journalDb()->getSelectiveSyncList(SyncJournalDb::SelectiveSyncBlackList, ok), Set{QStringLiteral("skip/")});
        QVERIFY(ok);
        QVERIFY(finished.wait(60000));
        QVERIFY(QFileInfo::exists(local + QStringLiteral("/keep/kept.txt")));
        QVERIFY(QFileInfo::exists(local + QStringLiteral("/keep/inner")));
        // Deselecting keeps the folder from being downloaded but must not delete it on the server,
        // hence the look at both sides.
        QVERIFY(!QFileInfo::exists(local + QStringLiteral("/skip")));
        QVERIFY(QFileInfo::exists(_fixture.path(QStringLiteral("server/a/skip/data.bin"))));
    }

    void withoutVirtualFilesPlugin()
    {
        // Runs the scenario below under this name in a process of its own, because the library
        // path of the test process does have the plug-in. Exit code 1 means wrong pages or an
        // unexpected box, 2 means virtual files in the result.
        const auto outcome = ChildProcess::run(QStringLiteral("wizardWithoutVirtualFiles"));
        QVERIFY(outcome.started);
        QCOMPARE(outcome.exitCode, 0);
    }

Q_SIGNALS:
    // Emitted only through the connection to Folder::syncFinished, for the spy in the sync test.
    void folderSynced();
};

// Without the plug-in folder on the library path no virtual files are
// available, whatever the theme says: the selective page stays, without its box.
VX_CHILD_SCENARIO(wizardWithoutVirtualFiles)
{
    QApplication app(argc, argv);
    ForcedVirtualFiles branding;
    ScopedTheme scoped(&branding);
    // With no account there are no spaces to choose from, so the expected pages start with the
    // local folder.
    FolderWizard wizard(nullptr);
    auto *page = qobject_cast<FolderWizardSelectiveSync *>(wizard.page(FolderWizard::Page_SelectiveSync));
    // The null test comes first, so the box is asked for only if the page exists.
    if (!page || page->virtualFilesCheckBox() || wizard.pageIds() != QList<int>{FolderWizard::Page_Source, FolderWizard::Page_SelectiveSync}) {
        return 1;
    }
    return wizard.result().useVirtualFiles ? 2 : 0;
}

VX_TEST_MAIN(TestFolderWizard)
#include "testfolderwizard.moc"
