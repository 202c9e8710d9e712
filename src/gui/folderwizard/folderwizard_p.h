#pragma once

#include "common/vfs.h"

#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtCore/QUuid>

namespace VXS {

class Account;
class AccountState;
class FolderWizard;
class FolderWizardLocalPath;
class FolderWizardSelectiveSync;
class SpacesPage;

namespace GraphApi {
    class Space;
}

/** What the wizard's pages share: the account, the chosen space and the suggested folders. */
class FolderWizardPrivate
{
public:
    FolderWizardPrivate(FolderWizard *wizard, AccountState *accountState);

    Account *account() const;
    /** The null uuid once the account is gone. */
    QUuid accountUuid() const;
    GraphApi::Space *space() const;
    /** The space's WebDAV URL, its path ending with "/"; empty without a space. */
    QUrl davUrl() const;

    /** The account's default sync root, else a free account folder in the home directory. */
    QString defaultSyncRoot() const;
    /** A free folder for the chosen space inside defaultSyncRoot(); empty when there is none. */
    QString suggestedLocalPath() const;

    /** Whether virtual files are forced on every connection of this client. */
    static bool virtualFilesForced();
    static Vfs::Mode bestVfsMode();

    FolderWizard *wizard;
    QPointer<AccountState> accountState;
    QPointer<Account> accountPointer;
    SpacesPage *spacesPage = nullptr;
    FolderWizardLocalPath *localPathPage = nullptr;
    FolderWizardSelectiveSync *selectiveSyncPage = nullptr;
    /** The accept whose result warned about virtual files last; the box shows once per accept. */
    int acceptCount = 0;
    int vfsWarningAccept = -1;
};

} // namespace VXS
