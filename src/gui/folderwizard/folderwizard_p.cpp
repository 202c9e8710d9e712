/*
 * Answers the questions the wizard's pages share, from the account and the space selected at that
 * moment. Nothing is cached: each call asks the space page, the account or FolderMan again, so a
 * page sees a changed selection the next time it asks. The path helpers build on each other, from
 * the account's root to a folder for the space inside it.
 */
#include "folderwizard_p.h"
#include "spacespage.h"

#include "common/vfspluginmanager.h"
#include "gui/accounts/accountstate.h"
#include "gui/folders/folderman.h"
#include "libsync/account.h"
#include "libsync/graphapi/space.h"
#include "libsync/theme.h"

namespace VXS {

// The account is taken from the state once, here; both are held as QPointer, so they read as null
// after the objects are destroyed.
FolderWizardPrivate::FolderWizardPrivate(FolderWizard *wizard, AccountState *accountState)
    : wizard(wizard)
    , accountState(accountState)
    , accountPointer(accountState ? accountState->account() : nullptr)
{
}

Account *FolderWizardPrivate::account() const
{
    return accountPointer.data();
}

QUuid FolderWizardPrivate::accountUuid() const
{
    return accountPointer ? accountPointer->uuid() : QUuid();
}

// spacesPage is null when the wizard was built without an account, and also until the constructor
// has created the page.
GraphApi::Space *FolderWizardPrivate::space() const
{
    return spacesPage ? spacesPage->currentSpace() : nullptr;
}

QUrl FolderWizardPrivate::davUrl() const
{
    const auto *chosen = space();
    if (!chosen) {
        return {};
    }
    QUrl url = chosen->webDavUrl();
    // A path of "/dav/team" becomes "/dav/team/"; one that already ends with a slash is left
    // alone.
    if (!url.path().endsWith(QLatin1Char('/'))) {
        url.setPath(url.path() + QLatin1Char('/'));
    }
    return url;
}

QString FolderWizardPrivate::defaultSyncRoot() const
{
    // A root the account already has wins; otherwise the suggestion is only returned, and it is
    // FolderWizard::result() that stores it.
    if (accountPointer && accountPointer->hasDefaultSyncRoot()) {
        return accountPointer->defaultSyncRoot();
    }
    return FolderMan::suggestSyncFolder(FolderMan::NewFolderType::SyncRoot, accountUuid(), QString(), QUrl());
}

QString FolderWizardPrivate::suggestedLocalPath() const
{
    const auto *folderMan = FolderMan::instance();
    const auto *chosen = space();
    if (!folderMan || !chosen) {
        return {};
    }
    return folderMan->findGoodPathForNewSyncFolder(defaultSyncRoot(), chosen->defaultFolderName(), FolderMan::NewFolderType::SpaceFolder, accountUuid());
}

bool FolderWizardPrivate::virtualFilesForced()
{
    // Both conditions are needed: the theme's option has no effect where the best available mode
    // is not WindowsCfApi.
    return bestVfsMode() == Vfs::WindowsCfApi && Theme::instance()->forceVirtualFilesOption();
}

Vfs::Mode FolderWizardPrivate::bestVfsMode()
{
    return VfsPluginManager::instance().bestAvailableVfsMode();
}

} // namespace VXS
