// What the entries of the shell extension's context menu do: share, private
// links, versions, web apps, availability, and deleting or moving a conflict file.

#include "socketapi.h"

#include "gui/accounts/accountstate.h"
#include "gui/folders/folder.h"
#include "gui/folders/folderman.h"
#include "gui/guiutility.h"
#include "gui/scheduling/syncscheduler.h"
#include "gui/userprompt.h"

#include "common/filesystembase.h"
#include "common/utility.h"
#include "libsync/account.h"
#include "libsync/capabilities.h"
#include "libsync/filesystem.h"
#include "libsync/networkjobs/privatelink.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QLoggingCategory>
#include <QtCore/QUrlQuery>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>

namespace VXS {

namespace {
    // The category string is the same one that socketapi_menu.cpp uses, so a single logging rule
    // governs the messages of both.
    Q_LOGGING_CATEGORY(lcSocketApiActions, "gui.socketapi", QtInfoMsg)

    const QChar pathSeparator(0x1E);

    // Dereferences the folder unchecked: call it only after testing that fileData.folder is set,
    // as the handlers below do.
    Account *accountOf(const SocketApi::FileData &fileData)
    {
        return fileData.folder->accountState()->account();
    }

    /** The link with its own query replaced by the details page to show. */
    void openDetailsPage(const QUrl &link, const QString &details)
    {
        Utility::openBrowser(Utility::concatUrlPath(link, QString(), QUrlQuery{{QStringLiteral("details"), details}}));
    }

    // Logs the refusal itself, so callers just return. The answer holds only for the moment of the
    // call, which is why command_DELETE_ITEM asks twice.
    bool leadsOutOfFolder(const SocketApi::FileData &fileData)
    {
        if (!fileData.passesThroughLink()) {
            return false;
        }
        qCWarning(lcSocketApiActions) << "Not acting on" << fileData.localPath << "which lies behind a link out of its folder";
        return true;
    }

    /** Whether the parent's permissions let the item (by what it is on disk) stay in it. */
    bool parentAccepts(const SyncJournalFileRecord &parent, const QFileInfo &item)
    {
        const auto permissions = parent._remotePerm;
        // Each half objects only to its own kind, so an item that is neither file nor directory,
        // such as one that has vanished, is accepted. QFileInfo follows links here, so a link is
        // judged by its target.
        return !(item.isFile() && !permissions.hasPermission(RemotePermissions::MayAddFile))
            && !(item.isDir() && !permissions.hasPermission(RemotePermissions::MayAddSubdirectory));
    }
}

// Sends exactly one reply per request, since every refusal returns right after it. The folder test
// must stay first because the later checks dereference the folder.
void SocketApi::command_SHARE(const QString &localFile, SocketListener *listener)
{
    const QString nativePath = QDir::toNativeSeparators(localFile);
    const FileData fileData = FileData::fromLocalPath(localFile);
    // The path is appended after arg() has run, so a "%1" in a file name stays as it is. For
    // /data/a.txt, reply("OK") sends "SHARE:OK:/data/a.txt".
    const auto reply = [&](const char *outcome) { listener->sendMessage(QStringLiteral("SHARE:%1:").arg(QLatin1String(outcome)) + nativePath); };
    if (!fileData.folder) {
        reply("NOP");
        return;
    }
    if (!fileData.folder->isConnected()) {
        reply("NOTCONNECTED");
        return;
    }
    const Capabilities &capabilities = accountOf(fileData)->capabilities();
    if (!capabilities.shareAPI() || !capabilities.sharePublicLink()) {
        reply("NOP");
        return;
    }
    if (!fileData.record().isValid()) {
        reply("NOTSYNCED");
        return;
    }
    // Only the server's top directory is refused here; the root of a sync folder that maps to a
    // deeper server path passes this test.
    if (fileData.serverPath == QLatin1String("/")) {
        reply("CANNOTSHAREROOT");
        return;
    }
    // The reply goes out before the signal, so directly connected slots cannot delay or precede
    // it.
    reply("OK");
    Q_EMIT shareCommandReceived(fileData.serverPath, fileData.localPath);
}

// The shell gets no reply from here: an unresolved path or an item without a journal row simply
// means that targetFun is not called.
void SocketApi::fetchPrivateLinkUrlHelper(const QString &localFile, const std::function<void(const QUrl &url)> &targetFun)
{
    const FileData fileData = FileData::fromLocalPath(localFile);
    if (!fileData.folder) {
        qCWarning(lcSocketApiActions) << "Unknown path" << localFile;
        return;
    }
    // The folder's root, whose relative path is empty, is exempt from the journal test; any other
    // item needs a valid row before the server is asked.
    if (!fileData.relativePath.isEmpty() && !fileData.record().isValid()) {
        return;
    }
    fetchPrivateLinkUrl(accountOf(fileData), fileData.folder->webDavUrl(), fileData.serverPath, this, targetFun);
}

void SocketApi::copyUrlToClipboard(const QUrl &link)
{
    // The cast yields null both without an application object and with a plain QCoreApplication;
    // QGuiApplication::clipboard() needs the graphical kind.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        qCWarning(lcSocketApiActions) << "No clipboard without a graphical application";
        return;
    }
    QGuiApplication::clipboard()->setText(link.toString());
}

