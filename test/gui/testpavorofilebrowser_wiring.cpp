// What the file browser page's buttons, headers, fields and child objects
// lead to, on real widgets against the loopback server over TLS: header
// sorting, the three mirrored search fields, the transfer button's cancel
// texts, the sign-in link, the move dialog, teardown and language change.

#include "gui/accounts/accountstate.h"
#include "gui/filebrowser/browserroles.h"
#include "gui/filebrowser/filesproxy.h"
#include "gui/filebrowser/pavorofilebrowser.h"
#include "gui/filebrowser/pavoromovedialog.h"
#include "gui/filebrowser/searchfield.h"
#include "gui/widgets/pavorocombobox.h"
#include "gui/workspaces/pavoroworkspaceactions.h"

#include "libsync/account.h"
#include "libsync/configfile.h"

#include "server/graphdrives.h"
#include "server/testserver.h"
#include "support/networkfixture.h"
#include "support/testcredentials.h"
#include "support/testmain.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QSortFilterProxyModel>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTranslator>
#include <QtGui/QAction>
#include <QtGui/QClipboard>
#include <QtGui/QStandardItemModel>
#include <QtTest/QSignalSpy>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTreeView>
#include <QtWidgets/QTreeWidget>

using namespace VXS;
using namespace VXS::Test;

namespace {

// Upper limit in milliseconds for a wait on the loopback server. The waits end as soon as their
// condition holds, so only a failing run spends it.
constexpr int waitMsPavoroFileBrowserWiring = 30000;
// The closing slash lets a file name be appended directly, as for slow.bin below; init() chops it
// off again for the page's own URL.
const QString spacePrefixPavoroFileBrowserWiring = QStringLiteral("/dav/spaces/p/");

/** Marks every text it is asked for, so that a text read again after a language change shows it. */
class MarkingTranslator : public QTranslator
{
public:
    // Context, disambiguation and plural count are ignored, so "Name" becomes "[t]Name" wherever
    // it is used.
    QString translate(const char *, const char *sourceText, const char *, int) const override
    {
        return QStringLiteral("[t]") + QString::fromUtf8(sourceText);
    }
    // No catalogue is loaded, so the base class would report itself empty, and installTranslator()
    // would then return false and send no language change.
    bool isEmpty() const override { return false; }
};

// Reads the stored setting and not the page's state. A missing key gives an empty string, which
// matches none of the expected modes.
QString storedSortMode()
{
    return ConfigFile::settingsWithGroup(QStringLiteral("PavoroFileBrowser"))->value(QStringLiteral("sortMode")).toString();
}

} // namespace

// Each test gets a new page from init(). Rows are put into the page's models by hand and its
// underscore members are read and set directly, so renaming one of those members breaks the tests
// here.
class TestPavoroFileBrowserWiring : public QObject
{
    Q_OBJECT

    NetworkFixture _net;
    // The directory the server hands out as the space; _local below is where a download is saved,
    // so leftovers there can be told from served files.
    std::unique_ptr<QTemporaryDir> _served;
    std::unique_ptr<QTemporaryDir> _local;
    // The state takes a raw pointer to the account and the page one to the state. Members are
    // destroyed in reverse order, so this order of declaration keeps each pointer valid until its
    // user is gone.
    std::unique_ptr<Account> _account;
    std::unique_ptr<AccountState> _state;
    std::unique_ptr<PavoroFileBrowser> _browser;

    // Dereferences without a check: usable from init() on, but no longer once
    // destroyedDuringDownload() has released the page.
    PavoroFileBrowser &browser() { return *_browser; }

    /** Adds a row of the space root to the page's model; selected when asked. */
    QModelIndex addRow(const QString &name, bool folder, bool select = false)
    {
        auto *item = new QStandardItem(name);
        // The path is the bare name because the row stands for an entry directly in the space
        // root.
        item->setData(name, ItemPathRole);
        item->setData(folder, IsFolderRole);
        item->setData(name, SortKeyRole);
        QList<QStandardItem *> items{item};
        // Four empty items bring the row to five columns, 0 to 4; column 4 is the Actions column
        // that headerSorting() uses. The model takes ownership of the items.
        for (int column = 1; column < 5; ++column) {
            items.append(new QStandardItem);
        }
        browser()._fileModel->appendRow(items);
        const QModelIndex index = browser()._fileModel->indexFromItem(item);
        if (select) {
            // Selection works on the sorted and filtered rows, so the source index has to be
            // mapped first. The returned index stays a source index, fit for setData() on
            // _fileModel.
            browser().selectIndex(browser()._filesProxy->mapFromSource(index));
        }
        return index;
    }

