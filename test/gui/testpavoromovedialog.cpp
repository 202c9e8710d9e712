// The move dialog on real widgets against the loopback server over TLS: its
// look and texts, the folder tree that lists each folder when first expanded,
// the destinations it refuses, and new folders created in place.

#include "gui/accounts/accountstate.h"
#include "gui/filebrowser/fileactionjob.h"
#include "gui/filebrowser/pavoromovedialog.h"

#include "libsync/account.h"

#include "server/testserver.h"
#include "support/modalanswer.h"
#include "support/networkfixture.h"
#include "support/screenshot.h"
#include "support/testcredentials.h"
#include "support/testmain.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtTest/QSignalSpy>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTreeWidget>

using namespace VXS;
using namespace VXS::Test;

namespace {

// Drives the move dialog against a local server that either serves a fresh temporary directory as
// the space or gives replies fixed by the test. The init slot builds directory, account and state
// for each test, and cleanup takes the state and account down again. Tests read the folder tree
// through its item roles for path, loaded flag and placeholder: they expand an item, wait for its
// loaded flag, then compare its children and the requests the server recorded. Held replies let a
// test look at the tree between a request and its answer. Event-loop waits matter throughout,
// since replies arrive only while events are processed.
constexpr int waitMsPavoroMoveDialog = 30000;
// Ends in a slash, so a path relative to the space can be appended directly; spaceUrl cuts the
// slash off.
const QString spacePrefixPavoroMoveDialog = QStringLiteral("/dav/spaces/p/");
// Starts with a blank because it is appended directly to a folder's name.
const QString currentMark = QStringLiteral(" (current location)");

QTreeWidget *treeOf(const QDialog &dialog)
{
    return dialog.findChild<QTreeWidget *>(QStringLiteral("moveDialogTree"));
}

// The tree's first top-level item stands for the space itself and has the empty path.
QTreeWidgetItem *rootOf(const QDialog &dialog)
{
    return treeOf(dialog)->topLevelItem(0);
}

QString textOf(const QDialog &dialog, const QString &objectName)
{
    return dialog.findChild<QLabel *>(objectName)->text();
}

QPushButton *moveButtonOf(const QDialog &dialog)
{
    return dialog.findChild<QPushButton *>(QStringLiteral("moveConfirmButton"));
}

// An item without this role gives an invalid QVariant, which reads as false.
bool isPlaceholder(const QTreeWidgetItem *item)
{
    return item->data(0, PavoroMoveDialog::PlaceholderRole).toBool();
}

// The flag means that listing has ended, not that it succeeded: failedListing expects it after an
// error as well.
bool isLoaded(const QTreeWidgetItem *item)
{
    return item->data(0, PavoroMoveDialog::FolderLoadedRole).toBool();
}

/** The folder children of an item, "path=text" each, in tree order; a placeholder shows as "…". */
QStringList childrenOf(const QTreeWidgetItem *item)
{
    QStringList children;
    for (int i = 0; i < item->childCount(); ++i) {
        const QTreeWidgetItem *child = item->child(i);
        // A folder "B/D" shows as "B/D=D", so one comparison covers both path and visible text.
        children.append(isPlaceholder(child) ? QStringLiteral("…") : child->data(0, PavoroMoveDialog::FolderPathRole).toString() + QLatin1Char('=') + child->text(0));
    }
    return children;
}

// Looks at direct children only and compares the whole path from the space root, so below B the
// new folder is "B/New", not "New". Returns null if there is no match.
QTreeWidgetItem *childWithPath(QTreeWidgetItem *item, const QString &path)
{
    for (int i = 0; i < item->childCount(); ++i) {
        if (!isPlaceholder(item->child(i)) && item->child(i)->data(0, PavoroMoveDialog::FolderPathRole).toString() == path) {
            return item->child(i);
        }
    }
    return nullptr;
}

/** A multistatus as the listing of a folder returns it: each entry (href, folder). */
QByteArray multistatusPavoroMoveDialog(const QList<QPair<QString, bool>> &entries)
{
    QString responses;
    for (const auto &[href, folder] : entries) {
        // The slash is excluded from encoding to keep the path segments apart. Both values go into
        // one arg call, which replaces the markers in a single pass, so an escape such as %20 in
        // the href is not taken for a marker.
        responses += QStringLiteral("<d:response><d:href>%1</d:href><d:propstat><d:prop><d:resourcetype>%2</d:resourcetype></d:prop>"
                                    "<d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response>")
                         .arg(QString::fromLatin1(QUrl::toPercentEncoding(href, "/")), folder ? QStringLiteral("<d:collection/>") : QString());
    }
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?><d:multistatus xmlns:d=\"DAV:\">%1</d:multistatus>").arg(responses).toUtf8();
}

