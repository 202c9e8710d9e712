// The file browser page on real widgets under the offscreen platform: its
// widget tree found by the shared object names, the account guard, the cancel
// members, the preferences and recently opened files it restores without
// writing, the row delegate's action icons, the active view and opening items.

#include "filebrowserfixture.h"

#include "gui/accounts/accountstate.h"
#include "gui/filebrowser/browsernames.h"
#include "gui/filebrowser/browserroles.h"
#include "gui/filebrowser/filerowdelegate.h"
#include "gui/filebrowser/filesharingsummary.h"
#include "gui/filebrowser/filesproxy.h"
#include "gui/filebrowser/pavorofilebrowser.h"
#include "gui/filebrowser/pavorosharedialog.h"
#include "gui/filebrowser/searchfield.h"
#include "gui/widgets/plaintooltip.h"
#include "gui/workspaces/pavoroworkspaceactions.h"

#include "common/utility.h"

#include "libsync/account.h"
#include "libsync/configfile.h"
#include "libsync/graphapi/spacesmanager.h"
#include "libsync/networkjobs/simplenetworkjob.h"

#include "server/testserver.h"
#include "support/networkfixture.h"
#include "support/screenshot.h"
#include "support/testcredentials.h"
#include "support/testmain.h"

#include <QtCore/QLocale>
#include <QtCore/QSettings>
#include <QtCore/QTimeZone>
#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtGui/QStandardItemModel>
#include <QtTest/QSignalSpy>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QListView>
#include <QtWidgets/QMenu>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QTreeView>
#include <QtWidgets/QVBoxLayout>

using namespace VXS;
using namespace VXS::Test;

namespace {

// An upper bound and not a delay: the wait ends as soon as its condition holds.
constexpr int waitMs = 30000;
// Shared with the page under test, which reads its view and sort choices from this group when it
// is built. The recently opened files live in a separate group named after the account.
const QString preferencesGroup = QStringLiteral("PavoroFileBrowser");

/** A key of the recently opened map of the given length. */
QString recentKey(int length, QChar fill = QLatin1Char('a'))
{
    // The page keeps stamps whose key is 64 characters long. Lengths 63 and 65 test the limit from
    // both sides, and the fill character makes keys of equal length differ.
    return QString(length, fill);
}

/** The items of the file model as the listing would add them: one row of five columns. */
QList<QStandardItem *> fileRow(const QString &name, const QString &path, bool folder, const QString &spaceId = {})
{
    // The items are plain heap objects until appendRow() hands them to a model, which then owns
    // them. A caller may keep the pointers and change the row later, as
    // selectedUrlFallsBackToTheSpace() does.
    auto *item = new QStandardItem(name);
    // The roles that describe the file sit on column 0, so code that starts from another column
    // has to go to column 0 of the same row first.
    item->setData(path, ItemPathRole);
    item->setData(folder, IsFolderRole);
    item->setData(spaceId, SpaceIdRole);
    QList<QStandardItem *> row{item};
    // Columns 1 to 4 stay blank but must exist: column 4 is where the row delegate draws its
    // action icons.
    for (int column = 1; column < 5; ++column) {
        row.append(new QStandardItem);
    }
    return row;
}

/** A row with the sort keys of the name, size and modified columns and a last-opened stamp. */
QList<QStandardItem *> sortedRow(const QString &name, bool folder, qint64 size, const QDateTime &modified, qint64 opened)
{
    auto row = fileRow(name, name, folder);
    // A sort key per column, because the proxy compares SortKeyRole of the column it sorts by. A
    // size of -1 and an invalid date stand for unknown. The last-opened stamp sits on column 0,
    // whatever column is sorted.
    row.at(0)->setData(name, SortKeyRole);
    row.at(0)->setData(opened, LastOpenedRole);
    row.at(1)->setData(size, SortKeyRole);
    row.at(2)->setData(modified, SortKeyRole);
    return row;
}

/** The names of the proxy's rows in order. */
QStringList namesOf(const QSortFilterProxyModel &proxy)
{
    // Reads through the proxy's own indexes, so the result shows the filter and the order
    // together.
    QStringList names;
    for (int row = 0; row < proxy.rowCount(); ++row) {
        names.append(proxy.index(row, 0).data().toString());
    }
    return names;
}

} // namespace

// Tests of the page against a loopback server that is started once. Before each test the server is
// reset, the stored preferences are cleared and a new account with its state is made, and a page
// built afterwards reads the preferences. Many tests go through underscore members: they put the
// page into a state directly, call one method and read the members back. Where a section starts a
// listing, listingDone() has to come before rows are added by hand, because a reload empties the
// model.
class TestPavoroFileBrowser : public QObject
{
    Q_OBJECT

    NetworkFixture _net;
    // Declared before the state, which holds a plain pointer to it. Members are destroyed in
    // reverse order, so the state goes first, as in cleanup().
    std::unique_ptr<Account> _account;
    std::unique_ptr<AccountState> _state;

    // The cast is not checked at run time: it holds as long as the account was made with test
    // credentials, as makeAccount() does.
    TestCredentials *credentials() const { return static_cast<TestCredentials *>(_account->credentials()); }

    // The state gets the bare pointer and not the ownership, so a test can destroy either of the
    // two on its own.
    void makeAccount()
    {
        _account = makeTestAccount(_net.server(), true);
        _state = std::make_unique<AccountState>(_account.get());
    }

    static void writePreferences(const QMap<QString, QVariant> &values)
    {
        auto settings = ConfigFile::settingsWithGroup(preferencesGroup);
        // An empty key removes the whole group, so afterwards it holds exactly the given values
        // and storedGroup() can be compared with the same map.
        settings->remove(QString());
        for (auto it = values.cbegin(); it != values.cend(); ++it) {
            settings->setValue(it.key(), it.value());
        }
    }

    // Returns the group as a map, so that one comparison finds added, removed and changed keys at
    // once.
    static QMap<QString, QVariant> storedGroup(const QString &group)
    {
        auto settings = ConfigFile::settingsWithGroup(group);
        QMap<QString, QVariant> values;
        for (const auto &key : settings->allKeys()) {
            values.insert(key, settings->value(key));
        }
        return values;
    }

    /** Lists these drives on the server and waits until the account's spaces manager has them. */
    bool serveDrives(const QList<GraphDrive> &drives) { return FileBrowserFixture::serveDrives(_net, *_account, drives); }

    static GraphDrive graphDrive(const QString &id, const QString &type) { return FileBrowserFixture::graphDrive(id, type); }

    /** Waits until the browser's own listing or share list has come back; each reload empties the rows first. */
    static bool listingDone(const PavoroFileBrowser &browser)
    {
        // The wait runs the event loop, which lets the replies arrive. Both jobs are checked
        // because a section may use a second request for its list. With no job running it returns
        // at once, and on timeout it returns false.
        return QTest::qWaitFor([&browser] { return !browser._listingJob && !browser._secondaryListingJob; }, waitMs);
    }

    /** Adds a file row to the browser's model and makes it the only selected row. */
    static QModelIndex addAndSelect(PavoroFileBrowser &browser, const QList<QStandardItem *> &row)
    {
        browser._fileModel->appendRow(row);
        // The views show the proxy, so the model's index has to be mapped before it can be
        // selected. The returned index is a plain proxy index and holds only while the rows keep
        // their places.
        const QModelIndex index = browser._filesProxy->mapFromSource(browser._fileModel->indexFromItem(row.first()));
        browser.selectIndex(index);
        return index;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Once for the whole run; init() resets the server between the tests.
        VX_START_NETWORK(_net);
    }

    // The preferences are cleared before a test can build its page, because the page reads them in
    // its constructor.
    void init()
    {
        _net.reset();
        ConfigFile::settingsWithGroup(preferencesGroup)->remove(QString());
        makeAccount();
    }

    void cleanup()
    {
        // The state first, since it points to the account. Resetting an empty pointer does
        // nothing, so tests that already destroyed one of them need no special case.
        _state.reset();
        _account.reset();
    }

