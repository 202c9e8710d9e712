// The shell extension's context menu: its fixed texts, the entries for the
// items the user clicked, and the client icon shown beside them.

#include "socketapi.h"

#include "gui/accounts/accountstate.h"
#include "gui/commonstrings.h"
#include "gui/folders/folder.h"
#include "gui/guiutility.h"

#include "common/utility.h"
#include "libsync/account.h"
#include "libsync/capabilities.h"
#include "libsync/theme.h"

#include <QtCore/QBuffer>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonObject>
#include <QtCore/QLoggingCategory>
#include <QtGui/QGuiApplication>
#include <QtGui/QIcon>
#include <QtGui/QPixmap>

#include <array>

namespace VXS {

namespace {
    // The threshold is info, so the qCDebug line in the icon handler stays silent unless the
    // category is turned up.
    Q_LOGGING_CATEGORY(lcSocketApiMenu, "gui.socketapi", QtInfoMsg)

    const auto clientIconError = QStringLiteral("cannot get client icon");
    // A peer chooses the size; a bound keeps it from making the client allocate
    // an image of any size it likes.
    constexpr int maxClientIconSize = 1024;

    // Joins the paths of a multiple selection. The actions in socketapi_actions.cpp split their
    // argument at the same character, so the two constants must stay equal.
    const QChar menuPathSeparator(0x1E);

    // The key is both what a client may ask for and what the reply line repeats; only the text is
    // translated.
    struct MenuString
    {
        QString key;
        QString text;
    };

    /** Built once, in the language active at the first request. */
    const std::array<MenuString, 3> &menuStrings()
    {
        // The size must match the number of rows: a surplus row does not compile, while a missing
        // one would leave an empty entry that is sent as "STRING::".
        static const std::array<MenuString, 3> strings{{
            {QStringLiteral("SHARE_MENU_TITLE"), SocketApi::tr("Share…")},
            {QStringLiteral("CONTEXT_MENU_TITLE"), Theme::instance()->appNameGUI()},
            {QStringLiteral("COPY_PRIVATE_LINK_MENU_TITLE"), SocketApi::tr("Copy private link to clipboard")},
        }};
        return strings;
    }

    /** The flags between command and text: enabled for items the server knows. */
    QString recordFlags(const SyncJournalFileRecord &record)
    {
        return record.isValid() ? QStringLiteral("::") : QStringLiteral(":d:");
    }

    // The flags carry their own colons, so callers must pass "::" or ":d:" whole: SHARE gives
    // "MENU_ITEM:SHARE::Share…" when enabled and "MENU_ITEM:SHARE:d:Share…" when disabled.
    void sendMenuItem(SocketListener *listener, const QString &command, const QString &flags, const QString &text)
    {
        listener->sendMessage(QStringLiteral("MENU_ITEM:") + command + flags + text);
    }