HttpResponse listingReply(const QList<QPair<QString, bool>> &entries)
{
    // 207 is the WebDAV Multi-Status code, which goes with a multistatus body.
    return HttpResponse::make(207, multistatusPavoroMoveDialog(entries), "application/xml; charset=utf-8");
}

/** Types the name into the next name prompt and accepts it. */
ModalAnswer::Answer typeName(const QString &name)
{
    // Captures the name by value because the answer runs after this function has returned.
    return [name](QWidget *modal) {
        if (auto *field = modal->findChild<QLineEdit *>(QStringLiteral("inputDialogField"))) {
            field->setText(name);
        }
        if (auto *dialog = qobject_cast<QDialog *>(modal)) {
            // Accepts directly instead of clicking the button, so a blank name, for which OK may
            // be disabled, still reaches the move dialog's own check.
            dialog->accept();
        }
    };
}

} // namespace

class TestPavoroMoveDialog : public QObject
{
    Q_OBJECT

    NetworkFixture _net;
    std::unique_ptr<QTemporaryDir> _served;
    std::unique_ptr<Account> _account;
    // Built from a raw pointer to the account, so it has to be created after the account and
    // destroyed before it.
    std::unique_ptr<AccountState> _state;

    QUrl spaceUrl() const { return _net.tlsUrl(spacePrefixPavoroMoveDialog.chopped(1)); }

    // mkpath creates missing parents too, so "A/sub" also makes A.
    void makeFolders(const QStringList &paths)
    {
        for (const auto &path : paths) {
            QVERIFY(QDir(_served->path()).mkpath(path));
        }
    }

    // Opening a file creates no directories, so its folder must already exist.
    void makeFile(const QString &path)
    {
        QFile file(_served->filePath(path));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write("x"), 1);
    }

    // The empty display name makes the dialog take its title from the path. Without an account it
    // gets a null state but the same space URL.
    std::unique_ptr<PavoroMoveDialog> makeDialog(const QString &itemPath, bool folder, const PavoroMoveDialog::FolderList &known = {},
        const QString &spaceName = QString(), bool withAccount = true)
    {
        return std::make_unique<PavoroMoveDialog>(withAccount ? _state.get() : nullptr, spaceUrl(), spaceName, itemPath, QString(), folder, known);
    }

    /** Waits until the item's listing has ended. */
    static bool waitLoaded(const QTreeWidgetItem *item)
    {
        // Keeps processing events while it waits, so the reply can arrive, and returns false on
        // timeout. The item must outlive the wait.
        return QTest::qWaitFor([item] { return isLoaded(item); }, waitMsPavoroMoveDialog);
    }

    // Keeps the order of the server's record, so first() is the earliest request with that method.
    QList<RecordedRequest> sent(const QByteArray &method)
    {
        QList<RecordedRequest> requests;
        for (const auto &request : _net.server().requests()) {
            if (request.method == method) {
                requests.append(request);
            }
        }
        return requests;
    }

    /** Runs createNewFolder answering the prompt with name, and waits for the request it sends, if any. */
    void createFolder(PavoroMoveDialog &dialog, const QString &name)
    {
        // Must exist before createNewFolder, which does not return until its prompt has been
        // answered.
        ModalAnswer answer(typeName(name));
        dialog.createNewFolder();
        QVERIFY(answer.answered());
        // A refused name starts no job, and then there is nothing to wait for.
        if (auto *job = dialog.findChild<FileActionJob *>()) {
            QSignalSpy finished(job, &AbstractNetworkJob::finishedSignal);
            QVERIFY(finished.wait(waitMsPavoroMoveDialog));
        }
    }

