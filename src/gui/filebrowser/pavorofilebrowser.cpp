#include "pavorofilebrowser.h"

#include "pavoroincomingsharesnotifier.h"

#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QVBoxLayout>

namespace VXS {

PavoroFileBrowser::PavoroFileBrowser(AccountState *accountState, QWidget *parent)
    : QWidget(parent)
    , _accountState(accountState)
    , _notifier(new PavoroIncomingSharesNotifier(this))
    , _toolbar(new QToolBar(this))
    , _search(new QLineEdit(_toolbar))
    , _newMenu(new QMenu(this))
{
    setObjectName(QStringLiteral("pavoroFileBrowser"));
    _search->setObjectName(QStringLiteral("pavoroSearch"));
    _toolbar->addWidget(_search);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(_toolbar);
    layout->addStretch(1);
    retranslate();
}

PavoroFileBrowser::~PavoroFileBrowser() = default;

void PavoroFileBrowser::setCanCreate(bool canCreate)
{
    if (_canCreate != canCreate) {
        _canCreate = canCreate;
        Q_EMIT creationAvailabilityChanged();
    }
}

void PavoroFileBrowser::createWorkspace()
{
    Q_EMIT workspaceCreationRequested();
}

void PavoroFileBrowser::switchSection(Section section)
{
    if (section != Section::Workspaces) {
        _workspacesOverview = false;
    }
    if (_section == section) {
        return;
    }
    _section = section;
    Q_EMIT sectionChanged(section);
    Q_EMIT creationAvailabilityChanged();
}

void PavoroFileBrowser::showPersonal()
{
    switchSection(Section::Personal);
}

void PavoroFileBrowser::showWorkspaces()
{
    const bool wasOverview = isWorkspacesOverview();
    _workspacesOverview = true;
    if (_section == Section::Workspaces) {
        if (!wasOverview) {
            Q_EMIT creationAvailabilityChanged();
        }
        return;
    }
    switchSection(Section::Workspaces);
}

void PavoroFileBrowser::openWorkspace()
{
    switchSection(Section::Workspaces);
    if (_workspacesOverview) {
        _workspacesOverview = false;
        Q_EMIT creationAvailabilityChanged();
    }
}

void PavoroFileBrowser::showShares()
{
    switchSection(Section::Shares);
}

void PavoroFileBrowser::showFavorites()
{
    switchSection(Section::Favorites);
}

void PavoroFileBrowser::showTrash()
{
    switchSection(Section::Trash);
}

void PavoroFileBrowser::showHome()
{
    _search->clear();
    showPersonal();
}

void PavoroFileBrowser::navigateToIncomingShares()
{
    showShares();
}

void PavoroFileBrowser::showMenu(const QPoint &globalPos, int minimumWidth)
{
    if (!_canCreate) {
        return;
    }
    _newMenu->setMinimumWidth(std::max(0, minimumWidth));
    _newMenu->popup(globalPos);
}

QToolBar *PavoroFileBrowser::takeToolbar()
{
    if (!_toolbar) {
        return nullptr;
    }
    QToolBar *toolbar = _toolbar;
    layout()->removeWidget(toolbar);
    toolbar->setParent(nullptr);
    _toolbar.clear();
    return toolbar;
}

void PavoroFileBrowser::retranslate()
{
    _search->setPlaceholderText(tr("Search"));
}

} // namespace VXS
