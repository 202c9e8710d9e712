// The shell extension's context menu over a real local socket: the fixed
// texts, the entries of one item and of several, the availability entries of a
// virtual-files folder, and the client icon.

#include "shellfixture.h"

#include "gui/accounts/accountstate.h"
#include "gui/folders/folder.h"
#include "gui/socketapi/socketapi.h"

#include "libsync/theme.h"

#include "support/testfiles.h"
#include "support/testmain.h"
#include "support/testvfsbackend.h"

#include <QtCore/QDir>
#include <QtCore/QJsonDocument>
#include <QtGui/QImage>

using namespace VXS;
using namespace VXS::Test;

namespace {

// Joins the paths of one request. It is the ASCII record separator, a control character that none
// of the paths built here contains, so spaces and brackets in a name need no escaping.
const QChar separator(0x1E);
// Used both in the folder's root and in "docs". Three of the four rows of oneItem_data with this
// name expect MOVE_ITEM, while the plainly named docs/report.txt gets none.
const QString conflictName = QStringLiteral("plan (conflicted copy 2026-12-15 011500).txt");

// Frames the expected entries the way the server frames its reply. An empty list gives just the
// BEGIN and END lines, which is how the tests spell "answered, but nothing to offer".
QStringList menu(const QStringList &entries)
{
    return QStringList{QStringLiteral("GET_MENU_ITEMS:BEGIN")} + entries + QStringList{QStringLiteral("GET_MENU_ITEMS:END")};
}

// Only for folders added with Vfs::WindowsCfApi. The cast is unchecked, so calling this on a
// folder added without that mode, such as "plain" in noAvailabilityEntries, would be undefined
// behaviour.
TestVfsBackend &backendOf(Folder *folder)
{
    // The folder's backend comes from the test plug-in, which makes nothing else.
    return static_cast<TestVfsBackend &>(folder->vfs());
}

}

// Each test, and each data row, runs between init() and cleanup() with a newly started shell
// fixture, so folders, journal records and capabilities set by one row do not reach the next. The
// tests add folders, put state into the journal or the backend, and then compare the complete
// reply from the socket, so the order of the entries counts as much as their text.
class TestSocketApiMenu : public QObject
{
    Q_OBJECT

    ShellFixture _shell;

    // Sends a single request for all the paths; the second argument is the line that ends the
    // reply. The BEGIN and END lines stay in the result, which is why expectations are built with
    // menu(). Two paths a and b travel as "GET_MENU_ITEMS:a", the separator, "b".
    QStringList menuFor(const QStringList &paths)
    {
        return _shell.client().request(QStringLiteral("GET_MENU_ITEMS:") + paths.join(separator), QStringLiteral("GET_MENU_ITEMS:END"));
    }

    // Builds the absolute path a shell extension would send. QDir::filePath does not look at the
    // disk, so the availability tests can name files that were never written.
    static QString at(Folder *folder, const QString &relativePath) { return QDir(folder->path()).filePath(relativePath); }

private Q_SLOTS:
    // Runs once, ahead of the first folder, because the plug-in directories have to be known by
    // the time a virtual-files backend is looked up.
    void initTestCase()
    {
        // The folders of the mode "wincfapi" get the test backend.
        QCoreApplication::addLibraryPath(QStringLiteral(VX_BIN_DIR));
        // addLibraryPath puts a new path at the front of the list, so the directory added last is
        // the one searched first. Swapping the two calls would change the precedence.
        QCoreApplication::addLibraryPath(QStringLiteral(VX_TEST_PLUGIN_DIR "/good"));
    }

    void init() { QVERIFY(_shell.start()); }
    void cleanup() { _shell.stop(); }

