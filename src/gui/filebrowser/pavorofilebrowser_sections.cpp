// Sections, navigation and view modes of the file browser page.

#include "pavorofilebrowser.h"

#include "browsernames.h"
#include "pavoromenu.h"
#include "searchfield.h"

#include "gui/pavorocombobox.h"
#include "gui/pavoroicons.h"

#include <QtGui/QAction>
#include <QtWidgets/QListView>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QTreeView>
#include <QtWidgets/QLabel>

namespace VXS {

namespace {
    constexpr int tilesMode = 2;
    constexpr int condensedMode = 1;

    void checkEntryWithData(QMenu *menu, const QVariant &data)
    {
        for (QAction *action : menu->actions()) {
            if (action->isCheckable() && action->data() == data) {
                action->setChecked(true);
            }
        }
    }
}

void PavoroFileBrowser::setCurrentSection(Section section)
{
    if (section != Section::Workspaces) {
        _workspaceOverview = false;
    }
    if (_section == section) {
        return;
    }
    _section = section;
    updateView();
    Q_EMIT sectionChanged(section);
    Q_EMIT creationAvailabilityChanged();
}

void PavoroFileBrowser::showPersonal()
{
    setCurrentSection(Section::Personal);
}

void PavoroFileBrowser::showWorkspaces()
{
    const bool wasOverview = isWorkspacesOverview();
    _workspaceOverview = true;
    if (_section == Section::Workspaces) {
        if (!wasOverview) {
            Q_EMIT creationAvailabilityChanged();
        }
        return;
    }
    setCurrentSection(Section::Workspaces);
}

void PavoroFileBrowser::showWorkspacesOverview()
{
    showWorkspaces();
}

void PavoroFileBrowser::openWorkspace()
{
    setCurrentSection(Section::Workspaces);
    if (_workspaceOverview) {
        _workspaceOverview = false;
        Q_EMIT creationAvailabilityChanged();
    }
}

void PavoroFileBrowser::showFavorites()
{
    setCurrentSection(Section::Favorites);
}

void PavoroFileBrowser::showTrash()
{
    setCurrentSection(Section::Trash);
}

void PavoroFileBrowser::showHome()
{
    if (_searchField) {
        _searchField->clear();
    }
    showPersonal();
}

void PavoroFileBrowser::navigateToIncomingShares()
{
    showShares();
}

void PavoroFileBrowser::showMenu(const QPoint &globalPos, int minimumWidth)
{
    if (!canCreate()) {
        return;
    }
    QMenu *menu = _newButton->menu();
    menu->setMinimumWidth(std::max(0, minimumWidth));
    menu->popup(globalPos);
}

QWidget *PavoroFileBrowser::takeToolbar()
{
    _searchFieldDetached = true;
    _newButton->hide();
    updateBreadcrumbs();
    if (!_searchField) {
        return nullptr;
    }
    _searchField->setParent(nullptr);
    return _searchField;
}

void PavoroFileBrowser::updateView()
{
    static const char *const headings[] = {
        QT_TR_NOOP("Personal"), QT_TR_NOOP("Workspaces"), QT_TR_NOOP("Shares"), QT_TR_NOOP("Favorites"), QT_TR_NOOP("Deleted files")};
    _heading->setText(tr(headings[static_cast<int>(_section)]));
    // A single space needs no chooser; Favorites and Shares span spaces.
    const bool acrossSpaces = _section == Section::Favorites || _section == Section::Shares;
    _spacesCombo->setVisible(!acrossSpaces && _spacesCombo->count() >= 2);
}

void PavoroFileBrowser::selectSpace()
{
}

void PavoroFileBrowser::openInBrowser()
{
}

void PavoroFileBrowser::setViewMode(int mode, bool save)
{
    Q_UNUSED(save)
    closePreview();
    _viewMode = mode;
    _fileTable->setProperty(BrowserNames::condensedProperty, mode == condensedMode);
    _fileTable->setIconSize(mode == condensedMode ? QSize(20, 20) : QSize(32, 32));
    _fileTable->doItemsLayout();
    _fileViews->setCurrentWidget(mode == tilesMode ? static_cast<QWidget *>(_fileTiles) : _fileTable);
    _viewModeButton->setIcon(PavoroIcons::icon(mode == tilesMode ? 28 : 29));
    checkEntryWithData(_viewModeButton->menu(), mode);
    updateEmptyState();
    scheduleThumbnails();
}

void PavoroFileBrowser::setWorkspaceViewMode(bool table, bool save)
{
    Q_UNUSED(save)
    _workspaceTableMode = table;
    _workspaceViews->setCurrentWidget(table ? static_cast<QWidget *>(_workspaceTable) : _workspaceTiles);
    _workspaceSelectionRow->setVisible(!table);
    _workspaceControls->findChild<QWidget *>(BrowserNames::workspaceRule)->setVisible(!table);
    _workspaceViewModeButton->setIcon(PavoroIcons::icon(table ? 29 : 28));
    checkEntryWithData(_workspaceViewModeButton->menu(), table);
}

QAbstractItemView *PavoroFileBrowser::activeView() const
{
    if (isWorkspacesOverview()) {
        if (_workspaceTableMode) {
            return _workspaceTable;
        }
        if (_workspaceTiles) {
            return _workspaceTiles;
        }
    }
    if (_viewMode == tilesMode) {
        return _fileTiles;
    }
    return _fileTable;
}

} // namespace VXS
