// Item actions, action state, the status line and the breadcrumb of the file browser page.

#include "pavorofilebrowser.h"

#include "browsernames.h"
#include "browserroles.h"
#include "filerowdelegate.h"
#include "pavoromenu.h"

#include "gui/pavoroicons.h"
#include "gui/pavorotoast.h"

#include <QtGui/QAction>
#include <QtGui/QCursor>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

namespace VXS {

void PavoroFileBrowser::addItemActions(QMenu *menu)
{
    auto *openEntry = menu->addAction(_openButton->icon(), _openButton->text());
    openEntry->setObjectName(BrowserNames::menuOpen);
    connect(openEntry, &QAction::triggered, this, &PavoroFileBrowser::activateItem);
    menu->addSeparator();
    menu->addActions({_shareAction, _copyLinkAction, _openOnWebAction});
    menu->addSeparator();
    auto *downloadEntry = menu->addAction(PavoroIcons::icon(6), tr("Download"));
    downloadEntry->setObjectName(BrowserNames::menuDownload);
    connect(downloadEntry, &QAction::triggered, this, &PavoroFileBrowser::download);
    menu->addActions({_renameAction, _copyAction, _moveAction, _trashAction, _restoreAction, _deletePermanentlyAction});
    menu->addSeparator();
    menu->addActions({_favoriteAction, _versionsAction, _detailsAction});
    connect(menu, &QMenu::aboutToShow, this, [this, menu, openEntry, downloadEntry] { refreshActionsMenu(menu, openEntry, downloadEntry); });
}

void PavoroFileBrowser::refreshActionsMenu(QMenu *menu, QAction *openEntry, QAction *downloadEntry)
{
    Q_UNUSED(menu)
    openEntry->setText(_openButton->text());
    openEntry->setIcon(_openButton->icon());
    openEntry->setEnabled(_openButton->isEnabled());
    downloadEntry->setEnabled(_downloadButton->isEnabled());
    const bool inTrash = _section == Section::Trash;
    openEntry->setVisible(!inTrash);
    downloadEntry->setVisible(!inTrash);
}

void PavoroFileBrowser::updateActions()
{
}

void PavoroFileBrowser::updateSelectionStatus()
{
}

void PavoroFileBrowser::updateEmptyState()
{
}

void PavoroFileBrowser::updateBreadcrumbs()
{
}

void PavoroFileBrowser::setActivity(const QString &text)
{
    _statusText = text;
    _statusIsMessage = false;
    _statusPinned = true;
    _statusLabel->setText(text);
}

void PavoroFileBrowser::showMessage(const QString &text, int kind)
{
    _statusText = text;
    _statusIsMessage = true;
    _overviewActivity = false;
    _statusLabel->setText(text);
    _statusLabel->hide();
    if (isVisible()) {
        PavoroToast::show(this, text, kind >= 0 && kind <= 2 ? kind : 0);
    }
}

void PavoroFileBrowser::showResult(const QString &text, bool success)
{
    showMessage(text, success ? 1 : 2);
}

bool PavoroFileBrowser::rowActionEnabled(const QModelIndex &row, int action) const
{
    if (!row.isValid()) {
        return false;
    }
    switch (action) {
    case FileRowDelegate::FavoriteAction:
        return _favoriteAction->isEnabled();
    case FileRowDelegate::ShareAction:
        return _shareAction->isEnabled();
    case FileRowDelegate::LinkAction:
        return _copyLinkAction->isEnabled();
    default:
        return _actionsMenu->isEnabled();
    }
}

void PavoroFileBrowser::onRowAction(const QModelIndex &row, int action)
{
    selectIndex(row);
    updateActions();
    const auto triggerIfEnabled = [](QAction *itemAction) {
        if (itemAction->isEnabled()) {
            itemAction->trigger();
        }
    };
    switch (action) {
    case FileRowDelegate::FavoriteAction:
        triggerIfEnabled(_favoriteAction);
        break;
    case FileRowDelegate::ShareAction:
        triggerIfEnabled(_shareAction);
        break;
    case FileRowDelegate::LinkAction:
        triggerIfEnabled(_copyLinkAction);
        break;
    default:
        if (_actionsMenu->isEnabled()) {
            _actionsMenu->popup(QCursor::pos());
        }
        break;
    }
}

} // namespace VXS
