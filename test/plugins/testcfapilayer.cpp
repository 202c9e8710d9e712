// The Cloud Files layer's registry side on its own: the sync-root store, the
// asynchronous folder lookup, connections, and the store's care for its files.

#include "plugins/vfs/win/cfapi/cfapi.h"
#include "plugins/vfs/win/cfapi/cfapitestcontrol.h"
#include "plugins/vfs/win/cfapi/layerthreads.h"
#include "plugins/vfs/win/cfapi/storagefolder.h"
#include "plugins/vfs/win/cfapi/storageprovidersyncrootmanager.h"
#include "plugins/vfs/win/cfapi/syncrootconnections.h"

#include "support/testfiles.h"
#include "support/testmain.h"

#include <QtCore/QSemaphore>
#include <QtCore/QTemporaryDir>

#include <cstdio>

using namespace VXS;

namespace {
// Fills in the id and the folder and nothing else. Wrapping the path in a StorageFolder does not
// need the folder to exist: a test below passes a missing one and expects Register to refuse it.
StorageProviderSyncRootInfo rootInfo(const QString &id, const QString &path)
{
    StorageProviderSyncRootInfo info;
    info.Id(id.toStdWString());
    info.Path(StorageFolder(path.toStdWString()));
    return info;
}

// HRESULT is signed, so a failure code is negative. The cast gives the unsigned form that the
// 0x8007... literals have, since QCOMPARE wants both sides of one type.
quint32 code(const hresult_error &error)
{
    return static_cast<quint32>(error.code());
}

// What the completion handler saw, carried from its thread to the test's. The semaphore in lookUp
// puts the writes before the reads.
struct LookupOutcome
{
    AsyncStatus status = AsyncStatus::Started;
    QString path;
    quint32 error = 0;
    bool onLayerThread = false;
};

// Turns the asynchronous lookup into a blocking one. With handlerAfterCompletion it first polls
// until the operation has left Started, so the handler is attached to a finished operation.
LookupOutcome lookUp(const QString &path, bool handlerAfterCompletion)
{
    LookupOutcome outcome;
    QSemaphore done;
    const auto operation = StorageFolder::GetFolderFromPathAsync(path.toStdWString());
    if (handlerAfterCompletion) {
        while (operation.Status() == AsyncStatus::Started) {
            QThread::msleep(5);
        }
    }
    // The handler writes to locals by reference, so lookUp may not return before it has run. The
    // release therefore comes after the last write.
    operation.Completed([&](const IAsyncOperation<StorageFolder> &op, AsyncStatus status) {
        outcome.status = status;
        outcome.onLayerThread = LayerThreads::isLayerThread();
        const auto folder = op.GetResults();
        // A failed lookup yields no folder, and its path stays empty, which folderLookup expects
        // beside the error.
        outcome.path = folder ? QString::fromStdWString(folder->Path()) : QString();
        outcome.error = static_cast<quint32>(op.ErrorCode());
        done.release();
    });
    done.acquire();
    return outcome;
}
}

class TestCfApiLayer : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> _store;
    // Lives as long as the test object, unlike the store, so files of earlier tests and rows are
    // still there. Each test uses folder names of its own.
    QTemporaryDir _dir;

