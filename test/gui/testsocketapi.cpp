// The shell-integration channel with real local-socket clients against a
// folder manager whose folder syncs with the loopback server: framing and
// dispatch, the announcements of roots and folders, file status and its
// pushes, view updates, and the socket's protection from other users.

#include "gui/accounts/accountstate.h"
#include "gui/folders/folder.h"
#include "gui/folders/folderman.h"
#include "gui/socketapi/socketapi.h"

#include "common/syncjournaldb.h"
#include "common/utility.h"
#include "common/version.h"
#include "libsync/account.h"
#include "libsync/configfile.h"
#include "libsync/syncengine.h"
#include "libsync/syncfilestatustracker.h"

#include "foldermanfixture.h"
#include "support/logcapture.h"
#include "support/testfiles.h"
#include "support/testmain.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtNetwork/QLocalSocket>
#include <QtTest/QSignalSpy>

#include <pwd.h>
#include <future>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace VXS;
using namespace VXS::Test;

namespace {
constexpr int waitMsSocketApi = 30000;
// How long a line that should not come is waited for.
constexpr int quietMs = 300;

/** A shell extension's side of the channel: writes raw bytes, reads whole lines. */
class ShellClient
{
public:
    bool connectTo(const QString &socketPath)
    {
        _socket.connectToServer(socketPath);
        return _socket.waitForConnected(waitMsSocketApi);
    }

    void write(const QByteArray &bytes)
    {
        _socket.write(bytes);
        _socket.flush();
    }

    /** The next count lines, without their "\n"; fewer when they do not come in time. */
    QStringList lines(int count, int timeoutMs = waitMsSocketApi)
    {
        QSignalSpy arrived(&_socket, &QLocalSocket::readyRead);
        while (_pending.size() < count) {
            takeLines();
            if (_pending.size() >= count || !arrived.wait(timeoutMs)) {
                takeLines();
                break;
            }
        }
        return takeFirst(count);
    }

    /** Every line that arrives within the quiet period. */
    QStringList remainingLines() { return lines(std::numeric_limits<int>::max(), quietMs); }

    QLocalSocket &socket() { return _socket; }

private:
    void takeLines()
    {
        while (_socket.canReadLine()) {
            QByteArray line = _socket.readLine();
            line.chop(1);
            _pending.append(QString::fromUtf8(line));
        }
    }

    QStringList takeFirst(int count)
    {
        const QStringList first = _pending.mid(0, count);
        _pending.remove(0, first.size());
        return first;
    }

