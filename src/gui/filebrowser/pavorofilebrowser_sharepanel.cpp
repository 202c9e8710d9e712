// The Shares page of the details side panel: the share dialog embedded for the
// selected row; and the panel's sharing line, read from the server when the
// row does not tell who has access.

#include "accesslistentry.h"
#include "browsernames.h"
#include "browserroles.h"
#include "filesharingsummary.h"
#include "gui/accounts/accountstate.h"
#include "gui/networkadapters/serverchecks.h"
#include "jobpointer.h"
#include "pavorofilebrowser.h"
#include "pavorosharedialog.h"
#include "sharerequests.h"

#include "libsync/networkjobs/jsonapijob.h"

#include <QtGui/QAction>
#include <QtGui/QStandardItemModel>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QToolButton>

namespace VXS {

// Shows an existing _sharePanel again as it is and builds a dialog just when there is none.
// Without an enabled share action, a usable account, a selected row or the details stack, the
// panel is left untouched.
void PavoroFileBrowser::showFilesharePanel()
{
    const QModelIndex selected = selectedIndex();
    if (!_shareAction->isEnabled() || !canUseAccount() || !selected.isValid() || !_detailsStack) {
        return;
    }
    // The flag is set before updateInfoPanel() and _detailsIndex is tested after it, because the
    // page is tied to the row the panel shows and not to the selection alone.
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
        // A persistent index follows its row when others are inserted or removed above it and
        // turns invalid when the row goes, so a late access list cannot land on a neighbour.
        const QPersistentModelIndex row = _detailsIndex;
        connect(dialog, &PavoroShareDialog::accessListLoaded, this,
            [this, dialog, row](const QStringList &people, int publicLinks) { onAccessListLoaded(dialog, row, people, publicLinks); });
        connect(dialog, &QDialog::finished, this, [this, dialog] {
            // A dialog that is no longer the current one may still finish; it must not switch the
            // page away from its successor.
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
    // The list counts just while its dialog, its row and the panel still belong together; after a
    // reload or another selection it would describe the wrong item.
    if (!_sharePanel || _sharePanel != dialog || !row.isValid() || row != _detailsIndex || row.model() != _fileModel) {
        return;
    }
    const QModelIndex name = _fileModel->index(row.row(), 0);
    // With the people stored in column 0, showSharingSummary() answers from the row the next time
    // and sends no request.
    _fileModel->setData(name, people, PeopleRole);
    _fileModel->setData(name, publicLinks, PublicLinkCountRole);
    _detailsPeople->setText(fileSharingSummary(people, publicLinks));
}

void PavoroFileBrowser::showSharingSummary(const QModelIndex &row)
{
    const QVariant people = row.data(PeopleRole);
    // An empty list is still a valid variant and means "known, shared with nobody"; an invalid one
    // means that the people are not known yet.
    if (people.isValid()) {
        _detailsPeople->setText(fileSharingSummary(people.toStringList(), row.data(PublicLinkCountRole).toInt()));
        return;
    }
    // A listing does not say who has access: an item must not read as private
    // before its shares are known, so the panel asks for them.
    if (!_accessListJob && _accessListRow != _detailsIndex && isVisible() && _detailsScroll->isVisible()) {
        loadAccessList();
    }
    // _accessListRow is set at the start of each attempt, so the same row without a running job
    // means the attempt brought no people. The row is then not asked for again.
    const bool failed = !_accessListJob && _accessListRow == _detailsIndex;
    _detailsPeople->setText(failed ? tr("Shares could not be read.") : tr("Reading shares…"));
}

void PavoroFileBrowser::loadAccessList()
{
    const QPersistentModelIndex row = _detailsIndex;
    // Marked before the checks below, so a row with an unusable path counts as tried and is not
    // attempted again at each update.
    _accessListRow = row;
    const QModelIndex name = QModelIndex(row).siblingAtColumn(0);
    const QString path = name.data(ItemPathRole).toString();
    const QString spaceId = name.data(SpaceIdRole).toString();
    if (!canUseAccount() || !validPath(path) || (!spaceId.isEmpty() && !validName(spaceId))) {
        return;
    }
    // The request gets a path with a leading slash: "Docs/a.txt" is sent as "/Docs/a.txt", and
    // "/Docs" stays as it is.
    auto *job = ShareRequests(_accountState->account(), spaceId).list(path.startsWith(QLatin1Char('/')) ? path : QLatin1Char('/') + path, this);
    _accessListJob = job;
    connect(job, &AbstractNetworkJob::finishedSignal, this, [this, job, row] { onAccessListReply(job, row); });
    job->start();
}

void PavoroFileBrowser::onAccessListReply(JsonApiJob *job, const QPersistentModelIndex &row)
{
    if (_accessListJob.data() != job) {
        return;
    }
    // Cleared before showSharingSummary() runs, which would otherwise take the finished job for a
    // running one and keep saying that shares are being read.
    _accessListJob.clear();
    if (!row.isValid() || row != _detailsIndex || row.model() != _fileModel) {
        return;
    }
    if (job->ocsSuccess()) {
        const QList<AccessListEntry> entries = AccessListEntry::fromShareListReply(job->data());
        const QModelIndex name = _fileModel->index(row.row(), 0);
        _fileModel->setData(name, AccessListEntry::people(entries), PeopleRole);
        _fileModel->setData(name, AccessListEntry::publicLinkCount(entries), PublicLinkCountRole);
    }
    // After a failed reply PeopleRole is still unset, and this same call then shows the failure
    // text.
    showSharingSummary(_fileModel->index(row.row(), 0));
}

} // namespace VXS
