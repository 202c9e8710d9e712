// Prepares a client's settings for the account that "vx-testserver --account"
// serves, as a user's earlier sign-in would have left them:
//   vx-clientsetup <ready-line-file> <sync-folder>
// The ready-line file holds the server's first output line (its ports, its
// authority and the refresh token of the run). The settings file gets one
// account that trusts the server's authority and one sync folder of the user's
// personal space in <sync-folder>; the refresh token goes to the credential
// store. Settings and store are the ones the client program finds with the
// same environment (XDG directories, D-Bus session).

#include "common/syncjournaldb.h"
#include "gui/folders/folderdefinition.h"
#include "libsync/account.h"
#include "libsync/configfile.h"
#include "libsync/creds/credentialmanager.h"
#include "libsync/theme.h"

#include "server/ocsendpoints.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QEventLoop>
#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QSettings>
#include <QtCore/QUuid>
#include <QtNetwork/QSslCertificate>

#include <qt6keychain/keychain.h>

#include <cstdio>

namespace {

using namespace VXS;

int fail(const QString &message)
{
    std::fprintf(stderr, "vx-clientsetup: %s\n", qPrintable(message));
    return 1;
}

bool storeRefreshToken(Account &account, const QString &token)
{
    QKeychain::Job *job = account.credentialManager()->set(QStringLiteral("http/oauthtoken"), token);
    if (!job) {
        return false;
    }
    QEventLoop loop;
    bool stored = false;
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&](QKeychain::Job *finished) {
        stored = finished->error() == QKeychain::NoError;
        if (!stored) {
            std::fprintf(stderr, "vx-clientsetup: %s\n", qPrintable(finished->errorString()));
        }
        loop.quit();
    });
    loop.exec();
    return stored;
}

void dropFolderDefinitionsOf(QSettings &accountGroup, const QString &folderPath)
{
    accountGroup.beginGroup(QStringLiteral("Folders"));
    const QStringList ids = accountGroup.childGroups();
    for (const QString &id : ids) {
        accountGroup.beginGroup(id);
        const QString localPath = FolderDefinition::load(accountGroup, id.toUtf8()).localPath();
        accountGroup.endGroup();
        if (QDir::cleanPath(localPath) == QDir::cleanPath(folderPath)) {
            accountGroup.remove(id);
        }
    }
    accountGroup.endGroup();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The names the client program takes, so that settings and store are the same.
    QCoreApplication::setOrganizationDomain(Theme::instance()->orgDomainName());
    QCoreApplication::setApplicationName(Theme::instance()->appName());
    if (argc != 3) {
        return fail(QStringLiteral("usage: vx-clientsetup <ready-line-file> <sync-folder>"));
    }
    QFile readyFile(QFile::decodeName(argv[1]));
    if (!readyFile.open(QIODevice::ReadOnly)) {
        return fail(QStringLiteral("cannot read %1").arg(readyFile.fileName()));
    }
    const QJsonObject ready = QJsonDocument::fromJson(readyFile.readLine()).object();
    const QString refreshToken = ready.value(QStringLiteral("refreshToken")).toString();
    const QString user = ready.value(QStringLiteral("user")).toString();
    const QString space = ready.value(QStringLiteral("space")).toString();
    const auto authority = QSslCertificate::fromPath(ready.value(QStringLiteral("authority")).toString());
    const int port = ready.value(QStringLiteral("https")).toInt();
    if (refreshToken.isEmpty() || user.isEmpty() || space.isEmpty() || authority.size() != 1 || port <= 0) {
        return fail(QStringLiteral("the ready line is not one of a server started with --account"));
    }
    const QString folderPath = QDir(QFile::decodeName(argv[2])).absolutePath();
    if (!QDir().mkpath(folderPath)) {
        return fail(QStringLiteral("cannot make %1").arg(folderPath));
    }

    const QUrl url(QStringLiteral("https://127.0.0.1:%1/").arg(port));
    Account account(QUuid::createUuid(), user, url);
    auto settings = ConfigFile::makeQSettings();
    settings.beginGroup(QStringLiteral("Accounts/0"));
    settings.setValue(QStringLiteral("url"), url.toString());
    settings.setValue(QStringLiteral("dav_user"), user);
    settings.setValue(QStringLiteral("display-name"), user);
    settings.setValue(QStringLiteral("uuid"), account.uuid());
    settings.setValue(QStringLiteral("capabilities"), Test::OcsEndpoints::standardCapabilities().toVariantMap());
    settings.setValue(QStringLiteral("General/CaCertificates"), authority.first().toPem());

    // A run again in the same place replaces the folder's definition: two on
    // one local folder would make the client refuse the second one.
    dropFolderDefinitionsOf(settings, folderPath);
    FolderDefinition folder(account.davUrl(), space, user);
    folder.setLocalPath(folderPath);
    folder.setJournalPath(SyncJournalDb::makeDbName(folderPath, QStringLiteral("journal")));
    settings.beginGroup(QStringLiteral("Folders/%1").arg(QString::fromUtf8(folder.id())));
    FolderDefinition::save(settings, folder);
    settings.endGroup();
    settings.endGroup();
    settings.sync();
    if (settings.status() != QSettings::NoError) {
        return fail(QStringLiteral("cannot write %1").arg(settings.fileName()));
    }
    if (!storeRefreshToken(account, refreshToken)) {
        return fail(QStringLiteral("cannot store the refresh token"));
    }
    std::printf("%s\n", qPrintable(ConfigFile::configFile()));
    return 0;
}
