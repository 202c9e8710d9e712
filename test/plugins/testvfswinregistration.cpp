// Registering, connecting, stopping and unregistering a folder as a sync root,
// against the Cloud Files layer's own stores, with its calls made to fail or
// wait where a case needs it.

#include "plugins/vfs/win/connectionmutex.h"
#include "plugins/vfs/win/syncrootid.h"
#include "plugins/vfs/win/vfs_win.h"
#include "plugins/vfs/win/vfswinprivate.h"

#include "plugins/vfs/win/cfapi/cfapitestcontrol.h"
#include "plugins/vfs/win/cfapi/layerthreads.h"
#include "plugins/vfs/win/cfapi/searchapi.h"
#include "plugins/vfs/win/cfapi/storageprovidersyncrootmanager.h"
#include "plugins/vfs/win/cfapi/syncrootconnections.h"

#include "support/logcapture.h"
#include "support/testmain.h"

#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtTest/QSignalSpy>

#include <thread>

using namespace VXS;
using CfApiTestControl::Call;

namespace {
// Goes into the sync root id through ownId() and is expected back as the Context bytes of the
// registration, so a change here needs the literal in that check changed too.
const QString providerName = QStringLiteral("Pavoro");

QString text(const hstring &value)
{
    return QString::fromStdWString(value);
}

// Compares the path as an exact string, so it has to be passed without a trailing slash, the way
// folderPath() gives it.
bool hasConnection(const QString &path)
{
    const auto connections = SyncRootConnections::all();
    return std::any_of(connections.cbegin(), connections.cend(), [&path](const auto &c) { return c.path == path; });
}

bool inCrawlScope(const QString &path)
{
    ISearchCrawlScopeManager manager;
    BOOL included = 0;
    const std::wstring url = QStringLiteral("file:///%1").arg(path).toStdWString();
    manager.IncludedInCrawlScope(url.c_str(), &included);
    return included != 0;
}
}

/** Receives a backend's outcome on the main thread, as a folder does. */
class Outcome : public QObject
{
    Q_OBJECT

public:
    // Connects to started twice. The direct connection runs on whichever thread emits and notes
    // what kind of thread that is; the others have this object as context, so an emission from
    // another thread is queued to the thread this object lives on.
    explicit Outcome(Vfs *vfs)
    {
        // First, so that it has run before the queued outcome can arrive.
        connect(
            vfs, &Vfs::started, vfs, [this] { emittedOnLayerThread = LayerThreads::isLayerThread(); }, Qt::DirectConnection);
        connect(vfs, &Vfs::started, this, [this] {
            ++started;
            onMainThread = QThread::currentThread() == thread();
            Q_EMIT arrived();
        });
        connect(vfs, &Vfs::error, this, [this](const QString &message) {
            errors.append(message);
            onMainThread = QThread::currentThread() == thread();
            Q_EMIT arrived();
        });
    }

    // Plain members suffice for the fields written by the slots of this object's own thread. Just
    // the flag set by the direct connection is atomic, because it is written on the emitting
    // thread and read on the main one.
    int started = 0;
    QStringList errors;
    bool onMainThread = false;
    std::atomic<bool> emittedOnLayerThread = false;

Q_SIGNALS:
    // Emitted after either outcome, once the fields are updated, so a test that waits for it also
    // wakes up when the start fails.
    void arrived();
};