    void canUseAccount_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<bool>("usable");
        QTest::newRow("usable") << QString() << true;
        QTest::newRow("no state") << QStringLiteral("no state") << false;
        QTest::newRow("state destroyed later") << QStringLiteral("state destroyed") << false;
        QTest::newRow("no account") << QStringLiteral("no account") << false;
        QTest::newRow("signed out") << QStringLiteral("signed out") << false;
        QTest::newRow("no credentials") << QStringLiteral("no credentials") << false;
        QTest::newRow("credentials not ready") << QStringLiteral("not ready") << false;
    }

    // The page is built while everything still works, and one condition is then broken under it,
    // so the answer has to come from the present state and not from what held at construction. The
    // "no state" row is the exception and starts with null.
    void canUseAccount()
    {
        QFETCH(QString, setup);
        QFETCH(bool, usable);
        PavoroFileBrowser browser(setup == QLatin1String("no state") ? nullptr : _state.get());
        if (setup == QLatin1String("state destroyed")) {
            // The page outlives the state it was given and must notice that it is gone.
            _state.reset();
        } else if (setup == QLatin1String("no account")) {
            // Here the state stays alive without its account, so a check of the state alone would
            // not be enough.
            _account.reset();
        } else if (setup == QLatin1String("signed out")) {
            _state->signOutByUi();
        } else if (setup == QLatin1String("no credentials")) {
            // Deletes the object under the account, which is a different case from credentials
            // that exist but are not ready.
            delete _account->credentials();
        } else if (setup == QLatin1String("not ready")) {
            credentials()->setReady(false);
        }
        QCOMPARE(browser.canUseAccount(), usable);
    }

    void creationGuards()
    {
        PavoroFileBrowser browser(_state.get());
        // The preview page waits for a media file before it starts the multimedia stack.
        for (const QObject *child : browser.findChildren<QObject *>()) {
            const QByteArray className = child->metaObject()->className();
            QVERIFY2(className != "QMediaPlayer" && className != "QAudioOutput", className.constData());
        }
        // Records finished operations, so that the refusals below can be shown to stay silent.
        QSignalSpy operations(&browser, &PavoroFileBrowser::operationFinished);
        // Outside the catalogue the New button decides; with no space open it starts disabled.
        QVERIFY(!browser.canCreate());
        browser._newButton->setEnabled(true);
        QVERIFY(browser.canCreate());
        browser._newButton->setEnabled(false);
        QVERIFY(!browser.canCreate());
        // Left enabled on purpose: canCreate() has to turn false on the catalogue although the
        // button would still allow it.
        browser._newButton->setEnabled(true);
        // On the catalogue the account's workspace permissions decide, and none have been read.
        browser.showWorkspacesOverview();
        QVERIFY(browser.isWorkspacesOverview());
        QVERIFY(!browser.canCreate());
        // Refused before any question is asked.
        QVERIFY(!browser.createWorkspace());
        // A page without an account state has to refuse in the same way.
        QVERIFY(!PavoroFileBrowser(nullptr).createWorkspace());
        QVERIFY(operations.isEmpty());
        QVERIFY(_net.server().requests().isEmpty());
    }

    void idleCancelMembersOnlyReset()
    {
        PavoroFileBrowser browser(_state.get());
        QSignalSpy downloads(&browser, &PavoroFileBrowser::downloadFinished);
        QSignalSpy operations(&browser, &PavoroFileBrowser::operationFinished);
        // Sets values other than the initial ones, so the checks below see a real reset.
        browser._listingComplete = true;
        browser._detailsRequested = true;
        browser._pageStack->setCurrentIndex(2);

        browser.cancelLoading();
        browser.cancelDownload();
        browser.cancelOperation();
        browser.closePreview();
        browser.closeSharePanel();

        // Nothing was running, so there is nothing to report: a cancel signal here would announce
        // the end of a transfer that did not exist.
        QVERIFY(downloads.isEmpty());
        QVERIFY(operations.isEmpty());
        QVERIFY(!browser._listingComplete);
        QVERIFY(!browser._detailsRequested);
        QCOMPARE(browser._pageStack->currentIndex(), 0);
        QVERIFY(browser._transferProgress->isHidden());
        QVERIFY(browser._cancelDownloadButton->isHidden());
    }

    // The run consists of single deletions with a gap between them, in which no job exists to
    // abort. Cancelling then has to rely on the _emptyingTrash flag and clear the remaining queue
    // itself, or the next deletion would still start.
    void cancelOperationBetweenTrashDeletions()
    {
        PavoroFileBrowser browser(_state.get());
        QSignalSpy operations(&browser, &PavoroFileBrowser::operationFinished);
        // An empty-trash run waiting for its next deletion: no job is alive.
        browser._emptyingTrash = true;
        // The second entry has an empty second value, which is allowed in the queue.
        browser._trashQueue = {{QStringLiteral("a.txt"), QStringLiteral("\"1\"")}, {QStringLiteral("b.txt"), QString()}};
        browser._trashRunUrl = QUrl(QStringLiteral("https://127.0.0.1/dav/spaces/trash-bin/p"));
        browser._trashRunAccount = _account->uuid();
        browser._transferProgress->show();

        browser.cancelOperation();
        QCOMPARE(operations.size(), 1);
        // One signal for the whole run and not one per queued entry. The first value, false, marks
        // it as not successful.
        QCOMPARE(operations.first(), (QVariantList{false, QStringLiteral("Operation canceled. Refresh to check the server.")}));
        QVERIFY(!browser._emptyingTrash);
        QVERIFY(browser._trashQueue.isEmpty());
        // The address and account of the run are cleared with the queue, so nothing of this run is
        // left for a later one to pick up.
        QVERIFY(browser._trashRunUrl.isEmpty());
        QVERIFY(browser._trashRunAccount.isNull());
        QVERIFY(browser._transferProgress->isHidden());

        // The run is over: a second cancel says nothing.
        browser.cancelOperation();
        QCOMPARE(operations.size(), 1);
    }

    void cancelAbortsRunningJobs()
    {
        PavoroFileBrowser browser(_state.get());
        QSignalSpy downloads(&browser, &PavoroFileBrowser::downloadFinished);
        QSignalSpy operations(&browser, &PavoroFileBrowser::operationFinished);
        // The jobs are created but not started; the page merely has to believe they run. The
        // QPointers show later when the objects are really gone.
        QPointer<SimpleNetworkJob> operation = new SimpleNetworkJob(_account.get(), _account->url(), QStringLiteral("a"), "MKCOL", QByteArray());
        QPointer<SimpleNetworkJob> download = new SimpleNetworkJob(_account.get(), _account->url(), QStringLiteral("b"), "GET", QByteArray());
        browser._operationJob = operation.data();
        browser._downloadJob = download.data();
        // The target path is what downloadFinished reports, so it has to survive until the signal
        // is sent.
        browser._downloadTarget = QStringLiteral("/tmp/b.txt");
        browser._downloadForPreview = true;

        browser.cancelOperation();
        browser.cancelDownload();
        QVERIFY(operation->aborted());
        QVERIFY(download->aborted());
        // The page lets go of the jobs at once, although the objects still exist at this point and
        // aborted() could be read from them.
        QVERIFY(!browser._operationJob);
        QVERIFY(!browser._downloadJob);
        QVERIFY(!browser._downloadForPreview);
        QCOMPARE(operations.size(), 1);
        QCOMPARE(downloads.size(), 1);
        QCOMPARE(downloads.first(), (QVariantList{false, QStringLiteral("/tmp/b.txt")}));
        // The deletion happens later in the event loop, hence the wait.
        QTRY_VERIFY(!operation && !download);
    }

    void closeSharePanelRemovesTheDialog()
    {
        PavoroFileBrowser browser(_state.get());
        QStackedWidget *stack = browser._detailsStack;
        const int pagesBefore = stack->count();
        QPointer<PavoroShareDialog> dialog = new PavoroShareDialog(
            _state.get(), QStringLiteral("a.txt"), false, QStringLiteral("a.txt"), QUrl(), QString(), stack, PavoroShareDialog::ShareMode, 1);
        stack->addWidget(dialog);
        browser._sharePanel = dialog.data();
        // The dialog's own finished handler must no longer find itself as the panel.
        QList<bool> panelClearedWhenFinished;
        QList<int> results;
        // Connected to record what the page looks like at the moment the dialog finishes. The page
        // has to clear _sharePanel before it rejects the dialog; afterwards would be too late for
        // the handler.
        connect(dialog.data(), &QDialog::finished, &browser, [&](int result) {
            panelClearedWhenFinished.append(browser._sharePanel.isNull());
            results.append(result);
        });

        browser.closeSharePanel();
        QCOMPARE(results, QList<int>{QDialog::Rejected});
        QCOMPARE(panelClearedWhenFinished, QList<bool>{true});
        // The dialog leaves the stack within the call, while its deletion follows in the event
        // loop, so the page count is right at once and the pointer needs the wait below.
        QCOMPARE(stack->count(), pagesBefore);
        QCOMPARE(stack->indexOf(dialog), -1);
        QTRY_VERIFY(!dialog);

        // Nothing left to close: a second call does nothing.
        browser.closeSharePanel();
        QCOMPARE(results.size(), 1);
    }

    void sharePanelRefreshDue_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("due");
        QTest::newRow("same row, shared by me") << QString() << true;
        QTest::newRow("another row in the panel") << QStringLiteral("other row") << false;
        QTest::newRow("a panel open again") << QStringLiteral("panel open") << false;
        QTest::newRow("shared with me") << QStringLiteral("incoming") << false;
        QTest::newRow("left the section") << QStringLiteral("favorites") << false;
        QTest::newRow("signed out") << QStringLiteral("signed out") << false;
        QTest::newRow("page hidden") << QStringLiteral("hidden") << false;
    }

    // The first row changes nothing and is the one case where a refresh is due. Each other row
    // breaks a single condition: the same details row, no open panel, the list of own shares, the
    // Shares section, a usable account or a visible page. A false answer can therefore be traced
    // to that one condition.
    void sharePanelRefreshDue()
    {
        QFETCH(QString, change);
        QFETCH(bool, due);
        PavoroFileBrowser browser(_state.get());
        browser.showShares();
        browser._listingOwnShares = true;
        // The rows below are added by hand, so the section's own listing must be over first.
        QVERIFY(listingDone(browser));
        browser._fileModel->appendRow(fileRow(QStringLiteral("a.txt"), QStringLiteral("a.txt"), false));
        browser._fileModel->appendRow(fileRow(QStringLiteral("b.txt"), QStringLiteral("b.txt"), false));
        // An index of the file model and not of the proxy, which is also what _detailsIndex holds.
        // Being persistent, it follows the row when others move.
        const QPersistentModelIndex row = browser._fileModel->index(0, 0);
        // The details panel shows the selected row, also after the page is shown.
        browser.selectIndex(browser._filesProxy->mapFromSource(row));
        QCOMPARE(browser._detailsIndex, row);
        browser.show();
        QVERIFY(QTest::qWaitForWindowExposed(&browser));

        if (change == QLatin1String("other row")) {
            browser._detailsIndex = browser._fileModel->index(1, 0);
        } else if (change == QLatin1String("panel open")) {
            // The stack is the dialog's parent, so the dialog is destroyed with the page and needs
            // no cleanup here.
            browser._sharePanel = new PavoroShareDialog(
                _state.get(), QStringLiteral("a.txt"), false, QStringLiteral("a.txt"), QUrl(), QString(), browser._detailsStack, PavoroShareDialog::ShareMode, 1);
        } else if (change == QLatin1String("incoming")) {
            // The section stays Shares, but the list now counts as the shares received from
            // others, where no refresh is due.
            browser._listingOwnShares = false;
        } else if (change == QLatin1String("favorites")) {
            browser.showFavorites();
        } else if (change == QLatin1String("signed out")) {
            _state->signOutByUi();
        } else if (change == QLatin1String("hidden")) {
            browser.hide();
        }
        QCOMPARE(browser.sharePanelRefreshDue(row), due);
    }

    void sharePanelOpensForTheSelectedRow()
    {
        PavoroFileBrowser browser(_state.get());
        QVERIFY(listingDone(browser));
        browser._fileModel->appendRow(fileRow(QStringLiteral("a.txt"), QStringLiteral("a.txt"), false));
        // Takes the last source row, the one just added, wherever the proxy sorts it.
        const QPersistentModelIndex row = browser._fileModel->index(browser._fileModel->rowCount() - 1, 0);
        browser.selectIndex(browser._filesProxy->mapFromSource(row));
        browser.show();
        QVERIFY(QTest::qWaitForWindowExposed(&browser));

        // Only through an enabled Share action.
        browser._shareAction->setEnabled(false);
        // A direct call has to respect the disabled action too, since the method can be reached
        // without going through the action.
        browser.showFilesharePanel();
        QVERIFY(!browser._sharePanel);

        browser._shareAction->setEnabled(true);
        browser._shareAction->trigger();
        // Guarded, so that the end of the test can see the dialog being deleted.
        QPointer<PavoroShareDialog> panel = browser._sharePanel.data();
        QVERIFY(panel);
        QVERIFY(panel->findChild<QWidget *>(QStringLiteral("sharePeopleCard")));
        QCOMPARE(browser._detailsIndex, row);
        QCOMPARE(browser._detailsStack->currentWidget(), panel.data());
        QCOMPARE(browser._detailsTitle->text(), QStringLiteral("Shares"));
        QCOMPARE(browser._detailsScroll->accessibleName(), QStringLiteral("File shares"));
        QVERIFY(browser._detailsScroll->isVisible());
        // The keyboard focus goes into the user field, so a name can be typed without a click. The
        // page has to be shown for this, which is why the window was exposed first.
        QCOMPARE(QApplication::focusWidget(), panel->findChild<QLineEdit *>(QStringLiteral("shareUserInput")));
        // A live panel is reused.
        browser.showFilesharePanel();
        QCOMPARE(browser._sharePanel.data(), panel.data());

        // Its access list renews the row and the summary; a list from elsewhere changes nothing.
        browser.onAccessListLoaded(panel, row, {QStringLiteral("Bob")}, 2);
        QCOMPARE(row.data(PeopleRole).toStringList(), QStringList{QStringLiteral("Bob")});
        QCOMPARE(row.data(PublicLinkCountRole).toInt(), 2);
        // Built with the function the page uses, so a change of wording does not break this test.
        QCOMPARE(browser._detailsPeople->text(), fileSharingSummary({QStringLiteral("Bob")}, 2));
        // The sender is not the panel. In the next call the sender is right but the row is
        // invalid. Both are dropped, so "Bob" stays.
        browser.onAccessListLoaded(nullptr, row, {QStringLiteral("Eve")}, 0);
        browser.onAccessListLoaded(panel, QPersistentModelIndex(), {QStringLiteral("Eve")}, 0);
        QCOMPARE(row.data(PeopleRole).toStringList(), QStringList{QStringLiteral("Bob")});

        // Closing the dialog returns the panel to the details.
        panel->reject();
        // The pointer is cleared within reject(), while the object itself goes a little later.
        QVERIFY(!browser._sharePanel);
        QVERIFY(browser._detailsStack->currentWidget() != panel.data());
        QTRY_VERIFY(!panel);
    }

    void parseListing_data()
    {
        // Builds one response with the given href and properties. The same row format serves for
        // files, folders and an entry without an href.
        const auto response = [](const QString &href, const QString &props) {
            return QStringLiteral("<d:response><d:href>%1</d:href><d:propstat><d:prop>%2</d:prop>"
                                  "<d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response>")
                .arg(href, props);
        };
        const auto body = [](const QString &responses) {
            return QStringLiteral("<?xml version=\"1.0\"?><d:multistatus xmlns:d=\"DAV:\" xmlns:oc=\"http://owncloud.org/ns\">%1</d:multistatus>")
                .arg(responses)
                .toUtf8();
        };
        const QString older = QStringLiteral("<d:getlastmodified>Mon, 01 Jan 2024 10:00:00 GMT</d:getlastmodified>");
        // The two dates come in different formats. If the ISO form were not read, this entry would
        // count as undated and fall behind the older one.
        const QString newer = QStringLiteral("<d:getlastmodified>2024-03-01T08:30:00Z</d:getlastmodified>");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("hrefs");
        // March 2024 comes before January 2024, and the entry without a date goes last: 2, 1, 3,
        // whatever the order in the body.
        QTest::newRow("newest first, ISO date kept")
            << body(response(QStringLiteral("/v/1"), older) + response(QStringLiteral("/v/2"), newer) + response(QStringLiteral("/v/3"), QString()))
            << QStringList{QStringLiteral("/v/2"), QStringLiteral("/v/1"), QStringLiteral("/v/3")};
        QTest::newRow("other host, port or scheme dropped")
            << body(response(QStringLiteral("https://evil.example/v/1"), older) + response(QStringLiteral("https://127.0.0.1:9/v/2"), older)
                   + response(QStringLiteral("http://127.0.0.1:8443/v/3"), older) + response(QStringLiteral("https://127.0.0.1:8443/v/4"), older))
            << QStringList{QStringLiteral("https://127.0.0.1:8443/v/4")};
        // Three ways not to be a file: an href ending in a slash, a collection type without such a
        // slash, and an empty href. The plain file remains.
        QTest::newRow("collections and folder hrefs dropped")
            << body(response(QStringLiteral("/v/"), older) + response(QStringLiteral("/v/c"), QStringLiteral("<d:resourcetype><d:collection/></d:resourcetype>"))
                   + response(QString(), older) + response(QStringLiteral("/v/f"), older))
            << QStringList{QStringLiteral("/v/f")};
        // chopped(16) cuts off the closing multistatus tag, which is 16 characters long, and a
        // response broken in the middle of its href follows. The finished entry is kept and the
        // broken one is dropped, so a cut connection still shows what arrived.
        QTest::newRow("broken XML keeps what came before")
            << QByteArray(body(response(QStringLiteral("/v/1"), older)).chopped(16) + "<d:response><d:href>/v/2</d:h")
            << QStringList{QStringLiteral("/v/1")};
        QTest::newRow("not XML") << QByteArray("{\"a\":1}") << QStringList();
    }

    void parseListing()
    {
        QFETCH(QByteArray, body);
        QFETCH(QStringList, hrefs);
        const QUrl requestUrl(QStringLiteral("https://127.0.0.1:8443/dav/meta/x/v"));
        // A static function that needs the body and the request address but no page. The address
        // serves to resolve relative hrefs and to compare the origin.
        const auto items = PavoroFileBrowser::parseListing(body, requestUrl);
        QStringList got;
        for (const auto &item : items) {
            got.append(item.href);
            // Even a bare path such as "/v/1" has to end up as a full address on the request's
            // host.
            QCOMPARE(item.url.host(), requestUrl.host());
        }
        QCOMPARE(got, hrefs);
    }

    void parseListingFields()
    {
        // Uses the prefixes a and o where other bodies have d and oc, so elements have to be
        // recognised by namespace and not by prefix.
        const QByteArray body = "<a:multistatus xmlns:a=\"DAV:\" xmlns:o=\"http://owncloud.org/ns\"><a:response><a:href>/v/1</a:href>"
                                "<a:propstat><a:prop><a:getcontentlength>x</a:getcontentlength><o:size>2048</o:size>"
                                "<a:getetag>\"e1\"</a:getetag><a:getlastmodified>Tue, 02 Jan 2024 23:30:00 GMT</a:getlastmodified>"
                                "</a:prop></a:propstat></a:response>"
                                "<a:response><a:href>/v/2</a:href><a:propstat><a:prop><a:getcontentlength>nope</a:getcontentlength>"
                                "<a:getlastmodified>never</a:getlastmodified></a:prop></a:propstat></a:response></a:multistatus>";
        const auto items = PavoroFileBrowser::parseListing(body, QUrl(QStringLiteral("https://127.0.0.1/dav/v")));
        QCOMPARE(items.size(), 2);
        QCOMPARE(items[0].url, QUrl(QStringLiteral("https://127.0.0.1/v/1")));
        // The content length "x" is not a number, so the size 2048 from the second property is
        // used.
        QCOMPARE(items[0].size, 2048);
        QCOMPARE(items[0].etag, QStringLiteral("\"e1\""));
        // Half past eleven at night in GMT would be the next day in zones further east. Comparing
        // in UTC with an offset of 0 shows that the time zone of the machine plays no part.
        QCOMPARE(items[0].lastModified, QDateTime(QDate(2024, 1, 2), QTime(23, 30), QTimeZone::utc()));
        QCOMPARE(items[0].lastModified.offsetFromUtc(), 0);
        // A bad number becomes 0 and a bad date an invalid one, but the entry itself stays in the
        // list.
        QCOMPARE(items[1].size, 0);
        QVERIFY(!items[1].lastModified.isValid());
    }

    /** A page listing the folder path of the space "s1" on the loopback server. */
    std::unique_ptr<PavoroFileBrowser> listingPage(const QString &path, PavoroFileBrowser::Section section = PavoroFileBrowser::Section::Personal)
    {
        auto browser = std::make_unique<PavoroFileBrowser>(_state.get());
        // The section is switched before the fields below are filled, so they hold these values
        // whatever the switch did to them.
        browser->setCurrentSection(section);
        // Without a trailing slash. The hrefs in the tests are this path, a slash and the path
        // inside the space.
        browser->_spaceDavUrl = _account->url().resolved(QUrl(QStringLiteral("/dav/spaces/s1")));
        browser->_spaceId = QStringLiteral("s1");
        browser->_driveId = QStringLiteral("s1");
        browser->_path = path;
        return browser;
    }

    void appendEntryKeepsDirectChildren_data()
    {
        QTest::addColumn<QString>("href");
        QTest::addColumn<QString>("name");
        QTest::newRow("child") << QStringLiteral("/dav/spaces/s1/docs/a.txt") << QStringLiteral("a.txt");
        QTest::newRow("child folder") << QStringLiteral("/dav/spaces/s1/docs/sub/") << QStringLiteral("sub");
        QTest::newRow("two levels down") << QStringLiteral("/dav/spaces/s1/docs/sub/b.txt") << QString();
        QTest::newRow("another folder") << QStringLiteral("/dav/spaces/s1/other/c.txt") << QString();
        QTest::newRow("another space") << QStringLiteral("/dav/spaces/s2/docs/a.txt") << QString();
        // Starts with the same characters as the space's path but goes on without a slash, so a
        // plain prefix comparison would take it for an entry of the space.
        QTest::newRow("prefix without slash") << QStringLiteral("/dav/spaces/s1docs/a.txt") << QString();
        // After "docs/" the rest is "/a.txt", which still has a slash in it and so is not a plain
        // name.
        QTest::newRow("doubled slash") << QStringLiteral("/dav/spaces/s1/docs//a.txt") << QString();
        // These names would lead back to the folder or out of it once they are joined to a path,
        // so they get no row. The control character and the backslash below are refused as parts
        // of a name too.
        QTest::newRow("dot") << QStringLiteral("/dav/spaces/s1/docs/.") << QString();
        QTest::newRow("dot dot") << QStringLiteral("/dav/spaces/s1/docs/..") << QString();
        QTest::newRow("control character") << QStringLiteral("/dav/spaces/s1/docs/a\u0001b") << QString();
        QTest::newRow("backslash") << QStringLiteral("/dav/spaces/s1/docs/a\\b") << QString();
    }

    // An empty expected name means that no row may appear. The listed folder is "docs", so a row
    // comes from an entry exactly one level below it.
    void appendEntryKeepsDirectChildren()
    {
        QFETCH(QString, href);
        QFETCH(QString, name);
        auto browser = listingPage(QStringLiteral("docs"));
        // The address and the space id are passed empty, and the row then carries those of the
        // page, as checked below. The last argument selects the flat mode of
        // appendEntryFlatLocation(), which is off here.
        browser->appendEntry(href, {{QStringLiteral("resourcetype"), href.endsWith(QLatin1Char('/')) ? QStringLiteral("<d:collection/>") : QString()}},
            QUrl(), QString(), false);
        QCOMPARE(browser->_fileModel->rowCount(), name.isEmpty() ? 0 : 1);
        if (!name.isEmpty()) {
            const QModelIndex row = browser->_fileModel->index(0, 0);
            QCOMPARE(row.data().toString(), name);
            // The path is stored from the root of the space and not from the listed folder:
            // "docs/a.txt" for the name "a.txt".
            QCOMPARE(row.data(ItemPathRole).toString(), QStringLiteral("docs/") + name);
            QCOMPARE(row.data(BaseUrlRole).toUrl(), browser->_spaceDavUrl);
            QCOMPARE(row.data(SpaceIdRole).toString(), QStringLiteral("s1"));
            QCOMPARE(row.data(IsFolderRole).toBool(), href.endsWith(QLatin1Char('/')));
            QCOMPARE(row.data(LastOpenedRole).toLongLong(), 0);
        }
    }

    void appendEntryListedFolderSetsOnlyPermissions_data()
    {
        QTest::addColumn<QString>("href");
        QTest::addColumn<bool>("withPermissions");
        QTest::newRow("with permissions") << QStringLiteral("/dav/spaces/s1/docs") << true;
        QTest::newRow("trailing slash") << QStringLiteral("/dav/spaces/s1/docs/") << true;
        QTest::newRow("without permissions") << QStringLiteral("/dav/spaces/s1/docs/") << false;
    }

    // A listing also contains the listed folder itself. That entry must not become a row inside
    // its own folder; it is the source of the folder's permissions instead.
    void appendEntryListedFolderSetsOnlyPermissions()
    {
        QFETCH(QString, href);
        QFETCH(bool, withPermissions);
        auto browser = listingPage(QStringLiteral("docs"));
        browser->_folderPermissions = QStringLiteral("old");
        // Starts with the opposite of the expected value, so the test fails if the entry leaves
        // the flag alone.
        browser->_folderPermissionsKnown = !withPermissions;
        QMap<QString, QString> properties{{QStringLiteral("resourcetype"), QStringLiteral("<d:collection/>")}};
        if (withPermissions) {
            properties.insert(QStringLiteral("permissions"), QStringLiteral("RDNVCK"));
        }
        browser->appendEntry(href, properties, QUrl(), QString(), false);
        QCOMPARE(browser->_fileModel->rowCount(), 0);
        // Without the property the old text has to go as well, or the permissions of the folder
        // shown before would be applied to this one.
        QCOMPARE(browser->_folderPermissions, withPermissions ? QStringLiteral("RDNVCK") : QString());
        QCOMPARE(browser->_folderPermissionsKnown, withPermissions);
    }

    void appendEntryProperties_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("role");
        QTest::addColumn<QVariant>("expected");
        const QString dash(QChar(0x2014));
        QTest::newRow("favorite 1") << QStringLiteral("favorite") << QStringLiteral("1") << 0 << int(FavoriteRole) << QVariant(true);
        QTest::newRow("favorite true") << QStringLiteral("favorite") << QStringLiteral("true") << 0 << int(FavoriteRole) << QVariant(true);
        // The comparison is exact: "1" and "true" count, another case or another word does not.
        QTest::newRow("favorite TRUE") << QStringLiteral("favorite") << QStringLiteral("TRUE") << 0 << int(FavoriteRole) << QVariant(false);
        QTest::newRow("favorite yes") << QStringLiteral("favorite") << QStringLiteral("yes") << 0 << int(FavoriteRole) << QVariant(false);
        // Known and set are different things. A delivered "0" is known and not a favourite, while
        // a missing property says nothing and leaves the known flag false.
        QTest::newRow("favorite delivered") << QStringLiteral("favorite") << QStringLiteral("0") << 0 << int(FavoriteKnownRole) << QVariant(true);
        QTest::newRow("favorite missing") << QString() << QString() << 0 << int(FavoriteKnownRole) << QVariant(false);
        // The special key "size+length" makes the test send both properties, with a content length
        // of 2048. An unreadable size falls back to that length.
        QTest::newRow("size unparsable, length used") << QStringLiteral("size+length") << QStringLiteral("x") << 1 << int(Qt::DisplayRole)
                                                     << QVariant(Utility::octetsToString(2048));
        // A number that can be read but is negative does not fall back to the 2048. The size
        // counts as unknown, shown as a dash with the sort key -1.
        QTest::newRow("negative size") << QStringLiteral("size+length") << QStringLiteral("-5") << 1 << int(Qt::DisplayRole) << QVariant(dash);
        QTest::newRow("negative size key") << QStringLiteral("size+length") << QStringLiteral("-5") << 1 << int(SortKeyRole) << QVariant(qint64(-1));
        QTest::newRow("no size") << QString() << QString() << 1 << int(Qt::DisplayRole) << QVariant(dash);
        QTest::newRow("HTTP date as UTC") << QStringLiteral("getlastmodified") << QStringLiteral("Tue, 02 Jan 2024 23:30:00 GMT") << 2 << int(SortKeyRole)
                                          << QVariant(QDateTime(QDate(2024, 1, 2), QTime(23, 30), QTimeZone::utc()));
        QTest::newRow("unparsable date") << QStringLiteral("getlastmodified") << QStringLiteral("yesterday") << 2 << int(Qt::DisplayRole) << QVariant(dash);
        QTest::newRow("file id") << QStringLiteral("fileid") << QStringLiteral("f1") << 0 << int(FileIdRole) << QVariant(QStringLiteral("f1"));
        // Tooltips can display rich text, so a name that looks like markup has to pass through
        // plainToolTip() to appear as it is written.
        QTest::newRow("markup name shown as text") << QString() << QString() << 0 << int(Qt::ToolTipRole) << QVariant(plainToolTip(QStringLiteral("<b>x<i>")));
    }

    void appendEntryProperties()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(int, column);
        QFETCH(int, role);
        QFETCH(QVariant, expected);
        auto browser = listingPage(QString());
        // Stays empty when the row has no key, which is how the missing-property cases are made.
        QMap<QString, QString> properties;
        if (key == QLatin1String("size+length")) {
            properties.insert(QStringLiteral("size"), value);
            properties.insert(QStringLiteral("getcontentlength"), QStringLiteral("2048"));
        } else if (!key.isEmpty()) {
            properties.insert(key, value);
        }
        browser->appendEntry(QStringLiteral("/dav/spaces/s1/<b>x<i>"), properties, QUrl(), QString(), false);
        QCOMPARE(browser->_fileModel->rowCount(), 1);
        QCOMPARE(browser->_fileModel->index(0, column).data(role), expected);
    }

    void appendEntryInTrash()
    {
        // In the trash the page's folder path must not matter: entries are matched against the
        // trash address. The path set here would hide the rows if it were used.
        auto browser = listingPage(QStringLiteral("ignored"), PavoroFileBrowser::Section::Trash);
        const QString root = browser->trashUrl().path();
        QVERIFY(browser->trashUrl().toString().startsWith(_account->url().toString()));
        QVERIFY(browser->trashUrl().toString().endsWith(QLatin1String("/dav/spaces/trash-bin/s1")));
        // The last part of the href is the key the server uses for the deleted item, while the
        // properties tell where it came from. The row shows "report.txt", the last segment of the
        // original name, but is addressed by "k1".
        browser->appendEntry(root + QStringLiteral("/k1"),
            {{QStringLiteral("trashbin-original-filename"), QStringLiteral("old/report.txt")},
                {QStringLiteral("trashbin-original-location"), QStringLiteral("//docs/old")},
                {QStringLiteral("trashbin-delete-datetime"), QStringLiteral("2024-05-01T10:00:00Z")}},
            QUrl(), QString(), false);
        // Without an original name there is nothing to show, so this entry adds no row and the
        // count stays at 1.
        browser->appendEntry(root + QStringLiteral("/k2"), {}, QUrl(), QString(), false);
        QCOMPARE(browser->_fileModel->rowCount(), 1);
        const QModelIndex row = browser->_fileModel->index(0, 0);
        QCOMPARE(row.data().toString(), QStringLiteral("report.txt"));
        QCOMPARE(row.data(ItemPathRole).toString(), QStringLiteral("k1"));
        // The leading slashes are removed, which makes "//docs/old" a path inside the space.
        QCOMPARE(row.data(TrashOriginRole).toString(), QStringLiteral("docs/old"));
        QVERIFY(row.data(InTrashRole).toBool());
        // The modified column holds the time of deletion for rows in the trash.
        QCOMPARE(browser->_fileModel->index(0, 2).data(SortKeyRole).toDateTime(), QDateTime(QDate(2024, 5, 1), QTime(10, 0), QTimeZone::utc()));
        QCOMPARE(browser->_fileModel->index(0, 3).data().toString(), QStringLiteral("docs/old"));
    }

    void appendEntryFlatLocation()
    {
        // The workspace has to be known to the account, because the location text takes the name
        // from there and not from the entry.
        GraphDrive projects = graphDrive(QStringLiteral("w1"), QStringLiteral("project"));
        projects.name = QStringLiteral("Projects");
        QVERIFY(serveDrives({projects}));
        auto browser = listingPage(QStringLiteral("docs"), PavoroFileBrowser::Section::Favorites);
        const QUrl base = _account->url().resolved(QUrl(QStringLiteral("/dav/spaces/w1")));
        // The last argument turns on the flat mode: the entry is accepted two folders deep, and
        // although the page's path is "docs". Lists such as Favorites gather files from many
        // places, so the row has to say where the file is.
        browser->appendEntry(QStringLiteral("/dav/spaces/w1/a/b/c.txt"), {}, base, QStringLiteral("w1"), true);
        browser->appendEntry(QStringLiteral("/dav/spaces/w1/c.txt"), {}, base, QStringLiteral("w1"), true);
        // An id that no known space has leaves the name out and keeps the folders: "a/b" instead
        // of "Projects / a/b".
        browser->appendEntry(QStringLiteral("/dav/spaces/w1/a/b/d.txt"), {}, base, QStringLiteral("unknown"), true);
        QCOMPARE(browser->_fileModel->rowCount(), 3);
        QCOMPARE(browser->_fileModel->index(0, 3).data().toString(), QStringLiteral("Projects / a/b"));
        QCOMPARE(browser->_fileModel->index(0, 0).data(LocationRole).toString(), QStringLiteral("Projects / a/b"));
        QCOMPARE(browser->_fileModel->index(0, 0).data().toString(), QStringLiteral("c.txt"));
        // A file at the root of the space has no folder part, so the separator is dropped too.
        QCOMPARE(browser->_fileModel->index(1, 3).data().toString(), QStringLiteral("Projects"));
        QCOMPARE(browser->_fileModel->index(2, 3).data().toString(), QStringLiteral("a/b"));
        QCOMPARE(browser->_fileModel->index(0, 0).data(BaseUrlRole).toUrl(), base);
    }

    void navigateToOnlyUpwards_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("expectedPath");
        const QString here = QStringLiteral("docs/sub/deep");
        QTest::newRow("root") << QString() << QString() << QString();
        QTest::newRow("parent") << QStringLiteral("docs/sub") << QString() << QStringLiteral("docs/sub");
        QTest::newRow("grandparent") << QStringLiteral("docs") << QString() << QStringLiteral("docs");
        QTest::newRow("child") << QStringLiteral("docs/sub/deep/x") << QString() << here;
        QTest::newRow("sibling") << QStringLiteral("docs/other") << QString() << here;
        // "docs/su" is a text prefix of "docs/sub/deep" but not one of its parents. The comparison
        // has to end at a slash.
        QTest::newRow("prefix without slash") << QStringLiteral("docs/su") << QString() << here;
        QTest::newRow("doubled slash") << QStringLiteral("docs//sub") << QString() << here;
        QTest::newRow("other space") << QStringLiteral("docs") << QStringLiteral("other space") << here;
        QTest::newRow("in Favorites") << QStringLiteral("docs") << QStringLiteral("favorites") << here;
        QTest::newRow("in Trash") << QStringLiteral("docs") << QStringLiteral("trash") << here;
        QTest::newRow("operation running") << QStringLiteral("docs") << QStringLiteral("operation") << here;
        QTest::newRow("signed out") << QStringLiteral("docs") << QStringLiteral("signed out") << here;
    }

    // The address bar of the page leads to parents of the open folder. The target has to be a true
    // parent in the same space, in a section that has folders to walk up, with a usable account
    // and no operation running. If one of these fails, the path stays as it was.
    void navigateToOnlyUpwards()
    {
        QFETCH(QString, target);
        QFETCH(QString, change);
        QFETCH(QString, expectedPath);
        auto browser = listingPage(QStringLiteral("docs/sub/deep"));
        QUrl spaceUrl = browser->_spaceDavUrl;
        QPointer<SimpleNetworkJob> operation;
        if (change == QLatin1String("other space")) {
            spaceUrl = _account->url().resolved(QUrl(QStringLiteral("/dav/spaces/s2")));
        } else if (change == QLatin1String("favorites")) {
            browser->setCurrentSection(PavoroFileBrowser::Section::Favorites);
        } else if (change == QLatin1String("trash")) {
            browser->setCurrentSection(PavoroFileBrowser::Section::Trash);
        } else if (change == QLatin1String("operation")) {
            operation = new SimpleNetworkJob(_account.get(), _account->url(), QStringLiteral("a"), "MKCOL", QByteArray());
            // The job is not started. Being set is enough to make the page count as busy.
            browser->_operationJob = operation.data();
        } else if (change == QLatin1String("signed out")) {
            _state->signOutByUi();
        }
        // Set again because a change of section above may have altered it. Without this the two
        // section rows could pass or fail for the wrong reason.
        browser->_path = QStringLiteral("docs/sub/deep");
        browser->navigateTo(target, spaceUrl);
        QCOMPARE(browser->_path, expectedPath);
        // Ends the job that the test created and that no reply will finish.
        if (operation) {
            operation->abort();
        }
    }

    void openSpaceBySpaceOrDriveId_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("opens");
        QTest::newRow("space id") << QStringLiteral("w1") << true;
        QTest::newRow("unknown id") << QStringLiteral("nope") << false;
        QTest::newRow("empty id") << QString() << false;
    }

    // The page starts in folder "docs" of the space "s1". An id that is not found has to leave
    // section, space and folder untouched and send no signal, so a stale id cannot leave the page
    // half switched.
    void openSpaceBySpaceOrDriveId()
    {
        QFETCH(QString, id);
        QFETCH(bool, opens);
        GraphDrive projects = graphDrive(QStringLiteral("w1"), QStringLiteral("project"));
        projects.name = QStringLiteral("Projects");
        QVERIFY(serveDrives({projects}));
        auto browser = listingPage(QStringLiteral("docs"));
        QSignalSpy sections(browser.get(), &PavoroFileBrowser::sectionChanged);
        browser->openSpace(id);
        if (!opens) {
            QCOMPARE(browser->section(), PavoroFileBrowser::Section::Personal);
            QCOMPARE(browser->_spaceId, QStringLiteral("s1"));
            QCOMPARE(browser->_path, QStringLiteral("docs"));
            QVERIFY(sections.isEmpty());
            return;
        }
        QCOMPARE(browser->section(), PavoroFileBrowser::Section::Workspaces);
        // The catalogue and an open workspace share the same section, so the section alone does
        // not show that the workspace was opened.
        QVERIFY(!browser->isWorkspacesOverview());
        QCOMPARE(browser->_spaceId, QStringLiteral("w1"));
        QCOMPARE(browser->_title, QStringLiteral("Projects"));
        // A space opens at its root; the folder "docs" of the space before must not be carried
        // over.
        QVERIFY(browser->_path.isEmpty());
        // The same form as in listingPage(), since paths are joined to this address with a slash.
        QVERIFY(!browser->_spaceDavUrl.path().endsWith(QLatin1Char('/')));
        QVERIFY(browser->_spaceDavUrl.path().endsWith(QLatin1String("/dav/spaces/w1")));
        QCOMPARE(sections.size(), 1);
    }

    void buildsWithoutRequests_data()
    {
        QTest::addColumn<bool>("withAccount");
        QTest::newRow("null account state") << false;
        QTest::newRow("loopback account") << true;
    }

    void buildsWithoutRequests()
    {
        QFETCH(bool, withAccount);
        // Gives requests left over from earlier tests time to arrive, so that they are cleared
        // here and not counted against this page.
        QTest::qWait(100);
        _net.server().clearRequests();
        QWidget window;
        auto *browser = new PavoroFileBrowser(withAccount ? _state.get() : nullptr, &window);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(browser);
        window.resize(1100, 720);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // A request sent shortly after the page appears would be missed without this wait.
        QTest::qWait(300);
        // The page's incoming-shares notifier polls the shared-with-me list right after start; nothing else goes out.
        const auto requests = _net.server().requests();
        // The condition also holds for an empty list, so the page without an account passes by
        // sending nothing.
        QVERIFY(std::all_of(requests.cbegin(), requests.cend(),
            [](const RecordedRequest &request) { return request.method == "GET" && request.path == QLatin1String("/graph/v1beta1/me/drive/sharedWithMe"); }));

        QCOMPARE(browser->objectName(), BrowserNames::page);
        QCOMPARE(browser->section(), PavoroFileBrowser::Section::Personal);
        // Covers the page as it stands after construction: three pages in the stack with the first
        // one open, the Personal section and the table as the current file view.
        QCOMPARE(browser->_pageStack->count(), 3);
        QCOMPARE(browser->_pageStack->currentIndex(), 0);
        QCOMPARE(browser->findChild<QLabel *>(BrowserNames::heading)->text(), QStringLiteral("Personal"));
        QCOMPARE(browser->findChild<QStackedWidget *>(BrowserNames::fileViews)->count(), 4);
        QCOMPARE(browser->findChild<QStackedWidget *>(BrowserNames::fileViews)->currentWidget(), browser->findChild<QTreeView *>(BrowserNames::files));

        // What the style sheet selects on.
        const QList<QPair<QString, const char *>> marked{{BrowserNames::newButton, BrowserNames::primaryProperty},
            {BrowserNames::newButton, BrowserNames::menuButtonProperty}, {BrowserNames::download, BrowserNames::primaryProperty},
            {BrowserNames::restore, BrowserNames::primaryProperty}, {BrowserNames::refresh, BrowserNames::toolbarButtonProperty},
            {BrowserNames::sort, BrowserNames::toolbarButtonProperty}, {BrowserNames::viewMode, BrowserNames::toolbarButtonProperty},
            {BrowserNames::emptyTrash, BrowserNames::toolbarButtonProperty}, {BrowserNames::shareScope, BrowserNames::toolbarButtonProperty},
            {BrowserNames::spaces, BrowserNames::comboProperty}, {BrowserNames::workspaceSort, BrowserNames::comboProperty},
            {BrowserNames::shareTypeFilter, BrowserNames::comboProperty}, {BrowserNames::root, BrowserNames::breadcrumbProperty},
            {BrowserNames::sharedWithMeButton, BrowserNames::shareTabProperty}, {BrowserNames::sharedViaLinkButton, BrowserNames::shareTabProperty}};
        // The style sheet picks widgets by these properties and not by class. If one were lost,
        // the button would still work but be drawn in the wrong style, which no other check here
        // would notice.
        for (const auto &[name, property] : marked) {
            auto *widget = browser->findChild<QWidget *>(name);
            QVERIFY2(widget, qPrintable(name));
            QVERIFY2(widget->property(property).toBool(), qPrintable(name + QLatin1Char(' ') + QLatin1String(property)));
        }
        // Hidden at start, shown at start.
        for (const auto &name : {BrowserNames::workspaceBulkActions, BrowserNames::workspaceTitleDivider, BrowserNames::learnWorkspaces,
                 BrowserNames::sharesNav, BrowserNames::workspaceControls, BrowserNames::sharesControls, BrowserNames::emptyTrash,
                 BrowserNames::share, BrowserNames::restore, BrowserNames::uploadDetails, BrowserNames::transferProgress,
                 BrowserNames::cancelDownload, BrowserNames::workspaceHeaderActions, BrowserNames::spaces, BrowserNames::open,
                 BrowserNames::download}) {
            // An explicit hide is asked for, so the check holds even where a parent is hidden as
            // well.
            QVERIFY2(browser->findChild<QWidget *>(name)->isHidden(), qPrintable(name));
        }
        // Open and Download wait for a selected row.
        for (const auto &name : {BrowserNames::search, BrowserNames::newButton, BrowserNames::selectAll, BrowserNames::status, BrowserNames::breadcrumbs}) {
            // isVisible() needs the widget and its parents to be shown, which is why this comes
            // after the window was exposed.
            QVERIFY2(browser->findChild<QWidget *>(name)->isVisible(), qPrintable(name));
        }

        // The share direction rides on an invisible button whose menu entries are found by name.
        auto *direction = browser->findChild<QPushButton *>(BrowserNames::shareScope);
        // Zero size keeps the button out of sight while its menu and the actions in it can still
        // be found.
        QCOMPARE(direction->size(), QSize(0, 0));
        QVERIFY(direction->menu()->findChild<QAction *>(BrowserNames::sharedByMe));
        QVERIFY(browser->findChild<QAction *>(BrowserNames::sharedWithMe)->isChecked());

        // The sort and view-mode menus carry their keys.
        auto *sortMenu = browser->findChild<QPushButton *>(BrowserNames::sort)->menu();
        QStringList sortNames;
        for (const QAction *entry : sortMenu->actions()) {
            sortNames.append(entry->objectName());
        }
        // The position in this list is the number sortMode() returns: 0 for recent, 1 for name
        // ascending, 3 for newest. An entry added in the middle would shift the numbers that
        // preferences() checks.
        QCOMPARE(sortNames, (QStringList{"browserSort_recent", "browserSort_nameAscending", "browserSort_nameDescending", "browserSort_newest",
                                "browserSort_oldest", "browserSort_largest", "browserSort_smallest"}));
        QVERIFY(browser->findChild<QAction *>(BrowserNames::viewDefault)->isChecked());

        // The item actions menu, with the entries the details panel finds by name.
        auto *actions = browser->findChild<QMenu *>(BrowserNames::actionsMenu);
        QCOMPARE(actions->actions().first()->objectName(), BrowserNames::menuOpen);
        QVERIFY(actions->findChild<QAction *>(BrowserNames::menuDownload));
        // actions() counts separators too, so a new separator changes this number as much as a new
        // entry does.
        QCOMPARE(actions->actions().size(), 17);

        // Children and timers, none running.
        auto *uploadTimer = browser->findChild<QTimer *>(BrowserNames::uploadProgressTimer);
        QCOMPARE(uploadTimer->interval(), 1000);
        QVERIFY(!uploadTimer->isSingleShot() && !uploadTimer->isActive());
        // Single-shot, unlike the upload timer above that repeats once a second. Neither may run
        // while there is nothing to do.
        QCOMPARE(browser->_thumbnailTimer->interval(), 40);
        QVERIFY(browser->_thumbnailTimer->isSingleShot() && !browser->_thumbnailTimer->isActive());
        QVERIFY(browser->findChild<PavoroWorkspaceActions *>());
        QCOMPARE(browser->_filesProxy->sortRole(), static_cast<int>(SortKeyRole));
        QCOMPARE(browser->_workspaceProxy->sortRole(), static_cast<int>(SortKeyRole));
        QCOMPARE(browser->_workspaceHeaderCheckBox->objectName(), BrowserNames::workspaceHeaderSelectAll);
        // Table and tiles share one selection, so switching the view keeps what was selected. The
        // file views below do the same.
        QCOMPARE(browser->_workspaceTable->selectionModel(), browser->_workspaceTiles->selectionModel());
        QCOMPARE(browser->_fileTiles->selectionModel(), browser->_fileTable->selectionModel());

        QVERIFY(!saveScreenshot(&window, withAccount ? QStringLiteral("page-account") : QStringLiteral("page-nostate")).isEmpty());
    }

    void takeToolbarHandsOverTheSearchField()
    {
        PavoroFileBrowser browser(_state.get());
        QWidget *field = browser.takeToolbar();
        QCOMPARE(field->objectName(), BrowserNames::search);
        // Without a parent the field belongs to the caller until it is put into a layout or
        // deleted.
        QVERIFY(!field->parent());
        QVERIFY(browser._newButton->isHidden());
        QVERIFY(browser._searchFieldDetached);
        delete field;
        // The field may go away with the window that took it.
        QVERIFY(!browser.searchField());
        QVERIFY(!browser.takeToolbar());
    }

    void preferences_data()
    {
        QTest::addColumn<QString>("viewMode");
        QTest::addColumn<QString>("sortMode");
        QTest::addColumn<QString>("workspaceViewMode");
        QTest::addColumn<int>("expectedView");
        QTest::addColumn<int>("expectedSort");
        QTest::addColumn<bool>("expectedTable");
        // The defaults: view mode 0, sort mode 1, which is name ascending, and tiles for the
        // workspaces.
        QTest::newRow("nothing stored") << QString() << QString() << QString() << 0 << 1 << false;
        QTest::newRow("tiles") << QStringLiteral("tiles") << QStringLiteral("newest") << QStringLiteral("table") << 2 << 3 << true;
        // The stored words are compared with their case, so "Tiles" is not "tiles". These values
        // and the unknown "size" fall back to the same defaults as an empty group.
        QTest::newRow("other case") << QStringLiteral("Tiles") << QStringLiteral("size") << QStringLiteral("Table") << 0 << 1 << false;
        QTest::newRow("condensed, recent") << QStringLiteral("condensed") << QStringLiteral("recent") << QStringLiteral("tiles") << 1 << 0 << false;
    }

    // One map is written before the page is built and compared with the stored group at the end.
    // This shows both that the values are read and that building the page leaves them alone,
    // including values it does not understand.
    void preferences()
    {
        QFETCH(QString, viewMode);
        QFETCH(QString, sortMode);
        QFETCH(QString, workspaceViewMode);
        QFETCH(int, expectedView);
        QFETCH(int, expectedSort);
        QFETCH(bool, expectedTable);
        QMap<QString, QVariant> stored;
        // An empty view mode marks the row with nothing stored; the other rows set three keys.
        if (!viewMode.isEmpty()) {
            stored.insert(QStringLiteral("viewMode"), viewMode);
            stored.insert(QStringLiteral("sortMode"), sortMode);
            stored.insert(QStringLiteral("workspaceViewMode"), workspaceViewMode);
        }
        writePreferences(stored);

        PavoroFileBrowser browser(_state.get());
        QCOMPARE(browser.viewMode(), expectedView);
        QCOMPARE(browser.sortMode(), expectedSort);
        QCOMPARE(browser.workspaceTableMode(), expectedTable);
        // Modes 0 and 1 use the same table. The condensed look is a property on it, checked in the
        // next line, while mode 2 has a widget of its own. The cast gives both branches one type.
        QCOMPARE(browser._fileViews->currentWidget(), expectedView == 2 ? static_cast<QWidget *>(browser._fileTiles) : browser._fileTable);
        QCOMPARE(browser._fileTable->property(BrowserNames::condensedProperty).toBool(), expectedView == 1);
        QCOMPARE(browser._filesProxy->recentFirst(), expectedSort == 0);
        // Relies on the menu entries standing in the order of the sort mode numbers.
        QVERIFY(browser._sortButton->menu()->actions().at(expectedSort)->isChecked());
        QCOMPARE(browser._workspaceViews->currentWidget(), expectedTable ? static_cast<QWidget *>(browser._workspaceTable) : browser._workspaceTiles);
        // Read, never written back.
        QCOMPARE(storedGroup(preferencesGroup), stored);
    }

    void twoPagesAreIndependent()
    {
        writePreferences({{QStringLiteral("viewMode"), QStringLiteral("tiles")}});
        auto second = makeTestAccount(_net.server(), true);
        // The second account and its state are declared before the pages, so the pages are
        // destroyed first.
        AccountState secondState(second.get());
        PavoroFileBrowser first(_state.get());
        PavoroFileBrowser other(&secondState);
        QCOMPARE(first.viewMode(), 2);
        QCOMPARE(other.viewMode(), 2);
        // Both pages started from the same stored value. A change in one must not reach the other
        // while both are open.
        other.setViewMode(0, false);
        QCOMPARE(first.viewMode(), 2);
        QVERIFY(first._workspaceActions != other._workspaceActions);
        QVERIFY(first.recentSettingsGroup() != other.recentSettingsGroup());
        // The recently opened files are kept per account, by its id without braces. A page without
        // an account uses the fixed name "none".
        QCOMPARE(other.recentSettingsGroup(), QStringLiteral("PavoroFileBrowserRecent/") + second->uuid().toString(QUuid::WithoutBraces));
        QCOMPARE(PavoroFileBrowser(nullptr).recentSettingsGroup(), QStringLiteral("PavoroFileBrowserRecent/none"));
    }

    void recentMapIsCleanedOnLoad()
    {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        // Seven entries of which two survive. Dropped are the keys of length 63 and 65, the stamp
        // 0, the text "soon" and the stamp 90 seconds ahead. Kept are the one 50 seconds ahead and
        // the very old stamp 1, since age alone does not remove an entry.
        QMap<QString, QVariant> stored{
            {recentKey(63), now - 1000},
            {recentKey(65), now - 1000},
            {recentKey(64, QLatin1Char('z')), 0},
            {recentKey(64, QLatin1Char('y')), QStringLiteral("soon")},
            // Far enough ahead that the page is surely built within the minute of grace.
            {recentKey(64, QLatin1Char('x')), now + 50000},
            {recentKey(64, QLatin1Char('w')), now + 60000 + 30000},
            {recentKey(64, QLatin1Char('v')), 1},
        };
        const QString group = QStringLiteral("PavoroFileBrowserRecent/") + _account->uuid().toString(QUuid::WithoutBraces);
        ConfigFile::settingsWithGroup(group)->setValue(QStringLiteral("opened"), stored);

        PavoroFileBrowser browser(_state.get());
        // The keys of a map come sorted, so "v" stands before "x" although it was written later.
        QCOMPARE(browser.recentOpened().keys(), (QStringList{recentKey(64, QLatin1Char('v')), recentKey(64, QLatin1Char('x'))}));
        // The cleaned map is not written back.
        QCOMPARE(ConfigFile::settingsWithGroup(group)->value(QStringLiteral("opened")).toMap(), stored);

        // A minute ahead of the clock is the last stamp that counts.
        const qint64 fixedNow = 1700000000000;
        ConfigFile::settingsWithGroup(group)->setValue(QStringLiteral("opened"),
            QMap<QString, QVariant>{{recentKey(64, QLatin1Char('a')), fixedNow + 60000}, {recentKey(64, QLatin1Char('b')), fixedNow + 60001}});
        browser.loadRecentOpened(fixedNow);
        // Loading replaces the map and does not add to it: the entries "v" and "x" from the first
        // load are gone.
        QCOMPARE(browser.recentOpened().keys(), QStringList{recentKey(64, QLatin1Char('a'))});
    }

    void recentMapKeepsTheNewest()
    {
        QMap<QString, QVariant> stored;
        for (int i = 0; i < 300; ++i) {
            // Multiplying by 7919, which shares no factor with 300, spreads the stamps: entries 1,
            // 2 and 3 get 1119, 1238 and 1057. Key order and age are then unrelated, so dropping
            // by key instead of by age would fail the check. The number is padded to the 64
            // characters a key needs.
            stored.insert(QStringLiteral("%1").arg(i, 64, 10, QLatin1Char('0')), qint64(1000 + (i * 7919) % 300));
        }
        ConfigFile::settingsWithGroup(QStringLiteral("PavoroFileBrowserRecent/") + _account->uuid().toString(QUuid::WithoutBraces))
            ->setValue(QStringLiteral("opened"), stored);
        PavoroFileBrowser browser(_state.get());
        const auto kept = browser.recentOpened();
        // 300 - 256 = 44 entries have to go.
        QCOMPARE(kept.size(), 256);
        // The stamps are 1000 … 1299, each once: the 44 oldest go.
        for (const auto &stamp : kept) {
            QVERIFY(stamp.toLongLong() >= 1044);
        }
    }

    void actionIconRects()
    {
        // A 300-pixel cell from x 0: the right edge is 299, the centre line 20.
        const QRect cell(0, 0, 300, 42);
        for (int i = 0; i < FileRowDelegate::actionCount; ++i) {
            // The icons are 18 wide and stand 34 apart, so icon 3 starts at 161 + 102 = 263. With
            // the centre line at 20 the top is 20 - 9 = 11.
            QCOMPARE(FileRowDelegate::actionIconRect(cell, i), QRect(161 + 34 * i, 11, 18, 18));
            // The clickable area is 5 pixels larger on each side. Icon 0 takes clicks from 156 to
            // 183 and icon 1 from 190, so there is a gap of 6 pixels that belongs to neither.
            QCOMPARE(FileRowDelegate::actionHitRect(cell, i), QRect(156 + 34 * i, 6, 28, 28));
        }
    }

    void actionIconGeometry_data()
    {
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("action");
        QTest::newRow("icon 0 picture") << 161 << 0;
        QTest::newRow("icon 0 margin") << 157 << 0;
        // One pixel left of the first area, which starts at 156.
        QTest::newRow("left of icon 0") << 155 << -1;
        QTest::newRow("icon 1") << 195 << 1;
        QTest::newRow("icon 2") << 229 << 2;
        QTest::newRow("menu") << 263 << 3;
        // The last pixel of the menu's area, 258 + 28 - 1 = 285. The next row, at 286, is just
        // outside.
        QTest::newRow("menu margin") << 285 << 3;
        QTest::newRow("right of menu") << 286 << -1;
    }

    void actionIconGeometry()
    {
        QFETCH(int, x);
        QFETCH(int, action);
        const QRect cell(0, 0, 300, 42);
        QTreeView view;
        QStandardItemModel model(0, 5);
        model.appendRow(fileRow(QStringLiteral("a.txt"), QStringLiteral("a.txt"), false));
        // As a favourite the row is expected to offer icon 0 without the pointer over it. An
        // ordinary row shows that icon on hover, and this view is not even shown.
        model.item(0)->setData(true, FavoriteRole);
        view.setModel(&model);
        FileRowDelegate delegate(&view, [](const QModelIndex &, int) {}, [](const QModelIndex &, int) { return true; });
        // The height 21 lies inside the clickable band from 6 to 33, so the result depends on x
        // alone.
        QCOMPARE(delegate.actionAt(model.index(0, 4), cell, QPoint(x, 21)), action);
    }

    void favoriteIconShowsOnHover()
    {
        QTreeView view;
        QStandardItemModel model(0, 5);
        model.appendRow(fileRow(QStringLiteral("a.txt"), QStringLiteral("a.txt"), false));
        model.appendRow(fileRow(QStringLiteral("b.txt"), QStringLiteral("b.txt"), false));
        view.setModel(&model);
        // Column 4 gets 300 pixels, the width that the icon positions are worked out for.
        view.header()->resizeSection(4, 300);
        auto *delegate = new FileRowDelegate(&view, [](const QModelIndex &, int) {}, [](const QModelIndex &, int) { return true; });
        view.setItemDelegate(delegate);
        // Without tracking the view receives mouse moves only while a button is held, and there
        // would be no hover.
        view.setMouseTracking(true);
        view.resize(1200, 300);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));

        const QModelIndex first = model.index(0, 4);
        // With no pointer over the row the favourite icon is missing, while Share is there from
        // the start.
        QVERIFY(!delegate->showsAction(first, FileRowDelegate::FavoriteAction));
        QVERIFY(delegate->showsAction(first, FileRowDelegate::ShareAction));
        QTest::mouseMove(view.viewport(), view.visualRect(first).center());
        QTRY_VERIFY(delegate->showsAction(first, FileRowDelegate::FavoriteAction));
        // The hover belongs to one row; the row below must not light up with it.
        QVERIFY(!delegate->showsAction(model.index(1, 4), FileRowDelegate::FavoriteAction));
        // The table of the shares overview shows only the menu.
        view.setProperty(BrowserNames::sharesOverviewProperty, true);
        QVERIFY(!delegate->showsAction(first, FileRowDelegate::FavoriteAction));
        QVERIFY(!delegate->showsAction(first, FileRowDelegate::ShareAction));
        QVERIFY(delegate->showsAction(first, FileRowDelegate::MenuAction));
    }

    // A table that goes while the pointer rests on a row, inside a window that stays: its viewport still hears
    // the pointer leave after the table's own destructor has run, and the hover must not reach for the table then.
    void hoveredTableGoesInsideItsWindow()
    {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *view = new QTreeView(&window);
        layout->addWidget(view);
        QStandardItemModel model(0, 5);
        model.appendRow(fileRow(QStringLiteral("a.txt"), QStringLiteral("a.txt"), false));
        view->setModel(&model);
        auto *delegate = new FileRowDelegate(view, [](const QModelIndex &, int) {}, [](const QModelIndex &, int) { return true; });
        view->setItemDelegate(delegate);
        view->setMouseTracking(true);
        window.resize(900, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QModelIndex row = model.index(0, 4);
        QTest::mouseMove(view->viewport(), view->visualRect(row).center());
        // The hover must be registered before the table is deleted; otherwise there would be no
        // row to leave and the test would show nothing.
        QTRY_VERIFY(delegate->showsAction(row, FileRowDelegate::FavoriteAction));
        QPointer<FileRowDelegate> watched(delegate);
        delete view;
        // The delegate goes with the view it was created for. setItemDelegate() does not take
        // ownership, so this has to come from the delegate's parent.
        QVERIFY(watched.isNull());
        QVERIFY(window.isVisible());
        // Later views open where this one was: the pointer leaves the rows behind.
        QTest::mouseMove(&window, QPoint(0, window.height() - 1));
    }

    void actionIconClicks_data()
    {
        QTest::addColumn<int>("action");
        QTest::addColumn<bool>("allowed");
        QTest::addColumn<bool>("trashRow");
        QTest::newRow("share allowed") << 1 << true << false;
        QTest::newRow("share refused") << 1 << false << false;
        // The permission callback is asked for the menu too, not just for the file actions.
        QTest::newRow("menu refused") << 3 << false << false;
        QTest::newRow("link on a trash row") << 2 << true << true;
    }

    void actionIconClicks()
    {
        QFETCH(int, action);
        QFETCH(bool, allowed);
        QFETCH(bool, trashRow);
        QTreeView view;
        QStandardItemModel model(0, 5);
        model.appendRow(fileRow(QStringLiteral("a.txt"), QStringLiteral("a.txt"), false));
        model.appendRow(fileRow(QStringLiteral("b.txt"), QStringLiteral("b.txt"), false));
        model.item(1)->setData(trashRow, InTrashRole);
        view.setModel(&model);
        view.setSelectionBehavior(QAbstractItemView::SelectRows);
        view.header()->resizeSection(4, 300);
        QList<QPair<int, int>> ran;
        auto *delegate = new FileRowDelegate(
            &view, [&ran](const QModelIndex &row, int kind) { ran.append({row.row() * 10 + row.column(), kind}); },
            [allowed](const QModelIndex &, int) { return allowed; });
        view.setItemDelegate(delegate);
        view.resize(1200, 300);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // Row 0 is current while the clicks go to row 1, so a click that reaches the view shows up
        // as a change of row.
        view.setCurrentIndex(model.index(0, 0));

        const QRect cell = view.visualRect(model.index(1, 4));
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, FileRowDelegate::actionIconRect(cell, action).center());
        if (trashRow) {
            // Trash rows show only the menu icon: the click selects the row as any click would.
            QVERIFY(ran.isEmpty());
            QCOMPARE(view.currentIndex().row(), 1);
            return;
        }
        // A refused action runs nothing, but its click must not fall through to the view either,
        // as the checks below show.
        const QList<QPair<int, int>> expected = allowed ? QList<QPair<int, int>>{{10, action}} : QList<QPair<int, int>>();
        QCOMPARE(ran, expected);
        // Swallowed either way: the row under the icon did not become the selected one.
        QCOMPARE(view.currentIndex().row(), 0);
        QCOMPARE(view.selectionModel()->selectedRows().size(), 1);
        QCOMPARE(view.selectionModel()->selectedRows().first().row(), 0);
    }

    void activeView()
    {
        writePreferences({{QStringLiteral("viewMode"), QStringLiteral("tiles")}});
        PavoroFileBrowser browser(_state.get());
        QCOMPARE(browser.activeView(), browser._fileTiles);
        browser.showWorkspacesOverview();
        QVERIFY(browser.isWorkspacesOverview());
        // The catalogue has a view mode of its own: the tiles here come from its default and not
        // from the stored "tiles" of the files.
        QCOMPARE(browser.activeView(), browser._workspaceTiles);
        browser.setWorkspaceViewMode(true, false);
        QCOMPARE(browser.activeView(), browser._workspaceTable);
        browser.showPersonal();
        // Back among the files the earlier choice still holds, although the catalogue was switched
        // to its table in between.
        QCOMPARE(browser.activeView(), browser._fileTiles);
        browser.setViewMode(1, false);
        // Mode 1 is the condensed table, which is the same widget as the normal one.
        QCOMPARE(browser.activeView(), browser._fileTable);
    }

    void activateNotSyncableShare()
    {
        PavoroFileBrowser browser(_state.get());
        browser.showShares();
        QVERIFY(listingDone(browser));
        QSignalSpy sections(&browser, &PavoroFileBrowser::sectionChanged);
        auto row = fileRow(QStringLiteral("Plans"), QStringLiteral("Plans"), true, QStringLiteral("s"));
        row.first()->setData(true, NotSyncableRole);
        addAndSelect(browser, row);
        // A value no navigation would produce, so the check below shows that the path was not
        // touched at all.
        browser._path = QStringLiteral("before");

        browser.activateItem();
        // The user gets an explanation in the status line instead of an empty folder or no
        // reaction.
        QCOMPARE(browser._statusLabel->text(), QStringLiteral("Open this share on the web to enable syncing with this device."));
        QCOMPARE(browser._path, QStringLiteral("before"));
        QCOMPARE(browser.section(), PavoroFileBrowser::Section::Shares);
        QVERIFY(sections.isEmpty());
    }

    void activateFolderSwitchesSpace_data()
    {
        QTest::addColumn<int>("section");
        QTest::addColumn<bool>("ownShares");
        QTest::addColumn<int>("expectedSection");
        QTest::addColumn<QString>("expectedSpace");
        QTest::newRow("favorite in a workspace") << int(PavoroFileBrowser::Section::Favorites) << false << int(PavoroFileBrowser::Section::Workspaces)
                                                 << QStringLiteral("w1");
        QTest::newRow("own share in the personal space") << int(PavoroFileBrowser::Section::Shares) << true << int(PavoroFileBrowser::Section::Personal)
                                                         << QStringLiteral("p1");
        QTest::newRow("shared with me") << int(PavoroFileBrowser::Section::Shares) << false << int(PavoroFileBrowser::Section::Shares) << QStringLiteral("current");
    }

    // Favorites and own shares collect items from several spaces, so opening a folder there has to
    // move the page to the space that holds it. The type of that space decides the section:
    // "personal" leads to Personal, "project" to Workspaces. A folder shared by others stays in
    // Shares and keeps the current space.
    void activateFolderSwitchesSpace()
    {
        QFETCH(int, section);
        QFETCH(bool, ownShares);
        QFETCH(int, expectedSection);
        QFETCH(QString, expectedSpace);
        QVERIFY(serveDrives({graphDrive(QStringLiteral("p1"), QStringLiteral("personal")), graphDrive(QStringLiteral("w1"), QStringLiteral("project"))}));
        // In the last row the item names "w1" as its space, yet the page has to stay at "current".
        // With equal ids this row could not tell the two apart.
        const QString spaceId = expectedSpace == QLatin1String("current") ? QStringLiteral("w1") : expectedSpace;

        PavoroFileBrowser browser(_state.get());
        browser.setCurrentSection(static_cast<PavoroFileBrowser::Section>(section));
        QVERIFY(listingDone(browser));
        browser._listingOwnShares = ownShares;
        browser._spaceId = QStringLiteral("current");
        addAndSelect(browser, fileRow(QStringLiteral("Reports"), QStringLiteral("docs/Reports"), true, spaceId));
        QSignalSpy sections(&browser, &PavoroFileBrowser::sectionChanged);
        _net.server().clearRequests();

        browser.activateItem();
        QCOMPARE(int(browser.section()), expectedSection);
        QCOMPARE(browser._spaceId, expectedSpace);
        QCOMPARE(browser._path, QStringLiteral("docs/Reports"));
        // One signal when the section changes and none when it stays, so listeners do not react to
        // opening a folder.
        QCOMPARE(sections.size(), expectedSection == section ? 0 : 1);
    }

    void activateRefusedWhileBusyOrInTrash()
    {
        PavoroFileBrowser browser(_state.get());
        addAndSelect(browser, fileRow(QStringLiteral("Reports"), QStringLiteral("Reports"), true));
        QPointer<SimpleNetworkJob> listing = new SimpleNetworkJob(_account.get(), _account->url(), QStringLiteral("a"), "PROPFIND", QByteArray());
        // Stands for a running listing, during which the rows shown may be about to be replaced.
        // Opening one of them is refused.
        browser._listingJob = listing.data();
        browser.activateItem();
        QVERIFY(browser._path.isEmpty());
        listing->abort();
        // The pointer becomes null once the aborted job is gone. The next part needs the page to
        // be idle, or its refusal could still be due to the listing.
        QTRY_VERIFY(!browser._listingJob);

        browser.showTrash();
        addAndSelect(browser, fileRow(QStringLiteral("Old"), QStringLiteral("Old"), true));
        // A folder in the trash cannot be entered, even with nothing running.
        browser.activateItem();
        QVERIFY(browser._path.isEmpty());

        browser.showPersonal();
        addAndSelect(browser, fileRow(QStringLiteral("Docs"), QStringLiteral("Docs"), true));
        // The Open button opens the selected item.
        browser._openButton->click();
        QCOMPARE(browser._path, QStringLiteral("Docs"));
    }

    void filesProxyOrder_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<bool>("descending");
        QTest::addColumn<bool>("recentFirst");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("A-Z") << 0 << false << false << QStringList{"A-dir", "b-dir", "a.txt", "B.txt", "c.txt"};
        // The direction applies inside the two groups, folders and files, and not to the order of
        // the groups.
        QTest::newRow("Z-A keeps folders first") << 0 << true << false << QStringList{"b-dir", "A-dir", "c.txt", "B.txt", "a.txt"};
        // "c.txt" and "a.txt" are both 10 large, so the name decides, in descending order as well.
        // "B.txt" has no known size and stays at the end here and in the ascending row below,
        // which a plain comparison with -1 could not do.
        QTest::newRow("largest, unknown size last") << 1 << true << false << QStringList{"b-dir", "A-dir", "c.txt", "a.txt", "B.txt"};
        QTest::newRow("smallest, unknown size last") << 1 << false << false << QStringList{"A-dir", "b-dir", "a.txt", "c.txt", "B.txt"};
        QTest::newRow("oldest, unknown date last") << 2 << false << false << QStringList{"A-dir", "b-dir", "c.txt", "a.txt", "B.txt"};
        // "a.txt" has been opened and leads. The other two have the stamp 0 and are ordered by
        // date, where "c.txt" has one and "B.txt" does not.
        QTest::newRow("recent, never opened by date") << 2 << true << true << QStringList{"b-dir", "A-dir", "a.txt", "c.txt", "B.txt"};
    }

    void filesProxyOrder()
    {
        QFETCH(int, column);
        QFETCH(bool, descending);
        QFETCH(bool, recentFirst);
        QFETCH(QStringList, expected);
        const QDateTime earlier(QDate(2024, 1, 1), QTime(8, 0), Qt::UTC);
        QStandardItemModel model(0, 5);
        // The rows are added in an order that matches none of the expected ones, so an unsorted
        // proxy fails in every case.
        model.appendRow(sortedRow(QStringLiteral("c.txt"), false, 10, earlier, 0));
        model.appendRow(sortedRow(QStringLiteral("b-dir"), true, -1, QDateTime(), 0));
        model.appendRow(sortedRow(QStringLiteral("B.txt"), false, -1, QDateTime(), 0));
        model.appendRow(sortedRow(QStringLiteral("a.txt"), false, 10, earlier.addDays(1), 5));
        model.appendRow(sortedRow(QStringLiteral("A-dir"), true, -1, QDateTime(), 0));
        FilesProxy proxy(nullptr);
        proxy.setSourceModel(&model);
        proxy.setSortRole(SortKeyRole);
        proxy.setSortCaseSensitivity(Qt::CaseInsensitive);
        proxy.setRecentFirst(recentFirst);
        proxy.sort(column, descending ? Qt::DescendingOrder : Qt::AscendingOrder);
        QCOMPARE(namesOf(proxy), expected);
    }

    void filesProxyShareFilters_data()
    {
        QTest::addColumn<bool>("shares");
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("hiddenFilter");
        QTest::addColumn<bool>("showHidden");
        QTest::addColumn<QString>("sharer");
        QTest::addColumn<QStringList>("expected");
        // Sets every filter to a value that would hide something, and still expects all rows,
        // because the page is not in Shares.
        QTest::newRow("outside Shares nothing filters") << false << 2 << true << true << QStringLiteral("u1") << QStringList{"doc", "hidden", "team"};
        QTest::newRow("folders only") << true << 2 << false << false << QString() << QStringList{"team"};
        // Type 1 means files and 2 means folders, with 0 for both. The hidden share appears here
        // because the filter for hidden shares is off.
        QTest::newRow("files only") << true << 1 << false << false << QString() << QStringList{"doc", "hidden"};
        QTest::newRow("visible shares") << true << 0 << true << false << QString() << QStringList{"doc", "team"};
        QTest::newRow("hidden shares") << true << 0 << true << true << QString() << QStringList{"hidden"};
        // Both filters have to hold: "hidden" is from the same sharer but is left out as hidden.
        QTest::newRow("visible shares of one sharer") << true << 0 << true << false << QStringLiteral("u1") << QStringList{"doc"};
    }

    void filesProxyShareFilters()
    {
        QFETCH(bool, shares);
        QFETCH(int, type);
        QFETCH(bool, hiddenFilter);
        QFETCH(bool, showHidden);
        QFETCH(QString, sharer);
        QFETCH(QStringList, expected);
        QStandardItemModel model(0, 5);
        const auto addShare = [&model](const QString &name, bool folder, bool hidden, const QStringList &sharers) {
            auto row = fileRow(name, name, folder);
            row.first()->setData(hidden, HiddenShareRole);
            row.first()->setData(sharers, SharerIdsRole);
            model.appendRow(row);
        };
        addShare(QStringLiteral("doc"), false, false, {QStringLiteral("u1")});
        addShare(QStringLiteral("hidden"), false, true, {QStringLiteral("u1")});
        // The id "u11" contains "u1". The sharer filter for "u1" must not find this row, so whole
        // ids have to be compared.
        addShare(QStringLiteral("team"), true, false, {QStringLiteral("u2"), QStringLiteral("u11")});
        FilesProxy proxy(nullptr);
        proxy.setSourceModel(&model);
        proxy.setSharesSection(shares);
        proxy.setTypeFilter(type);
        proxy.setHiddenFilterActive(hiddenFilter);
        proxy.setShowHidden(showHidden);
        proxy.setSharerFilter(sharer);
        // The setters above are followed by one refilter, which applies them together. No sort is
        // set, so the names come in the order they were added.
        proxy.refilter();
        QCOMPARE(namesOf(proxy), expected);
    }

    void workspaceHeaderBoxFollowsScrolling()
    {
        PavoroFileBrowser browser(_state.get());
        QTreeView *table = browser._workspaceTable;
        // Taken out of the page, the table becomes a window of its own that can be shown and sized
        // without the rest.
        table->setParent(nullptr);
        for (int row = 0; row < 3; ++row) {
            browser._workspaceModel->appendRow({new QStandardItem(QStringLiteral("Workspace %1").arg(row)), new QStandardItem, new QStandardItem,
                new QStandardItem, new QStandardItem, new QStandardItem});
        }
        table->header()->setSectionResizeMode(0, QHeaderView::Fixed);
        // The first column is wider than the 400-pixel table, which is what gives it room to
        // scroll sideways.
        table->header()->resizeSection(0, 900);
        table->resize(400, 200);
        table->show();
        QVERIFY(QTest::qWaitForWindowExposed(table));
        QCheckBox *box = browser._workspaceHeaderCheckBox;
        QCOMPARE(box->size(), QSize(22, 22));
        QCOMPARE(box->x(), 8);
        // Centred in the header: half of the height left over after the 22 pixels of the box.
        QCOMPARE(box->y(), (table->header()->height() - 22) / 2);
        table->horizontalScrollBar()->setValue(100);
        QCOMPARE(box->x(), table->header()->sectionViewportPosition(0) + 8);
        // Scrolling by 100 moves the column to -100, and the box keeps its distance of 8: -100 + 8
        // = -92. A box that stayed in place would seem to belong to another column.
        QCOMPARE(box->x(), -92);
        // The page still points at its table and filters its viewport's events: the table goes with the page.
        table->setParent(&browser);
    }

    void selectedIndexNeedsExactlyOneRow()
    {
        PavoroFileBrowser browser(_state.get());
        // With nothing selected there is no index, so callers have to check isValid() before they
        // use it.
        QVERIFY(!browser.selectedIndex().isValid());
        // Kept while a second row is added. It stays right because the page sorts by name and "b"
        // goes after "a".
        const QModelIndex first = addAndSelect(browser, fileRow(QStringLiteral("a"), QStringLiteral("a"), false));
        QCOMPARE(browser.selectedIndex().data(ItemPathRole).toString(), QStringLiteral("a"));
        const QModelIndex second = addAndSelect(browser, fileRow(QStringLiteral("b"), QStringLiteral("b"), false));
        QCOMPARE(browser.selectedIndex().data(ItemPathRole).toString(), QStringLiteral("b"));
        browser._fileTable->selectionModel()->select(first, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        // Two selected rows give an invalid index rather than the first or the current one, so an
        // action meant for one file cannot pick a file by chance.
        QVERIFY(!browser.selectedIndex().isValid());
        Q_UNUSED(second)
    }

    void selectedUrlFallsBackToTheSpace()
    {
        auto browser = listingPage(QString());
        QCOMPARE(browser->selectedUrl(), browser->_spaceDavUrl);
        auto row = fileRow(QStringLiteral("a"), QStringLiteral("a"), false);
        addAndSelect(*browser, row);
        // A row is selected but carries no address of its own, and the address of the open space
        // is used.
        QCOMPARE(browser->selectedUrl(), browser->_spaceDavUrl);
        const QUrl other(QStringLiteral("https://127.0.0.1/dav/spaces/w1"));
        // The item belongs to the model since it was appended, so setting the role here changes
        // the row already shown and selected.
        row.first()->setData(other, BaseUrlRole);
        // An item from another space has to be reached there, so the row's own address wins over
        // that of the page.
        QCOMPARE(browser->selectedUrl(), other);
    }
};

// Supplies the program's main(). As the class with Q_OBJECT is declared in this .cpp, its
// generated .moc must be included in the same place.
VX_TEST_MAIN(TestPavoroFileBrowser)
#include "testpavorofilebrowser.moc"