    // The column "strings" holds only the lines between BEGIN and END; strings() adds the frame.
    void strings_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QStringList>("strings");
        // Taken from the theme, so the expectation holds under any application name.
        const QString title = QStringLiteral("STRING:CONTEXT_MENU_TITLE:") + Theme::instance()->appNameGUI();
        // An empty argument asks for all strings. Their order is part of the expectation.
        QTest::newRow("all") << QString()
                             << QStringList{QStringLiteral("STRING:SHARE_MENU_TITLE:Share…"), title,
                                    QStringLiteral("STRING:COPY_PRIVATE_LINK_MENU_TITLE:Copy private link to clipboard")};
        QTest::newRow("one key") << QStringLiteral("CONTEXT_MENU_TITLE") << QStringList{title};
        // Keys are matched with regard to case. A key that is not found gives an empty frame, not
        // an error line.
        QTest::newRow("key in lower case") << QStringLiteral("context_menu_title") << QStringList{};
        // "SHARE" is the beginning of SHARE_MENU_TITLE, so this row also shows that a partial key
        // does not match.
        QTest::newRow("unknown key") << QStringLiteral("SHARE") << QStringList{};
    }

    void strings()
    {
        QFETCH(QString, argument);
        QFETCH(QStringList, strings);
        const QStringList expected = QStringList{QStringLiteral("GET_STRINGS:BEGIN")} + strings + QStringList{QStringLiteral("GET_STRINGS:END")};
        QCOMPARE(_shell.client().request(QStringLiteral("GET_STRINGS:") + argument, QStringLiteral("GET_STRINGS:END")), expected);
        // A command of its own with a one-line answer and no frame. Its text names the
        // application, unlike the STRING line of the same key above.
        QCOMPARE(_shell.client().request(QStringLiteral("SHARE_MENU_TITLE"), QStringLiteral("SHARE_MENU_TITLE:")),
            QStringList{QStringLiteral("SHARE_MENU_TITLE:Share with ") + Theme::instance()->appNameGUI()});
    }

    // The root of a folder gets one entry, and only while the server's capabilities announce
    // private links.
    void rootWithPrivateLinks()
    {
        Folder *folder = _shell.addFolder(QStringLiteral("sync"));
        QVERIFY(folder);
        const QStringList rootEntry = menu({QStringLiteral("MENU_ITEM:OPEN_PRIVATE_LINK::Show in web browser")});
        QCOMPARE(menuFor({folder->path()}), rootEntry);
        // Another spelling of the same directory must be recognised as the root, so the path has
        // to be normalised before it is compared.
        QCOMPARE(menuFor({folder->path() + QStringLiteral("/./")}), rootEntry);

        QJsonObject withoutLinks = ShellFixture::serverMenuCapabilities();
        // insert() replaces the whole "files" object, so whatever it said about private links is
        // gone and just "versioning" is left.
        withoutLinks.insert(QStringLiteral("files"), QJsonObject{{QStringLiteral("versioning"), true}});
        _shell.setCapabilities(withoutLinks);
        QCOMPARE(menuFor({folder->path()}), menu({}));
    }

    // A row gives the item, its permission letters, those of "docs", and the entries in order. An
    // entry reads MENU_ITEM:command:flags:text, where "d" in the flags means disabled and an empty
    // field means enabled.
    void oneItem_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("isDir");
        // Remote permissions of the item and of its directory; "-": no journal record.
        QTest::addColumn<QString>("permissions");
        QTest::addColumn<QString>("parentPermissions");
        QTest::addColumn<QStringList>("entries");

        const QString inDocs = QStringLiteral("docs/") + conflictName;
        // The entries of a file that has a journal record begin with an enabled "Open in Editor".
        // The directory row does without this helper, as a directory gets no such entry.
        const auto synced = [](const QStringList &tail) {
            return QStringList{QStringLiteral("MENU_ITEM:OPEN_APP_LINK::Open in Editor")} + tail;
        };
        // Stands in the place of the SHARE entry when the item's permissions have no "R".
        const QString noReshareFile = QStringLiteral("MENU_ITEM:DISABLED:d:Resharing this file is not allowed");
        const QString copyLink = QStringLiteral("MENU_ITEM:COPY_PRIVATE_LINK::Copy private link to clipboard");
        const QString openLink = QStringLiteral("MENU_ITEM:OPEN_PRIVATE_LINK::Show in web browser");
        const QString versions = QStringLiteral("MENU_ITEM:OPEN_PRIVATE_LINK_VERSIONS::Show file versions in web browser");

        // Without a record the four entries that need the server stay visible but disabled. Being
        // a conflict file, it can still be moved, here with the "upload" wording, or deleted.
        QTest::newRow("file without record") << conflictName << false << "-" << "-"
                                             << QStringList{QStringLiteral("MENU_ITEM:OPEN_APP_LINK:d:Open in Editor"),
                                                    QStringLiteral("MENU_ITEM:SHARE:d:Share…"),
                                                    QStringLiteral("MENU_ITEM:COPY_PRIVATE_LINK:d:Copy private link to clipboard"),
                                                    QStringLiteral("MENU_ITEM:OPEN_PRIVATE_LINK:d:Show in web browser"),
                                                    QStringLiteral("MENU_ITEM:MOVE_ITEM::Move, rename and upload…"),
                                                    QStringLiteral("MENU_ITEM:DELETE_ITEM::Delete local changes")};
        QTest::newRow("synced file") << QStringLiteral("docs/report.txt") << false << "RDNVW" << "CK"
                                     << synced({QStringLiteral("MENU_ITEM:SHARE::Share…"), copyLink, openLink, versions});
        // The item is "docs" itself, so the parent column must stay "-": oneItem() writes both
        // records under the path "docs", and a parent value would overwrite the item's own.
        QTest::newRow("directory without R") << QStringLiteral("docs") << true << "DNVCK" << "-"
                                             << QStringList{QStringLiteral("MENU_ITEM:DISABLED:d:Resharing this folder is not allowed"), copyLink,
                                                    openLink};
        QTest::newRow("conflict, parent takes files")
            << inDocs << false << "DNV" << "CK" << synced({noReshareFile, copyLink, openLink, versions, QStringLiteral("MENU_ITEM:MOVE_ITEM::Rename…")});
        // Differs from the row above only in the parent's "C". Without it the entry reads "Move
        // and rename…" instead of "Rename…", and deleting the local changes is offered too.
        QTest::newRow("conflict, parent without C") << inDocs << false << "DNV" << "K"
                                                    << synced({noReshareFile, copyLink, openLink, versions,
                                                           QStringLiteral("MENU_ITEM:MOVE_ITEM::Move and rename…"),
                                                           QStringLiteral("MENU_ITEM:DELETE_ITEM::Delete local changes")});
        // Without "V" in the item's permissions both conflict entries disappear; the others stay
        // as they are.
        QTest::newRow("conflict that may not move") << inDocs << false << "DN" << "CK" << synced({noReshareFile, copyLink, openLink, versions});
    }

    void oneItem()
    {
        QFETCH(QString, path);
        QFETCH(bool, isDir);
        QFETCH(QString, permissions);
        QFETCH(QString, parentPermissions);
        QFETCH(QStringList, entries);
        Folder *folder = _shell.addFolder(QStringLiteral("sync"));
        QVERIFY(folder);
        // Made for every row: it is the item itself in the directory row and the parent of most
        // files, whose writing needs it to exist.
        QVERIFY(QDir().mkpath(at(folder, QStringLiteral("docs"))));
        if (!isDir) {
            VX_WRITE_FILE(at(folder, path), "text\n");
        }
        // With "-" the file exists on disk but the journal knows nothing of it, which is the state
        // the first row needs.
        if (permissions != QLatin1String("-")) {
            ShellFixture::setRecord(folder, path, isDir ? ItemTypeDirectory : ItemTypeFile, permissions);
        }
        if (parentPermissions != QLatin1String("-")) {
            ShellFixture::setRecord(folder, QStringLiteral("docs"), ItemTypeDirectory, parentPermissions);
        }
        QCOMPARE(menuFor({at(folder, path)}), menu(entries));
    }

    void disconnectedAccountGivesNoItemEntries()
    {
        Folder *folder = _shell.addFolder(QStringLiteral("sync"));
        QVERIFY(folder);
        _shell.base().accountState()->signOutByUi();
        // Makes sure the sign-out has taken effect, because the same path gives an entry in
        // rootWithPrivateLinks while the account is connected.
        QVERIFY(!folder->isConnected());
        QCOMPARE(menuFor({folder->path()}), menu({}));
    }

    // Each list has exactly two results, one for each file that availability() names. A result is
    // either an availability or an error.
    void availability_data()
    {
        QTest::addColumn<QList<Vfs::AvailabilityResult>>("availabilities");
        QTest::addColumn<QStringList>("entries");
        using A = VfsItemAvailability;
        // Builds the four lines of the availability block. A false flag puts "d" into the entry:
        // pins("…", false, true) gives "MAKE_AVAILABLE_LOCALLY:d:" and "MAKE_ONLINE_ONLY::".
        const auto pins = [](const QString &current, bool makeLocal, bool freeSpace) {
            return QStringList{QStringLiteral("MENU_SEPARATOR:d::"), QStringLiteral("MENU_ITEM:CURRENT_PIN:d:") + current,
                QStringLiteral("MENU_ITEM:MAKE_AVAILABLE_LOCALLY:%1:Make always available locally").arg(makeLocal ? QString() : QStringLiteral("d")),
                QStringLiteral("MENU_ITEM:MAKE_ONLINE_ONLY:%1:Free up local space").arg(freeSpace ? QString() : QStringLiteral("d"))};
        };
        using L = QList<Vfs::AvailabilityResult>;
        QTest::newRow("always local") << L{A::AlwaysLocal, A::AlwaysLocal} << pins(QStringLiteral("Always available locally"), false, true);
        // The weaker state of the two decides the text, and both actions are enabled because each
        // would still change something.
        QTest::newRow("always local and hydrated") << L{A::AlwaysLocal, A::AllHydrated} << pins(QStringLiteral("Currently available locally"), true, true);
        QTest::newRow("dehydrated and online only") << L{A::AllDehydrated, A::OnlineOnly} << pins(QStringLiteral("Available online only"), true, false);
        QTest::newRow("online only") << L{A::OnlineOnly, A::OnlineOnly} << pins(QStringLiteral("Available online only"), true, false);
        QTest::newRow("local and online only") << L{A::AlwaysLocal, A::OnlineOnly} << pins(QStringLiteral("Some available online only"), true, true);
        // An unreadable journal is not skipped: together with a hydrated item the answer is the
        // same as for one local and one online item.
        QTest::newRow("journal error counts as mixed")
            << L{Vfs::AvailabilityError::JournalUnreadable, A::AllHydrated} << pins(QStringLiteral("Some available online only"), true, true);
        // An item without a record does not count, so the other one alone decides. With both
        // unknown, as in the next row, even the separator is omitted.
        QTest::newRow("unknown item left out") << L{Vfs::AvailabilityError::NoRecords, A::AllDehydrated} << pins(QStringLiteral("Available online only"), true, false);
        QTest::newRow("nothing known") << L{Vfs::AvailabilityError::NoRecords, Vfs::AvailabilityError::NoRecords} << QStringList{};
    }

    void availability()
    {
        QFETCH(QList<Vfs::AvailabilityResult>, availabilities);
        QFETCH(QStringList, entries);
        Folder *folder = _shell.addFolder(QStringLiteral("virtual"), Vfs::WindowsCfApi);
        QVERIFY(folder);
        TestVfsBackend &backend = backendOf(folder);
        // Without this flag the reply would be empty whatever the availabilities are, as
        // noAvailabilityEntries shows.
        backend.pinActionsInShellMenu = true;
        const QStringList names{QStringLiteral("a.bin"), QStringLiteral("dir/b.bin")};
        for (int i = 0; i < names.size(); ++i) {
            // Keyed by the path relative to the folder, whereas the request carries absolute
            // paths.
            backend.availabilities.insert(names.at(i), availabilities.at(i));
        }
        QCOMPARE(menuFor({at(folder, names.at(0)), at(folder, names.at(1))}), menu(entries));
    }

    void noAvailabilityEntries()
    {
        Folder *virtualFolder = _shell.addFolder(QStringLiteral("virtual"), Vfs::WindowsCfApi);
        Folder *other = _shell.addFolder(QStringLiteral("other"), Vfs::WindowsCfApi);
        Folder *plain = _shell.addFolder(QStringLiteral("plain"));
        QVERIFY(virtualFolder && other && plain);
        for (Folder *folder : {virtualFolder, other}) {
            backendOf(folder).availabilities.insert(QStringLiteral("a.bin"), VfsItemAvailability::AllHydrated);
        }
        // The same file twice is enough to make a request for several items, which keeps the
        // entries of a single item out of the replies.
        const QStringList inOneFolder{at(virtualFolder, QStringLiteral("a.bin")), at(virtualFolder, QStringLiteral("a.bin"))};

        // A backend that does not offer the actions in the shell menu, as the Windows one.
        QCOMPARE(menuFor(inOneFolder), menu({}));

        backendOf(virtualFolder).pinActionsInShellMenu = true;
        // Set on both folders, so that the empty reply for two folders cannot be put down to a
        // backend that does not offer the actions.
        backendOf(other).pinActionsInShellMenu = true;
        // BEGIN, separator, current state, two actions and END make six lines. This positive case
        // gives the empty replies after it their meaning.
        QCOMPARE(menuFor(inOneFolder).size(), 6);
        QCOMPARE(menuFor({at(virtualFolder, QStringLiteral("a.bin")), at(other, QStringLiteral("a.bin"))}), menu({}));
        QCOMPARE(menuFor({at(virtualFolder, QStringLiteral("a.bin")), QStringLiteral("/nowhere/a.bin")}), menu({}));
        QCOMPARE(menuFor({at(plain, QStringLiteral("a.bin")), at(plain, QStringLiteral("a.bin"))}), menu({}));
        QCOMPARE(menuFor({QStringLiteral("/nowhere/a.bin")}), menu({}));
    }

    // An edge of 0 stands for "the error answer is expected"; any other value is the width and
    // height of the picture.
    void clientIcon_data()
    {
        QTest::addColumn<QJsonValue>("size");
        QTest::addColumn<int>("edge");
        QTest::newRow("no size") << QJsonValue(QJsonValue::Undefined) << 0;
        QTest::newRow("zero") << QJsonValue(0) << 0;
        QTest::newRow("negative") << QJsonValue(-16) << 0;
        // A string is refused even though its text is a number; there is no conversion.
        QTest::newRow("not a number") << QJsonValue(QStringLiteral("32")) << 0;
        // Together with "the bound" this pins the limit: 1024 is accepted and 1025 is not.
        QTest::newRow("above the bound") << QJsonValue(1025) << 0;
        QTest::newRow("huge") << QJsonValue(1 << 30) << 0;
        QTest::newRow("32") << QJsonValue(32) << 32;
        QTest::newRow("the bound") << QJsonValue(1024) << 1024;
    }

    void clientIcon()
    {
        QFETCH(QJsonValue, size);
        QFETCH(int, edge);
        QJsonObject arguments;
        // An undefined size means the key is left out; the request still carries an "arguments"
        // object, then an empty one.
        if (!size.isUndefined()) {
            arguments.insert(QStringLiteral("size"), size);
        }
        const QJsonObject request{{QStringLiteral("id"), QStringLiteral("7")}, {QStringLiteral("arguments"), arguments}};
        const QString prefix = QStringLiteral("V2/GET_CLIENT_ICON_RESULT:");
        // The compact form has no line breaks, so the JSON stays within one line of the socket's
        // text protocol.
        const QStringList reply = _shell.client().request(
            QStringLiteral("V2/GET_CLIENT_ICON:") + QString::fromUtf8(QJsonDocument(request).toJson(QJsonDocument::Compact)), prefix);
        QCOMPARE(reply.size(), 1);
        const QJsonObject result = QJsonDocument::fromJson(reply.first().mid(prefix.size()).toUtf8()).object();
        QCOMPARE(result.value(QStringLiteral("id")).toString(), QStringLiteral("7"));
        const QJsonObject answer = result.value(QStringLiteral("arguments")).toObject();
        if (edge == 0) {
            // The whole object is compared, so an answer carrying a picture next to the error
            // would fail.
            QCOMPARE(answer, QJsonObject({{QStringLiteral("error"), QStringLiteral("cannot get client icon")}}));
            return;
        }
        const QByteArray png = QByteArray::fromBase64(answer.value(QStringLiteral("png")).toString().toLatin1());
        // The escape ends after 89 because "P" is not a hexadecimal digit, so the literal is the
        // byte 0x89 followed by "PNG".
        QVERIFY(png.startsWith("\x89PNG"));
        const QImage image = QImage::fromData(png, "PNG");
        QCOMPARE(image.size(), QSize(edge, edge));
    }
};

VX_TEST_MAIN(TestSocketApiMenu)
#include "testsocketapimenu.moc"