void SocketApi::emailPrivateLink(const QUrl &link)
{
    Utility::openEmailComposer(tr("I shared something with you"), link.toString(), nullptr);
}

void SocketApi::openPrivateLink(const QUrl &link)
{
    Utility::openBrowser(link, nullptr);
}

void SocketApi::command_COPY_PRIVATE_LINK(const QString &localFile, SocketListener *)
{
    fetchPrivateLinkUrlHelper(localFile, &SocketApi::copyUrlToClipboard);
}

void SocketApi::command_EMAIL_PRIVATE_LINK(const QString &localFile, SocketListener *)
{
    fetchPrivateLinkUrlHelper(localFile, &SocketApi::emailPrivateLink);
}

void SocketApi::command_OPEN_PRIVATE_LINK(const QString &localFile, SocketListener *)
{
    fetchPrivateLinkUrlHelper(localFile, &SocketApi::openPrivateLink);
}

// With sharing roles the link is fetched directly and opened with details=versions; otherwise the
// helper fetches it and the page is versionsTabView. An unresolved path also falls through to the
// helper, which logs it.
void SocketApi::command_OPEN_PRIVATE_LINK_VERSIONS(const QString &localFile, SocketListener *)
{
    const FileData fileData = FileData::fromLocalPath(localFile);
    if (fileData.folder && accountOf(fileData)->capabilities().filesSharing().sharing_roles) {
        fetchPrivateLinkUrl(accountOf(fileData), fileData.folder->webDavUrl(), fileData.serverPath, this,
            [](const QUrl &link) { openDetailsPage(link, QStringLiteral("versions")); });
        return;
    }
    fetchPrivateLinkUrlHelper(localFile, [](const QUrl &link) { openDetailsPage(link, QStringLiteral("versionsTabView")); });
}

void SocketApi::command_OPEN_APP_LINK(const QString &localFile, SocketListener *)
{
    const FileData fileData = FileData::fromLocalPath(localFile);
    if (!fileData.folder) {
        return;
    }
    const SyncJournalFileRecord record = fileData.record();
    // The web app is opened by the file id from the journal, so an item without a valid row has
    // nothing to open.
    if (record.isValid()) {
        Account *account = accountOf(fileData);
        account->appProvider().open(account, localFile, record._fileId);
    }
}

void SocketApi::command_MAKE_AVAILABLE_LOCALLY(const QString &filesArg, SocketListener *)
{
    setPinStateOfItems(filesArg, PinState::AlwaysLocal);
}

void SocketApi::command_MAKE_ONLINE_ONLY(const QString &filesArg, SocketListener *)
{
    setPinStateOfItems(filesArg, PinState::OnlineOnly);
}

void SocketApi::setPinStateOfItems(const QString &filesArg, PinState state)
{
    // A single path without separator gives a list of one, so one item and a multiple selection
    // take the same route.
    for (const QString &file : filesArg.split(pathSeparator)) {
        const FileData fileData = FileData::fromLocalPath(file);
        // Skips the item instead of returning, because the selection may span several folders and
        // the remaining items should still be handled.
        if (!fileData.folder || !fileData.folder->isReady()) {
            continue;
        }
        // The backend reports its own failures; the next sync corrects the item either way.
        fileData.folder->vfs().setPinState(fileData.relativePath, state);
        // Marks the path before queueing the folder, so that the sync run started for it looks at
        // this item on disk again.
        fileData.folder->schedulePathForLocalDiscovery(fileData.relativePath);
        FolderMan::instance()->scheduler()->enqueueFolder(fileData.folder, SyncScheduler::Priority::Medium);
    }
}