    // Adds a catalogue row of six columns, 0 to 5, with the name as its sort key. Nothing is sent
    // to the server.
    void addWorkspace(const QString &name)
    {
        auto *item = new QStandardItem(name);
        item->setData(name, SortKeyRole);
        QList<QStandardItem *> items{item};
        for (int column = 1; column < 6; ++column) {
            items.append(new QStandardItem);
        }
        browser()._workspaceModel->appendRow(items);
    }

    // Reads through the proxy, so the names come in the order shown and without the rows a search
    // has filtered out.
    QStringList workspaceOrder()
    {
        QStringList names;
        for (int row = 0; row < browser()._workspaceProxy->rowCount(); ++row) {
            names.append(browser()._workspaceProxy->index(row, 0).data().toString());
        }
        return names;
    }

    // Puts a one-byte file into the served directory. A failed check here returns from this helper
    // only; the calling test runs on, already marked as failed.
    void serveFile(const QString &name)
    {
        QFile file(_served->filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write("x"), 1);
    }

private Q_SLOTS:
    void initTestCase() { VX_START_NETWORK(_net); }

    void init()
    {
        _net.reset();
        // Has to come before the page is built, so that a sort mode stored by an earlier test is
        // gone by then.
        ConfigFile::settingsWithGroup(QStringLiteral("PavoroFileBrowser"))->remove(QString());
        _served = std::make_unique<QTemporaryDir>();
        _local = std::make_unique<QTemporaryDir>();
        QVERIFY(_served->isValid() && _local->isValid());
        _net.server().serveDirectory(spacePrefixPavoroFileBrowserWiring, _served->path());
        _account = makeTestAccount(_net.server(), true);
        _state = std::make_unique<AccountState>(_account.get());
        _browser = std::make_unique<PavoroFileBrowser>(_state.get());
        // The chop turns "/dav/spaces/p/" into "/dav/spaces/p". The space is set by hand here, so
        // the tests need not open one through the page first.
        _browser->_spaceDavUrl = _net.tlsUrl(spacePrefixPavoroFileBrowserWiring.chopped(1));
        _browser->_driveId = QStringLiteral("p");
        _browser->_title = QStringLiteral("Personal");
        _browser->resize(900, 600);
        _browser->show();
        // The wait also runs the event loop, which the deferred sizing checked in
        // sortButtonSizedAfterConstruction() relies on.
        QVERIFY(QTest::qWaitForWindowExposed(_browser.get()));
    }

    void cleanup()
    {
        // The page goes first, then the state, then the account, since each holds a raw pointer to
        // the next. After destroyedDuringDownload() the page pointer is already null and this
        // reset does nothing.
        _browser.reset();
        _state.reset();
        _account.reset();
        _net.server().stopServing(spacePrefixPavoroFileBrowserWiring);
        // Keeps a reply set by one test, such as the held one for slow.bin, from answering a
        // request of the next.
        _net.server().clearReplies();
    }

    void headerSorting_data()
    {
        // The two lists run in parallel: step i sets the indicator to columns[i] in orders[i].
        // Only the mode stored by the last step is compared.
        QTest::addColumn<QList<int>>("columns");
        QTest::addColumn<QList<int>>("orders");
        QTest::addColumn<QString>("stored");
        const int up = Qt::AscendingOrder;
        const int down = Qt::DescendingOrder;
        // Goes by way of column 2, because setSortIndicator() does nothing when section and order
        // are unchanged, and a header already on name ascending would then store no mode.
        QTest::newRow("Name ascending") << QList<int>{2, 0} << QList<int>{up, up} << QStringLiteral("nameAscending");
        QTest::newRow("Name ascending, then descending") << QList<int>{0, 0} << QList<int>{up, down} << QStringLiteral("nameDescending");
        QTest::newRow("Size ascending") << QList<int>{1} << QList<int>{up} << QStringLiteral("smallest");
        QTest::newRow("Size descending") << QList<int>{1} << QList<int>{down} << QStringLiteral("largest");
        QTest::newRow("Modified ascending") << QList<int>{2} << QList<int>{up} << QStringLiteral("oldest");
        // Column 2 descending gives "newest"; the step to column 4 has to leave that mode in
        // force, whatever order it asks for.
        QTest::newRow("Actions keeps the mode") << QList<int>{2, 4} << QList<int>{down, up} << QStringLiteral("newest");
    }