private Q_SLOTS:
    // Runs before each test function and each data row, so a registration left by one is not seen
    // by the next.
    void init()
    {
        CfApiTestControl::reset();
        _store = std::make_unique<QTemporaryDir>();
        CfApiTestControl::setStoreDirectory(_store->path());
    }

    void folderLookup_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("handlerAfterCompletion");
        QTest::addColumn<int>("status");
        QTest::addColumn<quint32>("error");

        QTest::newRow("folder") << QStringLiteral("folder") << false << int(AsyncStatus::Completed) << 0u;
        // The handler runs on a layer thread also when given late.
        QTest::newRow("folder, handler given late") << QStringLiteral("folder") << true << int(AsyncStatus::Completed) << 0u;
        QTest::newRow("missing") << QStringLiteral("missing") << false << int(AsyncStatus::Error) << 0x80070002u;
        QTest::newRow("a file") << QStringLiteral("file.txt") << false << int(AsyncStatus::Error) << 0x8007010Bu;
        // The marker stands for a path without a directory. folderLookup turns it into the bare
        // name "folder", which is refused for its form, with another code than a missing folder
        // gets.
        QTest::newRow("relative path") << QStringLiteral("<relative>") << false << int(AsyncStatus::Error) << 0x80070057u;
    }

    void folderLookup()
    {
        QFETCH(QString, name);
        QFETCH(bool, handlerAfterCompletion);
        QFETCH(int, status);
        QFETCH(quint32, error);
        // The result is not checked because the rows share the directory: from the second row on,
        // the folder is already there.
        QDir(_dir.path()).mkdir(QStringLiteral("folder"));
        VX_WRITE_FILE(_dir.filePath(QStringLiteral("file.txt")), "x");
        const QString path = name == QLatin1String("<relative>") ? QStringLiteral("folder") : _dir.filePath(name);

        const auto outcome = lookUp(path, handlerAfterCompletion);
        QCOMPARE(int(outcome.status), status);
        QCOMPARE(outcome.error, error);
        // On success the path comes back exactly as it was given; on any error it is empty.
        QCOMPARE(outcome.path, error ? QString() : path);
        QVERIFY(outcome.onLayerThread);
    }

    void registrationsAreFoundByFolderAndId()
    {
        const QString root = _dir.filePath(QStringLiteral("root"));
        QVERIFY(QDir().mkpath(root + QStringLiteral("/sub")));
        QVERIFY(StorageProviderSyncRootManager::Register(rootInfo(QStringLiteral("A"), root)));

        // The folder asked for is not itself registered: the answer is the root that contains it.
        const auto below = StorageProviderSyncRootManager::GetSyncRootInformationForFolder(StorageFolder(QString(root + QStringLiteral("/sub")).toStdWString()));
        QVERIFY(below);
        QCOMPARE(QString::fromStdWString(below->Id()), QStringLiteral("A"));
        // A sibling whose name only begins like the root's is not inside it.
        const auto sibling = StorageProviderSyncRootManager::GetSyncRootInformationForFolder(StorageFolder(QString(root + QStringLiteral("2")).toStdWString()));
        QCOMPARE(code(sibling.error()), 0x80070490u);

        // Another id may not take the folder, a folder inside it, or one above it.
        for (const QString &path : QStringList{root, root + QStringLiteral("/sub"), _dir.path()}) {
            QCOMPARE(code(StorageProviderSyncRootManager::Register(rootInfo(QStringLiteral("B"), path)).error()), 0x800700B7u);
        }
        // The folder is still taken by A, yet the code is the one for a bad argument, not the
        // conflict above: the empty id is looked at first.
        QCOMPARE(code(StorageProviderSyncRootManager::Register(rootInfo(QString(), root)).error()), 0x80070057u);
        // "gone" lies beside A's root, not in it, so only its absence can be the reason for the
        // refusal.
        QCOMPARE(code(StorageProviderSyncRootManager::Register(rootInfo(QStringLiteral("C"), _dir.filePath(QStringLiteral("gone")))).error()), 0x80070057u);

        QVERIFY(StorageProviderSyncRootManager::Unregister(L"A"));
        QCOMPARE(code(StorageProviderSyncRootManager::Unregister(L"A").error()), 0x80070490u);
        // Empty also means that none of the refused registrations of B and C left an entry behind.
        QVERIFY(StorageProviderSyncRootManager::GetCurrentSyncRoots().isEmpty());
    }

    void onlyRegisteredRootsConnect()
    {
        const QString root = _dir.filePath(QStringLiteral("connected"));
        QVERIFY(QDir().mkpath(root));
        const std::wstring widePath = root.toStdWString();
        const CF_CALLBACK_REGISTRATION table[] = {CF_CALLBACK_REGISTRATION_END};
        CF_CONNECTION_KEY key;

        // The same call succeeds two lines later; the registration between them is the only
        // difference.
        QCOMPARE(static_cast<quint32>(CfConnectSyncRoot(widePath.c_str(), table, nullptr, CF_CONNECT_FLAG_NONE, &key)), 0x80070185u);
        QVERIFY(StorageProviderSyncRootManager::Register(rootInfo(QStringLiteral("A"), root)));
        QCOMPARE(CfConnectSyncRoot(widePath.c_str(), table, nullptr, CF_CONNECT_FLAG_NONE, &key), S_OK);
        QVERIFY(key.Internal != 0);
        CF_CONNECTION_KEY second;
        // A root takes one connection at a time. The second attempt has a key of its own so that
        // the first key is still there to disconnect with.
        QCOMPARE(static_cast<quint32>(CfConnectSyncRoot(widePath.c_str(), table, nullptr, CF_CONNECT_FLAG_NONE, &second)), 0x8007017Au);

        QCOMPARE(CfDisconnectSyncRoot(key), S_OK);
        // A key is spent after one disconnect, and one that never came from a connection is
        // refused in the same way.
        QCOMPARE(CfDisconnectSyncRoot(key), E_INVALIDARG);
        QCOMPARE(CfDisconnectSyncRoot(CF_CONNECTION_KEY()), E_INVALIDARG);
    }

    void storeChangedByAnotherProcess_data()
    {
        QTest::addColumn<bool>("removed");
        QTest::newRow("replaced") << false;
        QTest::newRow("removed") << true;
    }

    // Another process replaces the store file (or an uninstaller removes it): what was read before is not kept.
    void storeChangedByAnotherProcess()
    {
        QFETCH(bool, removed);
        const QString storeFile = _store->filePath(QStringLiteral("syncroots.json"));
        const QString first = _dir.filePath(QStringLiteral("first"));
        const QString second = _dir.filePath(QStringLiteral("second"));
        QVERIFY(QDir().mkpath(first) && QDir().mkpath(second));
        // The other process's store: one root of its own, written where it writes.
        QTemporaryDir otherStore;
        // The layer itself writes the other store, so the file that is moved in later has the
        // format it reads.
        CfApiTestControl::setStoreDirectory(otherStore.path());
        QVERIFY(StorageProviderSyncRootManager::Register(rootInfo(QStringLiteral("B"), second)));
        CfApiTestControl::setStoreDirectory(_store->path());
        QVERIFY(StorageProviderSyncRootManager::Register(rootInfo(QStringLiteral("A"), first)));
        // B stayed in the other store. This call also makes the layer read its own store just
        // before the file changes underneath it.
        QCOMPARE(StorageProviderSyncRootManager::GetCurrentSyncRoots().size(), 1);

        if (removed) {
            QVERIFY(QFile::remove(storeFile));
        } else {
            // The C function replaces an existing target in one step, where QFile::rename would
            // refuse it.
            QVERIFY(::rename(QFile::encodeName(otherStore.filePath(QStringLiteral("syncroots.json"))).constData(), QFile::encodeName(storeFile).constData()) == 0);
        }

        const auto roots = StorageProviderSyncRootManager::GetCurrentSyncRoots();
        // Replaced, the list goes from A to B with its size still 1, so the id has to be compared
        // too; removed, it goes from 1 to 0.
        QCOMPARE(roots.size(), removed ? 0 : 1);
        if (!removed) {
            QCOMPARE(QString::fromStdWString(roots.first().Id()), QStringLiteral("B"));
        }
    }

    // A store file that does not parse is reported, never written over.
    void unreadableStoreIsKept()
    {
        const QString storeFile = _store->filePath(QStringLiteral("syncroots.json"));
        VX_WRITE_FILE(storeFile, "{ not json");
        const QString root = _dir.filePath(QStringLiteral("kept"));
        QVERIFY(QDir().mkpath(root));

        QCOMPARE(code(StorageProviderSyncRootManager::Register(rootInfo(QStringLiteral("A"), root)).error()), 0x80004005u);
        QCOMPARE(Test::readFile(storeFile), QByteArray("{ not json"));
        // Listing has no error to give, so an unreadable store looks like an empty one here;
        // Register is what reports it.
        QVERIFY(StorageProviderSyncRootManager::GetCurrentSyncRoots().isEmpty());
    }
};

VX_TEST_MAIN(TestCfApiLayer)
#include "testcfapilayer.moc"
