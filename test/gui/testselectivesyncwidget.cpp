// The selective-sync tree against trees of the loopback server: the listing
// request, the merge of listings (exclusions, order, sizes, messages), the
// initial states from a block list, the propagation of check states and the
// block list the states give back.

#include "foldermanfixture.h"

#include "gui/FoldersGui/selectivesynctreeviewitem.h"
#include "gui/FoldersGui/selectivesyncwidget.h"

#include "common/utility.h"
#include "libsync/account.h"
#include "libsync/configfile.h"
#include "libsync/networkjobs/privatenamespace.h"
#include "libsync/networkjobs/propfindjob.h"

#include "server/httpresponse.h"
#include "server/testserver.h"
#include "support/screenshot.h"
#include "support/testmain.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QTreeWidget>

using namespace VXS;
using namespace VXS::Test;

namespace {
// Used both as the folder name under server/ on disk and as the last segment of the DAV path, so
// the two have to stay the same.
const QString spaceId = QStringLiteral("t");
const QString rootName = QStringLiteral("Everything");

// Gives "/dav/spaces/t/". The trailing slash matters, since the tests append child names directly
// and compare the recorded path exactly.
QString rootPath()
{
    return QStringLiteral("/dav/spaces/%1/").arg(spaceId);
}

// Lists direct children in their current display order, so comparing the result checks sorting as
// well as content.
QStringList childNames(const QTreeWidgetItem *item)
{
    QStringList names;
    for (int i = 0; i < item->childCount(); ++i) {
        names.append(item->child(i)->text(0));
    }
    return names;
}

// Looks at direct children only and gives null when the name is missing. Call it after the
// parent's listing has arrived, as callers use the result directly.
QTreeWidgetItem *childNamed(const QTreeWidgetItem *item, const QString &name)
{
    for (int i = 0; i < item->childCount(); ++i) {
        if (item->child(i)->text(0) == name) {
            return item->child(i);
        }
    }
    return nullptr;
}

using Set = QSet<QString>;
}

// Each test builds the server's tree or scripts a reply first, then calls listed(), waits with
// rootOf() and expands folders as needed. Check states are read back from the tree items and
// compared with createBlackList(). The items belong to the widget's tree, so the widget must
// outlive the pointers to them.
class TestSelectiveSyncWidget : public QObject
{
    Q_OBJECT

    FolderManFixture _fixture;

