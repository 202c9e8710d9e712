#pragma once

#include "folderwizardpage.h"

#include <QtCore/QSet>

class QCheckBox;

namespace VXS {

class Account;
class SelectiveSyncWidget;

/** The folder wizard's last page: the remote folders to leave out, or virtual files. */
class TESSARYN_GUI_EXPORT FolderWizardSelectiveSync : public FolderWizardPage
{
    Q_OBJECT

public:
    FolderWizardSelectiveSync(Account *account, FolderWizardPrivate *parent);
    ~FolderWizardSelectiveSync() override;

    /** Lists the chosen space's root anew; earlier choices are lost. */
    void initializePage() override;
    /** Keeps the tree's block list unless virtual files were chosen. */
    bool validatePage() override;

    bool virtualFilesChosen() const;
    QSet<QString> blockList() const { return _blockList; }

    SelectiveSyncWidget *selectiveSyncWidget() const { return _selectiveSync; }
    /** Null when virtual files are not offered. */
    QCheckBox *virtualFilesCheckBox() const { return _virtualFilesCheckBox; }

public Q_SLOTS:
    void slotVfsStateChanged(Qt::CheckState state);

private:
    SelectiveSyncWidget *_selectiveSync;
    QCheckBox *_virtualFilesCheckBox = nullptr;
    QSet<QString> _blockList;
};

} // namespace VXS