    // A conflict file without a journal row has no server permissions to respect and may always
    // change. One with a row needs all three permissions, since the entries offered for it move,
    // rename or delete it.
    bool conflictMayChange(const SyncJournalFileRecord &record)
    {
        const auto permissions = record._remotePerm;
        return !record.isValid()
            || (permissions.hasPermission(RemotePermissions::MayDelete) && permissions.hasPermission(RemotePermissions::MayRename)
                && permissions.hasPermission(RemotePermissions::MayMove));
    }
}

// An empty argument asks for all rows, a key for its own row. An unknown key still gets the BEGIN
// and END lines with nothing between, so the client can tell that the answer is complete.
void SocketApi::command_GET_STRINGS(const QString &argument, SocketListener *listener)
{
    listener->sendMessage(QStringLiteral("GET_STRINGS:BEGIN"));
    for (const auto &row : menuStrings()) {
        if (argument.isEmpty() || argument == row.key) {
            // The two-argument arg() fills both places in one pass, so a percent sign in the key
            // cannot disturb the text.
            listener->sendMessage(QStringLiteral("STRING:%1:%2").arg(row.key, row.text));
        }
    }
    listener->sendMessage(QStringLiteral("GET_STRINGS:END"));
}

void SocketApi::command_SHARE_MENU_TITLE(const QString &, SocketListener *listener)
{
    //: parameter is the application name
    listener->sendMessage(QStringLiteral("SHARE_MENU_TITLE:") + tr("Share with %1").arg(Theme::instance()->appNameGUI()));
}

// Entries that concern one item are sent only for a single path, while the availability entries
// cover the whole selection. END is sent even when neither adds a line.
void SocketApi::command_GET_MENU_ITEMS(const QString &argument, SocketListener *listener)
{
    listener->sendMessage(QStringLiteral("GET_MENU_ITEMS:BEGIN"));
    // split() returns at least one element, so an empty argument arrives below as one empty path,
    // not as an empty list.
    const QStringList files = argument.split(menuPathSeparator);
    if (files.size() == 1) {
        sendSingleItemMenuOptions(FileData::fromLocalPath(files.first()), listener);
    }
    sendAvailabilityMenuOptions(files, listener);
    listener->sendMessage(QStringLiteral("GET_MENU_ITEMS:END"));
}

// The order of the sends is the order in which the client receives the entries. Capabilities of
// the account decide which entries appear, the journal row whether they are enabled.
void SocketApi::sendSingleItemMenuOptions(const FileData &fileData, SocketListener *listener)
{
    // A disconnected folder gets none of these entries; the availability entries have their own
    // test and may still follow.
    if (!fileData.folder || !fileData.folder->isConnected()) {
        return;
    }
    Account *account = fileData.folder->accountState()->account();
    const Capabilities &capabilities = account->capabilities();
    // The folder's root gets at most the browser entry, enabled without a look at the journal,
    // which matches the exemption in fetchPrivateLinkUrlHelper.
    if (fileData.relativePath.isEmpty()) {
        if (capabilities.privateLinkPropertyAvailable()) {
            sendMenuItem(listener, QStringLiteral("OPEN_PRIVATE_LINK"), QStringLiteral("::"), CommonStrings::showInWebBrowserLabel());
        }
        return;
    }

    const SyncJournalFileRecord record = fileData.record();
    const QString flags = recordFlags(record);

    const QString webApp = account->appProvider().app(fileData.localPath).defaultApplication;
    if (!webApp.isEmpty()) {
        sendMenuItem(listener, QStringLiteral("OPEN_APP_LINK"), flags, tr("Open in %1").arg(webApp));
    }
    sendSharingContextMenuOptions(fileData, listener);
    if (capabilities.privateLinkPropertyAvailable()) {
        sendMenuItem(listener, QStringLiteral("OPEN_PRIVATE_LINK"), flags, CommonStrings::showInWebBrowserLabel());
    }
    // The row must be valid here, so the flags are always "::" and the entry is left out, not
    // greyed, for unsynced items. Either of the last two capabilities will do, because
    // command_OPEN_PRIVATE_LINK_VERSIONS picks its page by sharing_roles.
    if (capabilities.versioningEnabled() && record.isValid() && !record.isDirectory()
        && (capabilities.privateLinkDetailsParamAvailable() || capabilities.filesSharing().sharing_roles)) {
        sendMenuItem(listener, QStringLiteral("OPEN_PRIVATE_LINK_VERSIONS"), flags, tr("Show file versions in web browser"));
    }
    if (Utility::isConflictFile(fileData.relativePath) && conflictMayChange(record)) {
        sendConflictMenuOptions(fileData, record.isValid(), listener);
    }
}

// Offers a rename in place when the parent may take the item, otherwise a move elsewhere or
// deletion. Whether the server has the item changes only the wording.
void SocketApi::sendConflictMenuOptions(const FileData &fileData, bool isOnServer, SocketListener *listener)
{
    const QFileInfo onDisk(fileData.localPath);
    const auto parentPermissions = fileData.parentDirectory().record()._remotePerm;
    // Null permissions count as a refusal here, unlike in the sharing entries, where they count as
    // consent. An item that is neither file nor directory is refused too.
    const bool parentMayReceive = !parentPermissions.isNull()
        && ((onDisk.isFile() && parentPermissions.hasPermission(RemotePermissions::MayAddFile))
            || (onDisk.isDir() && parentPermissions.hasPermission(RemotePermissions::MayAddSubdirectory)));
    // Both actions work on the local file, so they stay enabled even when the item has no journal
    // row.
    const QString alwaysEnabled = QStringLiteral("::");
    if (parentMayReceive) {
        sendMenuItem(listener, QStringLiteral("MOVE_ITEM"), alwaysEnabled, isOnServer ? tr("Rename…") : tr("Rename and upload…"));
        return;
    }
    sendMenuItem(listener, QStringLiteral("MOVE_ITEM"), alwaysEnabled, isOnServer ? tr("Move and rename…") : tr("Move, rename and upload…"));
    sendMenuItem(listener, QStringLiteral("DELETE_ITEM"), alwaysEnabled, tr("Delete local changes"));
}

void SocketApi::sendSharingContextMenuOptions(const FileData &fileData, SocketListener *listener)
{
    const SyncJournalFileRecord record = fileData.record();
    const QString flags = recordFlags(record);
    const Capabilities capabilities = fileData.folder->accountState()->account()->capabilities();
    if (!capabilities.shareAPI() || !capabilities.sharePublicLink()) {
        return;
    }
    const auto permissions = record._remotePerm;
    // Only a known item whose permissions are set and lack LetterR is refused. Without a valid row
    // the SHARE entry is still sent, but its flags are ":d:".
    if (!record.isValid() || permissions.isNull() || permissions.hasPermission(RemotePermissions::LetterR)) {
        sendMenuItem(listener, QStringLiteral("SHARE"), flags, tr("Share…"));
    } else {
        // No handler exists for the word DISABLED: the line only tells the user why sharing is not
        // offered.
        sendMenuItem(listener, QStringLiteral("DISABLED"), QStringLiteral(":d:"),
            record.isDirectory() ? tr("Resharing this folder is not allowed") : tr("Resharing this file is not allowed"));
    }
    // Does not depend on the resharing permission above, so an item that may not be reshared can
    // still have its link copied.
    if (capabilities.privateLinkPropertyAvailable()) {
        sendMenuItem(listener, QStringLiteral("COPY_PRIVATE_LINK"), flags, tr("Copy private link to clipboard"));
    }
}

// Works in two passes: the first makes sure that all paths lie in one folder, the second merges
// their availability into one value for the whole selection.
void SocketApi::sendAvailabilityMenuOptions(const QStringList &files, SocketListener *listener)
{
    Folder *folder = nullptr;
    for (const QString &file : files) {
        Folder *fileFolder = FileData::fromLocalPath(file).folder;
        // The first path sets the folder and later ones must match it. One path outside any
        // folder, or in another one, drops the whole section.
        if (!fileFolder || (folder && fileFolder != folder)) {
            return;
        }
        folder = fileFolder;
    }
    if (!folder || !folder->isReady() || !folder->virtualFilesEnabled() || !folder->vfs().showsPinActionsInShellMenu()) {
        return;
    }

    // Starts empty so that the first item's value is taken as it is; a start value of Mixed would
    // keep every result Mixed. Always local, then hydrated, then dehydrated items run through
    // AlwaysLocal and AllHydrated to Mixed.
    Optional<VfsItemAvailability> combined;
    for (const QString &file : files) {
        const auto availability = folder->vfs().availability(FileData::fromLocalPath(file).relativePath);
        // Remains Mixed when the query fails for any reason but missing records, which leaves both
        // pin actions enabled.
        VfsItemAvailability value = VfsItemAvailability::Mixed;
        if (availability) {
            value = *availability;
        } else if (availability.error() == Vfs::AvailabilityError::NoRecords) {
            // Items without records have no say in the result; if that is true of all of them,
            // nothing is combined and no section is sent.
            continue;
        }
        combined = combined ? mergeAvailability(*combined, value) : value;
    }
    if (combined) {
        sendPinMenuItems(*combined, listener);
    }
}

void SocketApi::sendPinMenuItems(VfsItemAvailability availability, SocketListener *listener)
{
    // Each action is disabled where it would change nothing: AlwaysLocal leaves only freeing
    // space, OnlineOnly and AllDehydrated only making local, while AllHydrated and Mixed enable
    // both.
    const bool makeLocalEnabled = availability != VfsItemAvailability::AlwaysLocal;
    const bool freeSpaceEnabled = availability == VfsItemAvailability::AlwaysLocal || availability == VfsItemAvailability::AllHydrated
        || availability == VfsItemAvailability::Mixed;
    const auto flags = [](bool enabled) { return enabled ? QStringLiteral("::") : QStringLiteral(":d:"); };

    listener->sendMessage(QStringLiteral("MENU_SEPARATOR:d::"));
    // Shows the current state as a disabled line; it has no command handler behind it.
    sendMenuItem(listener, QStringLiteral("CURRENT_PIN"), QStringLiteral(":d:"), Utility::enumToDisplayName(availability));
    sendMenuItem(listener, QStringLiteral("MAKE_AVAILABLE_LOCALLY"), flags(makeLocalEnabled), Utility::vfsPinActionText());
    sendMenuItem(listener, QStringLiteral("MAKE_ONLINE_ONLY"), flags(freeSpaceEnabled), Utility::vfsFreeSpaceActionText());
}

VfsItemAvailability SocketApi::mergeAvailability(VfsItemAvailability lhs, VfsItemAvailability rhs)
{
    if (lhs == rhs) {
        return lhs;
    }
    // Tries both orders, so the result does not depend on which item of the selection comes first.
    const auto isPair = [&](VfsItemAvailability a, VfsItemAvailability b) { return (lhs == a && rhs == b) || (lhs == b && rhs == a); };
    if (isPair(VfsItemAvailability::AlwaysLocal, VfsItemAvailability::AllHydrated)) {
        return VfsItemAvailability::AllHydrated;
    }
    if (isPair(VfsItemAvailability::AllDehydrated, VfsItemAvailability::OnlineOnly)) {
        return VfsItemAvailability::AllDehydrated;
    }
    return VfsItemAvailability::Mixed;
}

// Answers the job exactly once on every path: each failure returns right after fail(), and
// complete() is reached only at the end.
void SocketApi::command_V2_GET_CLIENT_ICON(const QSharedPointer<SocketApiJobV2> &job) const
{
    const QJsonValue size = job->arguments().value(QStringLiteral("size"));
    if (size.isUndefined()) {
        qCWarning(lcSocketApiMenu) << "Icon size not given in " << Q_FUNC_INFO;
        job->fail(clientIconError);
        return;
    }
    // A process without a graphical application (a headless tool) cannot render icons.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        qCWarning(lcSocketApiMenu) << "No graphical application to render the icon in " << Q_FUNC_INFO;
        job->fail(clientIconError);
        return;
    }
    QString png;
    // With icon support switched off, the job still completes, with an empty png string, and the
    // size limit is not applied.
    if (Theme::instance()->enableSocketApiIconSupport()) {
        const int edge = size.toInt();
        // Tested before anything is rendered; 1024 passes and 1025 is refused.
        if (edge > maxClientIconSize) {
            qCWarning(lcSocketApiMenu) << "Icon size" << edge << "above" << maxClientIconSize << "refused in" << Q_FUNC_INFO;
            job->fail(clientIconError);
            return;
        }
        const QIcon icon = Theme::instance()->applicationIcon();
        qCDebug(lcSocketApiMenu) << Q_FUNC_INFO << " got icon from theme: " << icon;
        const QPixmap pixmap = icon.pixmap(QSize(edge, edge), QIcon::Normal, QIcon::Off);
        QByteArray bytes;
        // Writes straight into bytes, which is declared first and therefore outlives the buffer.
        QBuffer buffer(&bytes);
        if (!buffer.open(QIODevice::WriteOnly)) {
            qCWarning(lcSocketApiMenu) << "Error opening buffer for png in " << Q_FUNC_INFO;
            job->fail(clientIconError);
            return;
        }
        // Also catches an empty icon or unusable size, because saving a null pixmap returns false.
        if (!pixmap.save(&buffer, "PNG")) {
            qCWarning(lcSocketApiMenu) << "Error saving client icon as png in " << Q_FUNC_INFO;
            job->fail(clientIconError);
            return;
        }
        // JSON strings cannot hold raw image bytes; Base64 output is plain ASCII, so the Latin-1
        // conversion loses nothing.
        png = QString::fromLatin1(bytes.toBase64());
    }
    job->complete({{QStringLiteral("png"), png}});
}

} // namespace VXS
