// The file browser page's view state on real widgets under the offscreen
// platform, against the loopback server's drives: sections and their
// transitions, the space combo, the workspace overview, signing out and in,
// view and sort modes with their stored preferences, the recently opened
// files, check-box clicks and what hiding the page stops.

#include "filebrowserfixture.h"

#include "gui/filebrowser/browsernames.h"
#include "gui/filebrowser/browserroles.h"
#include "gui/filebrowser/filesproxy.h"
#include "gui/filebrowser/pavorofilebrowser.h"
#include "gui/filebrowser/searchfield.h"
#include "gui/filebrowser/selectallcheckbox.h"
#include "gui/networkadapters/serverchecks.h"
#include "gui/widgets/pavorocombobox.h"
#include "gui/widgets/pavoroicons.h"
#include "gui/workspaces/pavoroworkspaceactions.h"

#include "libsync/abstractnetworkjob.h"
#include "libsync/graphapi/space.h"
#include "libsync/theme.h"

#include "support/screenshot.h"
#include "support/signalruns.h"
#include "support/testmain.h"
#include "support/urlrecorder.h"

#include <QtCore/QTimeZone>
#include <QtGui/QAction>
#include <QtGui/QStandardItemModel>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QDialog>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListView>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QTreeView>
#include <QtWidgets/QVBoxLayout>

#include <functional>

using namespace VXS;
using namespace VXS::Test;
using Section = PavoroFileBrowser::Section;

namespace {

/** One file row of five columns as the listing adds it, with the sort keys of name, size and date. */
QList<QStandardItem *> fileRowPavoroFileBrowserSections(const QString &name, bool folder, qint64 size = -1, const QDateTime &modified = {}, qint64 opened = 0)
{
    // The name serves three purposes here: display text, path and sort key. The path therefore has
    // no folder part, and a test can find a row again by the name it gave.
    auto *item = new QStandardItem(name);
    item->setData(name, ItemPathRole);
    item->setData(folder, IsFolderRole);
    item->setData(name, SortKeyRole);
    item->setData(opened, LastOpenedRole);
    // A size of -1 and a null date stand for unknown, and an opened stamp of 0 for never opened.
    // These are the defaults, so a row made from just a name and a folder flag has none of the
    // three; sortModes relies on that for B.txt.
    auto *sizeItem = new QStandardItem;
    sizeItem->setData(size, SortKeyRole);
    auto *dateItem = new QStandardItem;
    dateItem->setData(modified, SortKeyRole);
    // The items have no owner until the row goes into a model with appendRow(), which takes them
    // over. Pointers kept from the list stay valid afterwards, which openInBrowser uses to change
    // a row already in the model.
    return {item, sizeItem, dateItem, new QStandardItem, new QStandardItem};
}

QStringList namesOfPavoroFileBrowserSections(const QAbstractItemModel &model)
{
    // Reads column 0 in the order of the model passed in. Given a proxy, the result is what the
    // user sees after filtering and sorting; given a source model, it would be plain insertion
    // order.
    QStringList names;
    for (int row = 0; row < model.rowCount(); ++row) {
        names.append(model.index(row, 0).data().toString());
    }
    return names;
}

/** The page inside a shown window, as the settings window hosts it. */
struct ShownPage
{
    // The window owns the page through the parent passed in the constructor, so the page pointer
    // is never deleted here. Both go when the struct leaves scope, which in these tests is before
    // cleanup() runs.
    QWidget window;
    PavoroFileBrowser *page = nullptr;

    explicit ShownPage(AccountState *state)
    {
        page = new PavoroFileBrowser(state, &window);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(page);
        window.resize(1100, 720);
        // Showing the window is what makes the isVisible() checks meaningful: a widget reports
        // itself visible only when all its ancestors are shown too. Tests that need just models
        // and texts build a bare page instead.
        window.show();
    }

    QString toastText() const
    {
        // Searches the whole window by object name, so it does not matter which widget is the
        // label's parent. With no such label the result is an empty string, the same as for a
        // label without text.
        auto *label = window.findChild<QLabel *>(QStringLiteral("pavoroToastMessage"));
        return label ? label->text() : QString();
    }
};

} // namespace

// Qt Test calls init() before and cleanup() after each test function and each data row, so tests
// share the fixture object but not its state. The tests reach into the page's private members,
// both to read results and to set up states that would otherwise need a server exchange or user
// input.
class TestPavoroFileBrowserSections : public QObject
{
    Q_OBJECT

    FileBrowserFixture _fx;

    /** A personal drive, two workspaces whose names sort against their ids, and the shares drive: Alpha, Personal, Shares, Zebra. */
    bool serveFourSpaces()
    {
        // The drives are served as Personal, Zebra, Alpha, Shares, which is neither name order nor
        // reversed name order. A page that kept the served order, or sorted by id, would put w1
        // before w2 and fail the checks that expect w2 first.
        auto personal = FileBrowserFixture::graphDrive(QStringLiteral("p"), QStringLiteral("personal"));
        auto second = FileBrowserFixture::graphDrive(QStringLiteral("w1"), QStringLiteral("project"));
        second.name = QStringLiteral("Zebra");
        auto first = FileBrowserFixture::graphDrive(QStringLiteral("w2"), QStringLiteral("project"));
        first.name = QStringLiteral("Alpha");
        auto shares = FileBrowserFixture::graphDrive(GraphApi::Space::sharesDriveId, QStringLiteral("virtual"));
        // This root path ends in a slash, while sectionTable expects the page's space address to
        // end without one, so the Shares row of that table covers the difference.
        shares.rootPath = QStringLiteral("/dav/spaces/shares/");
        return _fx.serveDrives({personal, second, first, shares});
    }

    static QString spaceIds(const PavoroFileBrowser &page)
    {
        // Ids are cut to two characters to keep the expected strings short: the long shares id
        // becomes "a0", while "p" is shorter than the cut and stays whole. The ids served here
        // remain distinct after cutting. The order is that of the combo, so the joined string
        // checks content and order at once.
        QStringList ids;
        for (int item = 0; item < page._spacesCombo->count(); ++item) {
            ids.append(page._spacesCombo->itemData(item, SpaceItemIdRole).toString().left(2));
        }
        return ids.join(QLatin1Char(','));
    }

