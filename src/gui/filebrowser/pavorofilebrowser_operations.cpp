// Guards, cancelling and the creating operations of the file browser page.

#include "pavorofilebrowser.h"

#include "jobpointer.h"
#include "pavoroinputdialog.h"
#include "pavorosharedialog.h"

#include "gui/accountstate.h"
#include "gui/workspaces/pavorofilepreview.h"
#include "gui/workspaces/pavoropdfpreview.h"
#include "gui/workspaces/pavorothumbnails.h"
#include "gui/workspaces/pavoroworkspaceactions.h"

#include "libsync/abstractnetworkjob.h"
#include "libsync/account.h"
#include "libsync/creds/abstractcredentials.h"

#include <QtCore/QSaveFile>
#include <QtCore/QTimer>
#include <QtWidgets/QDialog>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QStackedWidget>

namespace VXS {

bool PavoroFileBrowser::canUseAccount() const
{
    if (!_accountState) {
        return false;
    }
    const Account *account = _accountState->account();
    if (!account || _accountState->isSignedOut()) {
        return false;
    }
    const AbstractCredentials *credentials = account->credentials();
    return credentials && credentials->ready();
}

bool PavoroFileBrowser::canCreate() const
{
    if (!isWorkspacesOverview()) {
        return _newButton->isEnabled();
    }
    return canUseAccount() && _workspaceActions->canCreate() && !_workspaceActions->busy();
}

void PavoroFileBrowser::cancelDownload()
{
    const bool wasRunning = takeAndAbort(_downloadJob);
    if (_downloadFile) {
        _downloadFile->cancelWriting();
        delete _downloadFile;
        _downloadFile = nullptr;
    }
    if (_downloadToOpen || _downloadForPreview) {
        _pendingPreviewSession.reset();
    }
    _downloadToOpen = false;
    _downloadForPreview = false;
    _transferProgress->hide();
    _cancelDownloadButton->hide();
    updateActions();
    if (wasRunning) {
        Q_EMIT downloadFinished(false, _downloadTarget);
    }
}

void PavoroFileBrowser::cancelLoading()
{
    _listingComplete = false;
    _thumbnailTimer->stop();
    _thumbnails->clear(false);
    _thumbnailRows.clear();
    takeAndAbort(_listingJob);
    takeAndAbort(_secondaryListingJob);
    takeAndAbort(_itemPropertiesJob);
    _detailsIndex = QPersistentModelIndex();
    _detailsRequested = false;
    closeSharePanel();
    _detailsScroll->hide();
}

void PavoroFileBrowser::cancelOperation()
{
    QPointer<AbstractNetworkJob> job = _operationJob;
    _operationJob.clear();
    const bool wasEmptyingTrash = _emptyingTrash;
    _emptyingTrash = false;
    _trashQueue.clear();
    _trashRunUrl.clear();
    _trashRunAccount = QUuid();
    const bool jobAlive = !job.isNull();
    if (jobAlive) {
        job->abort();
    }
    if (_uploading || wasEmptyingTrash) {
        _transferProgress->hide();
        _cancelDownloadButton->hide();
    }
    if (_uploading) {
        stopUploadProgress();
    }
    _uploading = false;
    updateActions();
    if (jobAlive || wasEmptyingTrash) {
        // The request may have reached the server; nothing is rolled back.
        Q_EMIT operationFinished(false, tr("Operation canceled. Refresh to check the server."));
    }
}

void PavoroFileBrowser::closeSharePanel()
{
    // Emptied before the reject, so that the dialog's own finished handler no longer sees itself as the panel.
    QPointer<PavoroShareDialog> dialog = _sharePanel;
    _sharePanel.clear();
    if (!dialog) {
        return;
    }
    if (dialog->accessChanged() && _section == Section::Shares && _listingOwnShares && _detailsIndex.isValid()) {
        // A shared-by-me list may have lost or gained the row; look again once the panel is gone.
        const QPersistentModelIndex row = _detailsIndex;
        QTimer::singleShot(0, this, [this, row] {
            if (sharePanelRefreshDue(row)) {
                refresh();
            }
        });
    }
    _detailsStack->removeWidget(dialog);
    dialog->reject();
    dialog->deleteLater();
}

bool PavoroFileBrowser::sharePanelRefreshDue(const QPersistentModelIndex &row) const
{
    return _detailsIndex == row && !_sharePanel && _section == Section::Shares && _listingOwnShares && canUseAccount() && isVisible();
}

void PavoroFileBrowser::closePreview()
{
    if (_downloadToOpen || _downloadForPreview) {
        cancelDownload();
    }
    _filePreview->clear();
    _pdfPreview->clear();
    _pendingPreviewSession.reset();
    _pageStack->setCurrentIndex(0);
}

bool PavoroFileBrowser::createWorkspace()
{
    if (!canUseAccount() || !_workspaceActions->canCreate() || _workspaceActions->busy()) {
        return false;
    }
    QPointer<PavoroFileBrowser> self(this);
    bool ok = false;
    const QString name = PavoroInputDialog::getText(this, tr("New Workspace"), tr("Workspace name:"), QString(), tr("Create Workspace"), &ok, false);
    if (!self || !ok || !canUseAccount()) {
        return false;
    }
    return _workspaceActions->create(name.trimmed());
}

} // namespace VXS
