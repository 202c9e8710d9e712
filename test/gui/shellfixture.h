#pragma once

#include "foldermanfixture.h"
#include "shellclient.h"

#include "common/vfs.h"
#include "csync/csync.h"

#include <QtCore/QJsonObject>

namespace VXS::Test {

/**
 * A connected loopback account of the folder manager whose shell channel
 * listens, with a shell client connected to it. The server's capabilities
 * offer sharing, private links, versions and a web app for text files
 * ("Editor") unless the test gives others.
 */
class ShellFixture
{
public:
    /** Sharing, public links, private links and versions on, with the web-app registry. */
    static QJsonObject serverMenuCapabilities(bool sharingRoles = true);

    [[nodiscard]] bool start(const QJsonObject &capabilities = serverMenuCapabilities());
    void stop();
    /** The account takes other capabilities at once, as after a new server-settings fetch. */
    void setCapabilities(const QJsonObject &capabilities);

    /** A folder of the account on the directory name, ready; the backend's first run is over and the scheduler stopped. */
    Folder *addFolder(const QString &name, Vfs::Mode mode = Vfs::Off, const QString &targetPath = QStringLiteral("/"));
    /** A journal row as a past sync would have left it, permissions as the server's letters. */
    static void setRecord(Folder *folder, const QString &relativePath, ItemType type, const QString &permissions);

    FolderManFixture &base() { return _base; }
    ShellClient &client() { return _client; }
    TestServer *server() const { return _base.server(); }

private:
    bool settle();

    FolderManFixture _base;
    ShellClient _client;
};

} // namespace VXS::Test