    /** Waits until the page's own listing or share list has come back; each reload empties the rows first. */
    static bool listingDone(const PavoroFileBrowser &page)
    {
        // Returns at once when no job is running and false when the wait runs out, so callers wrap
        // it in QVERIFY. Tests that append rows by hand after a section change call it first;
        // otherwise a late answer could take their rows away.
        return QTest::qWaitFor([&page] { return !page._listingJob && !page._secondaryListingJob; }, FileBrowserFixture::waitMs);
    }

    static QString recentGroupOf(const Account &account)
    {
        // The group is named after the account's uuid, so the recently opened files of two
        // accounts do not mix. init() clears this group and recordOpened reads it back, so the
        // name must match the one the page writes to.
        return QStringLiteral("PavoroFileBrowserRecent/") + account.uuid().toString(QUuid::WithoutBraces);
    }

private Q_SLOTS:
    void initTestCase()
    {
        VX_START_NETWORK(_fx.net);
    }

    void init()
    {
        _fx.reset();
        // Done after the reset so that the group belongs to the account the test is about to use.
        // Removing an empty key makes QSettings drop everything in the current group, so no opened
        // files carry over from an earlier test.
        ConfigFile::settingsWithGroup(recentGroupOf(*_fx.account))->remove(QString());
    }

    void cleanup()
    {
        _fx.release();
    }

    void sectionTable_data()
    {
        QTest::addColumn<int>("section");
        QTest::addColumn<QString>("heading");
        QTest::addColumn<QString>("placeholder");
        // Holds the cut ids from spaceIds() in combo order, and the first of them is also the
        // space that must be open. Favorites expects all four although its combo is hidden,
        // because the list is filled independently of whether it is shown. Trash leaves out the
        // shares drive, and Workspaces keeps just the two project drives.
        QTest::addColumn<QString>("spaces");
        QTest::addColumn<bool>("comboVisible");
        QTest::addColumn<bool>("newVisible");
        QTest::addColumn<QString>("dateHeader");
        QTest::newRow("Personal") << int(Section::Personal) << "Personal" << "Search this folder" << "p" << false << true << "Modified";
        QTest::newRow("Workspaces") << int(Section::Workspaces) << "Workspaces" << "Search this folder" << "w2,w1" << true << true << "Modified";
        QTest::newRow("Shares") << int(Section::Shares) << "Shares" << "Search files shared with you" << "a0" << false << false << "Modified";
        QTest::newRow("Favorites") << int(Section::Favorites) << "Favorites" << "Search Favorites" << "w2,p,a0,w1" << false << false << "Modified";
        QTest::newRow("Trash") << int(Section::Trash) << "Deleted files" << "Search Deleted files" << "w2,p,w1" << true << false << "Deleted";
    }

    void sectionTable()
    {
        QFETCH(int, section);
        QFETCH(QString, heading);
        QFETCH(QString, placeholder);
        QFETCH(QString, spaces);
        QFETCH(bool, comboVisible);
        QFETCH(bool, newVisible);
        QFETCH(QString, dateHeader);
        QVERIFY(serveFourSpaces());
        ShownPage shown(_fx.state.get());
        PavoroFileBrowser &page = *shown.page;
        // The page starts in Personal: leave it first so that every row is a real change.
        page.setCurrentSection(section == int(Section::Trash) ? Section::Favorites : Section::Trash);
        // Created after the preparatory change, so the count of 1 covers just the change under
        // test.
        QSignalSpy sections(&page, &PavoroFileBrowser::sectionChanged);
        page.setCurrentSection(Section(section));
        QCOMPARE(sections.size(), 1);

        QCOMPARE(page._heading->text(), heading);
        QCOMPARE(page._heading->isVisible(), section != int(Section::Shares));
        QCOMPARE(page._searchField->placeholderText(), placeholder);
        QCOMPARE(page._searchField->accessibleName(), placeholder);
        QCOMPARE(spaceIds(page), spaces);
        QCOMPARE(page._spacesCombo->isVisible(), comboVisible);
        QVERIFY(page._spacesCombo->isEnabled());
        QCOMPARE(page._newButton->isVisible(), newVisible);
        QCOMPARE(page._fileModel->headerData(2, Qt::Horizontal).toString(), dateHeader);
        // Shares swaps the common toolbar and heading for its own navigation bar, so these checks
        // are exact opposites: one of the two bars is visible in any section.
        QCOMPARE(page._sharesNav->isVisible(), section == int(Section::Shares));
        QCOMPARE(page._toolbar->isVisible(), section != int(Section::Shares));
        // This button belongs to the workspaces overview. With the toolbar still attached,
        // entering Workspaces opens the first workspace instead of the overview, so it stays
        // hidden even in that row.
        QVERIFY(!page._learnWorkspacesButton->isVisible());
        // The first space in name order is the one shown, at its root.
        QCOMPARE(page._spaceId.left(2), spaces.section(QLatin1Char(','), 0, 0));
        QVERIFY(!page._spaceDavUrl.path().endsWith(QLatin1Char('/')));
        QVERIFY(page._path.isEmpty());
        // The picture shows the section as it settles, not while its list loads.
        QVERIFY(listingDone(page));
        // The data tag is part of the picture's name, so the five rows do not overwrite one
        // another. An empty result counts as a failure to save.
        QVERIFY(!saveScreenshot(&shown.window, QStringLiteral("section-") + QString::fromLatin1(QTest::currentDataTag())).isEmpty());
    }