    QLocalSocket _socket;
    QStringList _pending;
};

QString registerLine(const QString &path)
{
    return QStringLiteral("REGISTER_PATH:") + QDir::toNativeSeparators(path);
}

QString statusLine(const QString &word, const QString &path)
{
    return QStringLiteral("STATUS:%1:%2").arg(word, path);
}

mode_t modeOf(const QString &path)
{
    struct stat info = {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode : 0;
}

/** Runs the other user's client while this thread's event loop serves the channel. */
ChildProcess::Outcome runOtherUserClient(const QString &socketPath)
{
    auto outcome = std::async(std::launch::async, [socketPath] { return ChildProcess::runUnprivileged(QStringLiteral("otherUserClient"), {socketPath}); });
    QTest::qWaitFor([&outcome] { return outcome.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 2 * waitMsSocketApi);
    return outcome.get();
}

/** A socket file that no server listens on any more, as a crashed run leaves it. */
bool leaveStaleSocket(const QString &path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    const QByteArray encoded = QFile::encodeName(path);
    qstrncpy(address.sun_path, encoded.constData(), sizeof(address.sun_path));
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0;
    ::close(fd);
    return bound && QFileInfo::exists(path);
}
}

// Connects as whatever user runs it and tells what the server did: 3 when the
// socket cannot be reached, 0 when the server closed the connection at once
// without a line, 1 when it served the connection.
VX_CHILD_SCENARIO(otherUserClient)
{
    QCoreApplication app(argc, argv);
    QLocalSocket socket;
    socket.connectToServer(QString::fromLocal8Bit(argv[argc - 1]));
    if (!socket.waitForConnected(5000)) {
        printf("%s\n", qPrintable(socket.errorString()));
        return 3;
    }
    const bool closed = socket.state() == QLocalSocket::UnconnectedState || socket.waitForDisconnected(5000);
    const QByteArray received = socket.readAll();
    printf("%s\n", received.constData());
    return closed && received.isEmpty() ? 0 : 1;
}

class TestSocketApi : public QObject
{
    Q_OBJECT

    FolderManFixture _fixture;
    Folder *_folder = nullptr;

    SocketApi *api() const { return _fixture.folderMan()->socketApi(); }
    QString root() const { return _folder->path().chopped(_folder->path().endsWith(QLatin1Char('/')) ? 1 : 0); }
    QString serverTree() const { return _fixture.path(QStringLiteral("server/a")); }

    /** A client connected to the listening channel, its announcements read. */
    std::unique_ptr<ShellClient> connectedClient(int announcements = 1)
    {
        auto client = std::make_unique<ShellClient>();
        if (!client->connectTo(api()->socketPath()) || client->lines(announcements).size() != announcements) {
            return {};
        }
        return client;
    }

    bool runSync()
    {
        QSignalSpy finished(_folder, &Folder::syncFinished);
        _folder->startSync();
        return finished.wait(waitMsSocketApi);
    }

private Q_SLOTS:
    void init()
    {
        _folder = _fixture.startWithOneReadyFolder();
        QVERIFY(_folder);
        api()->startShellIntegration();
    }

    void cleanup()
    {
        _folder = nullptr;
        _fixture.stop();
    }

    void versionAndFraming()
    {
        auto client = connectedClient();
        QVERIFY(client);
        const QString version = QStringLiteral("VERSION:%1:1.1").arg(Version::versionWithBuildNumber().toString());
        client->write("version:anything\n");
        QCOMPARE(client->lines(1), QStringList{version});

        // The "\r" stays part of the command word.
        client->write("VERSION\r\n");
        QCOMPARE(client->lines(1), QStringList{QStringLiteral("ERROR:Function command_VERSION\r(QString,SocketListener*) not found")});

        // Two lines in one write, answered in order; the argument keeps its further colons.
        client->write("VERSION\nretrieve_file_status:/nowhere:at:all\n");
        QCOMPARE(client->lines(2), (QStringList{version, statusLine(QStringLiteral("NOP"), QStringLiteral("/nowhere:at:all"))}));

        // Half a line waits for its end.
        client->write("VERS");
        QCOMPARE(client->lines(1, quietMs), QStringList());
        client->write("ION\n");
        QCOMPARE(client->lines(1), QStringList{version});

        // An unknown request, blank line included, names the signature looked for.
        client->write("\n");
        QCOMPARE(client->lines(1), QStringList{QStringLiteral("ERROR:Function command_(QString,SocketListener*) not found")});
        client->write("slotRegisterPath:x\n");
        QCOMPARE(client->lines(1), QStringList{QStringLiteral("ERROR:Function command_SLOTREGISTERPATH(QString,SocketListener*) not found")});
    }

    void jsonRequests()
    {
        auto client = connectedClient();
        QVERIFY(client);
        LogCapture log;
        client->write(R"(v2/nope:{"id":"7","arguments":{"x":1}})"
                      "\n");
        QCOMPARE(client->lines(2),
            (QStringList{QStringLiteral("ERROR:Function command_V2_NOPE(QSharedPointer<SocketApiJobV2>) not found"),
                QStringLiteral(R"(V2/NOPE_RESULT:{"arguments":{"error":"command not found"},"id":"7"})")}));
        QVERIFY(log.contains(QtWarningMsg, QStringLiteral("The command is not supported by this version of the client:")));

        // No id: the job is answered all the same, and the missing id is logged as a fault of the client.
        client->write("V2/NOPE:[1]\n");
        QCOMPARE(client->lines(2).value(1), QStringLiteral(R"(V2/NOPE_RESULT:{"arguments":{"error":"command not found"},"id":""})"));
        QVERIFY(log.contains(QtCriticalMsg, QStringLiteral("!_jobId.isEmpty()")));

        // Broken JSON stops reading: the line behind it waits for more data.
        client->write("V2/NOPE:{broken\nVERSION:\n");
        const QStringList errors = client->lines(2);
        QCOMPARE(errors.size(), 2);
        QVERIFY2(errors.at(0).startsWith(QLatin1String("ERROR:Function")), qPrintable(errors.at(0)));
        QVERIFY2(errors.at(1).startsWith(QLatin1String("ERROR:")) && !errors.at(1).contains(QLatin1String("Function")), qPrintable(errors.at(1)));
        QVERIFY(log.contains(QtWarningMsg, QStringLiteral("Invalid json")));
        QCOMPARE(client->lines(1, quietMs), QStringList());
        client->write("VERSION:\n");
        const QStringList both = client->lines(2);
        QCOMPARE(both.size(), 2);
        QVERIFY(both.at(0).startsWith(QLatin1String("VERSION:")) && both.at(0) == both.at(1));
    }

    void linesAreBounded_data()
    {
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<bool>("served");
        const QByteArray padding = "VERSION:" + QByteArray(SocketApi::MaxLineSize - 8, 'v');
        QTest::newRow("a line of the largest size") << padding + "\n" << true;
        QTest::newRow("one byte more, ended") << padding + "v\n" << false;
        QTest::newRow("one byte more, never ended") << padding + "v" << false;
        QTest::newRow("far more, in many writes, never ended") << QByteArray(8 * SocketApi::MaxLineSize, 'x') << false;
    }

    void linesAreBounded()
    {
        QFETCH(QByteArray, sent);
        QFETCH(bool, served);
        auto client = connectedClient();
        auto bystander = connectedClient();
        QVERIFY(client && bystander);
        QSignalSpy disconnected(&client->socket(), &QLocalSocket::disconnected);
        LogCapture log;
        for (qsizetype offset = 0; offset < sent.size(); offset += 256 * 1024) {
            client->write(sent.mid(offset, 256 * 1024));
            QTest::qWait(0);
        }
        if (served) {
            QCOMPARE(client->lines(1).value(0).left(8), QStringLiteral("VERSION:"));
        } else {
            QVERIFY(disconnected.count() == 1 || disconnected.wait(waitMsSocketApi));
            QVERIFY2(log.contains(QtWarningMsg, QStringLiteral("for a line longer than 1048576 bytes")), qPrintable(log.dump().left(2000)));
        }
        // Whatever came, the log holds short lines only, and the channel serves the others.
        for (const auto &entry : log.entries()) {
            QVERIFY2(entry.message.size() < 1000, qPrintable(entry.message.left(300)));
        }
        if (served) {
            QVERIFY(log.contains(QtInfoMsg, QStringLiteral("(1048576 characters)")));
        }
        bystander->write("VERSION:\n");
        QCOMPARE(bystander->lines(1).value(0).left(8), QStringLiteral("VERSION:"));
    }

    void announcements()
    {
        api()->slotRegisterPath(_folder);
        const QString accountRoot = _fixture.path(QStringLiteral("accountroot"), true);
        _fixture.account()->setDefaultSyncRoot(accountRoot + QLatin1Char('/'));
        // The account was announced by its state already; a second call adds nothing.
        api()->registerAccount(_fixture.account());

        auto first = connectedClient(0);
        QVERIFY(first);
        QCOMPARE(first->lines(2), (QStringList{registerLine(accountRoot), registerLine(root())}));
        auto second = connectedClient(0);
        QVERIFY(second);
        QCOMPARE(second->lines(2), (QStringList{registerLine(accountRoot), registerLine(root())}));
        // The roots go to everyone, the folders to the newcomer alone.
        QCOMPARE(first->remainingLines(), QStringList{registerLine(accountRoot)});

        api()->slotRegisterPath(_folder);
        const QString unregister = QStringLiteral("UNREGISTER_PATH:") + root();
        api()->slotUnregisterPath(_folder);
        api()->slotUnregisterPath(_folder);
        api()->slotRegisterPath(_folder);
        api()->slotRegisterPath(_folder);
        for (auto *client : {first.get(), second.get()}) {
            QCOMPARE(client->remainingLines(), (QStringList{unregister, registerLine(root())}));
        }

        // A withdrawn account root is not announced any more; a folder that cannot
        // sync is not announced to a newcomer, whatever was announced before.
        api()->unregisterAccount(_fixture.accountState());
        for (auto *client : {first.get(), second.get()}) {
            QCOMPARE(client->remainingLines(), QStringList{QStringLiteral("UNREGISTER_PATH:") + accountRoot});
        }
        _folder->setSyncPaused(true);
        auto third = connectedClient(0);
        QVERIFY(third);
        QCOMPARE(third->remainingLines(), QStringList());
    }

    void folderReadyLaterIsAnnounced()
    {
        auto client = connectedClient();
        QVERIFY(client);
        QVERIFY(_fixture.serveDrives({_fixture.drive(QStringLiteral("a")), _fixture.drive(QStringLiteral("b"))}));
        Folder *later = _fixture.addFolder(QStringLiteral("b"), QStringLiteral("b"));
        QVERIFY(later);
        // Nothing announces the folder but its backend's start.
        QVERIFY(QTest::qWaitFor([later] { return later->isReady() && later->canSync(); }, waitMsSocketApi));
        const QString laterRoot = later->path().chopped(later->path().endsWith(QLatin1Char('/')) ? 1 : 0);
        QCOMPARE(client->lines(1), QStringList{registerLine(laterRoot)});
    }

    void fileStatus()
    {
        VX_WRITE_FILE(serverTree() + QStringLiteral("/sub/x.txt"), "x");
        VX_WRITE_FILE(serverTree() + QStringLiteral("/top.txt"), "t");
        QVERIFY(runSync());
        auto client = connectedClient();
        QVERIFY(client);
        const QString outside = _fixture.path(QStringLiteral("elsewhere/file.txt"));
        const QString item = root() + QStringLiteral("/sub/x.txt");
        for (const QString &path : QStringList{outside, root(), item + QLatin1Char('/'), item + QLatin1Char('\\')}) {
            client->write("RETRIEVE_FOLDER_STATUS:" + path.toUtf8() + '\n');
        }
        const QStringList replies = client->lines(4);
        QCOMPARE(replies.size(), 4);
        QCOMPARE(replies.at(0), statusLine(QStringLiteral("NOP"), outside));
        QCOMPARE(replies.at(1), statusLine(QStringLiteral("OK"), root()));
        QCOMPARE(replies.at(2), statusLine(QStringLiteral("OK"), item + QLatin1Char('/')));
        // On this system "\" is a character of the name, not a separator: another, unknown item, echoed as sent.
        QVERIFY2(replies.at(3).endsWith(QLatin1Char(':') + item + QLatin1Char('\\')), qPrintable(replies.at(3)));
        // Another letter case: a folder only where the file system ignores case, and never the same directory key.
        auto otherCaseClient = connectedClient();
        QVERIFY(otherCaseClient);
        const QString otherCase = root().toUpper() + QStringLiteral("/sub/x.txt");
        otherCaseClient->write("RETRIEVE_FILE_STATUS:" + otherCase.toUtf8() + '\n');
        const QString otherCaseWord = Utility::fsCasePreservingButCaseInsensitive() ? QStringLiteral("OK") : QStringLiteral("NOP");
        QCOMPARE(otherCaseClient->lines(1), QStringList{statusLine(otherCaseWord, otherCase)});

        SyncFileStatus shared(SyncFileStatus::StatusUpToDate);
        shared.setShared(true);
        const QString sibling = root() + QStringLiteral("/sub/y.txt");
        api()->broadcastStatusPushMessage(root() + QStringLiteral("/top.txt"), shared);
        api()->broadcastStatusPushMessage(QFileInfo(outside).path() + QStringLiteral("/other.txt"), shared);
        api()->broadcastStatusPushMessage(sibling, shared);
        api()->broadcastStatusPushMessage(QFileInfo(root()).path() + QStringLiteral("/beside"), SyncFileStatus::StatusSync);
        // The item's directory and the root's parent were asked about, the root itself, the
        // directory outside and the other letter case were not.
        const QStringList pushed = client->remainingLines();
        QVERIFY2(pushed
                == (QStringList{statusLine(QStringLiteral("OK+SWM"), sibling), statusLine(QStringLiteral("SYNC"), QFileInfo(root()).path() + QStringLiteral("/beside"))}),
            qPrintable(pushed.join(QLatin1String(" | "))));
        QCOMPARE(otherCaseClient->remainingLines(), QStringList());

        const auto data = SocketApi::FileData::fromLocalPath(item + QStringLiteral("/"));
        QCOMPARE(data.folder, _folder);
        QCOMPARE(data.localPath, item);
        QCOMPARE(data.relativePath, QStringLiteral("sub/x.txt"));
        QCOMPARE(data.serverPath, QDir(_folder->remotePath()).filePath(QStringLiteral("sub/x.txt")));
        QVERIFY(data.record().isValid());
        const auto parent = data.parentDirectory();
        QCOMPARE(parent.relativePath, QStringLiteral("sub"));
        QCOMPARE(parent.parentDirectory().serverPath, _folder->remotePath());
        QVERIFY(!SocketApi::FileData::fromLocalPath(outside).record().isValid());
        // A folder that cannot sync answers nothing about its items.
        _folder->setSyncPaused(true);
        QCOMPARE(data.fileStatus().tag(), SyncFileStatus::StatusNone);
    }

    void updateViewAfterRuns()
    {
        auto client = connectedClient();
        QVERIFY(client);
        client->write("RETRIEVE_FILE_STATUS:" + root().toUtf8() + '\n');
        QCOMPARE(client->lines(1).size(), 1);
        // Different contents on both sides and no record: a conflict, which ends the run with Problem.
        VX_WRITE_FILE(root() + QStringLiteral("/c.txt"), "mine");
        VX_WRITE_FILE(serverTree() + QStringLiteral("/c.txt"), "theirs!");
        QList<std::pair<SyncResult::Status, qsizetype>> updatesByState;
        const auto updates = [this] { return api()->sentMessages().count(QStringLiteral("UPDATE_VIEW:") + root()); };
        connect(_folder, &Folder::syncStateChange, this, [&] { updatesByState.append({_folder->syncResult().status(), updates()}); });
        QVERIFY(runSync());
        QCOMPARE(_folder->syncResult().status(), SyncResult::Problem);
        QVERIFY(!updatesByState.isEmpty());
        qsizetype before = 0;
        const QList<SyncResult::Status> settled{SyncResult::Success, SyncResult::SyncPrepare, SyncResult::Paused, SyncResult::Problem, SyncResult::Error};
        QVERIFY(std::any_of(updatesByState.cbegin(), updatesByState.cend(), [](const auto &entry) { return entry.first == SyncResult::SyncRunning; }));
        for (const auto &[state, count] : std::as_const(updatesByState)) {
            QCOMPARE(count - before, settled.contains(state) ? 1 : 0);
            before = count;
        }
        const QStringList lines = client->remainingLines();
        QCOMPARE(lines.last(), QStringLiteral("UPDATE_VIEW:") + root());
        QVERIFY(lines.contains(statusLine(_folder->syncEngine()->syncFileStatusTracker().fileStatus(QString()).toSocketAPIString(), root())));

        // Nobody listening: nothing is sent at all.
        client.reset();
        QVERIFY(QTest::qWaitFor(
            [this] {
                const auto sent = api()->sentMessages().size();
                api()->slotUpdateFolderView(_folder);
                return api()->sentMessages().size() == sent;
            },
            waitMsSocketApi));
    }

    void otherUsersAreShutOut()
    {
        const QString socketPath = api()->socketPath();
        const QString directory = QFileInfo(socketPath).path();
        QCOMPARE(modeOf(directory) & (S_IRWXG | S_IRWXO), 0u);
        QCOMPARE(modeOf(socketPath) & (S_IRWXG | S_IRWXO), 0u);
        // Named from the password database: USERNAME is unset here.
        QCOMPARE(QFileInfo(socketPath).fileName(), QStringLiteral("Tessaryn-") + QString::fromLocal8Bit(::getpwuid(::getuid())->pw_name));
        if (::geteuid() != 0) {
            QSKIP("Another user's client needs root to run as another user");
        }
        auto refused = runOtherUserClient(socketPath);
        QVERIFY2(refused.exitCode == 3, QByteArray(refused.standardOutput + refused.standardError).constData());

        // Opened up by hand, the socket still serves only its own user.
        const mode_t directoryMode = modeOf(directory) & 07777;
        QCOMPARE(::chmod(QFile::encodeName(directory).constData(), 0755), 0);
        QCOMPARE(::chmod(QFile::encodeName(socketPath).constData(), 0777), 0);
        LogCapture log;
        const auto closed = runOtherUserClient(socketPath);
        ::chmod(QFile::encodeName(directory).constData(), directoryMode);
        QVERIFY2(closed.exitCode == 0, QByteArray(closed.standardOutput + closed.standardError).constData());
        QVERIFY(log.contains(QtWarningMsg, QStringLiteral("Refused a connection of another user")));
    }

    void staleSocketIsReplaced()
    {
        const QString socketPath = api()->socketPath();
        QVERIFY(QLocalServer::removeServer(socketPath));
        QVERIFY(leaveStaleSocket(socketPath));
        SocketApi second;
        second.startShellIntegration();
        ShellClient client;
        QVERIFY(client.connectTo(socketPath));
        client.write("VERSION:\n");
        QCOMPARE(client.lines(2).size(), 2);

        // A file that is no socket is not this channel's to remove.
        QVERIFY(QLocalServer::removeServer(socketPath));
        VX_WRITE_FILE(socketPath, "not a socket");
        LogCapture log;
        SocketApi third;
        third.startShellIntegration();
        QVERIFY(log.contains(QtWarningMsg, QStringLiteral("can't start server")));
        QCOMPARE(readFile(socketPath), QByteArray("not a socket"));
    }
};

VX_TEST_MAIN(TestSocketApi)
#include "testsocketapi.moc"
