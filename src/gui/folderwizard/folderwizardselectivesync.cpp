#include "folderwizardselectivesync.h"
#include "folderwizard_p.h"

#include "gui/FoldersGui/selectivesyncwidget.h"

#include "libsync/theme.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QVBoxLayout>

namespace VXS {

FolderWizardSelectiveSync::FolderWizardSelectiveSync(Account *account, FolderWizardPrivate *parent)
    : FolderWizardPage(parent)
{
    auto *layout = new QVBoxLayout(this);
    _selectiveSync = new SelectiveSyncWidget(account, this);
    layout->addWidget(_selectiveSync);

    if (Theme::instance()->showVirtualFilesOption() && FolderWizardPrivate::bestVfsMode() == Vfs::WindowsCfApi) {
        _virtualFilesCheckBox = new QCheckBox(tr("Use virtual files instead of downloading content immediately"), this);
        layout->addWidget(_virtualFilesCheckBox);
        connect(_virtualFilesCheckBox, &QCheckBox::stateChanged, this, [this](int state) { slotVfsStateChanged(static_cast<Qt::CheckState>(state)); });
        _virtualFilesCheckBox->setChecked(true);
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
    _selectiveSync->setEnabled(state == Qt::Unchecked);
}

} // namespace VXS
