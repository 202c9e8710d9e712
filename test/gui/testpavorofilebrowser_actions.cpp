// The file browser page's action state, status line, empty page and
// breadcrumb, and the painting and hit areas of its file rows and tiles, on
// real widgets with an account of the loopback server.

#include "gui/accounts/accountstate.h"
#include "gui/filebrowser/breadcrumblabel.h"
#include "gui/filebrowser/browsernames.h"
#include "gui/filebrowser/browserroles.h"
#include "gui/filebrowser/filerowdelegate.h"
#include "gui/filebrowser/filesproxy.h"
#include "gui/filebrowser/filetiledelegate.h"
#include "gui/filebrowser/pavorofilebrowser.h"
#include "gui/filebrowser/selectallcheckbox.h"
#include "gui/widgets/pavoroicons.h"
#include "gui/widgets/pavoromenu.h"
#include "gui/workspaces/pavoroworkspaceactions.h"

#include "libsync/account.h"
#include "libsync/networkjobs/simplenetworkjob.h"

#include "server/testserver.h"
#include "support/networkfixture.h"
#include "support/screenshot.h"
#include "support/testcredentials.h"
#include "support/testmain.h"

#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtGui/QStandardItemModel>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListView>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QStyle>
#include <QtWidgets/QTreeView>
#include <QtWidgets/QVBoxLayout>

using namespace VXS;
using namespace VXS::Test;

namespace {

// The two addresses place() gives to the page. The web address matters to the action table: a row
// whose own link is no web link still offers the web action, because the page can go through the
// space.
const QUrl spaceDav(QStringLiteral("https://127.0.0.1/dav/spaces/p1"));
const QUrl spaceWeb(QStringLiteral("https://127.0.0.1/f/p1"));

/** One file row of five columns as the listing adds it. */
struct RowSpec
{
    // The defaults describe a plain file that offers the full set of actions in a personal folder,
    // so a test sets only the fields it is about.
    QString name = QStringLiteral("report.txt");
    bool folder = false;
    // Empty does not mean that nothing is allowed: in a personal folder the action table expects
    // the same actions for an empty string as for RNVDCK.
    QString perms;
    // The number and the text are set apart and nothing keeps them in step. The sum in the status
    // line follows the number, the detail line of a tile follows the text, so a test must set the
    // one its check reads.
    qint64 size = 10;
    QString sizeText = QStringLiteral("10 bytes");
    QString modifiedText = QStringLiteral("1/2/24 10:00");
    QString locationText = QStringLiteral("Personal");
    QUrl link = QUrl(QStringLiteral("https://127.0.0.1/f/17"));
    bool favorite = false;
    bool favoriteKnown = true;
    bool inTrash = false;
    QString origin;
    bool unsynced = false;
    QStringList people;
};

// Builds the five cells in the order the views expect: name with nearly all roles, size, modified,
// location or people, and an empty cell over which the row icons are painted. The items are bare
// pointers that belong to the caller until appendRow() hands them to a model, so each result must
// go into exactly one model.
QList<QStandardItem *> makeRow(const RowSpec &spec)
{
    auto *item = new QStandardItem(spec.name);
    // The path is the bare name, also when place() puts the page into a folder; no check here
    // depends on a full path.
    item->setData(spec.name, ItemPathRole);
    item->setData(spec.folder, IsFolderRole);
    item->setData(spec.name, SortKeyRole);
    item->setData(spec.perms, PermissionsRole);
    item->setData(spec.favorite, FavoriteRole);
    item->setData(spec.favoriteKnown, FavoriteKnownRole);
    item->setData(spec.link, PrivateLinkRole);
    item->setData(spec.origin, TrashOriginRole);
    item->setData(spec.inTrash, InTrashRole);
    item->setData(spec.unsynced, NotSyncableRole);
    item->setData(spec.locationText, LocationRole);
    item->setData(spec.people, PeopleRole);
    item->setIcon(spec.folder ? PavoroIcons::icon(4) : QApplication::style()->standardIcon(QStyle::SP_FileIcon));
    auto *size = new QStandardItem(spec.sizeText);
    // In this column the sort key is the byte count, not the text; the name column carries the
    // name under the same role.
    size->setData(spec.size, SortKeyRole);
    return {item, size, new QStandardItem(spec.modifiedText), new QStandardItem(spec.locationText), new QStandardItem};
}

// Finer than the page's own sections: three of these places are the Shares section and differ only
// in a flag or a property that place() sets.
enum class Place { Personal, IncomingSharesRoot, OutgoingShares, SharesOverview, Trash };

// Colours for the dark screenshot run. setColor() without a group writes the active, inactive and
// disabled group alike, so disabled text gets the same colour as enabled text unless the widget or
// style fades it.
QPalette darkPalette()
{
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x29, 0x29, 0x29));
    dark.setColor(QPalette::Base, QColor(0x1F, 0x1F, 0x1F));
    dark.setColor(QPalette::Text, QColor(0xED, 0xEE, 0xF0));
    dark.setColor(QPalette::WindowText, QColor(0xED, 0xEE, 0xF0));
    dark.setColor(QPalette::Button, QColor(0x33, 0x33, 0x33));
    dark.setColor(QPalette::ButtonText, QColor(0xED, 0xEE, 0xF0));
    // As the client's dark theme sets it: the hint of an empty field in half-strength text.
    dark.setColor(QPalette::PlaceholderText, QColor(0xED, 0xEE, 0xF0, 128));
    return dark;
}

/** Whether some pixel of the area has about that colour. */
bool hasColour(const QImage &image, const QRect &area, const QColor &colour)
{
    // QRect's bottom() and right() name the last row and column inside the rectangle, hence the
    // inclusive bounds. The area has to lie within the image, as pixelColor() has no valid answer
    // outside it.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // Each channel may be off by up to 39, which lets smoothed glyph edges count. For pure
            // blue, a pixel of (39, 39, 255) matches, while (40, 0, 255) and the white background
            // do not.
            if (std::abs(pixel.red() - colour.red()) < 40 && std::abs(pixel.green() - colour.green()) < 40 && std::abs(pixel.blue() - colour.blue()) < 40) {
                return true;
            }
        }
    }
    return false;
}

} // namespace

// Named as the page's friend: the test sets jobs and flags that no public member reaches.
class TestPavoroFileBrowserActions : public QObject
{
    Q_OBJECT

    NetworkFixture _net;
    std::unique_ptr<Account> _account;
    // Built on a bare pointer to _account, so it must go first. Declared after the account, it is
    // also destroyed before it.
    std::unique_ptr<AccountState> _state;

