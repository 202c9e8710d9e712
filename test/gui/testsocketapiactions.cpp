// What the entries of the shell extension's context menu do, over a real local
// socket: the share request, private links through the loopback server's
// PROPFIND, the versions page, the web app, pins, and deleting or moving a
// conflict file after the user's answer.

#include "shellfixture.h"

#include "gui/accounts/accountstate.h"
#include "gui/folders/folder.h"
#include "gui/folders/folderman.h"
#include "gui/scheduling/syncscheduler.h"
#include "gui/socketapi/socketapi.h"

#include "common/syncjournaldb.h"
#include "libsync/account.h"
#include "libsync/networkjobs/privatenamespace.h"

#include "server/testserver.h"
#include "support/logcapture.h"
#include "support/recordingprompt.h"
#include "support/testfiles.h"
#include "support/testmain.h"
#include "support/testvfsbackend.h"
#include "support/urlrecorder.h"

#include <QtCore/QDir>
#include <QtCore/QJsonDocument>
#include <QtCore/QUrlQuery>
#include <QtGui/QClipboard>
#include <QtTest/QSignalSpy>

using namespace VXS;
using namespace VXS::Test;

namespace {

// An upper bound, not a delay: qWaitFor returns as soon as its condition holds, so the full time
// is spent only when a test fails.
constexpr int waitMsSocketApiActions = 30000;
// Joins several paths into the argument of one command, as pins() does.
const QChar separatorSocketApiActions(0x1E);
// moveItem() expects a proposal of plan.txt for this name, so the part in brackets must keep a
// form that is recognised as a conflict marker.
const QString conflictNameSocketApiActions = QStringLiteral("plan (conflicted copy 2026-12-15 011500).txt");

}

// Each test sends one or more commands through the shell client and then looks at what came out:
// the reply line, the requests the server logged, the URLs handed to the desktop, the clipboard,
// the questions asked or the files on disk. Qt Test runs init() and cleanup() around every test
// function and every data row, so the shell is started afresh each time, while this object and its
// recorder live through the whole run.
class TestSocketApiActions : public QObject
{
    Q_OBJECT

    ShellFixture _shell;
    // The system browser and mail program.
    UrlRecorder _recorder{{QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("mailto")}};

    // Only joins the strings, so it also serves for items that do not exist. The result has
    // forward slashes; share() converts to native separators where it builds the expected reply.
    static QString at(Folder *folder, const QString &relativePath) { return QDir(folder->path()).filePath(relativePath); }

    /** A file that a past sync left in the folder and on the server, with its journal row. */
    Folder *folderWithSyncedFile(const QString &relativePath)
    {
        // Returns null instead of using QVERIFY, which expands to a plain return and so does not
        // compile in a function with a result. Callers must check the pointer before they use it.
        Folder *folder = _shell.addFolder(QStringLiteral("sync"));
        if (!folder) {
            return nullptr;
        }
        // Both sides get the same bytes, so the file looks the same locally and on the server.
        if (!writeFile(at(folder, relativePath), "text\n") || !writeFile(_shell.base().path(QStringLiteral("server/dav/") + relativePath), "text\n")) {
            return nullptr;
        }
        // The row is what makes the file count as synced. Files that the tests write without one,
        // such as new.txt, are turned down by the share, private link and web app commands.
        ShellFixture::setRecord(folder, relativePath, ItemTypeFile, QStringLiteral("RDNVW"));
        return folder;
    }

    QString shareReply(const QString &path)
    {
        // value(0) gives an empty string when no line came back, so the caller's comparison fails
        // instead of the test crashing on an index.
        return _shell.client().request(QStringLiteral("SHARE:") + path, QStringLiteral("SHARE:")).value(0);
    }

    // True says only that the command was handled. Tests whose effect depends on a server reply go
    // on to wait with qWaitFor; pins, deletions and moves are checked as soon as this returns.
    bool send(const QString &command, const QString &argument) { return _shell.client().sendAndWaitHandled(command + QLatin1Char(':') + argument); }

private Q_SLOTS:
    void initTestCase()
    {
        // addLibraryPath puts a path at the front of the list, so the directory added last is
        // searched first when Qt looks for plugins.
        QCoreApplication::addLibraryPath(QStringLiteral(VX_BIN_DIR));
        QCoreApplication::addLibraryPath(QStringLiteral(VX_TEST_PLUGIN_DIR "/good"));
    }

