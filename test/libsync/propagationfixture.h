#pragma once

// What a test of whole propagation runs needs: the loopback server serving a
// directory as WebDAV tree, an account with capabilities from a map, a local
// folder, a real journal, and a run of the propagator over a set of items.

#include "libsync/account.h"
#include "libsync/capabilities.h"
#include "libsync/filesystem.h"
#include "libsync/tessarynpropagator.h"

#include "common/syncjournaldb.h"

#include "plugins/testvfsbackend.h"
#include "server/testserver.h"
#include "support/testcredentials.h"
#include "support/testfiles.h"

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <functional>
#include <memory>
#include <optional>

namespace VXS::Test {

/**
 *     PropagationFixture fx;                 // a member of the test object
 *     QVERIFY(fx.init());                     // in init(); fx.reset() in cleanup()
 *     fx.useAccount(false, capabilities);
 *     auto item = fx.makeUpload("a.txt", "content");
 *     QCOMPARE(fx.run({item}), std::optional<bool>(true));
 *
 * The server serves <dir>/server at davRoot; the sync folder is remoteFolder
 * there and <dir>/local here; both have the directory "d".
 */
class PropagationFixture
{
public:
    static constexpr int waitMs = 30000;
    static constexpr qint64 oldMtime = 1700000000;
    inline static const QString davRoot = QStringLiteral("/dav/");
    inline static const QString remoteFolder = QStringLiteral("/synced folder/");

    std::unique_ptr<TestServer> server;
    std::unique_ptr<Account> account;
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<SyncJournalDb> journal;
    QList<SyncFileItemPtr> completedItems;
    bool anotherSyncNeeded = false;
    bool tls = false;
    /** Called with the propagator once it has started, to act on the running run. */
    std::function<void(TessarynPropagator &)> whileRunning;

    bool init()
    {
        server = std::make_unique<TestServer>();
        dir = std::make_unique<QTemporaryDir>();
        if (!server->start() || !dir->isValid() || !QDir().mkpath(serverPath(QStringLiteral("d"))) || !QDir().mkpath(localPath(QStringLiteral("d")))) {
            return false;
        }
        server->serveDirectory(davRoot, dir->filePath(QStringLiteral("server")));
        journal = std::make_unique<SyncJournalDb>(dir->filePath(QStringLiteral("journal.db")));
        anotherSyncNeeded = false;
        whileRunning = {};
        return true;
    }

    void reset()
    {
        journal.reset();
        account.reset();
        QTest::qWait(0);
        server.reset();
        dir.reset();
    }

    void useAccount(bool useTls, const QVariantMap &capabilities)
    {
        tls = useTls;
        account = makeTestAccount(*server, useTls);
        account->setCapabilities(Capabilities(QUrl(), capabilities));
    }

    QString serverPath(const QString &relative) const { return dir->filePath(QStringLiteral("server/synced folder/") + relative); }
    QString localPath(const QString &relative) const { return dir->filePath(QStringLiteral("local/") + relative); }
    /** The URL path of a file of the sync folder on the server. */
    static QString urlPath(const QString &relative) { return davRoot + remoteFolder.mid(1) + relative; }
    QUrl davUrl() const { return tls ? server->tlsUrl(davRoot) : server->url(davRoot); }

    /** A local file old enough to be uploaded, and its item. */
    SyncFileItemPtr makeUpload(const QString &file, const QByteArray &content, SyncInstruction instruction = CSYNC_INSTRUCTION_NEW)
    {
        if (!writeFile(localPath(file), content)) {
            return {};
        }
        FileSystem::setModTime(localPath(file), oldMtime);
        auto item = SyncFileItemPtr::create();
        item->_file = file;
        item->_originalFile = file;
        item->_type = ItemTypeFile;
        item->_direction = SyncFileItem::Up;
        item->setInstruction(instruction);
        item->_size = content.size();
        item->_modtime = oldMtime;
        item->_remotePerm = RemotePermissions::fromServerString(QStringLiteral("WDNVR"));
        return item;
    }

    /** Runs the items through one propagation run; whether it succeeded, or nothing when it did not end. */
    std::optional<bool> run(const QList<SyncFileItemPtr> &items)
    {
        completedItems.clear();
        SyncOptions options(QSharedPointer<Vfs>(new TestVfsBackend(Vfs::Off)));
        TessarynPropagator propagator(account.get(), options, davUrl(), dir->filePath(QStringLiteral("local")), remoteFolder, journal.get());
        QObject::connect(&propagator, &TessarynPropagator::itemCompleted, &propagator,
            [this](const SyncFileItemPtr &item) { completedItems.append(item); });
        QSignalSpy finished(&propagator, &TessarynPropagator::finished);
        propagator.start(SyncFileItemSet(items.cbegin(), items.cend()));
        if (whileRunning) {
            whileRunning(propagator);
        }
        if (finished.isEmpty() && !finished.wait(waitMs)) {
            return {};
        }
        anotherSyncNeeded = propagator._anotherSyncNeeded;
        return finished.first().first().toBool();
    }

    QList<RecordedRequest> requests(const QByteArray &method = {}) const
    {
        QList<RecordedRequest> found;
        for (const auto &request : server->requests()) {
            if (method.isEmpty() || request.method == method) {
                found.append(request);
            }
        }
        return found;
    }

    SyncJournalFileRecord record(const QString &path) const
    {
        SyncJournalFileRecord found;
        journal->getFileRecord(path, &found);
        return found;
    }

    SyncFileItemPtr completed(const QString &file) const
    {
        for (const auto &item : completedItems) {
            if (item->_file == file) {
                return item;
            }
        }
        return {};
    }
};

} // namespace VXS::Test