private Q_SLOTS:
    void initTestCase() { VX_START_NETWORK(_net); }

    // Runs before each test and each data row, so folders created by one row are not there for the
    // next.
    void init()
    {
        _net.reset();
        // Replacing the pointer deletes the previous QTemporaryDir, which removes its directory
        // from disk.
        _served = std::make_unique<QTemporaryDir>();
        QVERIFY(_served->isValid());
        _net.server().serveDirectory(spacePrefixPavoroMoveDialog, _served->path());
        _account = makeTestAccount(_net.server(), true);
        _state = std::make_unique<AccountState>(_account.get());
    }

    // Qt Test calls this after a failed test too. The state goes first because it was built on the
    // account, and the replies set by a test are dropped so that they do not answer the next one.
    void cleanup()
    {
        _state.reset();
        _account.reset();
        _net.server().stopServing(spacePrefixPavoroMoveDialog);
        _net.server().clearReplies();
    }

    void lookAndTexts_data()
    {
        QTest::addColumn<QString>("spaceName");
        QTest::addColumn<QString>("shownName");
        // A space without a name is shown as "Personal" in the subtitle, the root item and the
        // destination text.
        QTest::newRow("personal space without a name") << QString() << QStringLiteral("Personal");
        QTest::newRow("named space") << QStringLiteral("Team \"A\"") << QStringLiteral("Team \"A\"");
    }

    // A file at the space root: the root is its present folder, and no place to move it to.
    void lookAndTexts()
    {
        QFETCH(QString, spaceName);
        QFETCH(QString, shownName);
        // The path has no slash, so the file's parent is the empty path, which is the root.
        auto dialog = makeDialog(QStringLiteral("report.txt"), false, {}, spaceName);
        QCOMPARE(dialog->objectName(), QStringLiteral("pavoroMoveDialog"));
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Move item"));
        QVERIFY(dialog->isModal());
        QVERIFY(!(dialog->windowFlags() & Qt::WindowContextHelpButtonHint));
        QCOMPARE(dialog->size(), QSize(480, 420));
        QCOMPARE(dialog->minimumSize(), QSize(420, 360));
        // The empty display name stands for the last segment of the path.
        QCOMPARE(textOf(*dialog, QStringLiteral("moveDialogTitle")), QStringLiteral("Move \"report.txt\""));
        QCOMPARE(textOf(*dialog, QStringLiteral("moveDialogSubtitle")), QStringLiteral("Select destination in %1").arg(shownName));
        QTreeWidgetItem *root = rootOf(*dialog);
        QCOMPARE(root->text(0), shownName + currentMark);
        QCOMPARE(root->data(0, PavoroMoveDialog::FolderPathRole).toString(), QString());
        QVERIFY(root->isExpanded());
        QCOMPARE(treeOf(*dialog)->currentItem(), root);
        QCOMPARE(textOf(*dialog, QStringLiteral("moveDialogDestination")), QStringLiteral("Current location: %1").arg(shownName));
        // Moving the file to where it already lies is refused, although the root is selected.
        QVERIFY(!moveButtonOf(*dialog)->isEnabled());
        QVERIFY(moveButtonOf(*dialog)->isDefault());
        for (const char *name : {"moveNewFolderButton", "moveCancelButton", "moveConfirmButton"}) {
            QCOMPARE(dialog->findChild<QPushButton *>(QLatin1String(name))->cursor().shape(), Qt::PointingHandCursor);
        }
        // These are the colours of the light set; darkColours checks the same rule for the dark
        // one.
        QVERIFY(dialog->styleSheet().contains(QLatin1String("QTreeWidget#moveDialogTree::item:selected { background-color: #DCFCE7; color: #15803D; }")));

        // Double-clicking the present folder does not accept.
        QSignalSpy accepted(dialog.get(), &QDialog::accepted);
        // Emitting the signal directly needs no mouse position, and the dialog's answer can be
        // checked right after it.
        Q_EMIT treeOf(*dialog)->itemDoubleClicked(root, 0);
        QCOMPARE(accepted.size(), 0);
        dialog->show();
        // Waits for the listing so that the picture shows the finished tree.
        QVERIFY(waitLoaded(root));
        // Blanks in the row name become hyphens: "named space" is saved as
        // "movedialog-named-space".
        QVERIFY(!saveScreenshot(dialog.get(), QStringLiteral("movedialog-") + QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-'))).isEmpty());
    }

    void darkColours()
    {
        const QPalette saved = QApplication::palette();
        QPalette dark = saved;
        dark.setColor(QPalette::Window, QColor(QStringLiteral("#202020")));
        // Set before the dialog is built, which then picks the dark colours: #202020 has a
        // lightness of 32.
        QApplication::setPalette(dark);
        auto dialog = makeDialog(QStringLiteral("a.txt"), false);
        // Restored before the first check, because a failing check returns from the test at once.
        QApplication::setPalette(saved);
        QVERIFY(dialog->styleSheet().contains(QLatin1String("QDialog#pavoroMoveDialog { background-color: #242528; }")));
        QVERIFY(dialog->styleSheet().contains(QLatin1String("QTreeWidget#moveDialogTree::item:selected { background-color: #2A3E31; color: #4ADE80; }")));
        QVERIFY(dialog->styleSheet().contains(QLatin1String("QPushButton#moveConfirmButton:disabled { background-color: #2E3033; color: #9AA19D; }")));
    }

    // Moving folder A: neither A nor anything below it is offered, A2 beside it is.
    void folderNeverInsideItself()
    {
        // A2 begins with the same letter as A, so a plain comparison of leading text would wrongly
        // drop it; the separator has to count.
        makeFolders({QStringLiteral("A/sub"), QStringLiteral("A2"), QStringLiteral("B")});
        makeFile(QStringLiteral("notes.txt"));
        // Both known folders are the moved one or lie inside it, so the tree starts without
        // children.
        auto dialog = makeDialog(QStringLiteral("A"), true, {{QStringLiteral("A"), QStringLiteral("A")}, {QStringLiteral("A/sub"), QStringLiteral("sub")}});
        QTreeWidgetItem *root = rootOf(*dialog);
        QCOMPARE(childrenOf(root), QStringList());
        QVERIFY(waitLoaded(root));
        QStringList children = childrenOf(root);
        // Sorted so that the result does not depend on the order in which the server lists the
        // directory.
        children.sort();
        // The file of the listing adds nothing.
        QCOMPARE(children, (QStringList{QStringLiteral("A2=A2"), QStringLiteral("B=B")}));

        const auto propfinds = sent("PROPFIND");
        // Only the root is listed; A2 and B wait until they are expanded.
        QCOMPARE(propfinds.size(), 1);
        // Depth 1 asks for the folder and its direct children, and the body asks for the type but
        // not for the etag, which the tree does not need.
        QCOMPARE(propfinds.first().header("Depth"), QByteArray("1"));
        QVERIFY(propfinds.first().body.contains("resourcetype"));
        QVERIFY(!propfinds.first().body.contains("getetag"));

        treeOf(*dialog)->setCurrentItem(childWithPath(root, QStringLiteral("A2")));
        QCOMPARE(textOf(*dialog, QStringLiteral("moveDialogDestination")), QStringLiteral("Destination: A2"));
        QVERIFY(moveButtonOf(*dialog)->isEnabled());
        QCOMPARE(dialog->selectedPath(), QStringLiteral("A2"));
        QSignalSpy accepted(dialog.get(), &QDialog::accepted);
        // Double-clicking a permitted destination accepts the dialog, unlike the present folder in
        // lookAndTexts.
        Q_EMIT treeOf(*dialog)->itemDoubleClicked(childWithPath(root, QStringLiteral("A2")), 0);
        QCOMPARE(accepted.size(), 1);
    }

    // A folder below the space root: its parent is the present folder, the root a destination.
    void currentFolderBelowTheRoot()
    {
        makeFolders({QStringLiteral("B/C"), QStringLiteral("B/D")});
        auto dialog = makeDialog(QStringLiteral("B/C"), true, {{QStringLiteral("B"), QStringLiteral("B")}});
        QTreeWidgetItem *root = rootOf(*dialog);
        QCOMPARE(root->text(0), QStringLiteral("Personal"));
        // The root is selected at the start and is not the present folder here, so it is offered
        // at once.
        QCOMPARE(textOf(*dialog, QStringLiteral("moveDialogDestination")), QStringLiteral("Destination: Personal"));
        QVERIFY(moveButtonOf(*dialog)->isEnabled());
        QTreeWidgetItem *b = childWithPath(root, QStringLiteral("B"));
        QVERIFY(b);
        QCOMPARE(b->text(0), QStringLiteral("B") + currentMark);
        treeOf(*dialog)->setCurrentItem(b);
        // Below the root the text includes the item's mark, giving "Current location: B (current
        // location)"; for the root it is shown without the mark.
        QCOMPARE(textOf(*dialog, QStringLiteral("moveDialogDestination")), QStringLiteral("Current location: B") + currentMark);
        QVERIFY(!moveButtonOf(*dialog)->isEnabled());

        b->setExpanded(true);
        QVERIFY(waitLoaded(b));
        // The server lists both B/C and B/D, but C is the folder being moved.
        QCOMPARE(childrenOf(b), QStringList{QStringLiteral("B/D=D")});
        QVERIFY(waitLoaded(root));
        // The root listing found B again and skipped it.
        QCOMPARE(childrenOf(root), QStringList{QStringLiteral("B=B") + currentMark});
    }

    // Known folders show before the root listing returns; the listing adds only the missing ones.
    void knownFoldersFirst()
    {
        // Of these entries only "A/" adds a folder, with its slash removed. The space itself, the
        // known B, the file, the deeper "B/deep", the path outside the space and ".." are all
        // skipped.
        const QList<QPair<QString, bool>> listing{{spacePrefixPavoroMoveDialog, true}, {spacePrefixPavoroMoveDialog + QStringLiteral("A/"), true}, {spacePrefixPavoroMoveDialog + QStringLiteral("B"), true},
            {spacePrefixPavoroMoveDialog + QStringLiteral("f.txt"), false}, {spacePrefixPavoroMoveDialog + QStringLiteral("B/deep"), true}, {QStringLiteral("/elsewhere/X"), true},
            {spacePrefixPavoroMoveDialog + QStringLiteral(".."), true}};
        // Held under both spellings, with and without the final slash, so the request is caught
        // whichever one it uses.
        for (const QString &path : {spacePrefixPavoroMoveDialog, spacePrefixPavoroMoveDialog.chopped(1)}) {
            _net.server().setHeldReply("PROPFIND", path, listingReply(listing));
        }
        // The entry with an empty path and the one with an empty name add nothing, so x appears
        // once. It carries the mark because the file lies in x.
        auto dialog = makeDialog(QStringLiteral("x/file.txt"), false,
            {{QStringLiteral("B"), QStringLiteral("B")}, {QStringLiteral("C"), QStringLiteral("C")}, {QString(), QStringLiteral("empty path")},
                {QStringLiteral("x"), QString()}, {QStringLiteral("x"), QStringLiteral("x")}});
        QTreeWidgetItem *root = rootOf(*dialog);
        QCOMPARE(childrenOf(root), (QStringList{QStringLiteral("B=B"), QStringLiteral("C=C"), QStringLiteral("x=x") + currentMark}));
        for (int i = 0; i < root->childCount(); ++i) {
            QVERIFY(!isLoaded(root->child(i)));
            // The placeholder child gives an unlisted folder something to expand.
            QCOMPARE(childrenOf(root->child(i)), QStringList{QStringLiteral("…")});
            QCOMPARE(root->child(i)->child(0)->text(0), QStringLiteral("Loading…"));
        }
        QVERIFY(QTest::qWaitFor([this] { return _net.server().heldReplies() == 1; }, waitMsPavoroMoveDialog));
        _net.server().releaseHeldReplies();
        QVERIFY(waitLoaded(root));
        // A comes last: new folders are appended behind the known ones, not sorted in.
        QCOMPARE(childrenOf(root), (QStringList{QStringLiteral("B=B"), QStringLiteral("C=C"), QStringLiteral("x=x") + currentMark, QStringLiteral("A=A")}));
    }

    // Expanding a folder again before its listing ended: two replies for one folder, its children once.
    void secondReplyAddsNothing()
    {
        const QString folder = spacePrefixPavoroMoveDialog + QStringLiteral("B");
        // The reply names B itself, a folder and a file, of which only B/x may become a child.
        _net.server().setHeldReply("PROPFIND", folder,
            listingReply({{folder, true}, {folder + QStringLiteral("/x"), true}, {folder + QStringLiteral("/y.txt"), false}}));
        auto dialog = makeDialog(QStringLiteral("a.txt"), false, {{QStringLiteral("B"), QStringLiteral("B")}});
        QTreeWidgetItem *b = childWithPath(rootOf(*dialog), QStringLiteral("B"));
        b->setExpanded(true);
        b->setExpanded(false);
        // B is not yet marked as loaded, so this second expansion sends a second request.
        b->setExpanded(true);
        QCOMPARE(childrenOf(b), QStringList{QStringLiteral("…")});
        QVERIFY(QTest::qWaitFor([this] { return _net.server().heldReplies() == 2; }, waitMsPavoroMoveDialog));
        // Lets one reply through while the other stays held, so the tree can be checked between
        // them.
        _net.server().releaseHeldReplies(1);
        QVERIFY(waitLoaded(b));
        QCOMPARE(childrenOf(b), QStringList{QStringLiteral("B/x=x")});
        _net.server().releaseHeldReplies();
        QVERIFY(QTest::qWaitFor([this] { return _net.server().heldReplies() == 0; }, waitMsPavoroMoveDialog));
        // The second reply should change nothing, so there is no condition to wait for; a fixed
        // time lets it arrive.
        QTest::qWait(200);
        QCOMPARE(childrenOf(b), QStringList{QStringLiteral("B/x=x")});
        // A listed folder is not listed again.
        b->setExpanded(false);
        b->setExpanded(true);
        // One request for the root and two for B; the last expansion added none.
        QCOMPARE(sent("PROPFIND").size(), 3);
    }

    void failedListing_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("404") << 404;
        QTest::newRow("500") << 500;
        // The status is a success, but the HTML body is no listing, so it has to end like an
        // error.
        QTest::newRow("200 without a multistatus") << 200;
    }

    // A failed listing leaves the folder empty and listed: no "Loading…" that never ends.
    void failedListing()
    {
        QFETCH(int, status);
        // Fixed for B only, so the root is still listed from the served directory.
        _net.server().setReply("PROPFIND", spacePrefixPavoroMoveDialog + QStringLiteral("B"), HttpResponse::make(status, "<html/>", "text/html"));
        auto dialog = makeDialog(QStringLiteral("a.txt"), false, {{QStringLiteral("B"), QStringLiteral("B")}});
        QTreeWidgetItem *b = childWithPath(rootOf(*dialog), QStringLiteral("B"));
        b->setExpanded(true);
        QVERIFY(waitLoaded(b));
        QCOMPARE(b->childCount(), 0);
        QCOMPARE(textOf(*dialog, QStringLiteral("moveDialogDestination")), QStringLiteral("Current location: Personal"));
    }

    // Without an account nothing is sent: the known folders stay, each folder becomes empty.
    void withoutAccount()
    {
        auto dialog = makeDialog(QStringLiteral("a.txt"), false, {{QStringLiteral("B"), QStringLiteral("B")}}, QString(), false);
        QTreeWidgetItem *root = rootOf(*dialog);
        // Checked without waiting: with no account the flag is already set when the constructor
        // returns.
        QVERIFY(isLoaded(root));
        QCOMPARE(childrenOf(root), QStringList{QStringLiteral("B=B")});
        QTreeWidgetItem *b = root->child(0);
        b->setExpanded(true);
        QVERIFY(isLoaded(b));
        QCOMPARE(b->childCount(), 0);

        treeOf(*dialog)->setCurrentItem(b);
        // The prompt is still shown and answered, but no job follows and the tree and selection
        // stay as they were.
        createFolder(*dialog, QStringLiteral("New"));
        QCOMPARE(b->childCount(), 0);
        QCOMPARE(treeOf(*dialog)->currentItem(), b);
        // Covers the root listing, the expansion of B and the new folder together.
        QVERIFY(_net.server().requests().isEmpty());
    }

    void newFolder_data()
    {
        QTest::addColumn<QString>("select");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("created");
        // An empty select value clears the selection, while "/" in the next row selects the root;
        // both create below the root.
        QTest::newRow("nothing selected: below the root") << QString() << QStringLiteral("New") << QStringLiteral("New");
        // Unless encoded, # would begin a fragment and % an escape in the URL, so the name tests
        // the path's encoding.
        QTest::newRow("root selected") << QStringLiteral("/") << QStringLiteral("ü #%") << QStringLiteral("ü #%");
        QTest::newRow("below B, blanks trimmed") << QStringLiteral("B") << QStringLiteral("  New  ") << QStringLiteral("B/New");
    }

    void newFolder()
    {
        QFETCH(QString, select);
        QFETCH(QString, typed);
        QFETCH(QString, created);
        makeFolders({QStringLiteral("B")});
        auto dialog = makeDialog(QStringLiteral("a.txt"), false, {{QStringLiteral("B"), QStringLiteral("B")}});
        QTreeWidgetItem *root = rootOf(*dialog);
        QVERIFY(waitLoaded(root));
        // Two of the three rows resolve to the root; the row for B looks up the known child.
        QTreeWidgetItem *parent = select.isEmpty() || select == QLatin1String("/") ? root : childWithPath(root, select);
        treeOf(*dialog)->setCurrentItem(select.isEmpty() ? nullptr : parent);
        // With nothing selected there is no destination to move to, yet a new folder can still be
        // created.
        if (select.isEmpty()) {
            QCOMPARE(textOf(*dialog, QStringLiteral("moveDialogDestination")), QStringLiteral("Select a folder"));
            QVERIFY(!moveButtonOf(*dialog)->isEnabled());
        }
        createFolder(*dialog, typed);

        const auto mkcols = sent("MKCOL");
        QCOMPARE(mkcols.size(), 1);
        // The recorded path is compared with the plain name, blanks trimmed: "  New  " below B
        // arrives as "B/New".
        QCOMPARE(mkcols.first().path, spacePrefixPavoroMoveDialog + created);
        QVERIFY(QFileInfo(_served->filePath(created)).isDir());
        QTreeWidgetItem *item = childWithPath(parent, created);
        QVERIFY(item);
        // The item shows only the last segment, so "B/New" appears as "New".
        QCOMPARE(item->text(0), created.section(QLatin1Char('/'), -1));
        // Marked as loaded without a listing of its own, since a folder just created has no
        // children.
        QVERIFY(isLoaded(item));
        QCOMPARE(item->childCount(), 0);
        QVERIFY(parent->isExpanded());
        QCOMPARE(treeOf(*dialog)->currentItem(), item);
        QCOMPARE(dialog->selectedPath(), created);
        QCOMPARE(textOf(*dialog, QStringLiteral("moveDialogDestination")), QStringLiteral("Destination: %1").arg(item->text(0)));
        QVERIFY(moveButtonOf(*dialog)->isEnabled());
        // Expanding the new folder lists nothing: it is known to be empty.
        QVERIFY(waitLoaded(parent));
        const auto listings = sent("PROPFIND").size();
        item->setExpanded(true);
        // Gives an unwanted request time to reach the server before the count is compared again.
        QTest::qWait(100);
        QCOMPARE(sent("PROPFIND").size(), listings);
        QCOMPARE(treeOf(*dialog)->currentItem(), item);
    }

    // The number is the count of MKCOL requests: 0 where the dialog refuses the name itself, 1
    // where the server has to.
    void newFolderRefused_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("requests");
        QTest::newRow("only blanks") << QStringLiteral("   ") << 0;
        QTest::newRow("a path") << QStringLiteral("x/y") << 0;
        QTest::newRow("a backslash") << QStringLiteral("x\\y") << 0;
        QTest::newRow("dot dot") << QStringLiteral("..") << 0;
        // B is already on disk, so the name passes the dialog's check and the server's refusal is
        // what is tested.
        QTest::newRow("exists already: 405") << QStringLiteral("B") << 1;
    }

    // A refused name or a refusing server changes nothing.
    void newFolderRefused()
    {
        QFETCH(QString, typed);
        QFETCH(int, requests);
        makeFolders({QStringLiteral("B")});
        // The root is not the present folder here, so it is selected as a normal destination when
        // the folder is tried.
        auto dialog = makeDialog(QStringLiteral("x/a.txt"), false);
        QTreeWidgetItem *root = rootOf(*dialog);
        QVERIFY(waitLoaded(root));
        // Taken after the root listing has ended, so a later difference can only come from the new
        // folder.
        const QStringList before = childrenOf(root);
        createFolder(*dialog, typed);
        QCOMPARE(sent("MKCOL").size(), requests);
        QCOMPARE(childrenOf(root), before);
        QCOMPARE(treeOf(*dialog)->currentItem(), root);
    }

    // A reply for an item whose dialog is gone reaches nothing.
    void closedWhileListing()
    {
        // Held so that the dialog can be destroyed while the request for B is still unanswered.
        _net.server().setHeldReply("PROPFIND", spacePrefixPavoroMoveDialog + QStringLiteral("B"), listingReply({{spacePrefixPavoroMoveDialog + QStringLiteral("B/x"), true}}));
        auto dialog = makeDialog(QStringLiteral("a.txt"), false, {{QStringLiteral("B"), QStringLiteral("B")}});
        childWithPath(rootOf(*dialog), QStringLiteral("B"))->setExpanded(true);
        QVERIFY(QTest::qWaitFor([this] { return _net.server().heldReplies() == 1; }, waitMsPavoroMoveDialog));
        // Deletes the dialog together with its tree items, including the one the reply was meant
        // for.
        dialog.reset();
        _net.server().releaseHeldReplies();
        // Nothing is compared afterwards: the test passes if the late reply is handled without
        // touching the deleted items.
        QTest::qWait(100);
    }
};

// As this .cpp file declares a class with Q_OBJECT, its moc output has to be included here.
VX_TEST_MAIN(TestPavoroMoveDialog)
#include "testpavoromovedialog.moc"
