#pragma once

// What a test of whole propagation runs needs: the loopback server serving a
// directory as WebDAV tree, an account with capabilities from a map, a local
// folder, a real journal, and a run of the propagator over a set of items.

#include "libsync/account.h"
#include "libsync/capabilities.h"
#include "libsync/filesystem.h"
#include "libsync/tessarynpropagator.h"

#include "common/syncjournaldb.h"

#include "server/testserver.h"
#include "support/headetag.h"
#include "support/testcredentials.h"
#include "support/testfiles.h"
#include "support/testvfsbackend.h"

#include <QtCore/QDateTime>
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

    void useAccount(bool useTls = false, const QVariantMap &capabilities = {})
    {
        tls = useTls;
        account = makeTestAccount(*server, useTls);
        account->setCapabilities(Capabilities(QUrl(), capabilities));
    }

    QString serverPath(const QString &relative) const { return dir->filePath(QStringLiteral("server/synced folder/") + relative); }
    QString localPath(const QString &relative = {}) const { return dir->filePath(QStringLiteral("local/") + relative); }
    /** The URL path of a file of the sync folder on the server. */
    static QString urlPath(const QString &relative) { return davRoot + remoteFolder.mid(1) + relative; }
    QUrl davUrl() const { return tls ? server->tlsUrl(davRoot) : server->url(davRoot); }
    /** The entity tag (without quotes) the server gives a file of the sync folder. */
    QString serverEtag(const QString &relative) const { return headEtag(*server, urlPath(relative)); }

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

    /**
     * A download item for a file of the sync folder, as discovery reports it:
     * from the server's file, or, where the server has none and a scripted
     * reply stands in, of scriptedSize bytes with the entity tag "scripted".
     */
    SyncFileItemPtr makeDownload(const QString &file, SyncInstruction instruction = CSYNC_INSTRUCTION_NEW, qint64 scriptedSize = 0) const
    {
        auto item = SyncFileItemPtr::create();
        item->_file = file;
        item->_originalFile = file;
        item->_type = ItemTypeFile;
        item->_direction = SyncFileItem::Down;
        item->setInstruction(instruction);
        const QFileInfo info(serverPath(file));
        item->_size = info.exists() ? info.size() : scriptedSize;
        item->_modtime = info.exists() ? info.lastModified().toSecsSinceEpoch() : oldMtime;
        item->_etag = info.exists() ? serverEtag(file).toUtf8() : QByteArrayLiteral("scripted");
        item->_remotePerm = RemotePermissions::fromServerString(QStringLiteral("WDNVR"));
        return item;
    }

    /** Writes the journal record of a path, as an earlier run left it. */
    void addRecord(const QString &path, ItemType type, const QByteArray &checksum = {}, qint64 size = 0)
    {
        SyncJournalFileRecord record;
        record._path = path.toUtf8();
        record._type = type;
        record._etag = "etag-" + path.toUtf8();
        record._fileId = "id-" + path.toUtf8();
        record._checksumHeader = checksum;
        record._fileSize = size;
        record._modtime = oldMtime;
        record._remotePerm = RemotePermissions::fromServerString(QStringLiteral("WDNVR"));
        QVERIFY(journal->setFileRecord(record));
    }

    /** A propagator over the fixture's folders, for a test that drives a run itself. */
    std::unique_ptr<TessarynPropagator> makePropagator() const
    {
        SyncOptions options(QSharedPointer<Vfs>(new TestVfsBackend(Vfs::Off)));
        return std::make_unique<TessarynPropagator>(account.get(), options, davUrl(), localPath(), remoteFolder, journal.get());
    }

    /** Runs the items through one propagation run; whether it succeeded, or nothing when it did not end. */
    std::optional<bool> run(const QList<SyncFileItemPtr> &items)
    {
        completedItems.clear();
        const auto propagator = makePropagator();
        QObject::connect(propagator.get(), &TessarynPropagator::itemCompleted, propagator.get(),
            [this](const SyncFileItemPtr &item) { completedItems.append(item); });
        QSignalSpy finished(propagator.get(), &TessarynPropagator::finished);
        propagator->start(SyncFileItemSet(items.cbegin(), items.cend()));
        if (whileRunning) {
            whileRunning(*propagator);
        }
        if (finished.isEmpty() && !finished.wait(waitMs)) {
            return {};
        }
        anotherSyncNeeded = propagator->_anotherSyncNeeded;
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
