#pragma once

#include "folderwizardpage.h"

namespace Ui {
class FolderWizardSourcePage;
}

namespace VXS {

/** The folder wizard's local folder: the suggestion for the chosen space, checked on every change. */
class TESSARYN_GUI_EXPORT FolderWizardLocalPath : public FolderWizardPage
{
    Q_OBJECT

public:
    explicit FolderWizardLocalPath(FolderWizardPrivate *parent);
    ~FolderWizardLocalPath() override;

    void initializePage() override;
    /** Shows why the path cannot be synced, if it cannot. */
    bool isComplete() const override;

    /** The line edit's path with "/" separators. */
    QString chosenLocalPath() const;

public Q_SLOTS:
    void slotChooseLocalFolder();

private:
    ::Ui::FolderWizardSourcePage *_ui;
};

} // namespace VXS