    void init()
    {
        // The recorder and the clipboard outlive a single test. A leftover URL or text would end a
        // later wait for "not empty" at once, and the test would then check the wrong value.
        _recorder.urls.clear();
        QGuiApplication::clipboard()->clear();
        QVERIFY(_shell.start());
    }

    // Stopping belongs here and not at the end of each test, because a failed check returns early
    // from the test function while cleanup() still runs.
    void cleanup() { _shell.stop(); }

    void share()
    {
        // Walks through the outcomes in turn: path outside all folders, item not synced, success,
        // sharing disabled by the server, and signed out. The same synced file serves for the last
        // three, so only the surrounding state changes the answer.
        Folder *folder = folderWithSyncedFile(QStringLiteral("docs/report.txt"));
        Folder *subFolder = _shell.addFolder(QStringLiteral("sub"), Vfs::Off, QStringLiteral("/Projects"));
        QVERIFY(folder && subFolder);
        VX_WRITE_FILE(at(folder, QStringLiteral("new.txt")), "new\n");
        // Attached before the first request, so that the isEmpty() check below covers all four
        // refusals.
        QSignalSpy received(_shell.base().folderMan()->socketApi(), &SocketApi::shareCommandReceived);
        // Builds the whole expected line, for example SHARE:NOTSYNCED: followed by the native
        // path. The stated return type forces a real QString even where operator+ yields a lazy
        // expression that refers to temporaries.
        const auto reply = [](const char *outcome, const QString &path) -> QString { return QStringLiteral("SHARE:%1:").arg(QLatin1String(outcome)) + QDir::toNativeSeparators(path); };

        const QString outside = _shell.base().path(QStringLiteral("elsewhere/x.txt"));
        QCOMPARE(shareReply(outside), reply("NOP", outside));
        // The journal never holds a row for a folder's root, so no root counts as synced.
        QCOMPARE(shareReply(folder->path()), reply("NOTSYNCED", folder->path()));
        QCOMPARE(shareReply(subFolder->path()), reply("NOTSYNCED", subFolder->path()));
        // The file exists on disk, but without a journal row that is not enough.
        QCOMPARE(shareReply(at(folder, QStringLiteral("new.txt"))), reply("NOTSYNCED", at(folder, QStringLiteral("new.txt"))));
        QVERIFY(received.isEmpty());

        const QString item = at(folder, QStringLiteral("docs/report.txt"));
        // The reply repeats the path as it was sent, with the trailing slash, while the signal
        // checked below carries it without one.
        QCOMPARE(shareReply(item + QLatin1Char('/')), reply("OK", item + QLatin1Char('/')));
        QCOMPARE(received.size(), 1);
        // The first argument is the path within the synced tree with a leading slash, the second
        // the local path.
        QCOMPARE(received.first(), (QVariantList{QStringLiteral("/docs/report.txt"), item}));

        QJsonObject noPublicLinks = ShellFixture::serverMenuCapabilities();
        // insert() replaces the whole files_sharing value, so any other sharing setting under that
        // key is gone as well.
        noPublicLinks.insert(
            QStringLiteral("files_sharing"), QJsonObject{{QStringLiteral("public"), QJsonObject{{QStringLiteral("enabled"), false}}}});
        _shell.setCapabilities(noPublicLinks);
        QCOMPARE(shareReply(item), reply("NOP", item));
        // Not connected comes first, whatever the server allows.
        _shell.base().accountState()->signOutByUi();
        QCOMPARE(shareReply(item), reply("NOTCONNECTED", item));
        // Still the one signal from the OK request: neither of the last two refusals emitted
        // another.
        QCOMPARE(received.size(), 1);
    }