void SocketApi::command_DELETE_ITEM(const QString &localFile, SocketListener *)
{
    const FileData fileData = FileData::fromLocalPath(localFile);
    // Seen as itself: a link is an item of the folder, what it points to may not be.
    const QFileInfo item(fileData.localPath);
    // exists() follows links and is false for one whose target is gone. Recording the link
    // separately lets such a dangling link still be deleted below.
    const bool isLink = item.isSymLink() || FileSystem::isJunction(fileData.localPath);
    if (!fileData.folder || !fileData.folder->isReady() || !(item.exists() || isLink) || leadsOutOfFolder(fileData)) {
        return;
    }
    // The name may come from the server: as plain text it cannot change what the question says.
    const QString name = item.fileName().toHtmlEscaped();
    // A link to a directory gets the file question, because only the link goes and the contents of
    // its target stay.
    const QString question = item.isDir() && !isLink
        ? tr("Do you want to delete the directory <i>%1</i> and all its contents permanently?").arg(name)
        : tr("Do you want to delete the file <i>%1</i> permanently?").arg(name);
    const auto answer = UserPrompt::current().ask({UserPrompt::Icon::Question, tr("Confirm deletion"), question, UserPrompt::Yes | UserPrompt::No});
    // Looked at again: while the question was open a directory on the way may have become a link.
    if (answer != UserPrompt::Yes || leadsOutOfFolder(fileData)) {
        return;
    }
    // isDir() follows links, so a link to a directory takes this branch; plain files, links to
    // files and dangling links go to QFile::remove.
    if (QFileInfo(fileData.localPath).isDir()) {
        // Removes a link to a directory as the link.
        QList<FileSystem::RemoveEntry> removed;
        QList<FileSystem::RemoveEntry> locked;
        QList<FileSystem::RemoveError> errors;
        FileSystem::removeRecursively(fileData.localPath, removed, locked, errors);
    } else {
        QFile::remove(fileData.localPath);
    }
}

// Proposes a name, lets the user choose the target and renames on disk; nothing is sent to the
// server from here.
void SocketApi::command_MOVE_ITEM(const QString &localFile, SocketListener *)
{
    const FileData fileData = FileData::fromLocalPath(localFile);
    if (!fileData.folder) {
        return;
    }
    const FileData parentDir = fileData.parentDirectory();

    // Keeps the directories inside the folder, so the proposal starts out beside the item, for
    // example "docs/a.txt".
    QString proposedName = fileData.relativePath;
    if (Utility::isConflictFile(proposedName)) {
        proposedName = QString::fromUtf8(fileData.folder->journalDb()->conflictFileBaseName(proposedName.toUtf8()));
    }
    if (!parentAccepts(parentDir.record(), QFileInfo(fileData.localPath))) {
        // When the parent may not take the item, the directories are dropped and the proposal
        // moves to the folder's root: "docs/a.txt" has its last slash at 4, so mid(5) leaves
        // "a.txt". Without a slash, lastIndexOf gives -1 and mid(0) keeps the whole name.
        proposedName = proposedName.mid(proposedName.lastIndexOf(QLatin1Char('/')) + 1);
    }
    const QString proposal = QDir(fileData.folder->path()).filePath(proposedName);

    const QString target = UserPrompt::current().askSaveFileName(tr("Select new location…"), proposal);
    // An empty target means that the user chose none; the item then stays where it is.
    if (target.isEmpty()) {
        return;
    }
    QString error;
    // The shell is sent no answer to this command, so a failure has to reach the user through the
    // prompt.
    if (!FileSystem::uncheckedRenameReplace(fileData.localPath, target, &error)) {
        qCWarning(lcSocketApiActions) << "Rename error:" << error;
        UserPrompt::current().ask({UserPrompt::Icon::Warning, tr("Error"), tr("Moving file failed:\n\n%1").arg(error), UserPrompt::Ok});
    }
}

} // namespace VXS
