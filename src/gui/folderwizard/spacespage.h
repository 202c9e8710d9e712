#pragma once

#include "gui/tessaryngui_export.h"

#include <QtWidgets/QWizardPage>

namespace Ui {
class SpacesPage;
}

namespace VXS {

namespace GraphApi {
    class Space;
    class SpacesManager;
}

/** The folder wizard's first page: the space to sync. */
class TESSARYN_GUI_EXPORT SpacesPage : public QWizardPage
{
    Q_OBJECT

public:
    /** A null manager leaves the list empty, so the wizard cannot go on. */
    explicit SpacesPage(GraphApi::SpacesManager *spacesManager, QWidget *parent = nullptr);
    ~SpacesPage() override;

    /** Null while none is selected. */
    GraphApi::Space *currentSpace() const;

    bool isComplete() const override;

private:
    ::Ui::SpacesPage *_ui;
};

} // namespace VXS