    void privateLinkToClipboardAndMail()
    {
        Folder *folder = folderWithSyncedFile(QStringLiteral("docs/report.txt"));
        QVERIFY(folder);
        const QString item = at(folder, QStringLiteral("docs/report.txt"));
        // Drops what was logged during start-up, since the test later expects exactly one request.
        _shell.server()->clearRequests();

        QVERIFY(send(QStringLiteral("COPY_PRIVATE_LINK"), item));
        // The link reaches the clipboard only after the server has answered, so the handled
        // command alone does not mean it is there.
        QVERIFY(QTest::qWaitFor([] { return !QGuiApplication::clipboard()->text().isEmpty(); }, waitMsSocketApiActions));
        const QUrl link(QGuiApplication::clipboard()->text());
        QCOMPARE(link.host(), _shell.server()->url().host());
        QVERIFY2(link.path().startsWith(QLatin1String("/f/")), qPrintable(link.toString()));
        const auto requests = _shell.server()->requests();
        // One copy costs exactly one PROPFIND, and its body has to name the privatelink property.
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.first().method, QByteArray("PROPFIND"));
        QVERIFY2(requests.first().body.contains("privatelink"), requests.first().body.constData());

        QVERIFY(send(QStringLiteral("EMAIL_PRIVATE_LINK"), item));
        QVERIFY(QTest::qWaitFor([this] { return !_recorder.urls.isEmpty(); }, waitMsSocketApiActions));
        const QUrl mail = _recorder.urls.first();
        QCOMPARE(mail.scheme(), QStringLiteral("mailto"));
        const QUrlQuery query(mail);
        QCOMPARE(query.queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded), QStringLiteral("I shared something with you"));
        // The values are percent-encoded in the mailto URL, so they are compared fully decoded.
        // The body must be the link alone, the same one that was copied before.
        QCOMPARE(query.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded), link.toString());

        // Without this the wait below would be satisfied by the mailto URL of the previous step.
        _recorder.urls.clear();
        QVERIFY(send(QStringLiteral("OPEN_PRIVATE_LINK"), item));
        QVERIFY(QTest::qWaitFor([this] { return !_recorder.urls.isEmpty(); }, waitMsSocketApiActions));
        QCOMPARE(_recorder.urls, QList<QUrl>{link});
    }

    void privateLinkNeedsAKnownItem()
    {
        Folder *folder = folderWithSyncedFile(QStringLiteral("docs/report.txt"));
        QVERIFY(folder);
        VX_WRITE_FILE(at(folder, QStringLiteral("new.txt")), "new\n");
        _shell.server()->clearRequests();
        // Must exist before the command is sent, as the warning is looked up right after the
        // command was handled.
        LogCapture log;
        const QString outside = _shell.base().path(QStringLiteral("elsewhere/x.txt"));
        QVERIFY(send(QStringLiteral("COPY_PRIVATE_LINK"), outside));
        QVERIFY(log.contains(QtWarningMsg, QStringLiteral("Unknown path")));
        QVERIFY(send(QStringLiteral("OPEN_PRIVATE_LINK"), at(folder, QStringLiteral("new.txt"))));
        // There is no event to wait for when nothing should happen, so a fixed pause gives a
        // wrongly sent request time to reach the server. The check covers both commands above, as
        // the log was cleared before them.
        QTest::qWait(100);
        QVERIFY(_shell.server()->requests().isEmpty());

        // The root needs no row.
        QVERIFY(send(QStringLiteral("OPEN_PRIVATE_LINK"), folder->path()));
        // This differs from sharing, where the root of a folder is answered with NOTSYNCED.
        QVERIFY(QTest::qWaitFor([this] { return !_recorder.urls.isEmpty(); }, waitMsSocketApiActions));
    }

    void versionsPage_data()
    {
        // The value of the details parameter depends on whether the server announces sharing
        // roles: versions with them, versionsTabView without.
        QTest::addColumn<bool>("sharingRoles");
        QTest::addColumn<QString>("details");
        QTest::newRow("sharing roles") << true << QStringLiteral("versions");
        QTest::newRow("older server") << false << QStringLiteral("versionsTabView");
    }

    void versionsPage()
    {
        QFETCH(bool, sharingRoles);
        QFETCH(QString, details);
        Folder *folder = folderWithSyncedFile(QStringLiteral("report.txt"));
        QVERIFY(folder);
        _shell.setCapabilities(ShellFixture::serverMenuCapabilities(sharingRoles));
        // A link that carries its own query loses it.
        const QString linkWithQuery = _shell.server()->url(QStringLiteral("/f/42")).toString() + QStringLiteral("?openfile=true");
        // The href has to name the same resource as the path the reply is registered for.
        // Ampersands are escaped to keep the XML well formed; this link has none, but a changed
        // one might.
        const QByteArray multistatus = "<?xml version=\"1.0\"?><d:multistatus xmlns:d=\"DAV:\" xmlns:oc=\"" + QByteArray(privateNamespace) + "\"><d:response>"
                                       "<d:href>/remote.php/dav/files/alice/report.txt</d:href><d:propstat><d:prop><oc:privatelink>"
            + linkWithQuery.toUtf8().replace("&", "&amp;")
            + "</oc:privatelink></d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response></d:multistatus>";
        // The canned answer takes the place of the link the server would give by itself, so the
        // test decides which query the link carries.
        _shell.server()->setReply("PROPFIND", QStringLiteral("/remote.php/dav/files/alice/report.txt"), HttpResponse::make(207, multistatus, "application/xml; charset=utf-8"));

        QVERIFY(send(QStringLiteral("OPEN_PRIVATE_LINK_VERSIONS"), at(folder, QStringLiteral("report.txt"))));
        QVERIFY(QTest::qWaitFor([this] { return !_recorder.urls.isEmpty(); }, waitMsSocketApiActions));
        const QUrl opened = _recorder.urls.first();
        QCOMPARE(opened.path(), QStringLiteral("/f/42"));
        // Compares the full list, so a surviving openfile=true would fail the test. For the first
        // row, /f/42?openfile=true becomes /f/42?details=versions.
        QCOMPARE(QUrlQuery(opened).queryItems(), (QList<QPair<QString, QString>>{{QStringLiteral("details"), details}}));
    }

    void openInWebApp()
    {
        Folder *folder = folderWithSyncedFile(QStringLiteral("notes.txt"));
        QVERIFY(folder);
        VX_WRITE_FILE(at(folder, QStringLiteral("new.txt")), "new\n");
        // The list of web apps arrives some time after the start. Until it is there, no app is
        // known for a .txt file and the command could not be tested.
        QVERIFY(QTest::qWaitFor([this] { return _shell.base().account()->appProvider().app(QStringLiteral("a.txt")).isValid(); }, waitMsSocketApiActions));
        const QString webApp = QStringLiteral("https://office.example/edit?id=1");
        _shell.server()->setReply("POST", QStringLiteral("/app/open-with-web"),
            HttpResponse::make(200, QJsonDocument(QJsonObject{{QStringLiteral("uri"), webApp}}).toJson(), "application/json"));
        // Comes after the wait, so that requests made for loading the app list do not count in the
        // checks below.
        _shell.server()->clearRequests();

        QVERIFY(send(QStringLiteral("OPEN_APP_LINK"), at(folder, QStringLiteral("new.txt"))));
        QTest::qWait(100);
        // A file without a journal row is not sent to the web app, and no request goes out for it.
        QVERIFY(_shell.server()->requests().isEmpty());

        QVERIFY(send(QStringLiteral("OPEN_APP_LINK"), at(folder, QStringLiteral("notes.txt"))));
        QVERIFY(QTest::qWaitFor([this] { return !_recorder.urls.isEmpty(); }, waitMsSocketApiActions));
        QCOMPARE(_recorder.urls, QList<QUrl>{QUrl(webApp)});
        // The first logged request is the POST, since new.txt caused none. The id is "id-" plus
        // the file name in hex, so notes.txt gives id-6e6f7465732e747874.
        QCOMPARE(_shell.server()->requests().first().body, "file_id=id-" + QByteArray("notes.txt").toHex());
    }

    void pins_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<PinState>("state");
        QTest::newRow("online only") << QStringLiteral("MAKE_ONLINE_ONLY") << PinState::OnlineOnly;
        QTest::newRow("always local") << QStringLiteral("MAKE_AVAILABLE_LOCALLY") << PinState::AlwaysLocal;
    }

    void pins()
    {
        QFETCH(QString, command);
        QFETCH(PinState, state);
        Folder *folder = _shell.addFolder(QStringLiteral("virtual"), Vfs::WindowsCfApi);
        QVERIFY(folder);
        // The cast is unchecked. It holds only as long as the plugin loaded for this mode is the
        // test backend.
        auto &backend = static_cast<TestVfsBackend &>(folder->vfs());
        SyncScheduler *scheduler = _shell.base().folderMan()->scheduler();
        // Makes sure that the queue entry found at the end comes from the command and was not
        // there before.
        QVERIFY(!scheduler->queuedPriority(folder));
        // The tracker reports touched paths as debug messages, which are the only trace this test
        // has of them. The rule must be set before the command runs.
        QLoggingCategory::setFilterRules(QStringLiteral("sync.localdiscoverytracker.debug=true"));
        LogCapture log;

        // The empty middle entry puts two separators in a row, and it must be skipped. Neither
        // file is written to disk.
        const QStringList parts{at(folder, QStringLiteral("a.bin")), QString(), at(folder, QStringLiteral("dir/b.bin"))};
        QVERIFY(send(command, parts.join(separatorSocketApiActions)));
        // Filter rules apply to the whole process, so they are reset before the comparisons below,
        // where a failure would return at once.
        QLoggingCategory::setFilterRules(QString());

        using Pin = QPair<QString, PinState>;
        // Three parts lead to two entries, in the order sent and with paths relative to the
        // folder.
        QCOMPARE(backend.pinStatesSet, (QList<Pin>{{QStringLiteral("a.bin"), state}, {QStringLiteral("dir/b.bin"), state}}));
        QVERIFY(log.contains(QStringLiteral("inserted touched \"a.bin\"")));
        QVERIFY(log.contains(QStringLiteral("inserted touched \"dir/b.bin\"")));
        // The command also queues the folder for a sync, so that the new pin state takes effect
        // without waiting for another trigger.
        QCOMPARE(scheduler->queuedPriority(folder), std::optional(SyncScheduler::Priority::Medium));
    }

    void deleteItem_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("isDir");
        QTest::addColumn<UserPrompt::Button>("button");
        QTest::addColumn<QString>("question");
        // The question is rich text, so characters of the name that mean something in HTML must be
        // escaped to show up literally.
        const QString markup = QStringLiteral("<s>x<s> & y.txt");
        QTest::newRow("file, confirmed") << conflictNameSocketApiActions << false << UserPrompt::Yes
                                         << QStringLiteral("Do you want to delete the file <i>%1</i> permanently?").arg(conflictNameSocketApiActions);
        QTest::newRow("file, declined") << conflictNameSocketApiActions << false << UserPrompt::No
                                        << QStringLiteral("Do you want to delete the file <i>%1</i> permanently?").arg(conflictNameSocketApiActions);
        QTest::newRow("directory, confirmed")
            << QStringLiteral("old (conflicted copy 2026-12-15 011500)") << true << UserPrompt::Yes
            << QStringLiteral("Do you want to delete the directory <i>old (conflicted copy 2026-12-15 011500)</i> and all its contents permanently?");
        QTest::newRow("name with markup") << markup << false << UserPrompt::No
                                          << QStringLiteral("Do you want to delete the file <i>&lt;s&gt;x&lt;s&gt; &amp; y.txt</i> permanently?");
    }

    void deleteItem()
    {
        QFETCH(QString, name);
        QFETCH(bool, isDir);
        QFETCH(UserPrompt::Button, button);
        QFETCH(QString, question);
        Folder *folder = _shell.addFolder(QStringLiteral("sync"));
        QVERIFY(folder);
        const QString item = at(folder, name);
        if (isDir) {
            // The nested file makes the directory non-empty, so a confirmed deletion has to be
            // recursive.
            VX_WRITE_FILE(item + QStringLiteral("/inner/file.txt"), "x\n");
        } else {
            VX_WRITE_FILE(item, "x\n");
        }
        RecordingPrompt prompt;
        // Set before the command, because the question is asked while it is being handled and
        // send() is followed directly by the checks.
        prompt.answer(button);

        QVERIFY(send(QStringLiteral("DELETE_ITEM"), item));
        QCOMPARE(prompt.asked().size(), 1);
        const auto asked = prompt.asked().first();
        QCOMPARE(asked.kind, RecordingPrompt::Kind::Question);
        QCOMPARE(asked.icon, UserPrompt::Icon::Question);
        QCOMPARE(asked.title, QStringLiteral("Confirm deletion"));
        QCOMPARE(asked.text, question);
        QCOMPARE(asked.buttons, UserPrompt::Yes | UserPrompt::No);
        // Covers both answers: the item is gone after Yes and still there after No.
        QCOMPARE(QFileInfo::exists(item), button != UserPrompt::Yes);
    }

    void deleteItemGoneAsksNothing()
    {
        Folder *folder = _shell.addFolder(QStringLiteral("sync"));
        QVERIFY(folder);
        RecordingPrompt prompt;
        // A Yes stands ready, so the lack of a question cannot be put down to a missing answer.
        // The two commands cover a file that is gone and a path outside every folder.
        prompt.answer(UserPrompt::Yes);
        QVERIFY(send(QStringLiteral("DELETE_ITEM"), at(folder, conflictNameSocketApiActions)));
        QVERIFY(send(QStringLiteral("DELETE_ITEM"), _shell.base().path(QStringLiteral("elsewhere/x.txt"))));
        QVERIFY(prompt.asked().isEmpty());
    }

    void deleteLinkLeavesItsTargetWhole_data()
    {
        QTest::addColumn<QString>("link"); // inside the folder, to a directory outside it
        QTest::addColumn<QString>("asked"); // what the shell asks to delete
        QTest::addColumn<bool>("linkGoes");
        QTest::newRow("the link itself") << QStringLiteral("link") << QStringLiteral("link") << true;
        QTest::newRow("the link, deeper") << QStringLiteral("a/b/link") << QStringLiteral("a/b/link") << true;
        QTest::newRow("a directory holding the link") << QStringLiteral("a/b/link") << QStringLiteral("a") << true;
        // Here the requested path runs through the link, so the real item lies outside the folder.
        // Such a request is refused without a question, and the link stays.
        QTest::newRow("a file behind the link") << QStringLiteral("a/link") << QStringLiteral("a/link/inner/keep.txt") << false;
        QTest::newRow("a directory behind the link") << QStringLiteral("link") << QStringLiteral("link/inner") << false;
    }

    void deleteLinkLeavesItsTargetWhole()
    {
        QFETCH(QString, link);
        QFETCH(QString, asked);
        QFETCH(bool, linkGoes);
        Folder *folder = _shell.addFolder(QStringLiteral("sync"));
        QVERIFY(folder);
        const QString outside = _shell.base().path(QStringLiteral("outside"), true);
        VX_WRITE_FILE(outside + QStringLiteral("/keep.txt"), "outside\n");
        VX_WRITE_FILE(outside + QStringLiteral("/inner/keep.txt"), "deeper\n");
        // For a/b/link this creates a/b. For a link directly in the folder the directory already
        // exists, and mkpath succeeds as well.
        QVERIFY(QDir().mkpath(QFileInfo(at(folder, link)).path()));
        QVERIFY(QFile::link(outside, at(folder, link)));
        RecordingPrompt prompt;
        prompt.answer(UserPrompt::Yes);

        QVERIFY(send(QStringLiteral("DELETE_ITEM"), at(folder, asked)));
        QCOMPARE(prompt.asked().size(), linkGoes ? 1 : 0);
        // isSymLink() looks at the link itself and not at its target, so it tells whether the link
        // was removed even though the target still exists.
        QCOMPARE(QFileInfo(at(folder, link)).isSymLink(), !linkGoes);
        // Must hold in every row, above all when a directory holding the link is deleted
        // recursively: the deletion may remove the link but must not descend into it.
        QCOMPARE(readFile(outside + QStringLiteral("/keep.txt")), QByteArray("outside\n"));
        QCOMPARE(readFile(outside + QStringLiteral("/inner/keep.txt")), QByteArray("deeper\n"));
    }

    void moveItem_data()
    {
        QTest::addColumn<QString>("parentPermissions");
        QTest::addColumn<QString>("proposal");
        // With C among the parent's permissions the proposal stays in docs. With K alone, or with
        // no row for docs, it moves up to the root of the folder.
        QTest::newRow("directory takes files") << QStringLiteral("CK") << QStringLiteral("docs/plan.txt");
        QTest::newRow("read-only directory") << QStringLiteral("K") << QStringLiteral("plan.txt");
        QTest::newRow("directory without row") << QString() << QStringLiteral("plan.txt");
    }

    void moveItem()
    {
        QFETCH(QString, parentPermissions);
        QFETCH(QString, proposal);
        Folder *folder = _shell.addFolder(QStringLiteral("sync"));
        QVERIFY(folder);
        const QString item = at(folder, QStringLiteral("docs/") + conflictNameSocketApiActions);
        VX_WRITE_FILE(item, "mine\n");
        // An empty value means that no row is written at all, which is a different case from a row
        // without permissions.
        if (!parentPermissions.isEmpty()) {
            ShellFixture::setRecord(folder, QStringLiteral("docs"), ItemTypeDirectory, parentPermissions);
        }
        const QString target = at(folder, QStringLiteral("renamed.txt"));
        RecordingPrompt prompt;
        // The answer differs from every proposal in the table, which shows that the file goes
        // where the user chose and not to the suggested place.
        prompt.answerFileName(target);

        QVERIFY(send(QStringLiteral("MOVE_ITEM"), item));
        QCOMPARE(prompt.asked().size(), 1);
        QCOMPARE(prompt.asked().first().kind, RecordingPrompt::Kind::SaveFileName);
        QCOMPARE(prompt.asked().first().title, QStringLiteral("Select new location…"));
        QCOMPARE(prompt.asked().first().text, at(folder, proposal));
        QVERIFY(!QFileInfo::exists(item));
        QCOMPARE(readFile(target), QByteArray("mine\n"));
    }

    void moveItemCancelledOrFailing()
    {
        Folder *folder = _shell.addFolder(QStringLiteral("sync"));
        QVERIFY(folder);
        const QString item = at(folder, conflictNameSocketApiActions);
        VX_WRITE_FILE(item, "mine\n");

        RecordingPrompt prompt;
        // Cancelled: no name comes back.
        prompt.answerFileName(QString());
        QVERIFY(send(QStringLiteral("MOVE_ITEM"), item));
        // One question only: cancelling is not an error, so no warning follows.
        QCOMPARE(prompt.asked().size(), 1);
        QCOMPARE(prompt.asked().first().kind, RecordingPrompt::Kind::SaveFileName);
        QCOMPARE(readFile(item), QByteArray("mine\n"));

        // A target in a directory that does not exist cannot be renamed to.
        prompt.clear();
        // Two answers are needed, the file name for the first prompt and Ok for the warning that
        // follows the failed rename.
        prompt.answerFileName(at(folder, QStringLiteral("missing/renamed.txt"))).answer(UserPrompt::Ok);
        LogCapture log;
        QVERIFY(send(QStringLiteral("MOVE_ITEM"), item));
        QCOMPARE(prompt.asked().size(), 2);
        const auto warning = prompt.asked().at(1);
        QCOMPARE(warning.kind, RecordingPrompt::Kind::Question);
        QCOMPARE(warning.icon, UserPrompt::Icon::Warning);
        QCOMPARE(warning.title, QStringLiteral("Error"));
        QCOMPARE(warning.buttons, UserPrompt::Buttons(UserPrompt::Ok));
        QVERIFY2(warning.text.startsWith(QStringLiteral("Moving file failed:\n\n")), qPrintable(warning.text));
        // The fixed start of the message, with its two line breaks, is 21 characters long, so a
        // longer text proves that a reason follows it.
        QVERIFY(warning.text.size() > 21);
        QVERIFY(log.contains(QtWarningMsg, QStringLiteral("Rename error:")));
        // A failed move must leave the user's file in place with its content.
        QCOMPARE(readFile(item), QByteArray("mine\n"));
    }
};

// The class has Q_OBJECT but is defined in a .cpp file, so the moc output must be included after
// it, as done below.
VX_TEST_MAIN(TestSocketApiActions)
#include "testsocketapiactions.moc"
