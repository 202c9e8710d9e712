#pragma once

// What a test of the file browser page stands on: the loopback server, an
// account of it with ready credentials and the account's state, the drives the
// server lists and the page's stored preferences.

#include "gui/accounts/accountstate.h"

#include "libsync/account.h"
#include "libsync/configfile.h"
#include "libsync/graphapi/spacesmanager.h"

#include "server/graphdrives.h"
#include "server/testserver.h"
#include "support/networkfixture.h"
#include "support/testcredentials.h"

#include <QtCore/QSettings>
#include <QtCore/QTimer>
#include <QtTest/QSignalSpy>

#include <memory>

namespace VXS::Test {

class FileBrowserFixture
{
public:
    static constexpr int waitMs = 30000;

    NetworkFixture net;
    std::unique_ptr<Account> account;
    std::unique_ptr<AccountState> state;

    /** A fresh account and state on the reset server, and no stored preferences. */
    void reset()
    {
        net.reset();
        ConfigFile::settingsWithGroup(preferencesGroup())->remove(QString());
        account = makeTestAccount(net.server(), true);
        state = std::make_unique<AccountState>(account.get());
        // The periodic connectivity check would take the account through Connecting
        // whenever a slow run outlasts its interval; these tests keep it connected.
        if (auto *connectivityTimer = state->findChild<QTimer *>(QString(), Qt::FindDirectChildrenOnly)) {
            connectivityTimer->stop();
        }
        // Nor does the account read its drives again 30 s after its last read: on a
        // slow machine that read lands inside a test and rebuilds the page under it.
        // A test that changes the drives reads them itself (serveDrives).
        if (auto *drivesTimer = account->spacesManager()->findChild<QTimer *>(QString(), Qt::FindDirectChildrenOnly)) {
            QObject::disconnect(drivesTimer, &QTimer::timeout, nullptr, nullptr);
        }
    }

    void release()
    {
        state.reset();
        account.reset();
    }

    TestCredentials *credentials() const { return static_cast<TestCredentials *>(account->credentials()); }

    static QString preferencesGroup() { return QStringLiteral("PavoroFileBrowser"); }

    /** Lists these drives on the server and waits until the account's spaces manager has them. */
    bool serveDrives(const QList<GraphDrive> &drives) { return serveDrives(net, *account, drives); }

    static bool serveDrives(NetworkFixture &network, Account &onAccount, const QList<GraphDrive> &drives)
    {
        network.server().graphDrives().setDrives(drives);
        QSignalSpy updated(onAccount.spacesManager(), &GraphApi::SpacesManager::updated);
        onAccount.spacesManager()->refresh();
        return updated.wait(waitMs);
    }

    static GraphDrive graphDrive(const QString &id, const QString &type)
    {
        GraphDrive drive;
        drive.id = id;
        drive.driveType = type;
        drive.name = QStringLiteral("Name ") + id;
        drive.rootPath = QStringLiteral("/dav/spaces/%1/").arg(id);
        return drive;
    }

    static QMap<QString, QVariant> storedGroup(const QString &group)
    {
        auto settings = ConfigFile::settingsWithGroup(group);
        QMap<QString, QVariant> values;
        for (const auto &key : settings->allKeys()) {
            values.insert(key, settings->value(key));
        }
        return values;
    }
};

} // namespace VXS::Test