    // Writes the page's private fields directly and refreshes nothing, so a test has to select a
    // row or call one of the update methods before it looks at widgets. It needs a fresh page: the
    // flags for own shares and for the overview are only ever switched on here, and only the
    // personal place sets a path.
    static void place(PavoroFileBrowser &browser, Place where)
    {
        browser._spaceDavUrl = spaceDav;
        browser._spaceWebUrl = spaceWeb;
        browser._driveId = QStringLiteral("p1");
        // Stands in for a finished listing. Without it the page would hold back both the empty
        // page and the button that empties the trash.
        browser._listingComplete = true;
        switch (where) {
        case Place::Personal:
            browser._section = PavoroFileBrowser::Section::Personal;
            browser._path = QStringLiteral("docs");
            break;
        case Place::IncomingSharesRoot:
            browser._section = PavoroFileBrowser::Section::Shares;
            break;
        case Place::OutgoingShares:
            browser._section = PavoroFileBrowser::Section::Shares;
            browser._listingOwnShares = true;
            break;
        case Place::SharesOverview:
            browser._section = PavoroFileBrowser::Section::Shares;
            // The overview is marked by a dynamic property on the table, not by a field of the
            // page. The row delegate reads the same property from its view, which is why the
            // delegate tests can set it on a bare QTreeView.
            browser._fileTable->setProperty(BrowserNames::sharesOverviewProperty, true);
            break;
        case Place::Trash:
            browser._section = PavoroFileBrowser::Section::Trash;
            break;
        }
    }

    // Returns the index in the proxy, which is what the views and selectIndex() work with; a
    // source index would belong to the wrong model. The index is not persistent: a row sorted in
    // above it later would leave it pointing at another row. Tests that keep one while adding more
    // rows therefore add names in ascending order.
    static QModelIndex addRow(PavoroFileBrowser &browser, const RowSpec &spec)
    {
        const auto row = makeRow(spec);
        browser._fileModel->appendRow(row);
        return browser._filesProxy->mapFromSource(browser._fileModel->indexFromItem(row.first()));
    }

    /** The item actions one can use now: shown and enabled. */
    static QStringList offered(const PavoroFileBrowser &browser)
    {
        // The order of this table is part of the result. The lists are compared entry by entry, so
        // the expected lists must name open and download first, then these actions in this order,
        // then emptyTrash.
        const QList<QPair<QString, QAction *>> actions{{QStringLiteral("share"), browser._shareAction}, {QStringLiteral("link"), browser._copyLinkAction},
            {QStringLiteral("web"), browser._openOnWebAction}, {QStringLiteral("rename"), browser._renameAction},
            {QStringLiteral("copy"), browser._copyAction}, {QStringLiteral("move"), browser._moveAction}, {QStringLiteral("trash"), browser._trashAction},
            {QStringLiteral("restore"), browser._restoreAction}, {QStringLiteral("delete"), browser._deletePermanentlyAction},
            {QStringLiteral("favorite"), browser._favoriteAction}, {QStringLiteral("versions"), browser._versionsAction}};
        QStringList names;
        const auto addButton = [&names](const QString &name, const QWidget *button) {
            // isHidden() instead of isVisible(), because most of these pages are never shown: a
            // child of an unshown window is not visible, even if the page wants it there. Actions
            // have no such dependency and can be asked for isVisible().
            if (!button->isHidden() && button->isEnabled()) {
                names.append(name);
            }
        };
        addButton(QStringLiteral("open"), browser._openButton);
        addButton(QStringLiteral("download"), browser._downloadButton);
        for (const auto &[name, action] : actions) {
            if (action->isVisible() && action->isEnabled()) {
                names.append(name);
            }
        }
        addButton(QStringLiteral("emptyTrash"), browser._emptyTrashButton);
        return names;
    }

    /** The breadcrumb row as "kind:text" entries in layout order. */
    static QStringList crumbs(const PavoroFileBrowser &browser)
    {
        // Reads the layout and not the child widgets, so the result shows the order on screen and
        // also any entry a rebuild failed to take out.
        QStringList entries;
        for (int i = 0; i < browser._breadcrumbLayout->count(); ++i) {
            QWidget *widget = browser._breadcrumbLayout->itemAt(i)->widget();
            // Layout items without a widget are spacers; they are reported because the root row is
            // expected to end in one.
            if (!widget) {
                entries.append(QStringLiteral("stretch"));
            } else if (widget->objectName() == BrowserNames::breadcrumbSeparator) {
                entries.append(QStringLiteral(">"));
            } else if (auto *label = dynamic_cast<BreadcrumbLabel *>(widget)) {
                entries.append(QStringLiteral("label:") + label->fullText());
            } else {
                // The cast is unchecked and relies on separators and labels having been sorted out
                // above, with push buttons as the only other kind in this row. The text is the raw
                // button text, so a literal ampersand appears doubled.
                entries.append(widget->objectName() + QLatin1Char(':') + static_cast<QPushButton *>(widget)->text());
            }
        }
        return entries;
    }

private Q_SLOTS:
    void initTestCase()
    {
        VX_START_NETWORK(_net);
    }

    // Qt Test runs this before each data row, not just before each test function, so no row sees
    // the server state, account or connection state of the one before.
    void init()
    {
        _net.reset();
        _account = makeTestAccount(_net.server(), true);
        _state = std::make_unique<AccountState>(_account.get());
    }

    void cleanup()
    {
        // Undoes the palette of the dark screenshot run. It is done here because a failed check
        // returns from the test at once, while cleanup() still runs.
        QApplication::setPalette(QPalette());
        // The state goes first, as it was built on a pointer to the account.
        _state.reset();
        _account.reset();
    }

