/*
 * Offers the remote folder tree and, where the platform and theme allow it, a check box for
 * virtual files that replaces the tree's selection. The page points the tree at the chosen space
 * on entry and takes a copy of its block list when it is validated. The wizard later reads that
 * copy and the check box state to build the connection.
 */
#include "folderwizardselectivesync.h"
#include "folderwizard_p.h"

#include "gui/FoldersGui/selectivesyncwidget.h"
#include "gui/commonstrings.h"

#include "common/vfspluginmanager.h"

#include "libsync/theme.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

namespace VXS {

FolderWizardSelectiveSync::FolderWizardSelectiveSync(Account *account, FolderWizardPrivate *parent)
    : FolderWizardPage(parent)
{
    auto *layout = new QVBoxLayout(this);
    _selectiveSync = new SelectiveSyncWidget(account, this);
    layout->addWidget(_selectiveSync);

    // If either condition fails, the check box stays null, and virtualFilesChosen() then answers
    // false.
    if (Theme::instance()->showVirtualFilesOption() && FolderWizardPrivate::bestVfsMode() == Vfs::WindowsCfApi) {
        _virtualFilesCheckBox = new QCheckBox(tr("Use virtual files instead of downloading content immediately"), this);
        layout->addWidget(_virtualFilesCheckBox);
        // Connected before the initial setChecked() below, so that a box checked by default also
        // disables the tree.
        connect(_virtualFilesCheckBox, &QCheckBox::stateChanged, this, [this](int state) { slotVfsStateChanged(static_cast<Qt::CheckState>(state)); });
        const auto &plugins = VfsPluginManager::instance();
        if (!plugins.hydratesOnOpen(Vfs::WindowsCfApi)) {
            auto *note = new QLabel(CommonStrings::virtualFilesNotOpenableNote(), this);
            note->setObjectName(QStringLiteral("VirtualFilesNote"));
            note->setWordWrap(true);
            layout->addWidget(note);
        }
        // Chosen for the user only where other programs can open what stays online.
        _virtualFilesCheckBox->setChecked(plugins.virtualFilesByDefault());
    }
}

FolderWizardSelectiveSync::~FolderWizardSelectiveSync() = default;

void FolderWizardSelectiveSync::initializePage()
{
    // The space root has no file name of its own.
    _selectiveSync->setDavUrl(folderWizardPrivate()->davUrl());
    _selectiveSync->setFolderInfo(QString(), Theme::instance()->appNameGUI(), {});
    FolderWizardPage::initializePage();
}

bool FolderWizardSelectiveSync::validatePage()
{
    // The block list is a snapshot: changes made in the tree afterwards count only once the page
    // is validated again. The page never holds the wizard back.
    if (!virtualFilesChosen()) {
        _blockList = _selectiveSync->createBlackList();
    }
    return true;
}

bool FolderWizardSelectiveSync::virtualFilesChosen() const
{
    return _virtualFilesCheckBox && _virtualFilesCheckBox->isChecked();
}

void FolderWizardSelectiveSync::slotVfsStateChanged(Qt::CheckState state)
{
    // Only an unchecked box leaves the tree usable, since a block list is not collected while
    // virtual files are chosen.
    _selectiveSync->setEnabled(state == Qt::Unchecked);
}

} // namespace VXS
