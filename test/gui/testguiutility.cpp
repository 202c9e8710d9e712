// The sync-root markings as extended attributes, the browser and mail helpers
// with URL handlers standing in for the desktop (their warnings answered by a
// recording prompt), and the file manager reached
// over a D-Bus session (a stand-in file manager registered by the test) or,
// without one, through a stand-in xdg-open.

#include "gui/guiutility.h"
#include "gui/openfilemanager.h"

#include "common/filesystembase.h"
#include "libsync/filesystem.h"
#include "libsync/theme.h"

#include "support/filemanagerstandin.h"
#include "support/logcapture.h"
#include "support/recordingprompt.h"
#include "support/testfiles.h"
#include "support/testmain.h"
#include "support/urlrecorder.h"

#include <QtCore/QTemporaryDir>
#include <QtCore/QUrlQuery>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusConnectionInterface>
#include <QtGui/QDesktopServices>
#include <QtWidgets/QWidget>

#include <memory>

#include <sys/xattr.h>

using namespace VXS;
using namespace VXS::Test;

namespace {

const QString appTag = QStringLiteral("com.tessaryn.spaces.app");
const QString uuidTag = QStringLiteral("com.tessaryn.spaces.account-uuid");

// Reads the attribute straight from the system, so the stored bytes are checked without the
// helpers that wrote them. The name needs the "user." prefix, the Linux namespace for ordinary
// attributes, which the tag constants above leave out. A missing attribute and one longer than 256
// bytes both make getxattr fail and come back empty; on success the zero padding is cut off.
QByteArray rawAttribute(const QString &path, const char *name)
{
    QByteArray value(256, '\0');
    const auto size = ::getxattr(QFile::encodeName(path).constData(), name, value.data(), value.size());
    return size < 0 ? QByteArray() : value.left(size);
}

} // namespace

class TestGuiUtility : public QObject
{
    Q_OBJECT