    // Each row gives the place, the permission letters, one special condition and the exact
    // actions expected. The special text is matched by beginning, end or whole string in
    // actionTable(): "folder…" makes the row a folder and "unsynced ftp" triggers two conditions
    // at once, so a new word must not start or end like an existing one by accident.
    void actionTable_data()
    {
        QTest::addColumn<int>("where");
        QTest::addColumn<QString>("perms");
        QTest::addColumn<QString>("special");
        QTest::addColumn<QStringList>("expected");
        // All that a row outside the trash can offer, in the order of offered(). Restore, delete
        // and emptyTrash are missing because only the trash rows below expect them.
        const QStringList everything{"open", "download", "share", "link", "web", "rename", "copy", "move", "trash", "favorite", "versions"};
        QTest::newRow("empty permissions") << int(Place::Personal) << QString() << QString() << everything;
        QTest::newRow("all letters") << int(Place::Personal) << QStringLiteral("RNVDCK") << QString() << everything;
        // Compared with the full set, R alone loses rename, move and trash. Copy stays, since it
        // leaves the item itself unchanged.
        QTest::newRow("R only") << int(Place::Personal) << QStringLiteral("R") << QString()
                                << QStringList{"open", "download", "share", "link", "web", "copy", "favorite", "versions"};
        // Share drops out as well here, which shows that it hangs on a capital R. What remains is
        // what a non-empty string without any matching letter still leaves.
        QTest::newRow("letters are case-sensitive") << int(Place::Personal) << QStringLiteral("rnvd") << QString()
                                                    << QStringList{"open", "download", "link", "web", "copy", "favorite", "versions"};
        // An empty string is read more strictly for own shares than in a personal folder: rename,
        // copy, move and trash are not offered. The next row shows rename coming back once the
        // letters RN are given, while the other three stay away.
        QTest::newRow("outgoing share") << int(Place::OutgoingShares) << QString() << QString()
                                        << QStringList{"open", "download", "share", "link", "web", "favorite", "versions"};
        QTest::newRow("outgoing share renamable") << int(Place::OutgoingShares) << QStringLiteral("RN") << QString()
                                                  << QStringList{"open", "download", "share", "link", "web", "rename", "favorite", "versions"};
        // Only copy is missing compared with the full set.
        QTest::newRow("shares root") << int(Place::IncomingSharesRoot) << QString() << QString()
                                     << QStringList{"open", "download", "share", "link", "web", "rename", "move", "trash", "favorite", "versions"};
        // A folder loses both download and version history.
        QTest::newRow("folder without download") << int(Place::Personal) << QString() << QStringLiteral("folder")
                                                 << QStringList{"open", "share", "link", "web", "rename", "copy", "move", "trash", "favorite"};
        QTest::newRow("no http link: web through the space") << int(Place::Personal) << QString() << QStringLiteral("ftp link")
                                                             << QStringList{"open", "download", "share", "web", "rename", "copy", "move", "trash", "favorite", "versions"};
        QTest::newRow("favourite state unknown") << int(Place::Personal) << QString() << QStringLiteral("favorite unknown")
                                                 << QStringList{"open", "download", "share", "link", "web", "rename", "copy", "move", "trash", "versions"};
        QTest::newRow("folder refuses copies") << int(Place::Personal) << QString() << QStringLiteral("folder without K")
                                               << QStringList{"open", "download", "share", "link", "web", "rename", "move", "trash", "favorite", "versions"};
        QTest::newRow("trash with origin") << int(Place::Trash) << QString() << QStringLiteral("origin") << QStringList{"restore", "delete", "emptyTrash"};
        QTest::newRow("trash without origin") << int(Place::Trash) << QString() << QString() << QStringList{"delete", "emptyTrash"};
        // Deleting the one selected item needs no complete listing, but emptying the trash does.
        QTest::newRow("trash still loading") << int(Place::Trash) << QString() << QStringLiteral("not loaded") << QStringList{"delete"};
        // A running download blocks open, download and share, and whatever would change or copy
        // the item. The link, the web page, the favourite mark and the versions stay usable,
        // whereas a running listing in the next row blocks everything.
        QTest::newRow("running download") << int(Place::Personal) << QString() << QStringLiteral("downloading")
                                          << QStringList{"link", "web", "favorite", "versions"};
        QTest::newRow("running listing") << int(Place::Personal) << QString() << QStringLiteral("listing") << QStringList();
        // For an item that cannot be synced only the link is left, and the following row shows
        // that this too needs an http address.
        QTest::newRow("unsynced incoming share") << int(Place::SharesOverview) << QString() << QStringLiteral("unsynced") << QStringList{"link"};
        QTest::newRow("unsynced share without http link") << int(Place::SharesOverview) << QString() << QStringLiteral("unsynced ftp") << QStringList();
        QTest::newRow("shares overview") << int(Place::SharesOverview) << QString() << QString() << QStringList{"share", "link", "rename"};
    }

    void actionTable()
    {
        QFETCH(int, where);
        QFETCH(QString, perms);
        QFETCH(QString, special);
        QFETCH(QStringList, expected);
        PavoroFileBrowser browser(_state.get());
        place(browser, static_cast<Place>(where));
        RowSpec spec;
        spec.perms = perms;
        // The trash is marked twice, by the page's section and by this role on the row. Both are
        // set so that page and row agree.
        spec.inTrash = where == int(Place::Trash);
        spec.folder = special.startsWith(QLatin1String("folder"));
        spec.origin = special == QLatin1String("origin") ? QStringLiteral("docs/report.txt") : QString();
        spec.unsynced = special.startsWith(QLatin1String("unsynced"));
        spec.favoriteKnown = special != QLatin1String("favorite unknown");
        if (special.endsWith(QLatin1String("ftp")) || special == QLatin1String("ftp link")) {
            spec.link = QUrl(QStringLiteral("ftp://127.0.0.1/f/17"));
        }
        if (special == QLatin1String("folder without K")) {
            // A file in a folder that allows new folders but no new files.
            spec.folder = false;
            browser._folderPermissions = QStringLiteral("K");
            // The other cases leave both folder fields as the page created them, and there copying
            // is offered.
            browser._folderPermissionsKnown = true;
        }
        // Runs for all cases and so overrides what place() set; it stays true except for "not
        // loaded".
        browser._listingComplete = special != QLatin1String("not loaded");
        // The test never starts the job. Its mere presence in a field of the page is what makes a
        // download or listing count as running.
        QPointer<SimpleNetworkJob> job = new SimpleNetworkJob(_account.get(), _account->url(), QStringLiteral("a"), "GET", QByteArray());
        if (special == QLatin1String("downloading")) {
            browser._downloadJob = job.data();
        } else if (special == QLatin1String("listing")) {
            browser._listingJob = job.data();
        }
        // The flags and jobs above must be in place before this line, because there is no
        // updateActions() call here: the change of selection is what makes the page work out its
        // actions.
        browser.selectIndex(addRow(browser, spec));
        QCOMPARE(offered(browser), expected);
        // The row icons ask the same rules.
        const QModelIndex row = browser.selectedIndex();
        QCOMPARE(browser.rowActionEnabled(row, FileRowDelegate::ShareAction), expected.contains(QStringLiteral("share")));
        QCOMPARE(browser.rowActionEnabled(row, FileRowDelegate::LinkAction), expected.contains(QStringLiteral("link")));
        // The QPointer turns null if the job has already been deleted elsewhere, and deleting null
        // does nothing.
        delete job.data();
    }

    void rowActionEnabledOrder()
    {
        PavoroFileBrowser browser(_state.get());
        place(browser, Place::Personal);
        RowSpec spec;
        // The page stays in the personal section, so the refusals below come from the row's own
        // trash role and not from the place.
        spec.inTrash = true;
        const QModelIndex trashRow = addRow(browser, spec);
        // The menu stays open to trash rows; nothing else does.
        QVERIFY(browser.rowActionEnabled(trashRow, FileRowDelegate::MenuAction));
        QVERIFY(!browser.rowActionEnabled(trashRow, FileRowDelegate::LinkAction));
        // An invalid index is refused even for the menu, the one action that trash rows still
        // allow.
        QVERIFY(!browser.rowActionEnabled(QModelIndex(), FileRowDelegate::MenuAction));
        const QModelIndex plainRow = addRow(browser, RowSpec());
        QVERIFY(browser.rowActionEnabled(plainRow, FileRowDelegate::FavoriteAction));
        // A number outside the delegate's actions must be refused and not fall through to a
        // general yes.
        QVERIFY(!browser.rowActionEnabled(plainRow, 7));
        // No account: nothing at all.
        PavoroFileBrowser lost(nullptr);
        const QModelIndex row = addRow(lost, RowSpec());
        QVERIFY(!lost.rowActionEnabled(row, FileRowDelegate::MenuAction));
    }