    void headerSorting()
    {
        QFETCH(QList<int>, columns);
        QFETCH(QList<int>, orders);
        QFETCH(QString, stored);
        QHeaderView *header = browser()._fileTable->header();
        for (int i = 0; i < columns.size(); ++i) {
            if (i == columns.size() - 1) {
                // The last step stores its mode itself, also when it keeps the one before.
                ConfigFile::settingsWithGroup(QStringLiteral("PavoroFileBrowser"))->remove(QStringLiteral("sortMode"));
            }
            // For the columns {2, 4} the key is removed before the second step, so a "newest" read
            // afterwards was written by the step to column 4.
            header->setSortIndicator(columns.at(i), static_cast<Qt::SortOrder>(orders.at(i)));
        }
        QCOMPARE(storedSortMode(), stored);
    }

    // Actions sorts the catalogue by name; the Name header moves the combo without a second sort.
    void catalogueHeader()
    {
        // Added out of order and in mixed case: a comparison by character code would put "alpha"
        // after "Gamma", so the order expected below also shows that case is ignored.
        for (const char *name : {"Beta", "alpha", "Gamma"}) {
            addWorkspace(QString::fromLatin1(name));
        }
        QHeaderView *header = browser()._workspaceTable->header();
        // Moves the indicator away from name ascending first, so that finding it there afterwards
        // is the work of the next step.
        header->setSortIndicator(2, Qt::DescendingOrder);
        // The descending order asked for on column 5 is dropped: the indicator jumps back to
        // column 0, ascending.
        header->setSortIndicator(5, Qt::DescendingOrder);
        QCOMPARE(header->sortIndicatorSection(), 0);
        QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
        QCOMPARE(workspaceOrder(), (QStringList{QStringLiteral("alpha"), QStringLiteral("Beta"), QStringLiteral("Gamma")}));
        QCOMPARE(browser()._workspaceSortCombo->currentIndex(), 0);

        // Both spies start after the sorting above, so they count only what the next header change
        // sets off.
        QSignalSpy sorted(browser()._workspaceProxy, &QAbstractItemModel::layoutChanged);
        QSignalSpy comboChanged(browser()._workspaceSortCombo, &QComboBox::currentIndexChanged);
        header->setSortIndicator(0, Qt::DescendingOrder);
        QCOMPARE(browser()._workspaceSortCombo->currentIndex(), 1);
        // The index went from 0 to 1 without the signal. Had it been emitted, whatever listens to
        // the combo could sort again and the count below would be 2.
        QCOMPARE(comboChanged.size(), 0);
        QCOMPARE(sorted.size(), 1);
        QCOMPARE(workspaceOrder(), (QStringList{QStringLiteral("Gamma"), QStringLiteral("Beta"), QStringLiteral("alpha")}));

        // The combo sorts the table by name.
        browser()._workspaceSortCombo->setCurrentIndex(0);
        // Going from index 1 back to 0 is a real change, so this time the combo does signal and
        // the header follows it.
        QCOMPARE(header->sortIndicatorSection(), 0);
        QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
        QCOMPARE(workspaceOrder().first(), QStringLiteral("alpha"));
    }

    void sortButtonSizedAfterConstruction()
    {
        QMenu *menu = browser()._sortButton->menu();
        // The page from init() has been through the event loop, so its button already has the
        // width of its menu.
        QCOMPARE(browser()._sortButton->minimumWidth(), menu->sizeHint().width());
        PavoroFileBrowser other(_state.get());
        // The width is not set by the constructor but by work left for the event loop: 0 here, the
        // menu's width once events are processed.
        QCOMPARE(other._sortButton->minimumWidth(), 0);
        QCoreApplication::processEvents();
        QCOMPARE(other._sortButton->minimumWidth(), other._sortButton->menu()->sizeHint().width());
    }

