/*
 * Shows the account's spaces in a browser widget and lets the wizard go on once one is selected.
 * The page keeps no selection of its own: currentSpace() asks the widget each time, and
 * isComplete() rests on that answer.
 */
#include "spacespage.h"
#include "ui_spacespage.h"

#include "libsync/graphapi/space.h"
#include "libsync/theme.h"

namespace VXS {

SpacesPage::SpacesPage(GraphApi::SpacesManager *spacesManager, QWidget *parent)
    : QWizardPage(parent)
    , _ui(new ::Ui::SpacesPage)
{
    _ui->setupUi(this);
    _ui->label->setText(Theme::instance()->spacesAreCalledFolders() ? tr("Select a folder to sync it to your computer.")
                                                                    : tr("Select a Space to sync it to your computer."));
    _ui->widget->setSpacesManager(spacesManager);
    // QWizard asks isComplete() again only on this signal; without the connection the Next button
    // would not follow the selection.
    connect(_ui->widget, &Spaces::SpacesBrowser::currentSpaceChanged, this, &QWizardPage::completeChanged);
}

SpacesPage::~SpacesPage()
{
    delete _ui;
}

GraphApi::Space *SpacesPage::currentSpace() const
{
    return _ui->widget->currentSpace();
}

bool SpacesPage::isComplete() const
{
    return currentSpace() != nullptr;
}

} // namespace VXS
