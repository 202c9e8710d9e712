/*
 * Builds and tears down a complete sync setup for a test: a loopback server, one account held by
 * the account manager, a folder manager and a temporary directory. Server trees lie under
 * "server/" in that directory, beside the local folder trees, so a test can change both sides
 * through the file system. start() must succeed before the other helpers are used, because they
 * dereference what it creates. After that the usual order is connectAccount(), then serveDrives()
 * with drives made by drive(), then addFolder().
 */
#include "foldermanfixture.h"

#include "gui/accounts/accountmanager.h"
#include "gui/accounts/accountstate.h"
#include "gui/folders/folder.h"
#include "gui/folders/folderdefinition.h"
#include "gui/folders/folderman.h"

#include "libsync/account.h"
#include "libsync/configfile.h"
#include "libsync/graphapi/spacesmanager.h"

#include "server/testserver.h"
#include "support/ocsreplies.h"
#include "support/testcredentials.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

namespace VXS::Test {

FolderManFixture::FolderManFixture(bool tls)
    : _tls(tls)
{
}

FolderManFixture::~FolderManFixture()
{
    stop();
}

bool FolderManFixture::start()
{
    QCoreApplication::addLibraryPath(QStringLiteral(VX_BIN_DIR));
    // Stored settings go first, so that the managers created below don't find entries left by an
    // earlier test.
    ConfigFile::makeQSettings().clear();
    _dir = std::make_unique<QTemporaryDir>();
    _server = std::make_unique<TestServer>();
    if (!_server->start()) {
        QTest::qFail("The test server did not start", __FILE__, __LINE__);
        return false;
    }
    // The account's first check starts when it is added: it passes once it reads these.
    _server->setReply("GET", QStringLiteral("/ocs/v2.php/cloud/capabilities"), capabilitiesReply(serverCapabilities()));
    _server->setReply("GET", QStringLiteral("/ocs/v2.php/cloud/user"), userReply(QStringLiteral("alice")));
    _server->serveDirectory(QStringLiteral("/remote.php/webdav"), path(QStringLiteral("server/dav"), true));
    _folderMan = FolderMan::createInstance();
    // The account manager takes ownership through release(); the fixture keeps only a plain
    // pointer to the state. account() is null until this assignment, so the next line depends on
    // it.
    _accountState = AccountManager::instance()->addAccount(makeTestAccount(*_server, _tls).release());
    ConfigFile::makeQSettings().setValue(QStringLiteral("Accounts/%1/url").arg(account()->groupIndex()), account()->url());
    return true;
}

bool FolderManFixture::connectAccount()
{
    if (!_accountState->isConnected()) {
        _accountState->checkConnectivity();
    }
    if (!QTest::qWaitFor([this] { return _accountState->isConnected(); }, 30000)) {
        return false;
    }
    // The arrival starts a server-settings refresh on a zero-delay timer, which
    // keeps folders from syncing until it is done.
    QTest::qWait(10);
    return QTest::qWaitFor([this] { return _accountState->readyForSync(); }, 30000);
}

// Folders go before the accounts they use. No event loop is running at this point, so objects
// handed to deleteLater() are deleted by sending their events explicitly, once after each stage.
void FolderManFixture::shutDown(std::unique_ptr<FolderMan> &folderMan)
{
    folderMan.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (auto *accounts = AccountManager::instance()) {
        accounts->shutdown();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void FolderManFixture::stop()
{
    shutDown(_folderMan);
    // The account manager has shut down its accounts, so this pointer must not be used again. The
    // server and the directory it serves from outlast both managers.
    _accountState = nullptr;
    _server.reset();
    _dir.reset();
}

Account *FolderManFixture::account() const
{
    return _accountState ? _accountState->account() : nullptr;
}

QString FolderManFixture::path(const QString &name, bool make) const
{
    const QString path = _dir->filePath(name);
    if (make) {
        QDir().mkpath(path);
    }
    return path;
}

// Stops at the first failure and leaves earlier files in place. For space "a", "sub/x.txt" becomes
// "server/a/sub/x.txt", inside the tree that drive("a") serves.
bool FolderManFixture::writeServerFiles(const QString &spaceId, const QStringList &files) const
{
    for (const QString &file : files) {
        const QString filePath = path(QStringLiteral("server/%1/%2").arg(spaceId, file));
        QDir().mkpath(QFileInfo(filePath).path());
        QFile data(filePath);
        if (!data.open(QIODevice::WriteOnly) || data.write("data") != 4) {
            return false;
        }
    }
    return true;
}

Folder *FolderManFixture::addFolder(const QString &name, const QString &spaceId, Vfs::Mode mode)
{
    FolderDefinition definition(account()->davUrl(), spaceId, name);
    definition.setLocalPath(path(name, true));
    definition.setJournalPath(QStringLiteral(".sync_%1.db").arg(spaceId));
    definition.setVirtualFilesMode(mode);
    return _folderMan->addFolder(_accountState, definition);
}

Folder *FolderManFixture::startWithOneReadyFolder(Vfs::Mode mode)
{
    if (!start()) {
        return nullptr;
    }
    ConfigFile().setPauseSyncWhenMetered(false);
    // Switched off before any folder exists, so that adding one doesn't let the manager start a
    // run.
    _folderMan->setSyncEnabled(false);
    if (!connectAccount() || !serveDrives({drive(QStringLiteral("a"))})) {
        return nullptr;
    }
    Folder *folder = addFolder(QStringLiteral("a"), QStringLiteral("a"), mode);
    if (!folder || !QTest::qWaitFor([folder] { return folder->isReady() && folder->canSync(); }, 30000)) {
        return nullptr;
    }
    return folder;
}

// Although const, this registers a route on the server: id "a" maps /dav/spaces/a/ to "server/a".
// The drive is not listed until it is passed to serveDrives().
GraphDrive FolderManFixture::drive(const QString &id, const QString &name) const
{
    const QString tree = _dir->filePath(QStringLiteral("server/") + id);
    QDir().mkpath(tree);
    GraphDrive drive;
    drive.id = id;
    drive.name = name.isEmpty() ? id : name;
    drive.rootPath = QStringLiteral("/dav/spaces/%1/").arg(id);
    _server->serveDirectory(drive.rootPath, tree);
    return drive;
}

bool FolderManFixture::serveDrives(const QList<GraphDrive> &drives)
{
    _server->graphDrives().setDrives(drives);
    auto *spaces = account()->spacesManager();
    // The spy is attached before the refresh so that it records the resulting signal. An update
    // with a different number of spaces returns false at once, without waiting for another.
    QSignalSpy updated(spaces, &GraphApi::SpacesManager::updated);
    spaces->refresh();
    return updated.wait(30000) && spaces->spacesCount() == drives.size();
}

} // namespace VXS::Test