    // Typing in the catalogue search: one pass over the three fields, both lists filtered, the summary back.
    void searchFieldsMirror()
    {
        for (const char *name : {"alpha.txt", "beta.txt"}) {
            addRow(QString::fromLatin1(name), false);
        }
        for (const char *name : {"Alpine", "Baltic", "Cedar"}) {
            addWorkspace(QString::fromLatin1(name));
        }
        // Puts the page into the catalogue overview by hand, which decides that the summary below
        // counts workspaces.
        browser()._section = PavoroFileBrowser::Section::Workspaces;
        browser()._workspaceOverview = true;
        // A passing activity text, there to be replaced: filtering has to bring the summary back
        // in its place.
        browser().setActivity(QStringLiteral("Loading workspaces…"));
        QCOMPARE(browser()._statusLabel->text(), QStringLiteral("Loading workspaces…"));

        QLineEdit *search = browser()._searchField;
        QSignalSpy searchChanged(search, &QLineEdit::textChanged);
        QSignalSpy shareChanged(browser()._shareSearch, &QLineEdit::textChanged);
        QSignalSpy workspaceChanged(browser()._workspaceSearch, &QLineEdit::textChanged);
        QTest::keyClicks(browser()._workspaceSearch, QStringLiteral("alp"));
        QCOMPARE(search->text(), QStringLiteral("alp"));
        QCOMPARE(browser()._shareSearch->text(), QStringLiteral("alp"));
        for (const QSignalSpy *spy : {&searchChanged, &shareChanged, &workspaceChanged}) {
            // Three keys give three changes in each field: "a", "al", "alp". A field updated twice
            // with differing texts, or skipped for a key, would show another count.
            QCOMPARE(spy->size(), 3);
        }
        QCOMPARE(browser()._filesProxy->rowCount(), 1);
        // The lower-case "alp" finds "Alpine", so the filter ignores case.
        QCOMPARE(browser()._workspaceProxy->rowCount(), 1);
        QCOMPARE(browser()._workspaceProxy->index(0, 0).data().toString(), QStringLiteral("Alpine"));
        QCOMPARE(browser()._statusLabel->text(), QStringLiteral("Workspaces: 1"));

        // The page's own field leads the same way.
        search->setText(QStringLiteral("b"));
        QCOMPARE(browser()._workspaceSearch->text(), QStringLiteral("b"));
        QCOMPARE(browser()._shareSearch->text(), QStringLiteral("b"));
        // Of the two files only "beta.txt" contains a "b", and of the three workspaces only
        // "Baltic".
        QCOMPARE(browser()._filesProxy->rowCount(), 1);
        QCOMPARE(browser()._workspaceProxy->rowCount(), 1);
        QCOMPARE(browser()._workspaceProxy->index(0, 0).data().toString(), QStringLiteral("Baltic"));
    }

    // Without the page's own field (gone with the main window) the other fields still filter.
    void searchWithoutThePageField()
    {
        addRow(QStringLiteral("alpha.txt"), false);
        addRow(QStringLiteral("beta.txt"), false);
        // takeToolbar() hands the toolbar to the caller, and deleting it takes the search field
        // along. _searchField has to read as null afterwards, or mirroring would write to a
        // deleted widget.
        delete browser().takeToolbar();
        QVERIFY(!browser()._searchField);
        QTest::keyClicks(browser()._shareSearch, QStringLiteral("bet"));
        QCOMPARE(browser()._workspaceSearch->text(), QStringLiteral("bet"));
        QCOMPARE(browser()._filesProxy->rowCount(), 1);
    }

    void cancelTexts_data()
    {
        QTest::addColumn<bool>("emptyingTrash");
        QTest::addColumn<bool>("uploading");
        QTest::addColumn<QString>("text");
        const QString trash = QStringLiteral("Empty trash stopped. Some items may already have been permanently deleted.");
        QTest::newRow("empty-trash run") << true << false << trash;
        // With both flags set the trash text wins over the upload text, and one operation's end is
        // still reported.
        QTest::newRow("empty-trash run before an upload") << true << true << trash;
        QTest::newRow("upload") << false << true << QStringLiteral("Upload canceled. Refresh to check the server.");
        // Neither flag set stands for a download, the case left over.
        QTest::newRow("download") << false << false << QStringLiteral("Download canceled.");
    }

    void cancelTexts()
    {
        QFETCH(bool, emptyingTrash);
        QFETCH(bool, uploading);
        QFETCH(QString, text);
        // The flags are set without any operation running, so the test covers the button's choice
        // of text and the clearing of the flags, not the stopping of a transfer.
        browser()._emptyingTrash = emptyingTrash;
        browser()._uploading = uploading;
        browser()._cancelDownloadButton->show();
        QSignalSpy operationFinished(&browser(), &PavoroFileBrowser::operationFinished);
        browser()._cancelDownloadButton->click();
        QCOMPARE(browser()._statusText, text);
        QVERIFY(!browser()._emptyingTrash && !browser()._uploading);
        // Only a run that may have changed something reports an operation's end.
        QCOMPARE(operationFinished.size(), emptyingTrash ? 1 : 0);
    }

