// The Shares page of the details side panel: the share dialog embedded for the selected row.

#include "browsernames.h"
#include "browserroles.h"
#include "filesharingsummary.h"
#include "gui/accounts/accountstate.h"
#include "pavorofilebrowser.h"
#include "pavorosharedialog.h"

#include <QtGui/QAction>
#include <QtGui/QStandardItemModel>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QToolButton>

namespace VXS {

void PavoroFileBrowser::showFilesharePanel()
{
    const QModelIndex selected = selectedIndex();
    if (!_shareAction->isEnabled() || !canUseAccount() || !selected.isValid() || !_detailsStack) {
        return;
    }
    _detailsRequested = true;
    updateInfoPanel();
    if (!_detailsIndex.isValid()) {
        return;
    }
    if (!_sharePanel) {
        auto *dialog = new PavoroShareDialog(_accountState, selected.data(Qt::DisplayRole).toString(), selected.data(IsFolderRole).toBool(),
            selected.data(ItemPathRole).toString(), selected.data(PrivateLinkRole).toUrl(), selected.data(SpaceIdRole).toString(), _detailsStack, 0,
            1);
        _sharePanel = dialog;
        _detailsStack->addWidget(dialog);
        const QPersistentModelIndex row = _detailsIndex;
        connect(dialog, &PavoroShareDialog::accessListLoaded, this,
            [this, dialog, row](const QStringList &people, int publicLinks) { onAccessListLoaded(dialog, row, people, publicLinks); });
        connect(dialog, &QDialog::finished, this, [this, dialog] {
            if (_sharePanel == dialog) {
                showFileActions(false, false);
            }
        });
    }
    _detailsStack->setCurrentWidget(_sharePanel);
    _detailsTitle->setText(tr("Shares"));
    _detailsTitle->show();
    _detailsBackButton->show();
    _detailsFileIcon->show();
    _detailsScroll->setAccessibleName(tr("File shares"));
    _detailsScroll->verticalScrollBar()->setValue(0);
    if (auto *input = _sharePanel->findChild<QLineEdit *>(QStringLiteral("shareUserInput"))) {
        input->setFocus(Qt::OtherFocusReason);
    }
}

void PavoroFileBrowser::onAccessListLoaded(PavoroShareDialog *dialog, const QPersistentModelIndex &row, const QStringList &people, int publicLinks)
{
    if (!_sharePanel || _sharePanel != dialog || !row.isValid() || row != _detailsIndex || row.model() != _fileModel) {
        return;
    }
    const QModelIndex name = _fileModel->index(row.row(), 0);
    _fileModel->setData(name, people, PeopleRole);
    _fileModel->setData(name, publicLinks, PublicLinkCountRole);
    _detailsPeople->setText(fileSharingSummary(people, publicLinks));
}

} // namespace VXS