    UrlRecorder _recorder;

private Q_SLOTS:
    void initTestCase()
    {
        // The list also holds schemes that openBrowser must refuse. If one slipped through, it
        // would show up in the recorder instead of starting a program. The same list is undone in
        // cleanupTestCase, so the two have to change together.
        for (const auto *scheme : {"http", "https", "mailto", "file", "ftp"}) {
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &_recorder, "open");
        }
    }

    void cleanupTestCase()
    {
        for (const auto *scheme : {"http", "https", "mailto", "file", "ftp"}) {
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
        }
    }

    // Runs before each test function and each data row, so the recorded URLs belong to the current
    // row alone.
    void init() { _recorder.urls.clear(); }

    void testMarkingsReadBack()
    {
        QTemporaryDir dir;
        const auto uuid = QUuid::createUuid();
        Utility::markDirectoryAsSyncRoot(dir.path(), uuid);

        // The stored values themselves: the domain name and the uuid with braces.
        QCOMPARE(rawAttribute(dir.path(), "user.com.tessaryn.spaces.app"), Theme::instance()->orgDomainName().toUtf8());
        // QUuid::toString() writes braces by default, giving 38 characters. The exact form matters
        // because directories marked earlier carry it on disk.
        QCOMPARE(rawAttribute(dir.path(), "user.com.tessaryn.spaces.account-uuid"), uuid.toString().toUtf8());
        QVERIFY(uuid.toString().startsWith(QLatin1Char('{')));

        const auto marking = Utility::syncRootMarkings(dir.path());
        QCOMPARE(marking.first, Theme::instance()->orgDomainName());
        QCOMPARE(marking.second, uuid);

        Utility::unmarkDirectoryAsSyncRoot(dir.path());
        QVERIFY(!FileSystem::Tags::get(dir.path(), appTag));
        QVERIFY(!FileSystem::Tags::get(dir.path(), uuidTag));
        // An unmarked directory reads as an empty domain and a null uuid, the same pair a
        // default-constructed QPair holds.
        QCOMPARE(Utility::syncRootMarkings(dir.path()), (QPair<QString, QUuid>{}));
    }

    // Each row sets just one of the two tags. A half-marked directory counts as unmarked: even the
    // value that is present must not be returned.
    void testSingleTagReadsAsEmpty_data()
    {
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QByteArray>("value");
        QTest::newRow("application only") << appTag << QByteArrayLiteral("example.com");
        QTest::newRow("uuid only") << uuidTag << QUuid::createUuid().toString().toUtf8();
    }
    void testSingleTagReadsAsEmpty()
    {
        QFETCH(QString, tag);
        QFETCH(QByteArray, value);
        QTemporaryDir dir;
        QVERIFY(FileSystem::Tags::set(dir.path(), tag, value));
        const auto marking = Utility::syncRootMarkings(dir.path());
        QVERIFY(marking.first.isEmpty());
        QVERIFY(marking.second.isNull());
    }

    // Unlike a missing tag, a uuid tag that cannot be parsed does not hide the other value: the
    // domain is still returned and only the uuid is null.
    void testUnparsableUuidIsNull()
    {
        QTemporaryDir dir;
        QVERIFY(FileSystem::Tags::set(dir.path(), appTag, "example.com"));
        QVERIFY(FileSystem::Tags::set(dir.path(), uuidTag, "not a uuid"));
        const auto marking = Utility::syncRootMarkings(dir.path());
        QCOMPARE(marking.first, QStringLiteral("example.com"));
        QVERIFY(marking.second.isNull());
    }

    void testUnmarkUnmarkedLogsBothWarnings()
    {
        QTemporaryDir dir;
        LogCapture log;
        Utility::unmarkDirectoryAsSyncRoot(dir.path());
        // Neither message contains the other, so the two checks need two separate warnings. They
        // show that failing to remove the first tag does not keep the second from being tried.
        QVERIFY(log.contains(QtWarningMsg, QStringLiteral("Failed to remove tag on")));
        QVERIFY(log.contains(QtWarningMsg, QStringLiteral("Failed to remove uuid tag on")));
    }

    void testMarkFailureNamesFileSystemAndStops()
    {
        QTemporaryDir dir;
        // Nothing exists at this path, so setting an attribute on it must fail whatever file
        // system the test runs on.
        const QString missing = dir.filePath(QStringLiteral("missing"));
        // The override fixes the file system name in the warning, which would otherwise depend on
        // the machine.
        FileSystem::setFileSystemForPathOverride(QStringLiteral("FAT32"));
        LogCapture log;
        Utility::markDirectoryAsSyncRoot(missing, QUuid::createUuid());
        // Reset before the checks, because a failed QCOMPARE returns from the function at once and
        // would leave the override in place for later tests.
        FileSystem::setFileSystemForPathOverride(std::nullopt);
        // The first tag failed: the uuid tag is not even tried, so one warning only.
        QCOMPARE(log.count(QStringLiteral("Failed to set tag on")), 1);
        QVERIFY2(log.contains(QStringLiteral("Failed to set tag on '%1':").arg(missing)), qPrintable(log.dump()));
        QVERIFY(log.contains(QStringLiteral("(filesystem FAT32)")));
    }

    void testOpenBrowserRefusals_data()
    {
        QTest::addColumn<QUrl>("url");
        QTest::newRow("file") << QUrl(QStringLiteral("file:///etc/passwd"));
        QTest::newRow("mailto") << QUrl(QStringLiteral("mailto:someone@example.com"));
        QTest::newRow("ftp") << QUrl(QStringLiteral("ftp://example.com/file"));
        // The space in the host and the port above 65535 are both errors to the strict parser, so
        // the result is an invalid URL although its text starts with http.
        QTest::newRow("invalid") << QUrl(QStringLiteral("http://exa mple.com:99999/"), QUrl::StrictMode);
        QTest::newRow("empty") << QUrl();
    }
    void testOpenBrowserRefusals()
    {
        QFETCH(QUrl, url);
        QWidget parent;
        RecordingPrompt prompt;
        LogCapture log;
        QVERIFY(!Utility::openBrowser(url, &parent));
        QVERIFY(_recorder.urls.isEmpty());
        // A parent is passed on purpose: a failed launch does prompt over a parent, so the silence
        // here shows that a refusal is only logged.
        QVERIFY(prompt.asked().isEmpty());
        QVERIFY(log.contains(QtWarningMsg, QStringLiteral("Refusing to open browser for invalid or non-http(s) URL scheme:")));
    }

    void testOpenBrowserAcceptsHttpAndCapitalScheme()
    {
        QVERIFY(Utility::openBrowser(QUrl(QStringLiteral("HTTPS://example.com/login"))));
        QVERIFY(Utility::openBrowser(QUrl(QStringLiteral("http://example.com/"))));
        // QUrl stores schemes in lower case, so HTTPS passes the scheme check and is recorded as
        // https.
        QCOMPARE(_recorder.urls, (QList<QUrl>{QUrl(QStringLiteral("https://example.com/login")), QUrl(QStringLiteral("http://example.com/"))}));
    }

    void testLaunchFailureWarnsOverParent_data()
    {
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<bool>("withParent");
        QTest::addColumn<QString>("warning"); // "title|text", empty: none
        const QString browser = QStringLiteral("Could not open browser|There was an error when launching the browser to go to URL "
                                               "https://example.com/x. Maybe no default browser is configured?");
        const QString mail = QStringLiteral("Could not open email client|There was an error when launching the email client to create a new message. "
                                            "Maybe no default email client is configured?");
        QTest::newRow("browser over parent") << QStringLiteral("https") << true << browser;
        // Without a parent there is no window to put a box over, so an empty warning stands for no
        // prompt at all; the failure is still logged.
        QTest::newRow("browser without parent") << QStringLiteral("https") << false << QString();
        QTest::newRow("mail over parent") << QStringLiteral("mailto") << true << mail;
        QTest::newRow("mail without parent") << QStringLiteral("mailto") << false << QString();
    }

    void testLaunchFailureWarnsOverParent()
    {
        QFETCH(QString, scheme);
        QFETCH(bool, withParent);
        QFETCH(QString, warning);
        QDesktopServices::unsetUrlHandler(scheme);
        // A handler whose method cannot be called: the desktop reports the URL as not opened.
        QDesktopServices::setUrlHandler(scheme, this, "noSuchMethod");
        QWidget window;
        QWidget *parent = withParent ? &window : nullptr;
        RecordingPrompt prompt;
        // The answer has to be ready before the launch, since the warning is asked and answered
        // inside that call.
        prompt.answer(UserPrompt::Ok);
        LogCapture log;
        const bool opened = scheme == QLatin1String("mailto") ? Utility::openEmailComposer(QStringLiteral("s"), QStringLiteral("b"), parent)
                                                              : Utility::openBrowser(QUrl(QStringLiteral("https://example.com/x")), parent);
        // The recorder goes back in before the first check. A failing check leaves the function
        // early, and later tests would then find a handler that cannot open anything.
        QDesktopServices::setUrlHandler(scheme, &_recorder, "open");
        QVERIFY(!opened);
        if (warning.isEmpty()) {
            QVERIFY(prompt.asked().isEmpty());
        } else {
            // The modal warning box with its one button, over the caller's window.
            QCOMPARE(prompt.texts(RecordingPrompt::Kind::Question), QStringList{warning});
            QCOMPARE(prompt.asked().size(), 1);
            const auto asked = prompt.asked().first();
            QCOMPARE(asked.icon, UserPrompt::Icon::Warning);
            QCOMPARE(asked.buttons, UserPrompt::Buttons(UserPrompt::Ok));
            QCOMPARE(asked.parent, parent);
        }
        QVERIFY(log.contains(QtWarningMsg, QStringLiteral("QDesktopServices::openUrl failed for")));
    }

    void testEmailComposerQuery()
    {
        // The texts contain &, ? and =, which have a meaning of their own in a query. Left
        // unescaped, the & in the subject would end it after "Link to a " and start another item.
        QVERIFY(Utility::openEmailComposer(QStringLiteral("Link to a & b"), QStringLiteral("see https://example.com/?a=1&b=2"), nullptr));
        QCOMPARE(_recorder.urls.size(), 1);
        const QUrl url = _recorder.urls.first();
        QCOMPARE(url.scheme(), QStringLiteral("mailto"));
        QVERIFY(url.path().isEmpty());
        const QUrlQuery query(url);
        QCOMPARE(query.queryItems(QUrl::FullyDecoded),
            (QList<QPair<QString, QString>>{{QStringLiteral("subject"), QStringLiteral("Link to a & b")},
                {QStringLiteral("body"), QStringLiteral("see https://example.com/?a=1&b=2")}}));
        // Checks the encoded form too: spaces become %20, not the + of web forms, which a mail
        // client may show literally, and & becomes %26. The "?" directly after "mailto:" means no
        // recipient is filled in.
        QVERIFY(url.toString(QUrl::FullyEncoded).startsWith(QLatin1String("mailto:?subject=Link%20to%20a%20%26%20b&body=")));
    }

    void testFileManagerOverDBus()
    {
        QVERIFY2(QDBusConnection::sessionBus().isConnected(), "the test runs on a private D-Bus session");
        auto fileManager = std::make_unique<FileManagerStandIn>();
        QVERIFY(fileManager->isRegistered());

        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("a b.txt"));
        VX_WRITE_FILE(file, "x");
        // Three cases: a file is shown as an item, a directory as a folder, and a missing path
        // makes no call. The "/." ending must be cleaned away, as the expected ShowFolders URL is
        // that of the plain directory.
        showInFileManager(file);
        showInFileManager(dir.path() + QStringLiteral("/."));
        showInFileManager(dir.filePath(QStringLiteral("missing")));

        const QStringList calls = fileManager->calls;
        fileManager.reset();
        // With the name released, the next test finds no file manager on the bus and takes the
        // fallback. Qt Test runs the slots in the order they are declared.
        QVERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered(QStringLiteral("org.freedesktop.FileManager1")));
        QCOMPARE(calls,
            (QStringList{QStringLiteral("ShowItems ") + QUrl::fromLocalFile(file).toString(), QStringLiteral("ShowFolders ") + QUrl::fromLocalFile(dir.path()).toString()}));
    }

    void testFileManagerFallsBackToXdgOpen()
    {
        // A stand-in xdg-open first on the search path writes what it was asked to open.
        QTemporaryDir bin;
        const QString record = bin.filePath(QStringLiteral("opened"));
        const QString script = bin.filePath(QStringLiteral("xdg-open"));
        // The arguments go to a .part file that is then renamed. A rename is atomic, so once the
        // record exists its content is complete and the wait below cannot read half a line. arg()
        // fills in each %1 and leaves the %s for printf.
        VX_WRITE_FILE(script, QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" >> '%1.part' && mv '%1.part' '%1'\n").arg(record).toUtf8());
        QVERIFY(QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        const QByteArray oldPath = qgetenv("PATH");
        // The folder goes in front of the old path, so this script is found before an installed
        // xdg-open while the shell and mv remain reachable.
        qputenv("PATH", QFile::encodeName(bin.path()) + ':' + oldPath);

        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("b.txt"));
        VX_WRITE_FILE(file, "x");
        showInFileManager(dir.filePath(QStringLiteral("missing")));
        showInFileManager(file);
        // The script runs in a process of its own, so its record may appear some time after the
        // call has returned.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(record), 10000);
        qputenv("PATH", oldPath);
        // The file's folder is shown; the missing path started nothing.
        QCOMPARE(readFile(record), dir.path().toUtf8() + '\n');
    }
};

VX_TEST_MAIN(TestGuiUtility)
#include "testguiutility.moc"
