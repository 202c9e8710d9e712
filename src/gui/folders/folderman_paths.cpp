// The folder manager's checks of a proposed local directory and its proposals
// of free directory names.

#include "folderman.h"

#include "folder.h"
#include "gui/accounts/accountmanager.h"
#include "gui/accounts/accountstate.h"
#include "gui/guiutility.h"

#include "common/filesystembase.h"
#include "common/utility.h"
#include "libsync/account.h"
#include "libsync/theme.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

namespace VXS {

namespace {
    // The edition whose folder labels name the account.
    const QString editionName = QStringLiteral("Pavoro");

    Qt::CaseSensitivity fileSystemCase()
    {
        return Utility::fsCasePreservingButCaseInsensitive() ? Qt::CaseInsensitive : Qt::CaseSensitive;
    }

    /** The canonical form of the path; a path that does not exist yet gets that of its nearest existing ancestor. */
    QString canonicalPath(const QString &path)
    {
        const QFileInfo info(path);
        if (info.exists()) {
            return info.canonicalFilePath();
        }
        const QString directory = info.dir().path();
        if (directory == path) {
            return path;
        }
        return canonicalPath(directory) + QLatin1Char('/') + info.fileName();
    }

    /** The clean directory ending in exactly one "/": the root too, so that everything below it counts as inside. */
    QString directoryOf(const QString &path)
    {
        QString directory = QDir::cleanPath(canonicalPath(path));
        if (!directory.endsWith(QLatin1Char('/'))) {
            directory.append(QLatin1Char('/'));
        }
        return directory;
    }

    /** Journals of sync connections in the directory, hidden ones included. */
    qsizetype numberOfSyncJournals(const QString &directory)
    {
        const QStringList journalPatterns{QStringLiteral(".sync_*.db"), QStringLiteral("._sync_*.db")};
        return QDir(directory).entryList(journalPatterns, QDir::Files | QDir::Hidden).size();
    }

    /** The markings of the directory and then of its ancestors; the directory must exist. */
    QString checkPathValidityRecursive(const QString &path, FolderMan::NewFolderType type, const QUuid &accountId)
    {
        const QFileInfo info(path);
        if (!info.isDir()) {
            return FolderMan::tr("The selected path is not a folder.");
        }
        if (numberOfSyncJournals(path) > 0) {
            return FolderMan::tr("The folder %1 is used in a folder sync connection.").arg(QDir::toNativeSeparators(path));
        }
        const auto [application, markedAccount] = Utility::syncRootMarkings(path);
        if (!application.isEmpty()) {
            if (application != Theme::instance()->orgDomainName()) {
                return FolderMan::tr("Folder '%1' is already in use by application %2.").arg(QDir::toNativeSeparators(path), application);
            }
            // Space folders go inside their own account's sync root; nothing above it matters then.
            if (type == FolderMan::NewFolderType::SpaceFolder && markedAccount == accountId) {
                return {};
            }
            return FolderMan::tr("Folder '%1' is already in use by another account.").arg(QDir::toNativeSeparators(path));
        }
        const QString parent = info.path();
        if (parent == path) {
            return {};
        }
        return checkPathValidityRecursive(parent, type, accountId);
    }
}

QString FolderMan::checkPathValidity(const QString &path, NewFolderType type, const QUuid &accountId) const
{
    const QString userDirectory = directoryOf(path);
    const QString nativePath = QDir::toNativeSeparators(path);
    for (auto *folder : folders()) {
        const QString folderDirectory = directoryOf(folder->path());
        if (QString::compare(userDirectory, folderDirectory, fileSystemCase()) == 0) {
            return tr("There is already a sync from the server to this local folder.");
        }
        if (FileSystem::isChildPathOf(folderDirectory, userDirectory)) {
            return tr("The local folder %1 already contains a folder used in a folder sync connection.").arg(nativePath);
        }
        if (FileSystem::isChildPathOf(userDirectory, folderDirectory)) {
            return tr("The local folder %1 is already contained in a folder used in a folder sync connection.").arg(nativePath);
        }
    }
    return findExistingFolderAndCheckValidity(path, type, accountId);
}

QString FolderMan::findExistingFolderAndCheckValidity(const QString &path, NewFolderType type, const QUuid &accountId)
{
    if (path.isEmpty()) {
        return tr("No valid folder selected.");
    }
    // Writability below is the kernel's answer for this user (access control
    // included), so no permission lookup needs switching on around it.
    const auto length = Folder::checkPathLength(path);
    if (!length) {
        return length.error();
    }
    const QFileInfo info(path);
    if (!FileSystem::fileExists(path, info)) {
        const QString parent = info.path();
        if (parent == path) {
            return tr("The selected path does not exist.");
        }
        return findExistingFolderAndCheckValidity(parent, type, accountId);
    }
    if (!info.isWritable()) {
        return tr("You have no permission to write to the selected folder.");
    }
    return checkPathValidityRecursive(canonicalPath(path), type, accountId);
}

QString FolderMan::findGoodPathForNewSyncFolder(const QString &basePath, const QString &newFolder, NewFolderType type, const QUuid &accountId) const
{
    if (basePath.isEmpty() || QDir::isRelativePath(basePath)) {
        return {};
    }
    const QString base = QDir::cleanPath(canonicalPath(basePath));
    // Six characters stay free for the longest suffix, " (99)" and a spare.
    const QString firstCandidate = FileSystem::createPortableFileName(base, newFolder, 6);
    // A name that escaped to something outside the base is no proposal.
    if (firstCandidate.isEmpty() || QString::compare(QFileInfo(firstCandidate).absolutePath(), base, fileSystemCase()) != 0) {
        return {};
    }
    const QFileInfo first(firstCandidate);
    if (first.exists() && folderForPath(first.canonicalPath())) {
        return {};
    }
    constexpr int maxCandidates = 99;
    for (int number = 1; number <= maxCandidates; ++number) {
        const QString candidate = number == 1 ? firstCandidate : firstCandidate + QStringLiteral(" (%1)").arg(number);
        const QFileInfo info(candidate);
        if (!info.exists() && !info.isSymLink() && checkPathValidity(candidate, type, accountId).isEmpty()) {
            return canonicalPath(candidate);
        }
    }
    return {};
}

QString FolderMan::accountFolderLabel(const QString &displayName, const QUrl &url)
{
    QString label = Theme::instance()->appNameGUI();
    if (label == editionName) {
        QString name = displayName.simplified();
        if (name.isEmpty()) {
            name = url.host(QUrl::FullyDecoded);
        }
        if (!name.isEmpty()) {
            label += QStringLiteral(" (%1)").arg(name);
        }
    }
    return label;
}

QString FolderMan::suggestSyncFolder(NewFolderType type, const QUuid &accountId, const QString &displayName, const QUrl &url)
{
    QString label = accountFolderLabel(displayName, url);
    const auto *accounts = AccountManager::instance();
    const auto *accountState = accounts ? accounts->accountState(accountId) : nullptr;
    if (const auto *account = accountState ? accountState->account() : nullptr) {
        label = accountFolderLabel(account->davDisplayName(), account->url());
    }
    auto *manager = instance();
    return manager ? manager->findGoodPathForNewSyncFolder(QDir::homePath(), label, type, accountId) : QString();
}

} // namespace VXS