    // Changes one condition at a time, from no rows to rows still loading, loaded and being
    // emptied. The fields are written directly, so each step needs its own updateActions() before
    // the button can follow.
    void emptyTrashNeedsLoadedRows()
    {
        PavoroFileBrowser browser(_state.get());
        place(browser, Place::Trash);
        browser.updateActions();
        QVERIFY(!browser._emptyTrashButton->isHidden());
        QVERIFY(!browser._emptyTrashButton->isEnabled());
        // The row carries no trash role: the button depends on the section and on there being
        // rows, not on what the rows say about themselves.
        addRow(browser, RowSpec());
        browser._listingComplete = false;
        browser.updateActions();
        QVERIFY(!browser._emptyTrashButton->isEnabled());
        browser._listingComplete = true;
        browser.updateActions();
        QVERIFY(browser._emptyTrashButton->isEnabled());
        browser._emptyingTrash = true;
        browser.updateActions();
        QVERIFY(!browser._emptyTrashButton->isEnabled());
        // Refreshing is blocked as well while the trash is being emptied.
        QVERIFY(!browser._refreshButton->isEnabled());
        // Outside the trash the button is gone.
        browser._emptyingTrash = false;
        browser._section = PavoroFileBrowser::Section::Personal;
        browser.updateActions();
        QVERIFY(browser._emptyTrashButton->isHidden());
    }

