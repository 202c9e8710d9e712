#pragma once

#include "gui/folders/folderman.h"
#include "gui/tessaryngui_export.h"

#include <QtWidgets/QWizard>

#include <memory>

namespace VXS {

class AccountState;
class FolderWizardPrivate;

/**
 * "Add Folder Sync Connection": which space of an account to sync, into which
 * local folder, and which remote folders to leave out or whether to use
 * virtual files. It creates no folder itself; the opener hands the result to
 * FolderMan::addFolderFromGui:
 *
 *     auto *wizard = new FolderWizard(accountState, this);
 *     wizard->setAttribute(Qt::WA_DeleteOnClose);
 *     connect(wizard, &FolderWizard::folderWizardAccepted, this, [accountState](const FolderMan::SyncConnectionDescription &description) {
 *         FolderMan::instance()->addFolderFromGui(accountState, description);
 *     });
 *     wizard->open();
 */
class TESSARYN_GUI_EXPORT FolderWizard : public QWizard
{
    Q_OBJECT

public:
    enum PageType {
        Page_Space = 0,
        Page_Source = 1,
        // Reserved: no page of this kind exists.
        Page_Target = 2,
        Page_SelectiveSync = 3,
    };
    Q_ENUM(PageType)

    /** The account state must be non-null. */
    explicit FolderWizard(AccountState *accountState, QWidget *parent = nullptr);
    ~FolderWizard() override;

    AccountState *accountState() const;

    /**
     * The connection the pages describe, evaluated anew on each call. The first
     * folder inside the suggested account folder makes that folder the account's
     * default sync root (created on disk); virtual files asked for a folder that
     * cannot host them give a warning box and a connection without them.
     */
    FolderMan::SyncConnectionDescription result();

Q_SIGNALS:
    /** Once per accept, before the handlers the opener connects to accepted(). */
    void folderWizardAccepted(const VXS::FolderMan::SyncConnectionDescription &description);

private:
    std::unique_ptr<FolderWizardPrivate> d;
};

} // namespace VXS