    /** Makes the folders (and files of the given sizes) in the served space's tree. */
    void makeTree(const QStringList &folders, const QMap<QString, qint64> &files = {})
    {
        const QString root = _fixture.path(QStringLiteral("server/") + spaceId);
        for (const QString &folder : folders) {
            // Missing parents are made too, so "b10/inner" also creates "b10". A failing QVERIFY
            // records the failure but leaves only this helper, not the calling test.
            QVERIFY(QDir(root).mkpath(folder));
        }
        // Files come after folders because opening a file does not create its directory. Resizing
        // gives the wanted size without writing content.
        for (auto it = files.cbegin(); it != files.cend(); ++it) {
            QFile file(root + QLatin1Char('/') + it.key());
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.resize(it.value()));
        }
    }

    QUrl davUrl() const { return Utility::concatUrlPath(_fixture.account()->url(), rootPath()); }

    /** A shown widget listing the space root from the old block list. */
    std::unique_ptr<SelectiveSyncWidget> listed(const Set &oldBlackList = {})
    {
        // The address is set before the folder info, and the old block list goes in with the
        // latter. Showing the widget lets tests check isVisible() on its label, which is false for
        // a child of a hidden window.
        auto widget = std::make_unique<SelectiveSyncWidget>(_fixture.account());
        widget->setDavUrl(davUrl());
        widget->setFolderInfo(QString(), rootName, oldBlackList);
        widget->resize(widget->sizeHint().width(), 300);
        widget->show();
        return widget;
    }

    /** Waits until the listing made a root item. */
    static QTreeWidgetItem *rootOf(SelectiveSyncWidget *widget)
    {
        // The wait's result is not used: after a timeout topLevelItem(0) gives null, which the
        // callers check. Situations that make no root item cannot use this helper.
        QTest::qWaitFor([widget] { return widget->folderTree()->topLevelItemCount() > 0; }, 30000);
        return widget->folderTree()->topLevelItem(0);
    }

    /** Expands an item and waits until its listing arrived (a new request ended). */
    bool expand(QTreeWidgetItem *item, int childCount)
    {
        item->setExpanded(true);
        // The count must match exactly, so an unexpected extra child ends in a timeout and false.
        // With a count the item already has, this returns at once, which makes it useless for a
        // folder without children.
        return QTest::qWaitFor([item, childCount] { return item->childCount() == childCount; }, 30000);
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(_fixture.start());
        // The account is connected after the server starts, and davUrl() needs that account's
        // address.
        QVERIFY(_fixture.connectAccount());
        _fixture.drive(spaceId);
    }

    void cleanup()
    {
        // mergeShowsRelativeSortedFolders() writes this file. Removing it here, which also happens
        // after a failed test, keeps its pattern from hiding folders in later tests.
        QFile::remove(ConfigFile().excludeFile(ConfigFile::UserScope));
        _fixture.stop();
    }

    void listingRequest()
    {
        makeTree({QStringLiteral("A")});
        // Drops the requests made while connecting the account, so the search below sees those
        // from the widget onward.
        _fixture.server()->clearRequests();
        auto widget = listed();
        QVERIFY(rootOf(widget.get()));
        // One local list supplies both the search range and the end iterator compared below.
        const auto requests = _fixture.server()->requests();
        const auto listing = std::find_if(requests.cbegin(), requests.cend(), [](const RecordedRequest &r) { return r.method == "PROPFIND"; });
        QVERIFY(listing != requests.cend());
        QCOMPARE(listing->path, rootPath());
        // Depth 1 asks for the folder and its direct children, which is why deeper levels need a
        // request when expanded.
        QCOMPARE(listing->header("Depth"), QByteArray("1"));
        QCOMPARE(listing->body, PropfindJob::requestBody({QByteArrayLiteral("resourcetype"), privateProperty("size")}));
        // The body above is compared with the job's own builder, so the property order is checked
        // separately on the text.
        QVERIFY(listing->body.indexOf("resourcetype") < listing->body.indexOf("size"));
        QVERIFY(widget->loadingLabel()->isHidden());
        // expandedTo() takes the larger value per side, so equality means at least 600 by 600. A
        // hint of 500 by 700 would become 600 by 700 and fail.
        QCOMPARE(widget->sizeHint().expandedTo(QSize(600, 600)), widget->sizeHint());
    }

    void mergeShowsRelativeSortedFolders()
    {
        // The user's exclude list leaves out "skipped" folders; hidden folders stay out as well.
        QFile userList(ConfigFile().excludeFile(ConfigFile::UserScope));
        QVERIFY(QDir().mkpath(QFileInfo(userList).absolutePath()));
        QVERIFY(userList.open(QIODevice::WriteOnly));
        userList.write("skipped*\n");
        // Closing flushes the pattern to disk before the widget is created.
        userList.close();
        makeTree({QStringLiteral("b10/inner"), QStringLiteral("B9"), QStringLiteral("a"), QStringLiteral(".hidden"), QStringLiteral("skipped-folder")},
            {{QStringLiteral("b10/inner/f"), 2000}, {QStringLiteral("top-file"), 5}});
        auto widget = listed();
        auto *root = rootOf(widget.get());
        QVERIFY(root);
        QCOMPARE(root->text(0), rootName);
        // Paths in the items are relative to the space root, so the root's own path is empty while
        // its label is the given name.
        QCOMPARE(root->data(0, Qt::UserRole).toString(), QString());
        QVERIFY(root->toolTip(0).isEmpty());
        QVERIFY(root->isExpanded());
        QCOMPARE(root->checkState(0), Qt::Checked);
        // Capitals sort before small letters here: "B" is 66, "a" is 97 and "b" is 98. An order
        // ignoring case would put "a" first.
        QCOMPARE(childNames(root), (QStringList{QStringLiteral("B9"), QStringLiteral("a"), QStringLiteral("b10")}));
        auto *b10 = childNamed(root, QStringLiteral("b10"));
        QCOMPARE(b10->data(0, Qt::UserRole).toString(), QStringLiteral("b10"));
        QCOMPARE(b10->toolTip(0), QStringLiteral("b10"));
        // The 2000 bytes lie one level deeper, in b10/inner/f, so a folder's size covers its whole
        // subtree.
        QCOMPARE(b10->data(1, Qt::UserRole).toLongLong(), 2000);
        QCOMPARE(b10->text(1), Utility::octetsToString(2000));
        // The listing does not tell whether b10 has subfolders, so the expander is shown until
        // expanding finds out.
        QCOMPARE(b10->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
        // 2000 bytes below b10 plus 5 for top-file give 2005. The file counts towards the size
        // although it gets no item.
        QCOMPARE(root->data(1, Qt::UserRole).toLongLong(), 2005);

        QVERIFY(expand(b10, 1));
        QCOMPARE(b10->child(0)->data(0, Qt::UserRole).toString(), QStringLiteral("b10/inner"));
        // With everything checked there is nothing to leave out, so the block list is empty.
        QCOMPARE(widget->createBlackList(), Set());
    }

    void scriptedListingWithoutSizes()
    {
        // Both responses carry a resource type but no size property, the case the real tree does
        // not produce.
        const QByteArray body = "<?xml version=\"1.0\"?><d:multistatus xmlns:d=\"DAV:\">"
                                "<d:response><d:href>"
            + rootPath().toUtf8()
            + "</d:href><d:propstat><d:prop><d:resourcetype><d:collection/></d:resourcetype></d:prop>"
              "<d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response>"
              "<d:response><d:href>"
            + rootPath().toUtf8()
            + "Unsized/</d:href><d:propstat><d:prop><d:resourcetype><d:collection/></d:resourcetype></d:prop>"
              "<d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response></d:multistatus>";
        _fixture.server()->setReply("PROPFIND", rootPath(), HttpResponse::make(207, body, "application/xml; charset=utf-8"));
        auto widget = listed();
        auto *root = rootOf(widget.get());
        QVERIFY(root);
        QVERIFY(root->text(1).isEmpty());
        // For the root a missing size stays unknown, with neither text nor data. For the child
        // below it counts as 0 bytes and is shown that way.
        QVERIFY(!root->data(1, Qt::UserRole).isValid());
        QCOMPARE(root->childCount(), 1);
        QCOMPARE(root->child(0)->text(1), Utility::octetsToString(0));
        QCOMPARE(root->child(0)->data(1, Qt::UserRole).toLongLong(), 0);
    }

    void listingMessages_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QString>("message");
        const QString none = QStringLiteral("Currently there are no subfolders on the server.");
        QTest::newRow("missing folder") << QStringLiteral("404") << none;
        // Among these rows only a real failure gets the error text. A missing folder reads the
        // same as one without subfolders.
        QTest::newRow("server error") << QStringLiteral("500") << QStringLiteral("An error occurred while loading the list of subfolders.");
        QTest::newRow("only files") << QStringLiteral("files") << none;
        QTest::newRow("only excluded") << QStringLiteral("hidden") << none;
    }

    void listingMessages()
    {
        QFETCH(QString, situation);
        QFETCH(QString, message);
        if (situation == QLatin1String("404")) {
            // Removing the space's folder makes the server itself answer that the path is missing,
            // so no reply is scripted.
            QVERIFY(QDir(_fixture.path(QStringLiteral("server/") + spaceId)).removeRecursively());
        } else if (situation == QLatin1String("500")) {
            _fixture.server()->setReply("PROPFIND", rootPath(), HttpResponse::make(500, "broken"));
        } else if (situation == QLatin1String("files")) {
            makeTree({}, {{QStringLiteral("file"), 10}});
        } else {
            // The hidden folder is filtered out, which leaves nothing to show although the server
            // did list a folder.
            makeTree({QStringLiteral(".hidden")});
        }
        auto widget = listed();
        // Waits for the text and not for a root item, because none is made in these situations.
        QVERIFY(QTest::qWaitFor([&] { return widget->loadingLabel()->text() == message; }, 30000));
        QVERIFY(widget->loadingLabel()->isVisible());
        QCOMPARE(widget->folderTree()->topLevelItemCount(), 0);
        QCOMPARE(widget->createBlackList(), Set());
    }

    void everythingDeselected()
    {
        makeTree({QStringLiteral("A/inner"), QStringLiteral("B")});
        // A block list of "/" stands for everything being left out.
        auto widget = listed({QStringLiteral("/")});
        auto *root = rootOf(widget.get());
        QVERIFY(root);
        // The root has no unchecked state of its own, so it is partly checked above two unchecked
        // folders.
        QCOMPARE(root->checkState(0), Qt::PartiallyChecked);
        QCOMPARE(root->child(0)->checkState(0), Qt::Unchecked);
        QCOMPARE(root->child(1)->checkState(0), Qt::Unchecked);
        // The single "/" comes back as one entry for each top folder, each ending in a slash.
        QCOMPARE(widget->createBlackList(), (Set{QStringLiteral("A/"), QStringLiteral("B/")}));
        // An unchecked folder's subfolders are listed unchecked.
        QVERIFY(expand(root->child(0), 1));
        QCOMPARE(root->child(0)->child(0)->checkState(0), Qt::Unchecked);
        // Listing A/inner adds no entry, since "A/" already covers what lies below it.
        QCOMPARE(widget->createBlackList(), (Set{QStringLiteral("A/"), QStringLiteral("B/")}));
    }

    void nestedEntryKeptUntilListed()
    {
        makeTree({QStringLiteral("A/B"), QStringLiteral("A/C"), QStringLiteral("D")});
        auto widget = listed({QStringLiteral("A/B/")});
        auto *root = rootOf(widget.get());
        QVERIFY(root);
        auto *a = childNamed(root, QStringLiteral("A"));
        // A has no child items yet, so its partial state comes from the old entry "A/B/" below it,
        // and the root follows.
        QCOMPARE(a->checkState(0), Qt::PartiallyChecked);
        QCOMPARE(root->checkState(0), Qt::PartiallyChecked);
        QCOMPARE(childNamed(root, QStringLiteral("D"))->checkState(0), Qt::Checked);
        // No item for B exists at this point, so the entry has to be carried over from the old
        // list. Losing it would bring B back into the sync.
        QCOMPARE(widget->createBlackList(), Set{QStringLiteral("A/B/")});

        QVERIFY(expand(a, 2));
        QCOMPARE(childNamed(a, QStringLiteral("B"))->checkState(0), Qt::Unchecked);
        QCOMPARE(childNamed(a, QStringLiteral("C"))->checkState(0), Qt::Checked);
        // The same entry now comes from B's unchecked item, so listing a folder must neither drop
        // nor double it.
        QCOMPARE(widget->createBlackList(), Set{QStringLiteral("A/B/")});
        QVERIFY(!saveScreenshot(widget.get(), QStringLiteral("partial")).isEmpty());
    }

    void unlistedFolderKeepsOnlyItsOwnEntries()
    {
        // "AB/" does not lie below "A": selecting AB again must not leave it out.
        makeTree({QStringLiteral("A/x"), QStringLiteral("AB")});
        auto widget = listed({QStringLiteral("A/x/"), QStringLiteral("AB/")});
        auto *root = rootOf(widget.get());
        QVERIFY(root);
        auto *ab = childNamed(root, QStringLiteral("AB"));
        QCOMPARE(ab->checkState(0), Qt::Unchecked);
        // AB loses its own entry once checked, while the unlisted A keeps "A/x/". Matching old
        // entries against the bare prefix "A" would wrongly bring "AB/" back.
        ab->setCheckState(0, Qt::Checked);
        QCOMPARE(childNamed(root, QStringLiteral("A"))->checkState(0), Qt::PartiallyChecked);
        QCOMPARE(widget->createBlackList(), Set{QStringLiteral("A/x/")});
    }

    void propagation()
    {
        makeTree({QStringLiteral("A/only"), QStringLiteral("B/B1"), QStringLiteral("B/B2")});
        auto widget = listed();
        auto *root = rootOf(widget.get());
        QVERIFY(root);
        auto *a = childNamed(root, QStringLiteral("A"));
        auto *b = childNamed(root, QStringLiteral("B"));
        // Both folders are expanded first, because states can be set and checked only on items
        // that exist.
        QVERIFY(expand(a, 1));
        QVERIFY(expand(b, 2));

        // The only child unchecked: its parent is partly synced, not left out.
        a->child(0)->setCheckState(0, Qt::Unchecked);
        QCOMPARE(a->checkState(0), Qt::PartiallyChecked);
        QCOMPARE(root->checkState(0), Qt::PartiallyChecked);
        QCOMPARE(widget->createBlackList(), Set{QStringLiteral("A/only/")});

        // The last child checked again: checked up two levels.
        a->child(0)->setCheckState(0, Qt::Checked);
        QCOMPARE(a->checkState(0), Qt::Checked);
        QCOMPARE(root->checkState(0), Qt::Checked);

        // The root cannot be left out: it stays partly checked over unchecked children.
        root->setCheckState(0, Qt::Unchecked);
        QCOMPARE(root->checkState(0), Qt::PartiallyChecked);
        // Unchecking the root reaches the grandchildren too, although the root itself turns partly
        // checked.
        for (auto *item : {a, b, a->child(0), b->child(0), b->child(1)}) {
            QCOMPARE(item->checkState(0), Qt::Unchecked);
        }
        // An unchecked folder gives one entry and its children none, so "A/only/" does not appear
        // beside "A/".
        QCOMPARE(widget->createBlackList(), (Set{QStringLiteral("A/"), QStringLiteral("B/")}));

        // Checking a child of an unchecked folder makes the folder partly checked.
        b->child(0)->setCheckState(0, Qt::Checked);
        QCOMPARE(b->checkState(0), Qt::PartiallyChecked);
        // B is now partly checked, so its own entry gives way to those of its unchecked children.
        // B1 is checked and B2 is not, which leaves "B/B2/".
        QCOMPARE(widget->createBlackList(), (Set{QStringLiteral("A/"), QStringLiteral("B/B2/")}));

        // A checked folder checks everything below it.
        b->setCheckState(0, Qt::Checked);
        QCOMPARE(b->child(1)->checkState(0), Qt::Checked);
        // A was not touched since the root was unchecked, so its entry stays while B's are gone.
        QCOMPARE(widget->createBlackList(), Set{QStringLiteral("A/")});
    }

    void leafLosesIndicatorWhenExpanded()
    {
        makeTree({QStringLiteral("leaf"), QStringLiteral("other/inner")});
        auto widget = listed();
        auto *root = rootOf(widget.get());
        QVERIFY(root);
        auto *leaf = childNamed(root, QStringLiteral("leaf"));
        QCOMPARE(leaf->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
        // Makes the request caused by expanding the leaf the first one recorded, which the last
        // check relies on.
        _fixture.server()->clearRequests();
        leaf->setExpanded(true);
        // The child count is 0 before and after the listing, so the vanished indicator is the sign
        // that the reply was handled. The expand() helper would return too early here.
        QVERIFY(QTest::qWaitFor([leaf] { return leaf->childIndicatorPolicy() == QTreeWidgetItem::DontShowIndicator; }, 30000));
        QCOMPARE(leaf->childCount(), 0);
        // The folder is requested without a trailing slash, as /dav/spaces/t/leaf.
        QCOMPARE(_fixture.server()->requests().constFirst().path, rootPath() + QStringLiteral("leaf"));
    }

    void sortsSizesByBytes()
    {
        // Compared as text, the digits would give 1100, 20000, 900, so these sizes tell a numeric
        // sort from a textual one.
        makeTree({QStringLiteral("small"), QStringLiteral("middle"), QStringLiteral("large")},
            {{QStringLiteral("small/f"), 900}, {QStringLiteral("middle/f"), 1100}, {QStringLiteral("large/f"), 20000}});
        auto widget = listed();
        auto *root = rootOf(widget.get());
        QVERIFY(root);
        widget->folderTree()->sortByColumn(SelectiveSyncTreeViewItem::SizeColumn, Qt::AscendingOrder);
        // Descending size happens to equal the alphabetical order of the names, so this ascending
        // check is the one that rules out sorting by name.
        QCOMPARE(childNames(root), (QStringList{QStringLiteral("small"), QStringLiteral("middle"), QStringLiteral("large")}));
        widget->folderTree()->sortByColumn(SelectiveSyncTreeViewItem::SizeColumn, Qt::DescendingOrder);
        QCOMPARE(childNames(root), (QStringList{QStringLiteral("large"), QStringLiteral("middle"), QStringLiteral("small")}));
    }

    void goneAccountListsNothing()
    {
        makeTree({QStringLiteral("A")});
        // The widget gets no account, while davUrl() below still takes a valid address from the
        // fixture's account. The missing account is thus the one thing that differs.
        auto widget = std::make_unique<SelectiveSyncWidget>(nullptr);
        widget->setDavUrl(davUrl());
        _fixture.server()->clearRequests();
        widget->setFolderInfo(QStringLiteral("/"), rootName);
        // There is no event to wait for when nothing should happen, so a fixed pause gives a stray
        // request time to show up.
        QTest::qWait(200);
        QCOMPARE(widget->folderTree()->topLevelItemCount(), 0);
        // The label keeps its loading text, since no listing starts that could replace it with a
        // result or an error.
        QCOMPARE(widget->loadingLabel()->text(), QStringLiteral("Loading …"));
        QVERIFY(_fixture.server()->requests().isEmpty());
    }
};

VX_TEST_MAIN(TestSelectiveSyncWidget)
#include "testselectivesyncwidget.moc"
