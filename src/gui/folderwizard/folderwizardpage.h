#pragma once

#include "gui/tessaryngui_export.h"

#include <QtWidgets/QWizardPage>

namespace VXS {

class FolderWizardPrivate;

/** A page of the folder wizard that reads the account, the chosen space and the suggested paths. */
class TESSARYN_GUI_EXPORT FolderWizardPage : public QWizardPage
{
    Q_OBJECT

public:
    explicit FolderWizardPage(FolderWizardPrivate *parent)
        : _parent(parent)
    {
    }

protected:
    FolderWizardPrivate *folderWizardPrivate() const { return _parent; }

private:
    FolderWizardPrivate *_parent;
};

} // namespace VXS