    void transitions()
    {
        QVERIFY(serveFourSpaces());
        ShownPage shown(_fx.state.get());
        PavoroFileBrowser &page = *shown.page;
        QSignalSpy sections(&page, &PavoroFileBrowser::sectionChanged);
        // The drives were served before the page was built, so it already has its personal space
        // here without any call from the test.
        QCOMPARE(page._spaceId, QStringLiteral("p"));

        // Personal again at its root reloads nothing; from a subfolder it goes to
        // the personal root, as entering the section does, without a section change.
        QVERIFY(listingDone(page));
        page.showPersonal();
        QVERIFY(!page._listingJob);
        // Setting the path directly stands in for having entered a folder, without a listing for
        // it. The job checked below must exist as soon as showPersonal() returns, since no event
        // loop runs in between.
        page._path = QStringLiteral("docs");
        page.showPersonal();
        QVERIFY(page._path.isEmpty());
        QCOMPARE(page._spaceId, QStringLiteral("p"));
        QVERIFY(page._listingJob);
        QVERIFY(sections.isEmpty());

        // Home always returns to the personal root and clears the search.
        page._searchField->setText(QStringLiteral("report"));
        page.showHome();
        QVERIFY(page._path.isEmpty());
        QVERIFY(page._searchField->text().isEmpty());
        page.showTrash();
        // Trash lists w2, p, w1, so index 2 is w1. Choosing a space other than the personal one
        // makes the return to "p" below a real change of space as well as of section.
        page._spacesCombo->setCurrentIndex(2);
        QCOMPARE(page._spaceId, QStringLiteral("w1"));
        page._searchField->setText(QStringLiteral("report"));
        page.showHome();
        QCOMPARE(page.section(), Section::Personal);
        QCOMPARE(page._spaceId, QStringLiteral("p"));
        QVERIFY(page._path.isEmpty());
        QVERIFY(page._searchField->text().isEmpty());

        // Leaving Shares resets its filters without their change signals.
        page.showShares();
        QVERIFY(page._filesProxy->sharesSection());
        page._shareTypeCombo->setCurrentIndex(2);
        page._shareSearch->setText(QStringLiteral("plan"));
        QCOMPARE(page._filesProxy->typeFilter(), int(FilesProxy::FoldersOnly));
        // Both spies are created after the filters were set, so they see nothing but the reset
        // done on leaving Shares.
        QSignalSpy typeChanges(page._shareTypeCombo, &QComboBox::currentIndexChanged);
        QSignalSpy searchChanges(page._shareSearch, &QLineEdit::textChanged);
        page.showPersonal();
        QCOMPARE(page._shareTypeCombo->currentIndex(), 0);
        QVERIFY(page._shareSearch->text().isEmpty());
        QVERIFY(typeChanges.isEmpty());
        QVERIFY(searchChanges.isEmpty());
        // Since the combo stayed silent, no slot can have passed the new choice on. The page has
        // to reset the proxy's filter itself, or Personal would go on showing folders alone while
        // the combo says otherwise.
        QCOMPARE(page._filesProxy->typeFilter(), int(FilesProxy::AllItems));
        QVERIFY(!page._filesProxy->sharesSection());

        // From the sidebar without a detached search, Workspaces opens the first workspace.
        page.showWorkspaces();
        QVERIFY(!page.isWorkspacesOverview());
        QCOMPARE(page._spaceId, QStringLiteral("w2"));
    }

    void detachedSearchAlwaysShowsTheOverview()
    {
        QVERIFY(serveFourSpaces());
        // The list outlives the page: the slots below write to it for as long as the page is connected to them.
        QStringList signalNames;
        ShownPage shown(_fx.state.get());
        PavoroFileBrowser &page = *shown.page;
        // Taking the toolbar hands it to the caller, hence the unique_ptr. It is declared after
        // the shown page and so is destroyed before it. With the toolbar detached,
        // showWorkspaces() leads to the overview rather than to a workspace.
        std::unique_ptr<QWidget> field(page.takeToolbar());
        connect(&page, &PavoroFileBrowser::sectionChanged, &page, [&signalNames] { signalNames.append(QStringLiteral("section")); });
        connect(&page, &PavoroFileBrowser::creationAvailabilityChanged, &page, [&signalNames] { signalNames.append(QStringLiteral("creation")); });
        // Clears the list, runs the call and returns the names it caused. Repeats are taken out
        // first, so the comparisons below are about which signals came and in what order, not
        // about how often one was sent.
        const auto signalsOf = [&signalNames](const std::function<void()> &call) {
            signalNames.clear();
            call();
            return withoutRepeats(signalNames);
        };
        // The first round enters from Personal and so changes the section. The second starts from
        // the workspace opened at the end of the first, which is already in Workspaces, so it must
        // reach the overview without a section change.
        for (int round = 0; round < 2; ++round) {
            const QStringList entering = signalsOf([&page] { page.showWorkspaces(); });
            // Only the way in from another section is a section change; what may be created is said after it.
            QCOMPARE(entering.count(QStringLiteral("section")), round == 0 ? 1 : 0);
            // In round 0 this takes what follows "section". In round 1 the name is absent, so
            // indexOf() gives -1, the start becomes 0 and the whole list is compared. Both rounds
            // must leave exactly one "creation".
            QCOMPARE(entering.mid(entering.indexOf(QStringLiteral("section")) + 1), QStringList{QStringLiteral("creation")});
            QVERIFY(page.isWorkspacesOverview());
            QVERIFY(page._learnWorkspacesButton->isVisible());
            // No space is open in the overview, so there must be no address that a listing or
            // upload could still use.
            QVERIFY(page._spaceDavUrl.isEmpty());
            QCOMPARE(signalsOf([&page] { page.openWorkspace(); }), QStringList{QStringLiteral("creation")});
            QVERIFY(!page.isWorkspacesOverview());
        }
        // With the toolbar detached, the page's own New button must stay hidden even in Personal
        // and Workspaces, where sectionTable expects it visible. isHidden() asks for the button's
        // own state, whereas isVisible() would also be false when just a parent is not shown.
        for (const auto show : {&PavoroFileBrowser::showPersonal, &PavoroFileBrowser::showWorkspaces, &PavoroFileBrowser::showShares,
                 &PavoroFileBrowser::showFavorites, &PavoroFileBrowser::showTrash}) {
            (page.*show)();
            QVERIFY(page._newButton->isHidden());
        }
        page.openWorkspace();
        QVERIFY(page._newButton->isHidden());
    }