// Drives a real VfsWin through start, stop, unregistering and destruction, and compares what it
// reports with what the layer has stored, connected and recorded. CfApiTestControl makes chosen
// calls fail or wait. The tests read _registrationState as 0 when no lookup was begun, 1 while one
// is pending and 2 once the completion step has ended, whether it succeeded or failed.
class TestVfsWinRegistration : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> _store;
    // Made anew by init() for each test and data row; earlierRegistrations() replaces it with a
    // folder inside another one.
    std::unique_ptr<QTemporaryDir> _folder;

    QString folderPath() const { return _folder->path(); }

    // The local root ends in a slash here, while the stored and connected paths are expected
    // without one. Dropping the slash would leave that difference untested.
    VfsSetupParams params(const QString &remotePath = QStringLiteral("/")) const
    {
        VfsSetupParams p(nullptr, QUrl(QStringLiteral("https://cloud.example.org/dav/")), nullptr);
        p.localRootPath = folderPath() + QLatin1Char('/');
        p.remoteRootPath = remotePath;
        p.providerName = providerName;
        p.providerDisplayName = QStringLiteral("Pavoro Desktop");
        p.providerVersion = QVersionNumber(7, 1, 1);
        return p;
    }

    // Builds the id a normal start is expected to use. For effective user 1000 the middle argument
    // is "S-1-22-1-1000"; the path is passed without the trailing slash.
    QString ownId() const { return syncRootId(providerName, QStringLiteral("S-1-22-1-%1").arg(::geteuid()), folderPath()); }

    /** Starts the backend and waits until its outcome reaches the main thread. */
    static bool startAndWait(VfsWin &vfs, Outcome &outcome, const VfsSetupParams &p)
    {
        // The spy has to exist before start(), or an outcome delivered early would be missed.
        QSignalSpy arrived(&outcome, &Outcome::arrived);
        vfs.start(p);
        // The count is checked first because wait() reacts just to signals emitted after it is
        // called; with the outcome already in, it would sit out the 10 seconds and return false.
        const bool came = arrived.count() > 0 || arrived.wait(10000);
        // The outcome is queued to this thread while the platform thread is
        // still finishing its step.
        vfs.d_func()->waitForRegistrationStep();
        return came;
    }

    // Puts a registration in place as if an earlier client had made it. A failing QVERIFY leaves
    // just this helper: the test is marked as failed, but the caller runs on.
    static void registerEarlier(const QString &id, const QString &path, const QString &version, const QString &displayName = QStringLiteral("Earlier"))
    {
        StorageProviderSyncRootInfo info;
        info.Id(id.toStdWString());
        info.Path(StorageFolder(path.toStdWString()));
        info.Version(version.toStdWString());
        info.DisplayNameResource(displayName.toStdWString());
        QVERIFY(StorageProviderSyncRootManager::Register(info));
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Debug output of the backend is switched on because
        // newFolderIsRegisteredConnectedAndUndone() looks for a debug message.
        QLoggingCategory::setFilterRules(QStringLiteral("sync.vfs.win.debug=true"));
    }

    // A fresh store directory keeps the registrations of one test from showing up as earlier ones
    // in the next. The store and recording are set after reset(), so that each test starts from
    // the same settings.
    void init()
    {
        CfApiTestControl::reset();
        _store = std::make_unique<QTemporaryDir>();
        _folder = std::make_unique<QTemporaryDir>();
        CfApiTestControl::setStoreDirectory(_store->path());
        CfApiTestControl::setRecording(true);
    }

    // Runs after a failed test as well, which may have returned before its stop(). Connections
    // left behind are closed here, since a later test expects to find exactly one.
    void cleanup()
    {
        CfApiTestControl::reset();
        for (const auto &connection : SyncRootConnections::all()) {
            CfDisconnectSyncRoot(connection.key);
        }
    }

    void newFolderIsRegisteredConnectedAndUndone()
    {
        Test::LogCapture log;
        VfsWin vfs;
        Outcome outcome(&vfs);
        QVERIFY(startAndWait(vfs, outcome, params()));
        QCOMPARE(outcome.started, 1);
        QCOMPARE(outcome.errors, QStringList());
        QVERIFY(log.contains(QtDebugMsg, QStringLiteral("Could not check for previous StorageFolder for")));

        auto *d = vfs.d_func();
        // The completion step marks itself finished after its signal, on its own thread.
        QTRY_COMPARE(d->_registrationState.load(), 2);
        QCOMPARE(text(d->_syncRootId), ownId());
        QVERIFY(d->_storageProviderStatePropertyKey);
        QCOMPARE(*d->_storageProviderStatePropertyKey, storageProviderStatePropertyKey());

        // Read back from the store by id, so the checks below cover what was registered and not
        // what the backend remembers.
        const auto info = StorageProviderSyncRootManager::GetSyncRootInformationForId(d->_syncRootId);
        QVERIFY(info);
        QCOMPARE(text(info->Path().Path()), folderPath());
        QCOMPARE(info->HydrationPolicy(), StorageProviderHydrationPolicy::Full);
        QCOMPARE(static_cast<int>(info->HydrationPolicyModifier()), 5);
        QCOMPARE(info->PopulationPolicy(), StorageProviderPopulationPolicy::AlwaysFull);
        QCOMPARE(static_cast<int>(info->InSyncPolicy()), 0x100);
        QCOMPARE(info->HardlinkPolicy(), StorageProviderHardlinkPolicy::None);
        QVERIFY(info->AllowPinning());
        QCOMPARE(info->Context(), QByteArray("Pavoro"));
        QCOMPARE(text(info->DisplayNameResource()), QStringLiteral("Pavoro Desktop"));
        QCOMPARE(text(info->Version()), QStringLiteral("7.1.1"));
        QCOMPARE(text(info->IconResource()), QCoreApplication::applicationFilePath());
        QCOMPARE(info->ProtectionMode(), StorageProviderProtectionMode::Unknown);
        QVERIFY(info->ShowSiblingsAsGroup());

        const auto connections = SyncRootConnections::all();
        QCOMPARE(connections.size(), 1);
        QCOMPARE(connections.first().path, folderPath());
        QCOMPARE(static_cast<int>(connections.first().flags), 12);
        // The connection carries a bare pointer to the private object, so that object has to
        // outlive the connection.
        QCOMPARE(connections.first().context, static_cast<const void *>(d));
        QCOMPARE(connections.first().key.Internal, d->_connectionKey.Internal);
        QVERIFY(d->_connectionKey.Internal != 0);
        // started waits for the search scope.
        QVERIFY(inCrawlScope(folderPath()));

        // Stopping ends the connection but leaves the registration in place; it takes
        // unregisterFolder() to remove that and the search scope. The id is still read from the
        // backend afterwards.
        vfs.stop();
        QVERIFY(!hasConnection(folderPath()));
        vfs.unregisterFolder();
        QVERIFY(!StorageProviderSyncRootManager::GetSyncRootInformationForId(d->_syncRootId));
        QVERIFY(!inCrawlScope(folderPath()));
    }

    // The first backend is stopped and destroyed but never unregistered, as when the client is
    // closed, so the second one finds its registration in the store.
    void sameClientRegistersTheFolderAgain()
    {
        {
            VfsWin first;
            Outcome outcome(&first);
            QVERIFY(startAndWait(first, outcome, params()));
            QCOMPARE(outcome.started, 1);
            first.stop();
        }
        // Starting the recording again drops the earlier calls, so the Register count below covers
        // the second start alone.
        CfApiTestControl::setRecording(true);
        Test::LogCapture log;
        VfsWin second;
        Outcome outcome(&second);
        QVERIFY(startAndWait(second, outcome, params()));
        QCOMPARE(outcome.started, 1);
        QVERIFY(log.contains(QtInfoMsg, QStringLiteral("Found a registered sync root for")));
        QVERIFY(!log.contains(QStringLiteral("New id")));
        QCOMPARE(CfApiTestControl::callCount(Call::Register), 1);
        // Registering under the same id replaces the entry; a changed id would leave two roots
        // here.
        QCOMPARE(StorageProviderSyncRootManager::GetCurrentSyncRoots().size(), 1);
        second.stop();
    }

    // Qt Test builds the rows before init() creates the folder for each of them, and the ids
    // depend on its path. The rows therefore hold the markers <own> and <nosid>, which the test
    // resolves later. An empty expectedError means the start has to succeed; expectedId is read
    // just in that case.
    void earlierRegistrations_data()
    {
        QTest::addColumn<QString>("earlierId");
        QTest::addColumn<bool>("onParentFolder");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("expectedError");
        QTest::addColumn<QString>("expectedId");

        const QString ownId = QStringLiteral("<own>");
        QTest::newRow("legacy id, same path: kept") << QStringLiteral("tessaryn_abc") << false << QStringLiteral("7.1.1") << QString()
                                                    << QStringLiteral("tessaryn_abc");
        QTest::newRow("legacy id, another path") << QStringLiteral("tessaryn_abc") << true << QStringLiteral("7.1.1")
                                                 << QStringLiteral("%1 is managed by another sync client") << QString();
        QTest::newRow("id of a start without SID: kept") << QStringLiteral("<nosid>") << false << QStringLiteral("7.1.1") << QString()
                                                         << QStringLiteral("<nosid>");
        // "Earlier" is the display name that registerEarlier() gives by default; the message names
        // the other client by it.
        QTest::newRow("foreign id") << QStringLiteral("OtherCloud!S-1-5-21-1!abc=") << false << QStringLiteral("7.1.1")
                                    << QStringLiteral("The folder is used by a different client: Earlier") << QString();
        // The client under test is 7.1.1, so 7.2.0 is newer and refused. The older 7.1.0, an empty
        // version and one that is no number are accepted, and the stored version becomes 7.1.1.
        QTest::newRow("version 7.2.0") << ownId << false << QStringLiteral("7.2.0")
                                       << QStringLiteral("Downgrading the folder from 7.2.0 to 7.1.1 is not supported") << QString();
        QTest::newRow("version 7.1.0") << ownId << false << QStringLiteral("7.1.0") << QString() << ownId;
        QTest::newRow("version empty") << ownId << false << QString() << QString() << ownId;
        QTest::newRow("version not numeric") << ownId << false << QStringLiteral("latest") << QString() << ownId;
    }

    void earlierRegistrations()
    {
        QFETCH(QString, earlierId);
        QFETCH(bool, onParentFolder);
        QFETCH(QString, version);
        QFETCH(QString, expectedError);
        QFETCH(QString, expectedId);
        // Filled in here because the folder now exists. The <nosid> marker becomes the id computed
        // with an empty user part, which the start is expected to keep and not to replace by
        // ownId().
        const auto resolve = [this](QString id) {
            return id.replace(QStringLiteral("<own>"), ownId()).replace(QStringLiteral("<nosid>"), syncRootId(providerName, {}, folderPath()));
        };
        // The folder itself, or a folder that holds it.
        QTemporaryDir parent;
        // QTemporaryDir adds its own random ending to "sub", so the folder lies inside the parent
        // under a name that differs per run. mkpath() also returns true for a directory that
        // already exists.
        if (onParentFolder) {
            _folder = std::make_unique<QTemporaryDir>(parent.filePath(QStringLiteral("sub")));
            QVERIFY(QDir().mkpath(folderPath()));
        }
        const QString earlierPath = onParentFolder ? parent.path() : folderPath();
        registerEarlier(resolve(earlierId), earlierPath, version);
        // Drops the Register call made by the helper from the record; otherwise the count of 0
        // expected after a refusal could not hold.
        CfApiTestControl::setRecording(true);

        VfsWin vfs;
        Outcome outcome(&vfs);
        QVERIFY(startAndWait(vfs, outcome, params()));
        if (expectedError.isEmpty()) {
            QCOMPARE(outcome.errors, QStringList());
            QCOMPARE(outcome.started, 1);
            QCOMPARE(text(vfs.d_func()->_syncRootId), resolve(expectedId));
            const auto stored = StorageProviderSyncRootManager::GetSyncRootInformationForId(vfs.d_func()->_syncRootId);
            QVERIFY(stored);
            QCOMPARE(text(stored->Version()), QStringLiteral("7.1.1"));
            QVERIFY(hasConnection(folderPath()));
        } else {
            QCOMPARE(outcome.started, 0);
            // The message names the earlier path, which is the parent folder in the one row with a
            // %1. For the other rows arg() finds no placeholder and returns the text as it is.
            QCOMPARE(outcome.errors, QStringList{expectedError.arg(earlierPath)});
            QCOMPARE(CfApiTestControl::callCount(Call::Register), 0);
            QCOMPARE(CfApiTestControl::callCount(Call::CfConnectSyncRoot), 0);
            // The earlier registration is left as it was.
            const auto kept = StorageProviderSyncRootManager::GetSyncRootInformationForId(resolve(earlierId).toStdWString());
            QVERIFY(kept);
            QCOMPARE(text(kept->Version()), version);
        }
        vfs.stop();
    }

    // As in the other table, <path> stands for a folder that does not exist yet when the rows are
    // built.
    void failingPlatformCalls_data()
    {
        QTest::addColumn<int>("call");
        QTest::addColumn<quint32>("code");
        QTest::addColumn<QString>("expected");

        QTest::newRow("folder lookup") << int(Call::GetFolderFromPathAsync) << 0x80070002u
                                       << QStringLiteral("Could not find StorageFolder for <path> error: %1").arg(Utility::formatWinError(0x80070002u));
        // This row and the next expect the injected text "broken" with the code behind it; the
        // other two expect the code as formatWinError() words it.
        QTest::newRow("folder result") << int(Call::GetResults) << 0x80004005u << QStringLiteral("Could not retrieve StorageFolder for <path> broken (0x80004005)");
        // The slash after <path> belongs to the expected text: this message shows the local root
        // as params() passes it, the others show the path without it.
        QTest::newRow("register") << int(Call::Register) << 0x80070005u << QStringLiteral("Error registering StorageProvider for <path>/: broken (0x80070005)");
        QTest::newRow("connection") << int(Call::CfConnectSyncRoot) << 0x80070005u
                                    << QStringLiteral("Unable to connect sync root: <path> error: %1").arg(Utility::formatWinError(0x80070005u));
    }

    void failingPlatformCalls()
    {
        QFETCH(int, call);
        QFETCH(quint32, code);
        QFETCH(QString, expected);
        CfApiTestControl::setFailure(static_cast<Call>(call), static_cast<HRESULT>(code), QStringLiteral("broken"));

        VfsWin vfs;
        Outcome outcome(&vfs);
        QVERIFY(startAndWait(vfs, outcome, params()));
        QCOMPARE(outcome.started, 0);
        // The full list is compared, so a failed step must report once and no later step may add a
        // second error.
        QCOMPARE(outcome.errors, QStringList{QString(expected).replace(QStringLiteral("<path>"), folderPath())});
        // A failed start also has to reach state 2, or a stop that waits for the step would not
        // return. It is polled because the state may change after the signal.
        QTRY_COMPARE(vfs.d_func()->_registrationState.load(), 2);
        QVERIFY(!hasConnection(folderPath()));
        QCOMPARE(vfs.d_func()->_connectionKey.Internal, qint64(0));
    }

    void unresolvedPropertyKeyStopsBeforeTheLookup()
    {
        CfApiTestControl::setFailure(Call::PSGetPropertyKeyFromName, static_cast<HRESULT>(0x80004005u));
        VfsWin vfs;
        // Spies on the backend itself see a direct emission at once. No events are processed
        // before the count is checked, so a queued error would fail the test.
        QSignalSpy errors(&vfs, &Vfs::error);
        QSignalSpy started(&vfs, &Vfs::started);
        vfs.start(params());
        // The error comes at once, on the caller's thread.
        QCOMPARE(errors.count(), 1);
        QCOMPARE(errors.first().first().toString(), QStringLiteral("Could not find StorageProviderState property %1").arg(Utility::formatWinError(0x80004005u)));
        auto *d = vfs.d_func();
        QCOMPARE(d->_registrationState.load(), 0);
        QVERIFY(!d->_storageProviderStatePropertyKey);
        QCOMPARE(CfApiTestControl::callCount(Call::GetFolderFromPathAsync), 0);

        // Nothing to wait for: stop disconnects key 0 at once and ignores the refusal.
        vfs.stop();
        QCOMPARE(started.count(), 0);
        const auto records = CfApiTestControl::calls();
        QVERIFY(std::any_of(records.cbegin(), records.cend(),
            [](const auto &r) { return r.call == Call::CfDisconnectSyncRoot && r.detail == QLatin1String("key=0"); }));

        // The search-index worker had started all the same; unregistering does nothing.
        d->waitForSearchIndexer();
        // The worker runs on its own thread, so the scope is looked at after waiting for it.
        QVERIFY(inCrawlScope(folderPath()));
        vfs.unregisterFolder();
        QCOMPARE(CfApiTestControl::callCount(Call::Unregister), 0);
        QCOMPARE(CfApiTestControl::callCount(Call::RemoveDefaultScopeRule), 0);
        QVERIFY(inCrawlScope(folderPath()));
    }

    // Two flags are needed for this: the direct connection in Outcome records the emitting thread,
    // the queued one the thread of arrival.
    void startedComesFromALayerThreadAndArrivesQueued()
    {
        VfsWin vfs;
        Outcome outcome(&vfs);
        QVERIFY(startAndWait(vfs, outcome, params()));
        QCOMPARE(outcome.started, 1);
        QVERIFY(outcome.emittedOnLayerThread);
        QVERIFY(outcome.onMainThread);
        vfs.stop();
    }

    void connectionMutexIsHeldAroundEachPlatformCallAlone()
    {
        // One platform call with the state of the connection mutex at that moment; acquisition is
        // its running count of holds, which tells one hold from another.
        struct Seen
        {
            Call call;
            bool held;
            quint64 acquisition;
        };
        QMutex seenMutex;
        QList<Seen> seen;
        // The observer can be called on different threads, hence the lock. It refers to locals of
        // this test; vfs is declared after them and so is destroyed first, even when a check
        // returns early.
        CfApiTestControl::setObserver([&](const CfApiTestControl::CallRecord &record) {
            const auto &mutex = ConnectionMutex::instance();
            QMutexLocker lock(&seenMutex);
            seen.append({record.call, mutex.isHeld(), mutex.acquisitions()});
        });
        // Returns the first record of the call. A call that was never seen comes back as not held,
        // so the check of the four guarded calls fails for it.
        const auto find = [&](Call call) {
            QMutexLocker lock(&seenMutex);
            for (const auto &s : std::as_const(seen)) {
                if (s.call == call) {
                    return s;
                }
            }
            return Seen{call, false, 0};
        };

        VfsWin vfs;
        Outcome outcome(&vfs);
        QVERIFY(startAndWait(vfs, outcome, params()));
        QCOMPARE(outcome.started, 1);
        vfs.stop();
        vfs.unregisterFolder();
        CfApiTestControl::setObserver({});

        const Seen lookup = find(Call::GetSyncRootInformationForFolder);
        const Seen registered = find(Call::Register);
        const Seen connected = find(Call::CfConnectSyncRoot);
        const Seen disconnected = find(Call::CfDisconnectSyncRoot);
        const Seen unregistered = find(Call::Unregister);
        // The lookup of an earlier registration is expected to run outside the mutex, unlike the
        // four calls that change a registration or connection.
        QVERIFY(!lookup.held);
        for (const auto &s : {registered, connected, disconnected, unregistered}) {
            QVERIFY2(s.held, qPrintable(CfApiTestControl::callName(s.call)));
        }
        // Each call in a hold of its own.
        QVERIFY(registered.acquisition < connected.acquisition);
        // Two calls inside one hold would show the same count, say 3 and 3, and fail the strict
        // comparison; separate holds give 3 and 4.
        QVERIFY(connected.acquisition < disconnected.acquisition);
        QVERIFY(disconnected.acquisition < unregistered.acquisition);
        QVERIFY(!ConnectionMutex::instance().isHeld());
    }

    void stopDuringTheLookupReturnsAfterTheCompletionStep()
    {
        CfApiTestControl::hold(Call::GetFolderFromPathAsync);
        VfsWin vfs;
        Outcome outcome(&vfs);
        vfs.start(params());
        // Without this wait the state could be read, or stop() called, before the lookup is under
        // way.
        QVERIFY(CfApiTestControl::waitUntilHeld(Call::GetFolderFromPathAsync));
        QCOMPARE(vfs.d_func()->_registrationState.load(), 1);

        // Released from this thread's events, which stop keeps running.
        QTimer::singleShot(250, this, [] { CfApiTestControl::release(Call::GetFolderFromPathAsync); });
        // Created before stop(), which processes events, so the queued outcome may be delivered
        // inside that call. The later check therefore accepts one that has already arrived as well
        // as one still to come.
        QSignalSpy arrived(&outcome, &Outcome::arrived);
        vfs.stop();

        QCOMPARE(vfs.d_func()->_registrationState.load(), 2);
        QVERIFY(outcome.started == 1 || arrived.wait(5000));
        QCOMPARE(outcome.started, 1);
        QVERIFY(!hasConnection(folderPath()));
        QList<Call> order;
        for (const auto &record : CfApiTestControl::calls()) {
            if (record.call == Call::CfConnectSyncRoot || record.call == Call::CfDisconnectSyncRoot) {
                order.append(record.call);
            }
        }
        // The completion step still connects although stop() is waiting; the disconnect has to
        // follow it, or the connection would outlive the stop.
        QCOMPARE(order, (QList<Call>{Call::CfConnectSyncRoot, Call::CfDisconnectSyncRoot}));
    }

    // Destroying the backend while the platform still looks the folder up waits
    // for the completion step, which would otherwise reach a deleted object.
    void destructionWaitsForAPendingLookup()
    {
        CfApiTestControl::hold(Call::GetFolderFromPathAsync);
        auto vfs = std::make_unique<VfsWin>();
        vfs->start(params());
        QVERIFY(CfApiTestControl::waitUntilHeld(Call::GetFolderFromPathAsync));
        // A thread and not a timer, so that the release does not depend on this thread processing
        // events while it is inside the destructor. The pause gives the destructor time to begin
        // while the lookup is still held.
        std::thread releaser([] {
            QThread::msleep(200);
            CfApiTestControl::release(Call::GetFolderFromPathAsync);
        });
        vfs.reset();
        // A std::thread that is still joinable when destroyed ends the program, so it is joined
        // before the check that can return early.
        releaser.join();
        QCOMPARE(CfApiTestControl::callCount(Call::CfConnectSyncRoot), 1);
    }

    void destructionWaitsForTheSearchIndexWorker()
    {
        // With the property key failing, no lookup is begun, so the search-index worker is the one
        // thing left for the destructor to wait for.
        CfApiTestControl::setFailure(Call::PSGetPropertyKeyFromName, static_cast<HRESULT>(0x80004005u));
        CfApiTestControl::hold(Call::AddDefaultScopeRule);
        auto vfs = std::make_unique<VfsWin>();
        vfs->start(params());
        QVERIFY(CfApiTestControl::waitUntilHeld(Call::AddDefaultScopeRule));
        std::thread releaser([] {
            QThread::msleep(200);
            CfApiTestControl::release(Call::AddDefaultScopeRule);
        });
        vfs.reset();
        releaser.join();
        // The worker got to its last call before the object was gone.
        QCOMPARE(CfApiTestControl::callCount(Call::SaveAll), 1);
    }
};

VX_TEST_MAIN(TestVfsWinRegistration)
#include "testvfswinregistration.moc"