    void openTexts_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("folder");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("menuInOverview");
        QTest::newRow("folder") << QStringLiteral("Docs") << true << QStringLiteral("Open folder") << QStringLiteral("Open folder");
        // The only case in which the overview changes the menu text. The capital suffix also
        // checks that the file type is recognised regardless of case.
        QTest::newRow("pdf") << QStringLiteral("a.PDF") << false << QStringLiteral("Open PDF") << QStringLiteral("Open in PDF Viewer");
        QTest::newRow("office") << QStringLiteral("plan.docx") << false << QStringLiteral("Open in app") << QStringLiteral("Open in app");
        QTest::newRow("other file") << QStringLiteral("notes.txt") << false << QStringLiteral("Preview") << QStringLiteral("Preview");
    }

    void openTexts()
    {
        QFETCH(QString, name);
        QFETCH(bool, folder);
        QFETCH(QString, text);
        QFETCH(QString, menuInOverview);
        PavoroFileBrowser browser(_state.get());
        place(browser, Place::Personal);
        RowSpec spec;
        spec.name = name;
        spec.folder = folder;
        browser.selectIndex(addRow(browser, spec));
        QCOMPARE(browser._openButton->text(), text);
        auto *open = browser._actionsMenu->findChild<QAction *>(BrowserNames::menuOpen);
        // The menu refreshes its texts when it is about to show. Emitting the signal by hand
        // triggers that without opening a popup, which would need to be closed again.
        Q_EMIT browser._actionsMenu->aboutToShow();
        QCOMPARE(open->text(), text);
        browser._fileTable->setProperty(BrowserNames::sharesOverviewProperty, true);
        // The property was changed behind the page's back, so the actions are refreshed first and
        // the menu text after that.
        browser.updateActions();
        Q_EMIT browser._actionsMenu->aboutToShow();
        QCOMPARE(open->text(), menuInOverview);
        QCOMPARE(browser._copyLinkAction->text(), QStringLiteral("Copy permanent link"));
    }

    void twoSelectedRows_data()
    {
        QTest::addColumn<bool>("folders");
        QTest::addColumn<QString>("status");
        // The rows hold 1024 and 2048 bytes, together 3072, which is shown as 3 kB. The folders
        // carry -1 for an unknown size, so their line has no sum at all.
        QTest::newRow("files") << false << QStringLiteral("2 selected (3 kB). Select one item to use file actions.");
        QTest::newRow("folders") << true << QStringLiteral("2 selected. Select one item to use file actions.");
    }

    void twoSelectedRows()
    {
        QFETCH(bool, folders);
        QFETCH(QString, status);
        PavoroFileBrowser browser(_state.get());
        place(browser, Place::Personal);
        RowSpec first;
        first.name = QStringLiteral("a");
        first.folder = folders;
        first.size = folders ? -1 : 1024;
        RowSpec second = first;
        second.name = QStringLiteral("b");
        second.size = folders ? -1 : 2048;
        // A third row that stays unselected for now. Without it two selected rows would be all
        // rows, and the box could not be partially checked.
        RowSpec third = first;
        third.name = QStringLiteral("c");
        const QModelIndex a = addRow(browser, first);
        const QModelIndex b = addRow(browser, second);
        addRow(browser, third);
        QCOMPARE(browser._selectAllBox->checkState(), Qt::Unchecked);
        browser.selectIndex(a);
        // Select without Clear adds to the selection and keeps the first row. Rows extends it over
        // all columns, so that it counts as a selected row and not as a single cell.
        browser._fileTable->selectionModel()->select(b, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        QCOMPARE(browser.selectedCount(), 2);
        QCOMPARE(offered(browser), QStringList());
        QVERIFY(!browser._actionsMenu->isEnabled());
        QCOMPARE(browser._statusLabel->text(), status);
        QCOMPARE(browser._selectAllBox->checkState(), Qt::PartiallyChecked);
        QVERIFY(browser._selectAllBox->isEnabled());
        browser._fileTable->selectAll();
        QCOMPARE(browser._selectAllBox->checkState(), Qt::Checked);
        browser._fileTable->clearSelection();
        QCOMPARE(browser._selectAllBox->checkState(), Qt::Unchecked);
    }

    // Checks the two kinds of status text. An activity is shown in the label; a result is kept as
    // a message with the label hidden, and a later updateActions() must not bring the label back.
    // The next activity takes the label over again.
    void statusLine()
    {
        QWidget window;
        // The window owns the page, so it is created with new and never deleted here.
        auto *browser = new PavoroFileBrowser(_state.get(), &window);
        (new QVBoxLayout(&window))->addWidget(browser);
        place(*browser, Place::Personal);
        browser->setActivity(QStringLiteral("Loading…"));
        QCOMPARE(browser->_statusLabel->text(), QStringLiteral("Loading…"));
        QVERIFY(!browser->_statusIsMessage);
        browser->showResult(QStringLiteral("Item renamed."), true);
        QVERIFY(browser->_statusIsMessage);
        QVERIFY(browser->_statusLabel->isHidden());
        browser->updateActions();
        QVERIFY(browser->_statusLabel->isHidden());
        browser->setActivity(QStringLiteral("Copying…"));
        browser->updateActions();
        QVERIFY(!browser->_statusLabel->isHidden());
        QCOMPARE(browser->_statusLabel->text(), QStringLiteral("Copying…"));
    }

    void breadcrumb_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QStringList>("expected");
        // The title set in the test has a single ampersand. Buttons take that as the mark of a
        // shortcut key, so the page has to double it for one to be seen.
        const QString root = BrowserNames::root + QStringLiteral(":Team && Co");
        const QString button = BrowserNames::breadcrumb + QLatin1Char(':');
        // Only the root row ends in a stretch; with a path the row ends in the label of the
        // current folder.
        QTest::newRow("root") << QString() << QStringList{root, "stretch"};
        QTest::newRow("one") << QStringLiteral("a") << QStringList{root, ">", "label:a"};
        QTest::newRow("two") << QStringLiteral("a/b") << QStringList{root, ">", button + "a", ">", "label:b"};
        // From three folders on, all but the last two move behind the ellipsis button: here a and
        // b are folded away, c stays a button and d is the label. The row "two" is the longest
        // path that needs no folding.
        QTest::newRow("four") << QStringLiteral("a/b/c/d")
                              << QStringList{root, ">", BrowserNames::breadcrumbOverflow + QStringLiteral(":\u2026"), ">", button + "c", ">", "label:d"};
        QTest::newRow("ampersands") << QStringLiteral("R&D/x&y/z")
                                    << QStringList{root, ">", BrowserNames::breadcrumbOverflow + QStringLiteral(":\u2026"), ">", button + "x&&y", ">", "label:z"};
    }

    void breadcrumb()
    {
        QFETCH(QString, path);
        QFETCH(QStringList, expected);
        PavoroFileBrowser browser(_state.get());
        place(browser, Place::Personal);
        browser._title = QStringLiteral("Team & Co");
        browser._path = path;
        browser.updateBreadcrumbs();
        browser.updateActions();
        QCOMPARE(crumbs(browser), expected);
        // At the root the root button is itself the current entry and cannot be clicked; with any
        // path it becomes a way back.
        QCOMPARE(browser._rootButton->property(BrowserNames::breadcrumbCurrentProperty).toBool(), path.isEmpty());
        QCOMPARE(browser._rootButton->isEnabled(), !path.isEmpty());
        const auto *separator = browser._breadcrumbs->findChild<QLabel *>(BrowserNames::breadcrumbSeparator);
        // A row that holds only the root has no separator, so the lookup may find nothing.
        if (separator) {
            QCOMPARE(separator->width(), 16);
        }
        if (auto *label = browser._breadcrumbs->findChild<BreadcrumbLabel *>(BrowserNames::currentFolder)) {
            // The label carries the whole path for assistive tools, for example "a/b/c/d" where it
            // shows only d.
            QCOMPARE(label->accessibleDescription(), path);
            QCOMPARE(label->font().weight(), QFont::Bold);
        }
        // Rebuilding leaves no widget of the old row behind.
        browser.updateBreadcrumbs();
        // Since crumbs() walks the layout, leftovers of the first build would appear here as extra
        // entries.
        QCOMPARE(crumbs(browser), expected);
    }

    void breadcrumbOverflowMenu()
    {
        PavoroFileBrowser browser(_state.get());
        place(browser, Place::Personal);
        // Four folders: "a&b" and "c" go into the overflow menu, "d" remains the one plain button
        // and "e" is the label.
        browser._path = QStringLiteral("a&b/c/d/e");
        browser.updateBreadcrumbs();
        auto *overflow = browser._breadcrumbs->findChild<QPushButton *>(BrowserNames::breadcrumbOverflow);
        QVERIFY(overflow && overflow->menu());
        QCOMPARE(overflow->toolTip(), QStringLiteral("Earlier parent folders"));
        QStringList entries;
        for (const QAction *entry : overflow->menu()->actions()) {
            entries.append(entry->text() + QLatin1Char('=') + entry->toolTip());
        }
        // The same ampersand needs two treatments: doubled in the entry text, where a single one
        // marks a shortcut key, and escaped as an entity in the tool tip, which is rich text. The
        // tool tip gives the path from the root down to the entry.
        QCOMPARE(entries, (QStringList{"a&&b=<qt>a&amp;b</qt>", "c=<qt>a&amp;b/c</qt>"}));
        auto *button = browser._breadcrumbs->findChild<QPushButton *>(BrowserNames::breadcrumb);
        // The path kept on the button is the raw one. Had it been escaped for display, a click
        // would lead to a folder that does not exist.
        QCOMPARE(button->property(BrowserNames::breadcrumbPathProperty).toString(), QStringLiteral("a&b/c/d"));
        // Going up from the menu.
        overflow->menu()->actions().at(1)->trigger();
        // Checked without waiting, so the page must take over the new path at once and not only
        // when a listing answers.
        QCOMPARE(browser._path, QStringLiteral("a&b/c"));
    }

    // With the search field moved out of the bar, the bar stays only while it has something to
    // offer. Inside a workspace that is the way back to the list of workspaces, even at the
    // workspace root.
    void breadcrumbInsideWorkspace()
    {
        PavoroFileBrowser browser(_state.get());
        place(browser, Place::Personal);
        browser._section = PavoroFileBrowser::Section::Workspaces;
        browser._workspaceOverview = false;
        browser._title = QStringLiteral("Project");
        browser._path.clear();
        browser._searchFieldDetached = true;
        browser.updateBreadcrumbs();
        // Only the first three entries are compared; what follows the workspace name does not
        // matter here.
        QCOMPARE(crumbs(browser).mid(0, 3), (QStringList{BrowserNames::breadcrumbWorkspaces + QStringLiteral(":Workspaces"), ">", BrowserNames::root + ":Project"}));
        QVERIFY(!browser._breadcrumbs->isHidden());
        // Elsewhere the bar goes when the detached search leaves only the root.
        browser._section = PavoroFileBrowser::Section::Personal;
        browser.updateBreadcrumbs();
        QVERIFY(browser._breadcrumbs->isHidden());
        browser._section = PavoroFileBrowser::Section::Trash;
        // In the trash the bar stays away even with a path set.
        browser._path = QStringLiteral("x");
        browser.updateBreadcrumbs();
        QVERIFY(browser._breadcrumbs->isHidden());
    }

    // The section and shares view are passed as plain numbers and cast back in the test, so
    // reordering the page's Section enumeration would make these rows test other sections. The
    // icon column holds arguments for PavoroIcons::icon().
    void emptyState_data()
    {
        QTest::addColumn<int>("section");
        QTest::addColumn<int>("sharesView");
        QTest::addColumn<bool>("filtered");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("icon");
        QTest::newRow("personal") << 0 << 0 << false << QStringLiteral("This folder is empty.") << 4;
        QTest::newRow("inside a workspace") << 1 << 0 << false << QStringLiteral("This folder is empty.") << 4;
        QTest::newRow("shared with me") << 2 << 0 << false << QStringLiteral("No shares") << 34;
        QTest::newRow("shared with others") << 2 << 1 << false << QStringLiteral("No shares") << 35;
        QTest::newRow("shared via link") << 2 << 2 << false << QStringLiteral("No shares") << 17;
        QTest::newRow("favorites") << 3 << 0 << false << QStringLiteral("No Favorites") << 15;
        QTest::newRow("trash") << 4 << 0 << false << QStringLiteral("No deleted files") << 12;
        QTest::newRow("search hides every row") << 0 << 0 << true << QStringLiteral("No results found.") << 19;
    }

    void emptyState()
    {
        QFETCH(int, section);
        QFETCH(int, sharesView);
        QFETCH(bool, filtered);
        QFETCH(QString, text);
        QFETCH(int, icon);
        PavoroFileBrowser browser(_state.get());
        place(browser, Place::Personal);
        browser._section = static_cast<PavoroFileBrowser::Section>(section);
        browser._sharesView = sharesView;
        if (filtered) {
            // The model has a row, but the filter hides it. The page must judge by the rows left
            // in the proxy and say that nothing was found, not that the folder is empty.
            addRow(browser, RowSpec());
            browser._filesProxy->setFilterFixedString(QStringLiteral("zzz"));
        }
        browser.updateEmptyState();
        QCOMPARE(browser._fileViews->currentWidget(), browser._emptyState);
        QCOMPARE(browser._emptyText->text(), text);
        // Icons cannot be compared with each other, so both are rendered at the same 72 by 72
        // pixels and compared as images.
        QCOMPARE(browser._emptyIcon->pixmap().toImage(), PavoroIcons::icon(icon).pixmap(72, 72).toImage());
        // Rows to show bring the list back.
        browser._filesProxy->setFilterFixedString(QString());
        addRow(browser, RowSpec());
        QCOMPARE(browser._fileViews->currentWidget(), browser._fileTable);
    }

    // While a listing is incomplete, having no rows says nothing yet, so the view of the current
    // mode stays up instead of the empty page. Mode 2 is the tile view.
    void emptyStateWaitsForTheListing()
    {
        PavoroFileBrowser browser(_state.get());
        place(browser, Place::Personal);
        browser._listingComplete = false;
        browser.updateEmptyState();
        QCOMPARE(browser._fileViews->currentWidget(), browser._fileTable);
        browser._viewMode = 2;
        browser.updateEmptyState();
        QCOMPARE(browser._fileViews->currentWidget(), browser._fileTiles);
    }

    void workspaceOverview()
    {
        PavoroFileBrowser browser(_state.get());
        browser._section = PavoroFileBrowser::Section::Workspaces;
        browser._workspaceOverview = true;
        // The fields were set directly, so the first count has to be asked for. The later counts
        // in this test follow from changes to the model and the selection.
        browser.updateSelectionStatus();
        QCOMPARE(browser._workspaceCountLabel->text(), QStringLiteral("No workspaces found."));
        for (const QString &name : {QStringLiteral("Alpha"), QStringLiteral("Beta")}) {
            auto *item = new QStandardItem(name);
            item->setData(true, DisabledRole);
            browser._workspaceModel->appendRow({item, new QStandardItem, new QStandardItem, new QStandardItem, new QStandardItem, new QStandardItem});
        }
        QCOMPARE(browser._workspaceCountLabel->text(), QStringLiteral("Workspaces: 2"));
        QCOMPARE(browser._statusLabel->text(), QStringLiteral("Workspaces: 2"));
        // The selection lives on the proxy's indexes, as in the file list. One of two workspaces
        // selected is also what makes the select-all box partially checked.
        browser._workspaceTiles->selectionModel()->select(browser._workspaceProxy->index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        QCOMPARE(browser._workspaceCountLabel->text(), QStringLiteral("Selected workspaces: 1"));
        QCOMPARE(browser._workspaceSelectAll->checkState(), Qt::PartiallyChecked);
        QCOMPARE(browser._openButton->text(), QStringLiteral("Open workspace"));
        // Only disabled workspaces selected: enable and delete take the place of the others.
        QVERIFY(browser._openButton->isHidden());
        QVERIFY(browser._bulkEnableAction->isVisible() && browser._bulkDeleteAction->isVisible());
        QVERIFY(!browser._bulkDisableAction->isVisible() && !browser._bulkDownloadAction->isVisible());
        QVERIFY(!browser._workspaceBulkBar->isHidden());
        QVERIFY(browser._heading->isHidden());
        QVERIFY(!browser._viewModeButton->isEnabled());
        browser.setActivity(QStringLiteral("Disabling…"));
        QCOMPARE(browser._workspaceCountLabel->text(), QStringLiteral("Disabling…"));
        browser._workspaceSearch->setText(QStringLiteral("A"));
        // setText() does not emit textEdited(), which only real typing does, so the signal is sent
        // by hand. The edit clears the activity text, and the label goes back to counting the
        // selection.
        Q_EMIT browser._workspaceSearch->textEdited(QStringLiteral("A"));
        QCOMPARE(browser._workspaceCountLabel->text(), QStringLiteral("Selected workspaces: 1"));
    }

    // The list gives one flag for each action number, in the order of the delegate's actions. The
    // first follows the row's favourite mark, but trash rows and the shares overview hide it even
    // when the mark is set; the last is shown in all four cases.
    void rowIconsShown_data()
    {
        QTest::addColumn<bool>("favorite");
        QTest::addColumn<bool>("trash");
        QTest::addColumn<bool>("overview");
        QTest::addColumn<QList<bool>>("shown");
        QTest::newRow("plain row") << false << false << false << QList<bool>{false, true, true, true};
        QTest::newRow("favourite") << true << false << false << QList<bool>{true, true, true, true};
        QTest::newRow("trash row") << true << true << false << QList<bool>{false, false, false, true};
        QTest::newRow("shares overview") << true << false << true << QList<bool>{false, false, false, true};
    }

    void rowIconsShown()
    {
        QFETCH(bool, favorite);
        QFETCH(bool, trash);
        QFETCH(bool, overview);
        QFETCH(QList<bool>, shown);
        QTreeView view;
        QStandardItemModel model(0, 5);
        RowSpec spec;
        spec.favorite = favorite;
        spec.inTrash = trash;
        model.appendRow(makeRow(spec));
        view.setModel(&model);
        view.setProperty(BrowserNames::sharesOverviewProperty, overview);
        // The first callback receives clicks and does nothing here. The second answers whether an
        // action is enabled; it says yes throughout, so what showsAction() returns depends on the
        // row and the view's property alone.
        FileRowDelegate delegate(&view, [](const QModelIndex &, int) {}, [](const QModelIndex &, int) { return true; });
        for (int action = 0; action < FileRowDelegate::actionCount; ++action) {
            QCOMPARE(delegate.showsAction(model.index(0, 4), action), shown.at(action));
        }
        QCOMPARE(FileRowDelegate::actionToolTip(model.index(0, 0), FileRowDelegate::FavoriteAction),
            favorite ? QStringLiteral("Remove from Favorites") : QStringLiteral("Add to Favorites"));
    }

    // Drives the icons by real mouse clicks, so the window must be shown and laid out before any
    // cell rectangle is taken. The width is chosen to leave room for the icon column.
    void rowIconClicksInThePage()
    {
        QWidget window;
        auto *browser = new PavoroFileBrowser(_state.get(), &window);
        (new QVBoxLayout(&window))->addWidget(browser);
        window.resize(1100, 600);
        place(*browser, Place::Personal);
        RowSpec refused;
        refused.name = QStringLiteral("locked.txt");
        refused.perms = QStringLiteral("X");
        // Not an http address, so the link action of this row is disabled.
        refused.link = QUrl(QStringLiteral("mailto:a@b"));
        RowSpec linked;
        linked.name = QStringLiteral("shared.txt");
        linked.link = QUrl(QStringLiteral("https://127.0.0.1/f/42"));
        const QModelIndex first = addRow(*browser, refused);
        const QModelIndex second = addRow(*browser, linked);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QClipboard *clipboard = QGuiApplication::clipboard();
        // A known text on the clipboard makes it possible to tell that a refused click copied
        // nothing.
        clipboard->setText(QStringLiteral("before"));

        // A disabled icon takes the click: nothing runs and the selection stays.
        browser->selectIndex(second);
        const QRect lockedCell = browser->_fileTable->visualRect(first.siblingAtColumn(4));
        // visualRect() gives viewport coordinates, and the icon rectangle is derived from it, so
        // the click has to go to the viewport and not to the table itself.
        QTest::mouseClick(browser->_fileTable->viewport(), Qt::LeftButton, {}, FileRowDelegate::actionIconRect(lockedCell, FileRowDelegate::LinkAction).center());
        QCOMPARE(browser->selectedIndex(), second);
        QCOMPARE(clipboard->text(), QStringLiteral("before"));

        // Four pixels left of the link icon still hits it.
        const QRect cell = browser->_fileTable->visualRect(second.siblingAtColumn(4));
        const QRect icon = FileRowDelegate::actionIconRect(cell, FileRowDelegate::LinkAction);
        // The other row is selected first, so that the check below proves that the click moved the
        // selection.
        browser->selectIndex(first);
        QTest::mouseClick(browser->_fileTable->viewport(), Qt::LeftButton, {}, QPoint(icon.left() - 4, icon.center().y()));
        QCOMPARE(browser->selectedIndex(), second);
        QCOMPARE(clipboard->text(), QStringLiteral("https://127.0.0.1/f/42"));
        // Read from the stored text and not from the label, which stays hidden for results.
        QCOMPARE(browser->_statusText, QStringLiteral("Sign-in link copied. Access permissions still apply."));
    }

    void copyLinkOnlyWhileEnabled()
    {
        PavoroFileBrowser browser(_state.get());
        place(browser, Place::Personal);
        RowSpec spec;
        spec.link = QUrl(QStringLiteral("javascript:alert(1)"));
        QClipboard *clipboard = QGuiApplication::clipboard();
        clipboard->setText(QStringLiteral("before"));
        browser.selectIndex(addRow(browser, spec));
        QVERIFY(!browser._copyLinkAction->isEnabled());
        // The page has said what it waits for; a refused copy adds no result to that.
        const QString statusBefore = browser._statusText;
        // Calls the method directly and so bypasses the disabled action. The method must make the
        // check itself, or a caller other than the menu could put the address on the clipboard.
        browser.copySignInLink();
        QCOMPARE(clipboard->text(), QStringLiteral("before"));
        QCOMPARE(browser._statusText, statusBefore);
        QVERIFY(!browser._statusIsMessage);
        spec.link = QUrl(QStringLiteral("https://127.0.0.1/f/9"));
        browser.selectIndex(addRow(browser, spec));
        browser._copyLinkAction->trigger();
        QCOMPARE(clipboard->text(), QStringLiteral("https://127.0.0.1/f/9"));
    }

    void contextMenu()
    {
        QWidget window;
        auto *browser = new PavoroFileBrowser(_state.get(), &window);
        (new QVBoxLayout(&window))->addWidget(browser);
        window.resize(1100, 600);
        place(*browser, Place::Personal);
        RowSpec spec;
        spec.name = QStringLiteral("guide.pdf");
        const QModelIndex row = addRow(*browser, spec);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QStringList shownEntries;
        int menus = 0;
        // The menu blocks in its own event loop until it is closed, so the test cannot act on it
        // after the call. This timer keeps firing inside that loop, notes the visible entries and
        // closes the popup, which lets the call return.
        QTimer closer;
        closer.setInterval(20);
        connect(&closer, &QTimer::timeout, [&] {
            if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
                ++menus;
                for (const QAction *action : menu->actions()) {
                    // Entries that do not apply to the row stay in the menu as invisible actions,
                    // so they have to be skipped to get what the user sees.
                    if (action->isVisible() && !action->isSeparator()) {
                        shownEntries.append(action->text());
                    }
                }
                menu->close();
            }
        });
        closer.start();
        // Empty space below the rows opens nothing.
        browser->showItemContextMenu(browser->_fileTable, QPoint(20, browser->_fileTable->viewport()->height() - 5));
        // Five timer intervals, enough for a popup opened by mistake to be noticed and counted.
        QTest::qWait(100);
        QCOMPARE(menus, 0);
        QVERIFY(!browser->selectedIndex().isValid());

        browser->showItemContextMenu(browser->_fileTable, browser->_fileTable->visualRect(row).center());
        // No wait is needed here, since the call returns only after the timer has closed the menu.
        QCOMPARE(menus, 1);
        // Nothing was selected before, so opening the menu has itself selected the row under the
        // pointer.
        QCOMPARE(browser->selectedIndex(), row);
        QCOMPARE(shownEntries.first(), QStringLiteral("Open PDF"));
        QVERIFY(shownEntries.contains(QStringLiteral("Version history")));
        QVERIFY(!shownEntries.contains(QStringLiteral("Restore")));
    }

    // The line takes the first text that says something: the size, then the date, then the
    // location. A dash or an empty text counts as missing, and so does a size of "0 bytes". If
    // nothing is left, the size is shown after all, as in the last row.
    void tileDetailLine_data()
    {
        QTest::addColumn<QString>("size");
        QTest::addColumn<QString>("modified");
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("shown");
        QTest::newRow("file") << QStringLiteral("2.0 KiB") << QStringLiteral("1/2/24") << QStringLiteral("Personal") << QStringLiteral("2.0 KiB");
        QTest::newRow("folder shows its date") << QStringLiteral("\u2014") << QStringLiteral("1/2/24") << QStringLiteral("Personal") << QStringLiteral("1/2/24");
        QTest::newRow("empty file without date") << QStringLiteral("0 bytes") << QStringLiteral("\u2014") << QStringLiteral("Personal/docs")
                                                 << QStringLiteral("Personal/docs");
        QTest::newRow("nothing better") << QStringLiteral("0 bytes") << QString() << QStringLiteral("\u2014") << QStringLiteral("0 bytes");
    }

    void tileDetailLine()
    {
        QFETCH(QString, size);
        QFETCH(QString, modified);
        QFETCH(QString, location);
        QFETCH(QString, shown);
        QStandardItemModel model;
        RowSpec spec;
        // Only the text changes; the byte count stays at 10. The choice is thus made from the
        // displayed text.
        spec.sizeText = size;
        spec.modifiedText = modified;
        spec.locationText = location;
        model.appendRow(makeRow(spec));
        QCOMPARE(FileTileDelegate::detailText(model.index(0, 0)), shown);
    }

    void tileGeometry()
    {
        QStandardItemModel model;
        model.appendRow(makeRow(RowSpec()));
        QStyleOptionViewItem option;
        FileTileDelegate delegate(nullptr, [](const QModelIndex &) {});
        // Called through the base class, where sizeHint() is public; being virtual, it still runs
        // the delegate's own version.
        QCOMPARE(static_cast<QStyledItemDelegate &>(delegate).sizeHint(option, model.index(0, 0)), QSize(196, 210));
        const QRect tile(10, 20, 196, 210);
        // The tile ends at x 206 and y 230, so the button keeps 18 pixels from the right edge and
        // 20 from the bottom. The hit area adds 8 pixels on the left and right and 6 above and
        // below. The tile does not start at the origin, so a rectangle that ignored its position
        // would fail.
        QCOMPARE(FileTileDelegate::menuButtonRect(tile), QRect(170, 192, 18, 18));
        QCOMPARE(FileTileDelegate::menuHitRect(tile), QRect(162, 186, 34, 30));
    }

    // At most three people get a circle; a mark after the third stands for the rest, and a dash
    // stands for nobody.
    void peopleColumn_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("circles");
        QTest::addColumn<bool>("more");
        QTest::addColumn<bool>("dash");
        QTest::newRow("five") << 5 << 3 << true << false;
        QTest::newRow("three") << 3 << 3 << false << false;
        QTest::newRow("one") << 1 << 1 << false << false;
        QTest::newRow("none") << 0 << 0 << false << true;
    }

    void peopleColumn()
    {
        QFETCH(int, count);
        QFETCH(int, circles);
        QFETCH(bool, more);
        QFETCH(bool, dash);
        QTreeView view;
        QStandardItemModel model(0, 5);
        const QStringList names{"Ann Lee", "Bo Chen", "Cy Dorn", "Di Ekk", "Ed Fu"};
        RowSpec spec;
        spec.people = names.mid(0, count);
        model.appendRow(makeRow(spec));
        view.setModel(&model);
        view.setProperty(BrowserNames::sharesOverviewProperty, true);
        FileRowDelegate delegate(&view, [](const QModelIndex &, int) {}, [](const QModelIndex &, int) { return true; });
        QImage image(200, 52, QImage::Format_ARGB32);
        QPalette palette;
        palette.setColor(QPalette::Base, Qt::white);
        // Blue text on white makes the text findable by colour. The circles cannot be mistaken for
        // it: their HSV value of 115 keeps each channel at 115 or below, far from the 255 of the
        // blue.
        palette.setColor(QPalette::Text, QColor(0, 0, 255));
        image.fill(Qt::white);
        QStyleOptionViewItem option;
        option.rect = image.rect();
        option.palette = palette;
        option.font = view.font();
        {
            // The inner block ends the painter before the pixels are read.
            QPainter painter(&image);
            static_cast<QStyledItemDelegate &>(delegate).paint(&painter, option, model.index(0, 3));
        }
        for (int k = 0; k < 3; ++k) {
            // The lower part of each circle, clear of the initials.
            const QColor fill = QColor::fromHsv(static_cast<int>(qHash(names.at(k), 0) % 360), 100, 115);
            // Circles start at x 8 and follow every 25 pixels, so the probes are at x 22, 47 and
            // 72, all at y 35.
            const QPoint probe(8 + 25 * k + 14, 25 + 10);
            // Checks both directions: circles that should be there have their colour, and places
            // beyond the count do not.
            QCOMPARE(image.pixelColor(probe).rgb() == fill.rgb(), k < circles);
        }
        // This area begins at x 88, right of where the third circle is drawn; the next line looks
        // for the dash where the first circle would be.
        QCOMPARE(hasColour(image, QRect(88, 10, 30, 32), QColor(0, 0, 255)), more);
        QCOMPARE(hasColour(image, QRect(8, 10, 30, 32), QColor(0, 0, 255)), dash);
        QVERIFY(static_cast<QStyledItemDelegate &>(delegate).sizeHint(option, model.index(0, 0)).height() >= 52);
    }

    void screenshots_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }

    void screenshots()
    {
        QFETCH(bool, dark);
        if (dark) {
            // Set before the window is created, so that its widgets start out with the dark
            // colours.
            QApplication::setPalette(darkPalette());
        }
        QWidget window;
        auto *browser = new PavoroFileBrowser(_state.get(), &window);
        (new QVBoxLayout(&window))->addWidget(browser);
        window.resize(1100, 640);
        place(*browser, Place::Personal);
        // Four folders, one with an ampersand, so that the picture shows the overflow button and
        // an escaped crumb.
        browser->_path = QStringLiteral("Projects/2024/Reports & drafts/Quarter");
        browser->_title = QStringLiteral("Personal");
        RowSpec folder;
        folder.name = QStringLiteral("Archive");
        folder.folder = true;
        folder.sizeText = QStringLiteral("\u2014");
        RowSpec favorite;
        favorite.name = QStringLiteral("Budget.xlsx");
        favorite.favorite = true;
        favorite.sizeText = QStringLiteral("18.2 KiB");
        RowSpec pdf;
        pdf.name = QStringLiteral("Guide.pdf");
        pdf.sizeText = QStringLiteral("1.1 MiB");
        RowSpec empty;
        empty.name = QStringLiteral("notes.txt");
        empty.sizeText = QStringLiteral("0 bytes");
        empty.modifiedText = QStringLiteral("\u2014");
        addRow(*browser, folder);
        const QModelIndex selected = addRow(*browser, favorite);
        addRow(*browser, pdf);
        addRow(*browser, empty);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        browser->selectIndex(selected);
        browser->updateBreadcrumbs();
        // Crumbs added to a shown row appear with the next turn of the event loop.
        QTest::qWait(50);
        // Runs on xcb get their own file names, so their pictures do not replace those of another
        // platform plugin.
        const QString platform = QGuiApplication::platformName() == QLatin1String("xcb") ? QStringLiteral("xvfb-") : QString();
        const QString suffix = dark ? QStringLiteral("-dark") : QStringLiteral("-light");
        QVERIFY(!saveScreenshot(&window, platform + QStringLiteral("table") + suffix).isEmpty());
        browser->setViewMode(1, false);
        QVERIFY(!saveScreenshot(&window, platform + QStringLiteral("condensed") + suffix).isEmpty());
        browser->setViewMode(2, false);
        QCOMPARE(browser->_fileViews->currentWidget(), browser->_fileTiles);
        QVERIFY(!saveScreenshot(&window, platform + QStringLiteral("tiles") + suffix).isEmpty());
    }
};

// The class with Q_OBJECT is defined in this source file and not in a header, so the generated moc
// code has to be included below.
VX_TEST_MAIN(TestPavoroFileBrowserActions)
#include "testpavorofilebrowser_actions.moc"