    void overviewIsRebuiltEveryTime()
    {
        QVERIFY(serveFourSpaces());
        ShownPage shown(_fx.state.get());
        PavoroFileBrowser &page = *shown.page;
        page.showWorkspacesOverview();
        // Of the four drives the overview lists the two projects; the personal and shares drives
        // are left out. The proxy sorts them by name, so Alpha comes first although Zebra was
        // served before it.
        QCOMPARE(namesOfPavoroFileBrowserSections(*page._workspaceProxy), (QStringList{"Alpha", "Zebra"}));
        QCOMPARE(page._statusLabel->text(), QStringLiteral("Workspaces: 2"));
        QCOMPARE(page._fileViews->currentWidget(), page._workspacePage);
        QCOMPARE(page._workspaceModel->headerData(3, Qt::Horizontal).toString(), QStringLiteral("Remaining quota"));
        // A stray row goes into each model, and a second call must remove both. Adding to the old
        // rows would give more than 2 workspaces, and a file row left behind would still count in
        // a view that shows no files.
        page._workspaceModel->appendRow(new QStandardItem(QStringLiteral("stale")));
        page._fileModel->appendRow(fileRowPavoroFileBrowserSections(QStringLiteral("left over"), false));
        page.showWorkspacesOverview();
        QCOMPARE(page._workspaceModel->rowCount(), 2);
        QCOMPARE(page._fileModel->rowCount(), 0);
        QVERIFY(!saveScreenshot(&shown.window, QStringLiteral("workspace-overview")).isEmpty());

        // The overview is open while the drives change, and no show method is called afterwards:
        // the page has to rebuild the list by itself when the new drives arrive. With just a
        // personal drive left, it shows a centred message instead of a count.
        QVERIFY(_fx.serveDrives({FileBrowserFixture::graphDrive(QStringLiteral("p"), QStringLiteral("personal"))}));
        QCOMPARE(page._workspaceModel->rowCount(), 0);
        QCOMPARE(page._statusLabel->text(), QStringLiteral("No workspaces found."));
        QCOMPARE(page._statusLabel->alignment(), Qt::AlignCenter);
    }

    void includeDisabledAddsTheDisabledWorkspaces()
    {
        const auto personal = FileBrowserFixture::graphDrive(QStringLiteral("p"), QStringLiteral("personal"));
        const auto active = FileBrowserFixture::graphDrive(QStringLiteral("w1"), QStringLiteral("project"));
        auto disabled = FileBrowserFixture::graphDrive(QStringLiteral("w2"), QStringLiteral("project"));
        // The trashed flag is what makes a project drive a disabled workspace. Such a drive is
        // left out by default and gets DisabledRole once it is included, so that it can be told
        // from the active ones.
        disabled.trashed = true;
        QVERIFY(_fx.serveDrives({personal, active, disabled}));
        PavoroFileBrowser page(_fx.state.get());
        page.showWorkspacesOverview();
        QCOMPARE(namesOfPavoroFileBrowserSections(*page._workspaceProxy), QStringList{"Name w1"});
        // Setting the member changes nothing by itself; the overview has to be shown again to
        // rebuild its rows.
        page._includeDisabledWorkspaces = true;
        page.showWorkspacesOverview();
        QCOMPARE(namesOfPavoroFileBrowserSections(*page._workspaceProxy), (QStringList{"Name w1", "Name w2"}));
        QCOMPARE(page._statusLabel->text(), QStringLiteral("Workspaces: 2"));
        QVERIFY(!page._workspaceModel->index(0, 0).data(DisabledRole).toBool());
        QVERIFY(page._workspaceModel->index(1, 0).data(DisabledRole).toBool());
    }

    void signOutAndIn()
    {
        QVERIFY(serveFourSpaces());
        ShownPage shown(_fx.state.get());
        PavoroFileBrowser &page = *shown.page;
        page.showTrash();
        // Index 2 of the Trash combo is w1, not the first entry. After signing in again the page
        // must be at w2, which shows that it starts over with the first space instead of restoring
        // the earlier choice.
        page._spacesCombo->setCurrentIndex(2);
        QCOMPARE(page._spaceId, QStringLiteral("w1"));
        page._fileModel->appendRow(fileRowPavoroFileBrowserSections(QStringLiteral("a.txt"), false));
        // open() shows the dialog without blocking, so the test can go on and sign out underneath
        // it. The page must reject the pending question, since an answer given later would act on
        // an account that is no longer signed in.
        auto *confirmation = new QDialog(&page);
        page._confirmation = confirmation;
        confirmation->open();
        QSignalSpy rejected(confirmation, &QDialog::rejected);

        _fx.state->signOutByUi();
        QCOMPARE(rejected.size(), 1);
        QCOMPARE(page._fileModel->rowCount(), 0);
        QVERIFY(page._spaceDavUrl.isEmpty() && page._spaceId.isEmpty() && page._driveId.isEmpty() && page._spaceWebUrl.isEmpty());
        QCOMPARE(page._statusLabel->text(), QStringLiteral("Sign in to browse your files. You can open synced folders from Sync."));
        // Signing out forgets the space and the rows but not the section, so signing in can bring
        // the user back to the same place in the sidebar.
        QCOMPARE(page.section(), Section::Trash);

        // The credentials must be ready before signIn(), as the checks that follow it expect the
        // page to be connected already, with no wait in between.
        _fx.credentials()->setReady(true);
        _fx.state->signIn();
        QCOMPARE(page.section(), Section::Trash);
        QCOMPARE(page._spaceId, QStringLiteral("w2"));
        QVERIFY(page._path.isEmpty());
        QVERIFY(page._spacesCombo->isEnabled());
    }