    void copyLinkOnlyWhileEnabled()
    {
        const QModelIndex row = addRow(QStringLiteral("a.txt"), false, true);
        browser()._fileModel->setData(row, QUrl(QStringLiteral("https://example.invalid/f/1")), PrivateLinkRole);
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        const QString status = browser()._statusText;
        browser()._copyLinkAction->setEnabled(false);
        // The signal is emitted directly because trigger() does nothing on a disabled action. This
        // way the slot's own check of the enabled state is what is tested.
        Q_EMIT browser()._copyLinkAction->triggered(false);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
        QCOMPARE(browser()._statusText, status);

        browser()._copyLinkAction->setEnabled(true);
        Q_EMIT browser()._copyLinkAction->triggered(false);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("https://example.invalid/f/1"));
        QCOMPARE(browser()._statusText, QStringLiteral("Sign-in link copied. Access permissions still apply."));
    }

    // "Move to folder": the dialog shows the listed folders at once and its choice becomes the MOVE.
    void moveToFolder()
    {
        // The folders and the file exist twice: on disk, for the server to list and move, and as
        // model rows, for the page to offer.
        for (const char *folder : {"A", "B"}) {
            QVERIFY(QDir(_served->path()).mkpath(QString::fromLatin1(folder)));
        }
        serveFile(QStringLiteral("f.txt"));
        addRow(QStringLiteral("A"), true);
        addRow(QStringLiteral("B"), true);
        addRow(QStringLiteral("f.txt"), false, true);
        // The rows were added past the normal listing, so the actions are brought up to date by
        // hand.
        browser().updateActions();
        QVERIFY(browser()._moveAction->isEnabled());
        browser()._moveAction->trigger();
        // The dialog is found right after trigger() returns, so it must be a child of the page and
        // opened without a nested event loop; a blocking exec() would hang the test here.
        auto *dialog = browser().findChild<PavoroMoveDialog *>();
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        QVERIFY(dialog->testAttribute(Qt::WA_DeleteOnClose));
        auto *tree = dialog->findChild<QTreeWidget *>(QStringLiteral("moveDialogTree"));
        QTreeWidgetItem *root = tree->topLevelItem(0);
        // A and B come from the page's rows, before the event loop has run again; f.txt is left
        // out because it is not a folder.
        QCOMPARE(root->childCount(), 2);
        QVERIFY(QTest::qWaitFor([root] { return root->data(0, PavoroMoveDialog::FolderLoadedRole).toBool(); }, waitMsPavoroFileBrowserWiring));
        // Once the server's listing has arrived the count is still 2: the listed folders are
        // matched with those already shown, not added a second time.
        QCOMPARE(root->childCount(), 2);
        tree->setCurrentItem(root->child(1));
        QCOMPARE(dialog->selectedPath(), QStringLiteral("B"));

        // Created before the click, so that the end of the operation cannot be missed.
        QSignalSpy finished(&browser(), &PavoroFileBrowser::operationFinished);
        dialog->findChild<QPushButton *>(QStringLiteral("moveConfirmButton"))->click();
        QVERIFY(finished.wait(waitMsPavoroFileBrowserWiring));
        QCOMPARE(finished.first().at(0).toBool(), true);
        // Looks at the served directory itself, so success means that the file really moved, not
        // just that the page said so.
        QVERIFY(QFile::exists(_served->filePath(QStringLiteral("B/f.txt"))));
        QVERIFY(!QFile::exists(_served->filePath(QStringLiteral("f.txt"))));
    }

    // The page goes while a download runs: the download ends first, announced, and leaves nothing behind.
    void destroyedDuringDownload()
    {
        // The server holds back this 4 MiB reply until it is released, so the download cannot
        // finish before the page is destroyed.
        _net.server().setHeldReply("GET", spacePrefixPavoroFileBrowserWiring + QStringLiteral("slow.bin"), HttpResponse::withPattern(200, 4 * 1024 * 1024));
        addRow(QStringLiteral("slow.bin"), false, true);
        const QString target = _local->filePath(QStringLiteral("slow.bin"));
        QVERIFY(browser().saveFile(target, false));
        // Waits for the request to reach the server; deleting the page earlier could test a
        // download that never got started.
        QVERIFY(QTest::qWaitFor([this] { return _net.server().heldReplies() == 1; }, waitMsPavoroFileBrowserWiring));
        QList<QVariantList> announced;
        bool pageWhole = false;
        PavoroFileBrowser *page = _browser.get();
        connect(page, &PavoroFileBrowser::downloadFinished, this, [&](bool success, const QString &destination) {
            announced.append({success, destination});
            // The tree view can only be found while the page's child widgets still exist, so this
            // records whether the signal came before they were torn down.
            pageWhole = page->findChild<QTreeView *>() != nullptr;
        });
        // release() gives up ownership first, so cleanup() does not delete the page again. The
        // lambda's captured locals outlive the page, as it is deleted within this function.
        delete _browser.release();
        QCOMPARE(announced.size(), 1);
        QCOMPARE(announced.first(), (QVariantList{false, target}));
        QVERIFY(pageWhole);
        // Released only now, so that a late answer meets a page that is gone; the short wait gives
        // it time to do harm if it could.
        _net.server().releaseHeldReplies();
        QTest::qWait(200);
        // Hidden files are listed too, so a partial download under a dot name would also be
        // noticed.
        QVERIFY(QDir(_local->path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
    }

    void workspaceOperationFinished_data()
    {
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("message");
        QTest::newRow("done with a message") << true << QStringLiteral("Workspace renamed.");
        // A failure also has the spaces read again: the message decides, not the success flag.
        QTest::newRow("failed") << false << QStringLiteral("Operation canceled. Refresh to check the server.");
        QTest::newRow("no message") << true << QString();
    }

    // A finished workspace operation with a message has the spaces read again and shows it; without, nothing.
    void workspaceOperationFinished()
    {
        QFETCH(bool, success);
        QFETCH(QString, message);
        browser().setActivity(QStringLiteral("before"));
        // Drops the requests recorded so far, so that drives asked for while the page was set up
        // do not count.
        _net.server().clearRequests();
        // Emitted in place of a real workspace operation, so only the page's reaction is tested.
        Q_EMIT browser()._workspaceActions->finished(success, message);
        QCOMPARE(browser()._statusText, message.isEmpty() ? QStringLiteral("before") : message);
        const auto drivesAsked = [this] {
            const auto requests = _net.server().requests();
            return std::count_if(requests.cbegin(), requests.cend(), [](const RecordedRequest &request) { return request.path == GraphDrives::path; });
        };
        if (message.isEmpty()) {
            // That nothing happens cannot be waited for, so the server gets a fixed 200 ms in
            // which a request would show up.
            QTest::qWait(200);
            QCOMPARE(drivesAsked(), 0);
        } else {
            QVERIFY(QTest::qWaitFor([&] { return drivesAsked() == 1; }, waitMsPavoroFileBrowserWiring));
        }
    }

    void languageChange()
    {
        MarkingTranslator translator;
        QVERIFY(QCoreApplication::installTranslator(&translator));
        // Qt passes the language change on to the widgets through posted events, so the first
        // check has to retry. The two after it compare at once, because the page has read its
        // texts again by then.
        QTRY_COMPARE(browser()._emptyTrashButton->text(), QStringLiteral("[t]Empty trash"));
        QCOMPARE(browser()._fileModel->headerData(0, Qt::Horizontal).toString(), QStringLiteral("[t]Name"));
        QCOMPARE(browser()._sharedWithMeButton->text(), QStringLiteral("[t]Shared with me"));
        // Removing the translator sends another language change, which brings the source texts
        // back.
        QCoreApplication::removeTranslator(&translator);
        QTRY_COMPARE(browser()._emptyTrashButton->text(), QStringLiteral("Empty trash"));

        // Other change events reach the base class only.
        browser()._emptyTrashButton->setText(QStringLiteral("changed"));
        for (const auto type : {QEvent::FontChange, QEvent::StyleChange, QEvent::EnabledChange, QEvent::LocaleChange}) {
            QEvent event(type);
            QCoreApplication::sendEvent(&browser(), &event);
        }
        QCOMPARE(browser()._emptyTrashButton->text(), QStringLiteral("changed"));
        QEvent languageChanged(QEvent::LanguageChange);
        // The counter-check: sent the same way, the right event does overwrite the marker.
        // sendEvent() delivers at once, so no retry is needed.
        QCoreApplication::sendEvent(&browser(), &languageChanged);
        QCOMPARE(browser()._emptyTrashButton->text(), QStringLiteral("Empty trash"));
    }
};

// The class uses Q_OBJECT inside a .cpp file, so the moc output has to be included here, after the
// full class definition.
VX_TEST_MAIN(TestPavoroFileBrowserWiring)
#include "testpavorofilebrowser_wiring.moc"
