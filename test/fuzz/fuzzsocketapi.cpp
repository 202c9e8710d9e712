// Arbitrary bytes as what a shell extension writes to the shell channel: the
// lines are read and dispatched against a folder manager with registered
// folders; the replies go to a buffer that is thrown away. Reading must never
// crash, and a JSON request that does not parse must leave the rest unread.

#include "gui/accounts/accountmanager.h"
#include "gui/accounts/accountstate.h"
#include "gui/folders/folder.h"
#include "gui/folders/folderdefinition.h"
#include "gui/folders/folderman.h"
#include "gui/socketapi/socketapi.h"

#include "libsync/account.h"

#include <QtCore/QBuffer>
#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QLoggingCategory>
#include <QtCore/QUuid>

#include <cstdint>
#include <cstdlib>
#include <memory>

#include <sys/stat.h>

namespace {

constexpr char fuzzRoot[] = "/tmp/vx-fuzz-socketapi";

struct Channel
{
    Channel()
    {
        // The folders have a fixed place, so that the seeds and the dictionary can name paths inside them.
        QDir(root).removeRecursively();
        QCoreApplication::addLibraryPath(QStringLiteral(VX_PLUGIN_DIR));
        folderMan = VXS::FolderMan::createInstance();
        auto *state = VXS::AccountManager::instance()->addAccount(
            new VXS::Account(QUuid::createUuid(), QStringLiteral("fuzz"), QUrl(QStringLiteral("http://127.0.0.1:9/"))));
        for (const auto *name : {"Documents", "Shared space"}) {
            const QString local = root + QLatin1Char('/') + QString::fromLatin1(name);
            QDir().mkpath(local + QStringLiteral("/sub"));
            VXS::FolderDefinition definition(state->account()->davUrl(), QString::fromLatin1(name), QString::fromLatin1(name));
            definition.setLocalPath(local);
            definition.setJournalPath(QStringLiteral(".sync_fuzz.db"));
            if (auto *folder = folderMan->addFolder(state, definition)) {
                api.slotRegisterPath(folder);
            }
        }
    }

    const QString root = QString::fromLatin1(fuzzRoot);
    std::unique_ptr<VXS::FolderMan> folderMan;
    VXS::SocketApi api;
};

}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_LOGGING_RULES", "*=false");
    // The channel's constructor clears a stale socket in the runtime directory: never the running client's.
    const QByteArray runtime = QByteArray(fuzzRoot) + "-runtime";
    ::mkdir(runtime.constData(), 0700);
    qputenv("XDG_RUNTIME_DIR", runtime);
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Channel channel;
    QByteArray input(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    QBuffer received(&input);
    received.open(QIODevice::ReadOnly);
    QBuffer replies;
    replies.open(QIODevice::WriteOnly);
    const auto listener = QSharedPointer<VXS::SocketListener>::create(&replies);
    channel.api.readLines(received, listener);
    // Queued JSON handlers run here, while the listener still holds the reply buffer.
    QCoreApplication::processEvents();
    // Every line was read, but for what follows a JSON request that does not parse.
    if (received.canReadLine() && !replies.data().contains("ERROR:")) {
        std::abort();
    }
    return 0;
}
