#pragma once

#include "server/graphdrives.h"

#include "common/vfs.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QTemporaryDir>

#include <memory>

namespace VXS {
class Account;
class AccountState;
class Folder;
class FolderMan;
}

namespace VXS::Test {

class TestServer;

/**
 * A folder manager with one account of the account manager against a started
 * loopback server, and a temporary directory for the folders' local trees.
 * Start it in a test's init and stop it in its cleanup.
 */
class FolderManFixture
{
public:
    /** With tls set, the account uses the server's HTTPS address, as the file browser requires. */
    explicit FolderManFixture(bool tls = false);
    ~FolderManFixture();

    /** False (with the test failed) when the server does not start. */
    [[nodiscard]] bool start();
    /** Waits until the account is connected and ready to sync; the first check is started by start(). */
    [[nodiscard]] bool connectAccount();
    /** Deletes the folders, the folder manager and the accounts. */
    void stop();
    /** Deletes the folder manager with its folders, then every account, with the deletions they defer. */
    static void shutDown(std::unique_ptr<FolderMan> &folderMan);

    FolderMan *folderMan() const { return _folderMan.get(); }
    TestServer *server() const { return _server.get(); }
    AccountState *accountState() const { return _accountState; }
    Account *account() const;

    /** The path in the temporary directory, made as a directory when asked. */
    QString path(const QString &name, bool make = false) const;
    /** Writes each file (a path below the space's server tree) with a few bytes; false when one cannot be written. */
    [[nodiscard]] bool writeServerFiles(const QString &spaceId, const QStringList &files) const;
    /** Registers a folder of the account on the directory name (made) for the space. */
    Folder *addFolder(const QString &name, const QString &spaceId, Vfs::Mode mode = Vfs::Off);

    /**
     * Starts, connects the account with metered pausing and the folder manager's
     * own runs off, serves one drive "a" and waits until its folder "a" (of that
     * mode) can sync; null (with the test failed) otherwise.
     */
    [[nodiscard]] Folder *startWithOneReadyFolder(Vfs::Mode mode = Vfs::Off);

    /** A project drive with its own tree on the server, named like its id unless a name is given. */
    GraphDrive drive(const QString &id, const QString &name = {}) const;
    /** Lists the drives on the server and waits until the account's spaces manager took them. */
    [[nodiscard]] bool serveDrives(const QList<GraphDrive> &drives);

private:
    bool _tls = false;
    std::unique_ptr<QTemporaryDir> _dir;
    std::unique_ptr<TestServer> _server;
    std::unique_ptr<FolderMan> _folderMan;
    AccountState *_accountState = nullptr;
};

} // namespace VXS::Test