    void accountStateDestroyed()
    {
        QVERIFY(serveFourSpaces());
        ShownPage shown(_fx.state.get());
        PavoroFileBrowser &page = *shown.page;
        // The first listing must be over before a row is added by hand, so that the empty model
        // below is due to the account state going away and not to a reload.
        QVERIFY(listingDone(page));
        page._fileModel->appendRow(fileRowPavoroFileBrowserSections(QStringLiteral("a.txt"), false));
        page.setActivity(QStringLiteral("3 items"));
        auto *confirmation = new QDialog(&page);
        page._confirmation = confirmation;
        confirmation->open();
        QSignalSpy rejected(confirmation, &QDialog::rejected);
        // The account state is destroyed while the page lives on, and the page itself is destroyed
        // later without it. It must therefore drop the rows, space and dialog at this moment.
        _fx.state.reset();
        QCOMPARE(rejected.size(), 1);
        QCOMPARE(page._fileModel->rowCount(), 0);
        QVERIFY(page._spaceDavUrl.isEmpty() && page._spaceId.isEmpty());
        // The activity text set above stays. This differs from signing out, where the label
        // changes to the request to sign in.
        QCOMPARE(page._statusLabel->text(), QStringLiteral("3 items"));
    }

    void sortModes_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QStringList>("expected");
        // Folders come first in all four rows, and names compare without regard to case: in
        // descending order c, B, a.txt, A.md. A case-sensitive order would have put both lowercase
        // files ahead of B.txt.
        QTest::newRow("Z-A keeps folders first") << 2 << QStringList{"b-dir", "A-dir", "c.txt", "B.txt", "a.txt", "A.md"};
        QTest::newRow("largest: unknown after known, equal sizes by name in the order") << 5 << QStringList{"b-dir", "A-dir", "c.txt", "a.txt", "A.md", "B.txt"};
        // B.txt has size -1 and would come first in a plain ascending comparison; unknown sizes
        // have to be kept last in both directions. A.md and a.txt both have 10, so the name
        // decides between them, here ascending and in the row above descending.
        QTest::newRow("smallest: unknown after known, equal sizes by name") << 6 << QStringList{"A-dir", "b-dir", "A.md", "a.txt", "c.txt", "B.txt"};
        // Among the folders A-dir was opened (9) and b-dir was not. Among the files a.txt was
        // opened (5), so it leads although it is the oldest; then come c.txt (day 3), A.md (day 1)
        // and B.txt, which has no date.
        QTest::newRow("recent: opened first, then newest") << 0 << QStringList{"A-dir", "b-dir", "a.txt", "c.txt", "A.md", "B.txt"};
    }

    void sortModes()
    {
        QFETCH(int, mode);
        QFETCH(QStringList, expected);
        PavoroFileBrowser page(_fx.state.get());
        // A fixed day in UTC keeps the order independent of the clock and time zone of the
        // machine.
        const QDateTime day(QDate(2024, 1, 1), QTime(8, 0), QTimeZone::utc());
        page._fileModel->appendRow(fileRowPavoroFileBrowserSections(QStringLiteral("c.txt"), false, 30, day.addDays(3)));
        page._fileModel->appendRow(fileRowPavoroFileBrowserSections(QStringLiteral("b-dir"), true, -1, {}, 0));
        page._fileModel->appendRow(fileRowPavoroFileBrowserSections(QStringLiteral("B.txt"), false, -1, {}));
        page._fileModel->appendRow(fileRowPavoroFileBrowserSections(QStringLiteral("a.txt"), false, 10, day, 5));
        page._fileModel->appendRow(fileRowPavoroFileBrowserSections(QStringLiteral("A-dir"), true, -1, {}, 9));
        page._fileModel->appendRow(fileRowPavoroFileBrowserSections(QStringLiteral("A.md"), false, 10, day.addDays(1)));
        page.setSortMode(mode, false);
        QCOMPARE(namesOfPavoroFileBrowserSections(*page._filesProxy), expected);
        // The entries of the sort menu are in the order of the mode numbers, so a mode is also an
        // index into the menu. An entry inserted in the middle would shift the modes after it.
        QCOMPARE(page._sortButton->text(), page._sortButton->menu()->actions().at(mode)->text());
        QCOMPARE(page._sortButton->accessibleName(), QStringLiteral("Sort by: ") + page._sortButton->text());
        QCOMPARE(page._sortButton->toolTip(),
            mode == 0 ? QStringLiteral("Files opened most recently in Pavoro; unopened files follow by modified date.") : page._sortButton->accessibleName());
    }

    void sharesFiltersCombine()
    {
        PavoroFileBrowser page(_fx.state.get());
        const auto addShare = [&page](const QString &name, bool folder, bool hidden, const QStringList &sharers) {
            auto row = fileRowPavoroFileBrowserSections(name, folder);
            row.first()->setData(hidden, HiddenShareRole);
            row.first()->setData(sharers, SharerIdsRole);
            page._fileModel->appendRow(row);
        };
        const auto addShares = [&addShare] {
            // The last three shares each fail a different filter: "other" by its sharer, "hidden"
            // by its flag and "team" by being a folder. "doc" passes them all, so a filter that
            // stops working shows up by name in the result.
            addShare(QStringLiteral("doc"), false, false, {QStringLiteral("u1")});
            addShare(QStringLiteral("other"), false, false, {QStringLiteral("u2")});
            addShare(QStringLiteral("hidden"), false, true, {QStringLiteral("u1")});
            addShare(QStringLiteral("team"), true, false, {QStringLiteral("u1")});
        };
        page.showShares();
        QVERIFY(listingDone(page));
        addShares();
        page._filesProxy->setShareFilter(true, false, QStringLiteral("u1"));
        QCOMPARE(namesOfPavoroFileBrowserSections(*page._filesProxy), (QStringList{"team", "doc"}));
        page._shareTypeCombo->setCurrentIndex(1);
        QCOMPARE(namesOfPavoroFileBrowserSections(*page._filesProxy), QStringList{"doc"});
        // The second argument now asks for hidden shares, and they replace the others rather than
        // join them. The empty sharer restricts nothing, since "hidden" comes from u1 and still
        // passes. The type filter set above stays in force.
        page._filesProxy->setShareFilter(true, true, QString());
        QCOMPARE(namesOfPavoroFileBrowserSections(*page._filesProxy), QStringList{"hidden"});
        // Outside Shares none of them filters.
        page.showPersonal();
        QVERIFY(listingDone(page));
        // The section change reloaded the list and removed the first four rows, so they are added
        // again. All four must now show, including the hidden one.
        addShares();
        QCOMPARE(page._filesProxy->rowCount(), 4);
    }

    void headerClicksStoreTheMode_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<bool>("descending");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("stored");
        QTest::newRow("name ascending") << 0 << false << 1 << "nameAscending";
        QTest::newRow("name descending") << 0 << true << 2 << "nameDescending";
        QTest::newRow("size ascending") << 1 << false << 6 << "smallest";
        QTest::newRow("size descending") << 1 << true << 5 << "largest";
        QTest::newRow("modified ascending") << 2 << false << 4 << "oldest";
        QTest::newRow("modified descending") << 2 << true << 3 << "newest";
        // Column 3 has no sort mode. The test starts in mode 3, and a click there must leave that
        // mode in place, still store it, and move the indicator back to the date column.
        QTest::newRow("location keeps the mode") << 3 << false << 3 << "newest";
    }

    void headerClicksStoreTheMode()
    {
        QFETCH(int, column);
        QFETCH(bool, descending);
        QFETCH(int, mode);
        QFETCH(QString, stored);
        ShownPage shown(_fx.state.get());
        PavoroFileBrowser &page = *shown.page;
        // The false means that the mode is applied without being stored, which the empty
        // preferences group on the next line confirms. What is found there later must therefore
        // come from the header click.
        page.setSortMode(3, false);
        QVERIFY(FileBrowserFixture::storedGroup(FileBrowserFixture::preferencesGroup()).isEmpty());
        {
            // From a column no mode uses, so that every click changes the indicator.
            const QSignalBlocker blocker(page._fileTable->header());
            page._fileTable->header()->setSortIndicator(4, Qt::AscendingOrder);
        }
        // Moving the indicator makes the header send the same change signal as a user's click,
        // without needing the position of a section.
        page._fileTable->header()->setSortIndicator(column, descending ? Qt::DescendingOrder : Qt::AscendingOrder);
        QCOMPARE(page.sortMode(), mode);
        QCOMPARE(ConfigFile::settingsWithGroup(FileBrowserFixture::preferencesGroup())->value(QStringLiteral("sortMode")).toString(), stored);
        QCOMPARE(shown.toastText(), QStringLiteral("Preference saved."));
        // The header shows the mode's own column again.
        static const int columnOfMode[] = {2, 0, 0, 2, 2, 1, 1};
        // The table is indexed by mode and gives the column its keys come from: mode 3 gives
        // column 2, mode 6 gives column 1. Mode 0 also points at the date column, as unopened
        // files are sorted by date.
        QCOMPARE(page._fileTable->header()->sortIndicatorSection(), columnOfMode[mode]);
    }

    void chosenModesSurviveARestart()
    {
        {
            // This page lives in its own scope so that it is gone before the next one is built.
            // The second page can then get its modes from nowhere but the settings.
            ShownPage shown(_fx.state.get());
            PavoroFileBrowser &page = *shown.page;
            page.findChild<QAction *>(BrowserNames::viewTiles)->trigger();
            QCOMPARE(shown.toastText(), QStringLiteral("Preference saved."));
            page.findChild<QAction *>(BrowserNames::sortPrefix + QStringLiteral("largest"))->trigger();
            page.findChild<QAction *>(BrowserNames::workspaceViewTable)->trigger();
        }
        // The whole group is compared, so an additional key would fail too. The modes are stored
        // as words and not as numbers: "tiles" is read back below as view mode 2 and "largest" as
        // sort mode 5.
        QCOMPARE(FileBrowserFixture::storedGroup(FileBrowserFixture::preferencesGroup()),
            (QMap<QString, QVariant>{{"viewMode", "tiles"}, {"sortMode", "largest"}, {"workspaceViewMode", "table"}}));
        PavoroFileBrowser page(_fx.state.get());
        QCOMPARE(page.viewMode(), 2);
        QCOMPARE(page.sortMode(), 5);
        QVERIFY(page.workspaceTableMode());
        QVERIFY(page.findChild<QAction *>(BrowserNames::viewTiles)->isChecked());
        QVERIFY(page.findChild<QAction *>(BrowserNames::sortPrefix + QStringLiteral("largest"))->isChecked());
        QVERIFY(page._workspaceSelectionRow->isHidden());

        page.findChild<QAction *>(BrowserNames::viewCondensed)->trigger();
        page.findChild<QAction *>(BrowserNames::workspaceViewTiles)->trigger();
        QCOMPARE(FileBrowserFixture::storedGroup(FileBrowserFixture::preferencesGroup()).value("viewMode").toString(), QStringLiteral("condensed"));
        QCOMPARE(FileBrowserFixture::storedGroup(FileBrowserFixture::preferencesGroup()).value("workspaceViewMode").toString(), QStringLiteral("tiles"));
        QVERIFY(page._fileTable->property(BrowserNames::condensedProperty).toBool());
        QCOMPARE(page._fileTable->iconSize(), QSize(20, 20));
    }

    void recordOpened()
    {
        PavoroFileBrowser page(_fx.state.get());
        page.setSortMode(0, false);
        const QUrl space(QStringLiteral("https://127.0.0.1/dav/spaces/p"));
        for (const QString name : {QStringLiteral("a.txt"), QStringLiteral("b.txt")}) {
            auto row = fileRowPavoroFileBrowserSections(name, false);
            // The key of an opened file combines the space address with the path. Without the
            // address on the row, the page could not match the row to the entry that
            // recordOpened() writes.
            row.first()->setData(space, BaseUrlRole);
            page._fileModel->appendRow(row);
        }
        // A stamp ahead of this clock: the next open still comes after it.
        const QString elsewhere = recentFileKey(space, QStringLiteral("elsewhere"));
        const qint64 ahead = QDateTime::currentMSecsSinceEpoch() + 30000;
        // The stamp lies 30 seconds ahead so that the clock cannot catch up during the test. The
        // next stamp must then be the largest known one plus 1, and the one after that plus 1
        // again, instead of the current time, which would sort as older.
        page._recentOpened.insert(elsewhere, ahead);
        page.recordOpened(space, QStringLiteral("b.txt"));
        const qint64 first = page.recentOpened().value(recentFileKey(space, QStringLiteral("b.txt"))).toLongLong();
        QCOMPARE(first, ahead + 1);
        page.recordOpened(space, QStringLiteral("b.txt"));
        QCOMPARE(page.recentOpened().value(recentFileKey(space, QStringLiteral("b.txt"))).toLongLong(), first + 1);
        QCOMPARE(namesOfPavoroFileBrowserSections(*page._filesProxy), (QStringList{"b.txt", "a.txt"}));
        // The stamp is also written to the row already in the list, so the order changes at once
        // without a new listing.
        QCOMPARE(page._filesProxy->index(0, 0).data(LastOpenedRole).toLongLong(), first + 1);

        // The map in the settings file is what a new page starts from.
        PavoroFileBrowser again(_fx.state.get());
        QCOMPARE(again.recentOpened(), page.recentOpened());
        QCOMPARE(ConfigFile::settingsWithGroup(recentGroupOf(*_fx.account))->value(QStringLiteral("opened")).toMap(), page.recentOpened());

        // The 257th key evicts the oldest.
        page._recentOpened.clear();
        // Fills the map to its limit with stamps 1000 to 1255. Padding the keys to 64 digits makes
        // their text order equal to their numeric order, which decides the tie below.
        for (int i = 0; i < 256; ++i) {
            page._recentOpened.insert(QStringLiteral("%1").arg(i, 64, 10, QLatin1Char('0')), qint64(1000 + i));
        }
        // Key 300 gets stamp 1000, the same as key 0. Removing key 255 brings the map back to 256
        // entries, so recording a.txt makes 257 and one has to go: key 0, which comes before key
        // 300 in the map.
        page._recentOpened.insert(QStringLiteral("%1").arg(300, 64, 10, QLatin1Char('0')), qint64(1000));
        page._recentOpened.remove(QStringLiteral("%1").arg(255, 64, 10, QLatin1Char('0')));
        page.recordOpened(space, QStringLiteral("a.txt"));
        QCOMPARE(page.recentOpened().size(), 256);
        // Of the two smallest stamps the first key goes.
        QVERIFY(!page.recentOpened().contains(QStringLiteral("%1").arg(0, 64, 10, QLatin1Char('0'))));
        QVERIFY(page.recentOpened().contains(QStringLiteral("%1").arg(300, 64, 10, QLatin1Char('0'))));
        QVERIFY(page.recentOpened().contains(recentFileKey(space, QStringLiteral("a.txt"))));

        // Nothing is recorded for an account that cannot be used.
        _fx.state->signOutByUi();
        const auto before = page.recentOpened();
        page.recordOpened(space, QStringLiteral("c.txt"));
        QCOMPARE(page.recentOpened(), before);
    }

    void viewModeDropsThumbnailsAndKeepsTheSelection()
    {
        ShownPage shown(_fx.state.get());
        PavoroFileBrowser &page = *shown.page;
        // The scroll checks below use item rectangles, which need a viewport with its real size,
        // so the window must be exposed first.
        QVERIFY(QTest::qWaitForWindowExposed(&shown.window));
        // With 120 rows, row 100 lies well below the first screenful, so it is visible after a
        // mode change only if the view scrolled to it. The three-digit numbers keep name order
        // equal to row order.
        for (int row = 0; row < 120; ++row) {
            page._fileModel->appendRow(fileRowPavoroFileBrowserSections(QStringLiteral("file %1.png").arg(row, 3, 10, QLatin1Char('0')), false, row));
        }
        QPixmap thumbnail(32, 32);
        thumbnail.fill(Qt::red);
        for (int row : {3, 90}) {
            const QModelIndex index = page._fileModel->index(row, 0);
            // A thumbnail consists of three parts that belong together: the role, the icon and the
            // entry in the set of thumbnail rows. The test sets all three by hand, and the mode
            // change must undo all three, or a row would keep a picture that is no longer tracked.
            page._fileModel->setData(index, true, HasThumbnailRole);
            page._fileModel->setData(index, QIcon(thumbnail), Qt::DecorationRole);
            page._thumbnailRows.insert(index);
        }
        const QModelIndex selected = page._filesProxy->index(100, 0);
        page.selectIndex(selected);
        page.setViewMode(2, false);
        QVERIFY(page._thumbnailRows.isEmpty());
        for (int row : {3, 90}) {
            const QModelIndex index = page._fileModel->index(row, 0);
            QVERIFY(!index.data(HasThumbnailRole).toBool());
            const QImage shownIcon = index.data(Qt::DecorationRole).value<QIcon>().pixmap(32, 32).toImage();
            // Icons have no equality operator, so both are drawn at the same size and their pixels
            // compared. The solid red thumbnail cannot be mistaken for the file type icon.
            QCOMPARE(shownIcon, PavoroIcons::fileTypeIcon(index.data().toString(), false).pixmap(32, 32).toImage());
        }
        QCOMPARE(page._fileViews->currentWidget(), page._fileTiles);
        QVERIFY(page._fileTiles->viewport()->rect().intersects(page._fileTiles->visualRect(selected)));
        page.setViewMode(1, false);
        QVERIFY(page._fileTable->viewport()->rect().intersects(page._fileTable->visualRect(selected)));
        // The entries of this menu do not follow the mode numbers as those of the sort menu do: in
        // mode 1 the first entry is the checked one.
        QCOMPARE(page._viewModeButton->menu()->actions().at(0)->isChecked(), true);
    }

    void checkBoxClicks()
    {
        ShownPage shown(_fx.state.get());
        PavoroFileBrowser &page = *shown.page;
        QVERIFY(QTest::qWaitForWindowExposed(&shown.window));
        for (int row = 0; row < 4; ++row) {
            page._fileModel->appendRow(fileRowPavoroFileBrowserSections(QStringLiteral("f%1").arg(row), false, row));
        }
        QTreeView *table = page._fileTable;
        const auto boxOf = [table, &page](int row) {
            // The rectangle is in viewport coordinates, which is why the clicks are sent to the
            // viewport and not to the table. The point is measured from the left edge of the name
            // cell and lies halfway down the row.
            const QRect rect = table->visualRect(page._filesProxy->index(row, 0));
            return QPoint(rect.left() + 8 + 9, rect.top() + rect.height() / 2);
        };
        const auto selectedRows = [table] {
            QList<int> rows;
            for (const QModelIndex &index : table->selectionModel()->selectedRows()) {
                rows.append(index.row());
            }
            // A selection model does not return rows in row order, so they are sorted before being
            // compared with a fixed list.
            std::sort(rows.begin(), rows.end());
            return rows;
        };
        page.selectIndex(page._filesProxy->index(0, 0));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, boxOf(2));
        // A click on a box toggles its row and leaves the others alone: with row 0 selected, box 2
        // gives {0, 2}, and box 0 then takes its own row out again. A click on the name replaces
        // the selection instead.
        QCOMPARE(selectedRows(), (QList<int>{0, 2}));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, boxOf(0));
        QCOMPARE(selectedRows(), QList<int>{2});
        // Beside the box a click selects as usual.
        const QRect name = table->visualRect(page._filesProxy->index(1, 0));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, name.center());
        QCOMPARE(selectedRows(), QList<int>{1});
        // The boxes in the rows follow the enabled state of the select-all box. While it is
        // disabled, a click on box 3 must neither toggle that row nor fall through to normal
        // selection, so row 1 stays selected.
        page._selectAllBox->setEnabled(false);
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, boxOf(3));
        QCOMPARE(selectedRows(), QList<int>{1});
        // No press may stay remembered after the button is released, or a later release could be
        // taken for the end of a click that is long over.
        QVERIFY(!page._pressedViewport);
    }

    void hidingStopsOnlyTheEmptyTrashRun()
    {
        ShownPage shown(_fx.state.get());
        PavoroFileBrowser &page = *shown.page;
        QSignalSpy finished(&page, &PavoroFileBrowser::operationFinished);
        // The flag alone stands for a running upload; nothing is sent. Hiding must neither clear
        // it nor report an end, as an upload goes on while the user looks at another page.
        page._uploading = true;
        shown.window.hide();
        QVERIFY(page._uploading);
        QVERIFY(finished.isEmpty());
        page._uploading = false;

        // The window has to be shown again, because hiding one that is already hidden sends no
        // hide event and the second half would test nothing.
        shown.window.show();
        page._emptyingTrash = true;
        // Two entries are still waiting. Hiding must drop them both and report the end of the run
        // once, not once per entry.
        page._trashQueue.append({QStringLiteral("a"), QStringLiteral("b")});
        shown.window.hide();
        QVERIFY(!page._emptyingTrash);
        QVERIFY(page._trashQueue.isEmpty());
        QCOMPARE(finished.size(), 1);
    }

    void openInBrowser()
    {
        // The recorder takes the place of the system's handler for these schemes, so no browser
        // starts. It also covers ftp, so an ftp link opened by mistake would appear in the list
        // instead of going unnoticed.
        UrlRecorder recorder({QStringLiteral("https"), QStringLiteral("http"), QStringLiteral("ftp")});
        PavoroFileBrowser page(_fx.state.get());
        page._spaceWebUrl = QUrl(QStringLiteral("https://127.0.0.1/f/p"));
        page.openInBrowser();
        auto row = fileRowPavoroFileBrowserSections(QStringLiteral("a"), false);
        // A private link that is neither http nor https must not be opened. The page falls back to
        // the address of the space, which is why that address appears twice in the expected list:
        // once without a selection and once for this row.
        row.first()->setData(QUrl(QStringLiteral("ftp://127.0.0.1/a")), PrivateLinkRole);
        page._fileModel->appendRow(row);
        page.selectIndex(page._filesProxy->index(0, 0));
        page.openInBrowser();
        row.first()->setData(QUrl(QStringLiteral("http://127.0.0.1/f/a")), PrivateLinkRole);
        page.openInBrowser();
        page._learnWorkspacesButton->click();
        QCOMPARE(recorder.urls,
            (QList<QUrl>{page._spaceWebUrl, page._spaceWebUrl, QUrl(QStringLiteral("http://127.0.0.1/f/a")), QUrl(Theme::instance()->helpUrl() + QStringLiteral("workspaces.html"))}));
    }

    void retranslateSetsTheTexts()
    {
        PavoroFileBrowser page(_fx.state.get());
        // Trash gives the date column its own title, "Deleted". Retranslating must set the texts
        // for the current section and not return to the general "Modified".
        page.showTrash();
        // The text is cleared first, so finding "Open" afterwards proves that retranslate() set it
        // and that it is not left from construction.
        page._openButton->setText(QString());
        page._workspaceModel->setHorizontalHeaderLabels({});
        page.retranslate();
        QCOMPARE(page._openButton->text(), QStringLiteral("Open"));
        QCOMPARE(page._fileModel->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Deleted"));
        QCOMPARE(page._fileModel->headerData(3, Qt::Horizontal).toString(), QStringLiteral("Shared by"));
        QCOMPARE(page._workspaceModel->headerData(5, Qt::Horizontal).toString(), QStringLiteral("Actions"));
    }
};

VX_TEST_MAIN(TestPavoroFileBrowserSections)
#include "testpavorofilebrowser_sections.moc"
