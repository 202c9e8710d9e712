/*
 * Builds the pages of the sync folder dialog and turns what they hold into one connection
 * description. The constructor creates the shared private object, then the pages, and leaves out
 * those that do not apply. On accept, result() gathers the local path, the space and the virtual
 * files choice, and the description goes out by signal. result() is more than a getter: it can
 * give the account a default sync root, create that directory and open a warning box.
 */
#include "folderwizard.h"
#include "folderwizard_p.h"
#include "folderwizardlocalpath.h"
#include "folderwizardselectivesync.h"
#include "spacespage.h"

#include "common/asserts.h"
#include "common/filesystembase.h"
#include "gui/accounts/accountstate.h"
#include "gui/userprompt.h"
#include "libsync/account.h"
#include "libsync/graphapi/space.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QLoggingCategory>
#include <QtWidgets/QMessageBox>

namespace VXS {

namespace {
    Q_LOGGING_CATEGORY(lcFolderWizard, "gui.folderwizard", QtInfoMsg)

    QWidget *wizardParentWindow()
    {
        return UserPrompt::current().dialogParent();
    }

    void warnVirtualFilesUnavailable(const QString &reason)
    {
        // open() returns at once, so result() does not wait for the user; the box therefore lives
        // on the heap and deletes itself when closed.
        auto *box = new QMessageBox(QMessageBox::Warning, FolderWizard::tr("Virtual files are not available for the selected folder"), reason,
            QMessageBox::Ok, wizardParentWindow());
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
    }
}

FolderWizard::FolderWizard(AccountState *accountState, QWidget *parent)
    : QWizard(parent)
    , d(std::make_unique<FolderWizardPrivate>(this, accountState))
{
    d->localPathPage = new FolderWizardLocalPath(d.get());
    // QWizard starts at the lowest page id and goes on to the next higher one: 0, 1, 3 with every
    // page present. Without an account there is no page 0 and the wizard starts at 1.
    if (d->account()) {
        d->spacesPage = new SpacesPage(d->account()->spacesManager(), this);
        setPage(Page_Space, d->spacesPage);
    }
    setPage(Page_Source, d->localPathPage);
    // When virtual files are forced there is nothing to choose here, so selectiveSyncPage stays
    // null and result() has to test it.
    if (!FolderWizardPrivate::virtualFilesForced()) {
        d->selectiveSyncPage = new FolderWizardSelectiveSync(d->account(), d.get());
        setPage(Page_SelectiveSync, d->selectiveSyncPage);
    }

    setWindowTitle(tr("Add Folder Sync Connection"));
    setObjectName(QStringLiteral("AddFolderSyncWizard"));
    setOptions(QWizard::CancelButtonOnLeft);
    setButtonText(QWizard::FinishButton, tr("Add Sync Connection"));
    setWizardStyle(QWizard::ModernStyle);
    // The wizard's own layout asks for far less than its pages and buttons need: smaller, it cut them.
    setMinimumSize(560, 420);

    // Qt calls slots in the order they were connected, so connecting here puts this handler ahead
    // of the opener's. The count goes up before result() runs, which lets result() tell a new
    // accept from a repeated evaluation.
    connect(this, &QDialog::accepted, this, [this] {
        ++d->acceptCount;
        Q_EMIT folderWizardAccepted(result());
    });
}

// Defined here because the unique_ptr needs the complete FolderWizardPrivate to delete it.
FolderWizard::~FolderWizard() = default;

AccountState *FolderWizard::accountState() const
{
    return d->accountState;
}

FolderMan::SyncConnectionDescription FolderWizard::result()
{
    const QString localPath = d->localPathPage->chosenLocalPath();

    auto *account = d->account();
    // Only an account without a root can adopt one. With a suggested root of /home/me/Spaces, the
    // path /home/me/Spaces/Team makes it the default, while /data/Team leaves the account
    // unchanged.
    if (account && !account->hasDefaultSyncRoot()) {
        const QString defaultSyncRoot = d->defaultSyncRoot();
        // Without a free account folder there is nothing to adopt.
        if (!defaultSyncRoot.isEmpty() && FileSystem::isChildPathOf(localPath, defaultSyncRoot)) {
            account->setDefaultSyncRoot(defaultSyncRoot);
            if (!QFileInfo::exists(defaultSyncRoot)) {
                const bool made = QDir().mkpath(defaultSyncRoot);
                VX_ASSERT_X(made, "the default sync root could not be created");
            }
        }
    }

    FolderMan::SyncConnectionDescription description;
    // Without a chosen space the URL, id, name and priority keep their defaults.
    if (const auto *space = d->space()) {
        description.davUrl = d->davUrl();
        description.spaceId = space->driveId();
        description.displayName = space->displayName();
        description.priority = space->sortPriority();
    }
    description.localPath = localPath;

    const bool virtualFilesWanted = FolderWizardPrivate::virtualFilesForced() || (d->selectiveSyncPage && d->selectiveSyncPage->virtualFilesChosen());
    if (virtualFilesWanted) {
        // An empty reason means that the path supports the mode; any text turns virtual files off
        // for this connection but does not stop it.
        const QString reason = Vfs::pathSupportDetail(localPath, FolderWizardPrivate::bestVfsMode());
        description.useVirtualFiles = reason.isEmpty();
        if (!reason.isEmpty()) {
            qCInfo(lcFolderWizard) << "Virtual files are not available for" << localPath << reason;
            // The opener may evaluate the result of one accept twice: warn once.
            if (d->vfsWarningAccept != d->acceptCount) {
                d->vfsWarningAccept = d->acceptCount;
                warnVirtualFilesUnavailable(reason);
            }
        }
    }
    if (d->selectiveSyncPage) {
        description.selectiveSyncBlackList = d->selectiveSyncPage->blockList();
    }
    return description;
}

} // namespace VXS
