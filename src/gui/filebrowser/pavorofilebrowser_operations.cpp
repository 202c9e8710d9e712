// Guards, cancelling, the operations and the trash of the file browser page.

#include "pavorofilebrowser.h"

#include "browserroles.h"
#include "deleteconfirmdialog.h"
#include "fileactionjob.h"
#include "gui/networkadapters/serverchecks.h"
#include "gui/networkadapters/urlsecurity.h"
#include "jobpointer.h"
#include "pavoroinputdialog.h"
#include "pavorosharedialog.h"

#include "gui/accounts/accountstate.h"
#include "gui/workspaces/pavorofilepreview.h"
#include "gui/workspaces/pavoropdfpreview.h"
#include "gui/workspaces/pavorothumbnails.h"
#include "gui/workspaces/pavoroworkspaceactions.h"

#include "common/utility.h"
#include "libsync/abstractnetworkjob.h"
#include "libsync/account.h"
#include "libsync/creds/abstractcredentials.h"
#include "libsync/networkjobs/propfindjob.h"

#include <QtCore/QDir>
#include <QtCore/QSaveFile>
#include <QtCore/QStandardPaths>
#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtGui/QStandardItemModel>
#include <QtNetwork/QNetworkReply>
#include <QtWidgets/QDialog>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QStackedWidget>

namespace VXS {

namespace {
    // Applies to each request but an upload, including every single DELETE of an empty-trash run,
    // so a long run is not limited as a whole.
    constexpr std::chrono::seconds operationTimeout{60};
    // At 51200 bytes per second this covers 15,360,000 bytes; an upload up to that size gets the
    // same 300 seconds.
    constexpr std::chrono::seconds shortestUploadTimeout{300};
    // An upload may take as long as 50 KiB per second needs.
    constexpr qint64 slowestUploadBytesPerSecond = 51200;

    // A PUT gets the time its size needs at the slowest rate, but not less than the floor:
    // 30,720,000 bytes / 51200 gives 600 seconds, while 1,000,000 bytes gives 19 and is raised to
    // 300. Other verbs ignore the body.
    std::chrono::seconds timeoutFor(const QByteArray &verb, const QIODevice *body)
    {
        if (verb != "PUT") {
            return operationTimeout;
        }
        // A PUT without a body counts as size 0 and so gets the floor.
        const qint64 size = body ? body->size() : 0;
        return std::max(shortestUploadTimeout, std::chrono::seconds(size / slowestUploadBytesPerSecond));
    }

    /** A reply that the server carried out: 2xx without a network error, and for a multistatus every status inside. */
    bool replySucceeded(AbstractNetworkJob *job)
    {
        QNetworkReply *reply = job->reply();
        const int status = job->httpStatusCode();
        if (!reply || reply->error() != QNetworkReply::NoError || status < 200 || status > 299) {
            return false;
        }
        // A 207 passes the 2xx test above even when parts of the work failed, so its body decides.
        // readAll() drains the reply: call this function once per job, since a second call would
        // find an empty body.
        return status != 207 || multistatusOk(reply->readAll());
    }

    /** "Destination", "Overwrite" "F" and, for a known ETag, "If-Match": the headers of a move, rename, copy or restore. */
    QNetworkRequest transferRequest(const QUrl &destinationBase, const QString &target, const QString &etag)
    {
        QNetworkRequest request;
        // The header carries an absolute URL, percent-encoded so that spaces and non-ASCII letters
        // in names survive as header bytes.
        request.setRawHeader("Destination", Utility::concatUrlPath(destinationBase, target).toEncoded(QUrl::FullyEncoded));
        // Makes the server refuse with 412 when the target already exists, which
        // onOperationReply() turns into its "already exists" message.
        request.setRawHeader("Overwrite", "F");
        // With the header, an item changed on the server since it was listed is refused with 412.
        // Without a known ETag the request goes out with no such check.
        if (!etag.isEmpty()) {
            request.setRawHeader("If-Match", etag.toUtf8());
        }
        return request;
    }

    /** The path of a sibling of the item at itemPath: its folder followed by name. */
    QString siblingPath(const QString &itemPath, const QString &name)
    {
        // "Docs/a.txt" with the name "b.txt" has its last slash at 4, so left(5) keeps "Docs/" and
        // the result is "Docs/b.txt". An item at the root has no slash, and the new name is the
        // whole path.
        const qsizetype slash = itemPath.lastIndexOf(QLatin1Char('/'));
        return slash < 0 ? name : itemPath.left(slash + 1) + name;
    }

    /**
     * Moves (renames) or copies the selected item into its own folder under
     * newName; nothing is sent when that is the name it already has.
     */
    bool placeBesideItself(PavoroFileBrowser &browser, const QByteArray &verb, const QString &newName, const QString &successMessage)
    {
        const QModelIndex row = browser.selectedIndex();
        const QString source = row.data(ItemPathRole).toString();
        const QString target = siblingPath(source, newName);
        // The false result lets promptRenameOrCopy() ask for a different name.
        if (target == source) {
            return false;
        }
        // The same base serves the source and the destination, so the item stays in its own space.
        const QUrl base = browser.selectedUrl();
        QNetworkRequest request = transferRequest(base, target, row.data(ETagRole).toString());
        // Asks for a folder to be copied with everything below it.
        if (verb == "COPY") {
            request.setRawHeader("Depth", "infinity");
        }
        return browser.runOperation(verb, base, source, request, successMessage, nullptr);
    }

    /** Makes dialog the one open confirmation until it closes; it deletes itself then. */
    void trackConfirmation(QObject *owner, QPointer<QDialog> &confirmation, QDialog *dialog)
    {
        // The handler below keeps a reference to the caller's pointer, so that pointer must live
        // as long as owner; both callers pass the page and its own member. The comparison keeps a
        // dialog that closes late from clearing the pointer of a newer one.
        confirmation = dialog;
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        QObject::connect(dialog, &QDialog::finished, owner, [&confirmation, dialog] {
            if (confirmation == dialog) {
                confirmation.clear();
            }
        });
    }

}

// Tests each link in turn, from the account state to ready credentials, so that callers may use
// _accountState->account() without a null check once this returns true. The answer can change
// while a dialog is open, which is why methods that wait for one ask again afterwards.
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

// Inside a space the New button's enabled state is the rule. On the workspaces overview that state
// is not consulted; the account and the workspace actions decide, and a workspace action already
// under way blocks another.
bool PavoroFileBrowser::canCreate() const
{
    if (!isWorkspacesOverview()) {
        return _newButton->isEnabled();
    }
    return canUseAccount() && _workspaceActions->canCreate() && !_workspaceActions->busy();
}

// Also works when nothing is downloading: it then just resets the page's transfer state and emits
// no signal.
void PavoroFileBrowser::cancelDownload()
{
    const bool wasRunning = takeAndAbort(_downloadJob);
    if (_downloadFile) {
        // Discards what was written so far instead of putting a partial file in place under the
        // chosen name.
        _downloadFile->cancelWriting();
        delete _downloadFile;
        _downloadFile = nullptr;
    }
    // The pending session belongs to a download that opens or previews its file; a plain save
    // leaves it alone. The two flags must be read here, before they are reset below.
    if (_downloadToOpen || _downloadForPreview) {
        _pendingPreviewSession.reset();
    }
    _downloadToOpen = false;
    _downloadForPreview = false;
    _transferProgress->hide();
    _cancelDownloadButton->hide();
    updateActions();
    // Emitted last, when the job, file and flags are already reset, so a slot that starts another
    // download finds the page idle.
    if (wasRunning) {
        Q_EMIT downloadFinished(false, _downloadTarget);
    }
}

// Drops everything that belongs to the shown listing: its jobs, thumbnails, details and share
// panel. Operations and downloads are left running.
void PavoroFileBrowser::cancelLoading()
{
    // emptyTrashStillValid() refuses while this is false, so a confirmation given for the old
    // listing cannot start a run during loading.
    _listingComplete = false;
    _thumbnailTimer->stop();
    _thumbnails->clear(false);
    _thumbnailRows.clear();
    takeAndAbort(_listingJob);
    takeAndAbort(_secondaryListingJob);
    takeAndAbort(_itemPropertiesJob);
    takeAndAbort(_accessListJob);
    _accessListRow = QPersistentModelIndex();
    // Must be reset before closeSharePanel(), which schedules a refresh only for a valid details
    // row. Otherwise leaving a listing could trigger another load of it.
    _detailsIndex = QPersistentModelIndex();
    _detailsRequested = false;
    closeSharePanel();
    _detailsScroll->hide();
}

// Ends either a single operation or a whole empty-trash run, and drops the items still queued.
void PavoroFileBrowser::cancelOperation()
{
    QPointer<AbstractNetworkJob> job = _operationJob;
    // Cleared before the abort, so that a finished signal from the aborted job no longer matches
    // _operationJob and its handler returns without reporting a second result.
    _operationJob.clear();
    const bool wasEmptyingTrash = _emptyingTrash;
    _emptyingTrash = false;
    _trashQueue.clear();
    _trashRunUrl.clear();
    _trashRunAccount = QUuid();
    // Noted before the abort, because the job may be gone after it.
    const bool jobAlive = !job.isNull();
    if (jobAlive) {
        job->abort();
    }
    // Uploads and empty-trash runs are what show the progress bar from here; for a rename or move
    // there is nothing to hide.
    if (_uploading || wasEmptyingTrash) {
        _transferProgress->hide();
        _cancelDownloadButton->hide();
    }
    if (_uploading) {
        stopUploadProgress();
    }
    _uploading = false;
    updateActions();
    // Between two deletions a trash run has no job for a moment, yet stopping it then must still
    // be reported.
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
    // An invalid details row means that the listing itself is being dropped, and then no refresh
    // is scheduled.
    if (dialog->accessChanged() && _section == Section::Shares && _listingOwnShares && _detailsIndex.isValid()) {
        // A shared-by-me list may have lost or gained the row; look again once the panel is gone.
        const QPersistentModelIndex row = _detailsIndex;
        // The check is made when the timer fires, not now: by then the user may have picked
        // another row or opened a new panel.
        QTimer::singleShot(0, this, [this, row] {
            if (sharePanelRefreshDue(row)) {
                refresh();
            }
        });
    }
    // Removing a widget from the stack does not delete it, so the dialog is deleted explicitly.
    // deleteLater() waits for the event loop, which matters if this call came from one of the
    // dialog's own signals.
    _detailsStack->removeWidget(dialog);
    dialog->reject();
    dialog->deleteLater();
}

// Decides for the delayed refresh of closeSharePanel(). If the details row, panel, section or
// account has changed since, or the page is hidden, reloading would be pointless or would disturb
// what the user opened meanwhile.
bool PavoroFileBrowser::sharePanelRefreshDue(const QPersistentModelIndex &row) const
{
    return _detailsIndex == row && !_sharePanel && _section == Section::Shares && _listingOwnShares && canUseAccount() && isVisible();
}

void PavoroFileBrowser::closePreview()
{
    // Stops just a download that feeds a preview or an opening; a plain save goes on in the
    // background.
    if (_downloadToOpen || _downloadForPreview) {
        cancelDownload();
    }
    _filePreview->clear();
    _pdfPreview->clear();
    // cancelDownload() resets the session too, but it runs only in the case above; this covers a
    // session with no such download.
    _pendingPreviewSession.reset();
    _pageStack->setCurrentIndex(0);
}

bool PavoroFileBrowser::createWorkspace()
{
    if (!canUseAccount() || !_workspaceActions->canCreate() || _workspaceActions->busy()) {
        return false;
    }
    // The input dialog runs its own event loop, in which the page can be destroyed. The guard must
    // therefore be tested first afterwards, before any member is touched.
    QPointer<PavoroFileBrowser> self(this);
    bool ok = false;
    const QString name = PavoroInputDialog::getText(this, tr("New Workspace"), tr("Workspace name:"), QString(), tr("Create Workspace"), &ok, false);
    if (!self || !ok || !canUseAccount()) {
        return false;
    }
    // Spaces around the name are dropped, so "  Team " is created as "Team".
    return _workspaceActions->create(name.trimmed());
}

void PavoroFileBrowser::chooseDownloadTarget(bool openAfterDownload)
{
    const QModelIndex row = selectedIndex();
    // Refuses folders, items marked as not syncable, and any moment when a listing, operation or
    // download is running.
    if (!row.isValid() || row.data(NotSyncableRole).toBool() || row.data(IsFolderRole).toBool() || _listingJob || _secondaryListingJob
        || _operationJob || _downloadJob || !canUseAccount()) {
        return;
    }
    // These four values record what the user chose; after the dialog they are compared with the
    // page, so that the chosen file name is not used for another item.
    const QString itemPath = row.data(ItemPathRole).toString();
    const QUrl space = _spaceDavUrl;
    const QString folder = _path;
    const QUrl base = selectedUrl();
    QPointer<PavoroFileBrowser> self(this);
    const QString proposal = QDir(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation)).filePath(row.data(Qt::DisplayRole).toString());
    const QString chosen =
        QFileDialog::getSaveFileName(this, openAfterDownload ? tr("Download and open file") : tr("Save file"), proposal, QString(), nullptr, {});
    // The dialog ran its own event loop: the page may show something else by now, or be gone.
    if (!self || chosen.isEmpty() || !canUseAccount() || _spaceDavUrl != space || _path != folder || _downloadJob || selectedUrl() != base
        || selectedIndex().data(ItemPathRole).toString() != itemPath) {
        return;
    }
    saveFile(chosen, openAfterDownload);
}

// Starts one changing request; a second is refused while an operation, a trash run or a download
// is active. True means that the request was sent, not that it worked: the outcome arrives in
// onOperationReply() and the operationFinished signal. The base must belong to a host, pass the
// check against the account's URL, and carry no query, fragment or user info.
bool PavoroFileBrowser::runOperation(
    const QByteArray &verb, const QUrl &base, const QString &path, const QNetworkRequest &request, const QString &successMessage, QIODevice *body)
{
    // The body is ours from here on, whether the request goes out or not.
    if (!canUseAccount() || _operationJob || _emptyingTrash || _downloadJob || !validPath(path) || base.host().isEmpty()
        || !isSecureUrl(base, _accountState->account()->url()) || base.hasQuery() || base.hasFragment() || !base.userInfo().isEmpty()) {
        // Callers must not touch the body after a refusal either. Deleting a null body does
        // nothing.
        delete body;
        return false;
    }
    // Remembered so that the reply handler can tell whether the page still shows the place where
    // the operation began.
    const QUrl startSpace = _spaceDavUrl;
    const QString startPath = _path;
    const Section startSection = _section;

    auto *job = new FileActionJob(_accountState->account(), base, path, verb, body, request, this);
    if (body) {
        // The job reads the body while sending, so the body lives exactly as long as the job
        // unless deleted earlier.
        body->setParent(job);
    }
    // Set before start(), since the reply handler ignores any job that is not the current one.
    _operationJob = job;
    _uploading = verb == "PUT";
    job->setTimeout(timeoutFor(verb, body));
    connect(job, &AbstractNetworkJob::finishedSignal, this, [this, job, verb, successMessage, startSpace, startPath, startSection] {
        onOperationReply(job, verb, successMessage, startSpace, startPath, startSection);
    });
    if (_uploading) {
        const qint64 size = body ? body->size() : 0;
        // The last path section is the file name: "Docs/a.txt" gives "a.txt".
        startUploadProgress(path.section(QLatin1Char('/'), -1), size);
        trackUploadProgress(job, 0, size);
    }
    setActivity(_uploading ? tr("Uploading…") : tr("Working…"));
    job->start();
    updateActions();
    return true;
}

// Turns the reply into one result message and clears the operation state before it refreshes, so
// the page no longer counts as busy then. The space, path and section are those from when the
// request was started.
void PavoroFileBrowser::onOperationReply(
    AbstractNetworkJob *job, const QByteArray &verb, const QString &successMessage, const QUrl &spaceDavUrl, const QString &path, Section section)
{
    // A canceled job was already reported by cancelOperation(), which cleared the pointer.
    if (job != _operationJob) {
        return;
    }
    const int status = job->httpStatusCode();
    bool ok = replySucceeded(job);
    // A favorite change counts only when the server answers with the state of the property.
    if (verb == "PROPPATCH" && ok) {
        // A plain 200 therefore counts as a failure for this verb.
        ok = status == 207;
    }
    QString message = successMessage;
    if (!ok) {
        // The answer both to "Overwrite: F" with an existing target and to an If-Match that no
        // longer fits, hence the two reasons in one message.
        if (status == 412) {
            message = tr("A file already exists or this item changed. Refresh and try again. Nothing was overwritten.");
        } else {
            message = tr("Operation failed: %1 (HTTP %2)").arg(job->errorString(), QString::number(status));
        }
        // A failure with 207 means that the request as a whole was answered but a part failed or
        // was not confirmed, so the general text with its HTTP status would mislead.
        if (status == 207) {
            message = verb == "PROPPATCH" ? tr("The server did not confirm the Favorite change. Refresh to check the result.")
                                          : tr("The server did not confirm that all items succeeded. Some changes may have completed. "
                                               "Refresh to check the result.");
        }
        // A MOVE started in the trash is a restore, and WebDAV answers 409 when the destination's
        // parent folder does not exist.
        if (verb == "MOVE" && section == Section::Trash && status == 409) {
            message = tr("The original parent folder is missing. Restore or recreate that folder first.");
        }
    }
    _operationJob.clear();
    if (_uploading) {
        stopUploadProgress();
        _transferProgress->hide();
        _cancelDownloadButton->hide();
    }
    _uploading = false;
    // The listing shows another place now; refreshing it would lose what the user looks at.
    if (ok && _spaceDavUrl == spaceDavUrl && _path == path && _section == section) {
        refresh();
    }
    // Comes after refresh(), so that the result and not the loading text is the last one set here.
    setActivity(message);
    updateActions();
    showResult(message, ok);
    Q_EMIT operationFinished(ok, message);
}

// Moves the selected item within its space. The enabled action is checked here as well, because
// the move dialog can stay open while the page's state changes.
bool PavoroFileBrowser::moveItem(const QString &destinationFolder)
{
    if (!_moveAction->isEnabled()) {
        return false;
    }
    QString folder = destinationFolder;
    // Paths here are relative to the space, so "/Docs" becomes "Docs". "/" becomes empty and
    // stands for the space root, where the target is just the item's name.
    if (folder.startsWith(QLatin1Char('/'))) {
        folder.remove(0, 1);
    }
    folder = withoutTrailingSlash(folder);
    if (!folder.isEmpty() && !validPath(folder)) {
        return false;
    }
    const QModelIndex row = selectedIndex();
    const QString source = row.data(ItemPathRole).toString();
    const QString name = row.data(Qt::DisplayRole).toString();
    const QString target = folder.isEmpty() ? name : folder + QLatin1Char('/') + name;
    // Rejects a move to the same place and a folder moved into itself: "Docs" into "Docs" would
    // give "Docs/Docs". The added slash matters, since moving "Docs" into "Docs2" gives
    // "Docs2/Docs", which does not start with "Docs/" and is allowed.
    if (target == source || (row.data(IsFolderRole).toBool() && target.startsWith(source + QLatin1Char('/')))) {
        return false;
    }
    const QUrl base = selectedUrl();
    return runOperation("MOVE", base, source, transferRequest(base, target, row.data(ETagRole).toString()), tr("Item moved."), nullptr);
}

// Returns false for a disabled action, an invalid name or the unchanged name; otherwise a rename
// is a MOVE within the same folder.
bool PavoroFileBrowser::renameItem(const QString &newName)
{
    if (!_renameAction->isEnabled() || !validName(newName)) {
        return false;
    }
    return placeBesideItself(*this, "MOVE", newName, tr("Item renamed."));
}

bool PavoroFileBrowser::copyItem(const QString &newName)
{
    if (!_copyAction->isEnabled() || !validName(newName)) {
        return false;
    }
    return placeBesideItself(*this, "COPY", newName, tr("Copy created."));
}

// A restore is a MOVE with two bases: the source lies under the trash URL, the destination under
// the space URL. It sends no If-Match, as an empty ETag is passed.
bool PavoroFileBrowser::restoreItem()
{
    if (!_restoreAction->isEnabled()) {
        return false;
    }
    const QModelIndex row = selectedIndex();
    // Comes from the listing, so it is checked like any other path before a destination is built
    // from it.
    const QString origin = row.data(TrashOriginRole).toString();
    if (!validPath(origin)) {
        return false;
    }
    // The item goes back where it was; whatever is there now is never replaced.
    return runOperation("MOVE", trashUrl(), row.data(ItemPathRole).toString(), transferRequest(_spaceDavUrl, origin, QString()),
        tr("Item restored to its original location."), nullptr);
}

bool PavoroFileBrowser::createNewFolder(const QString &name)
{
    if (!_newFolderAction->isEnabled() || !validName(name)) {
        return false;
    }
    // In "Docs" the name "New" gives "Docs/New"; at the root it gives "New", without a leading
    // slash.
    const QString path = _path.isEmpty() ? name : _path + QLatin1Char('/') + name;
    return runOperation("MKCOL", _spaceDavUrl, path, QNetworkRequest(), tr("Folder created."), nullptr);
}

void PavoroFileBrowser::promptNewFolder()
{
    const QUrl space = _spaceDavUrl;
    const QString path = _path;
    QPointer<PavoroFileBrowser> self(this);
    bool ok = false;
    const QString name = PavoroInputDialog::getText(this, tr("New folder"), tr("Folder name"), QString(), tr("OK"), &ok);
    // If the user went to another folder while the dialog was open, the name is dropped without a
    // message, since the folder would otherwise be created in the wrong place.
    if (!self || !ok || _spaceDavUrl != space || _path != path) {
        return;
    }
    if (!createNewFolder(name)) {
        showResult(tr("Enter a valid new folder name."), false);
    }
}

void PavoroFileBrowser::promptRenameOrCopy(bool copy)
{
    const QModelIndex row = selectedIndex();
    const QString path = row.data(ItemPathRole).toString();
    const QUrl base = selectedUrl();
    QPointer<PavoroFileBrowser> self(this);
    bool ok = false;
    const QString name = PavoroInputDialog::getText(
        this, copy ? tr("Make a copy") : tr("Rename"), tr("New name"), row.data(Qt::DisplayRole).toString(), tr("OK"), &ok);
    // renameItem() and copyItem() read the selection anew, so the new name may be applied only if
    // the same item is still selected.
    if (!self || !ok || selectedUrl() != base || selectedIndex().data(ItemPathRole).toString() != path) {
        return;
    }
    if (!(copy ? copyItem(name) : renameItem(name))) {
        showResult(tr("Choose a different, valid name."), false);
    }
}

// Called when the move dialog is accepted. That dialog does not block, so the selection may have
// changed since it opened, and moveItem() acts on whatever is selected now; the address and path
// from the opening must still match.
void PavoroFileBrowser::onMoveDialogFinished(const QUrl &baseUrl, const QString &itemPath, const QString &destination)
{
    if (selectedUrl() != baseUrl || selectedIndex().data(ItemPathRole).toString() != itemPath) {
        return;
    }
    if (!moveItem(destination)) {
        showResult(tr("Choose a valid destination folder. Existing files will not be overwritten."), false);
    }
}

// Mode 1 deletes from the trash for good; any other mode addresses the item in its space.
QUrl PavoroFileBrowser::deleteBaseUrl(int mode) const
{
    return mode == 1 ? trashUrl() : selectedUrl();
}

void PavoroFileBrowser::confirmDelete(int mode)
{
    const bool permanently = mode == 1;
    // One confirmation at a time, shared with emptying the trash, so that two open dialogs cannot
    // ask about different things.
    if (_confirmation || !(permanently ? _deletePermanentlyAction : _trashAction)->isEnabled() || !canUseAccount() || _downloadJob) {
        return;
    }
    // A persistent index follows its row when others are inserted or removed, and turns invalid
    // when the row itself goes.
    const QPersistentModelIndex row = selectedIndex();
    if (!row.isValid()) {
        return;
    }
    // Records everything the user is agreeing to. onDeleteConfirmed() compares each field with the
    // page before it sends anything.
    DeleteRequest request;
    request.mode = mode;
    request.row = row;
    request.account = _accountState->account()->uuid();
    request.section = _section;
    request.url = deleteBaseUrl(mode);
    request.path = row.data(ItemPathRole).toString();
    request.name = row.data(Qt::DisplayRole).toString();
    request.etag = row.data(ETagRole).toString();
    request.folder = row.data(IsFolderRole).toBool();

    auto *dialog = new DeleteConfirmDialog(request.name, request.folder, this, permanently);
    trackConfirmation(this, _confirmation, dialog);
    connect(dialog, &QDialog::accepted, this, [this, request] { onDeleteConfirmed(request); });
    dialog->open();
}

// Runs after the user agreed, which can be much later than the question. Any difference in
// account, section, row, address, name, ETag or type sends nothing and asks for a new
// confirmation.
void PavoroFileBrowser::onDeleteConfirmed(const DeleteRequest &request)
{
    const bool permanently = request.mode == 1;
    const QModelIndex row = selectedIndex();
    const bool unchanged = canUseAccount() && isVisible() && (permanently ? _deletePermanentlyAction : _trashAction)->isEnabled() && !_downloadJob
        && _section == request.section && _accountState->account()->uuid() == request.account && request.row.isValid() && request.row == row
        && deleteBaseUrl(request.mode) == request.url && row.data(ItemPathRole).toString() == request.path
        && row.data(Qt::DisplayRole).toString() == request.name && row.data(ETagRole).toString() == request.etag
        && row.data(IsFolderRole).toBool() == request.folder;
    if (!unchanged) {
        showResult(tr("The selected item changed. Review it and confirm again."), false);
        return;
    }
    QNetworkRequest deletion;
    // The comparison above sees just the local listing; this header lets the server refuse an item
    // that changed there.
    if (!request.etag.isEmpty()) {
        deletion.setRawHeader("If-Match", request.etag.toUtf8());
    }
    // Both modes send the same verb. The base address makes the difference: a DELETE in the space
    // is announced as a move to Deleted files, one in the trash as permanent.
    runOperation("DELETE", request.url, request.path, deletion, permanently ? tr("Item permanently deleted.") : tr("Item moved to Deleted files."),
        nullptr);
}

void PavoroFileBrowser::confirmEmptyTrash()
{
    if (_confirmation || !_emptyTrashButton->isEnabled() || !canUseAccount()) {
        return;
    }
    const QUrl trash = trashUrl();
    if (trash.host().isEmpty() || !isSecureUrl(trash, _accountState->account()->url()) || trash.hasQuery() || trash.hasFragment()) {
        return;
    }
    EmptyTrashRequest request;
    request.url = trash;
    request.account = _accountState->account()->uuid();
    // Catches a path listed twice, which would make the second DELETE fail and the confirmed count
    // wrong.
    QSet<QString> seen;
    for (int i = 0; i < _fileModel->rowCount(); ++i) {
        const QModelIndex row = _fileModel->index(i, 0);
        const QString path = row.data(ItemPathRole).toString();
        // Every row must be a deleted item of its own; anything else means the listing is not what the user saw.
        if (!validPath(path) || seen.contains(path) || !row.data(InTrashRole).toBool()) {
            showResult(tr("Deleted files changed. Refresh and try again."), false);
            return;
        }
        seen.insert(path);
        // rows and items are filled together, so entry i of both describes the same item;
        // emptyTrashStillValid() relies on that.
        request.rows.append(row);
        request.items.append({path, row.data(ETagRole).toString()});
    }
    if (request.items.isEmpty()) {
        return;
    }
    auto *dialog = new DeleteConfirmDialog(_title, true, this, true, static_cast<int>(request.items.size()));
    trackConfirmation(this, _confirmation, dialog);
    connect(dialog, &QDialog::accepted, this, [this, request] { onEmptyTrashConfirmed(request); });
    dialog->open();
}

// Checks that the trash is still exactly what was confirmed: same place and account, nothing
// running, a complete listing, and each row with its path and ETag. With three items confirmed and
// four rows now, the counts differ and nothing is deleted.
bool PavoroFileBrowser::emptyTrashStillValid(const EmptyTrashRequest &request) const
{
    if (!canUseAccount() || !isVisible() || _section != Section::Trash || trashUrl() != request.url
        || _accountState->account()->uuid() != request.account || _listingJob || _secondaryListingJob || _operationJob || _downloadJob
        || _emptyingTrash || !_listingComplete || _fileModel->rowCount() != request.rows.size()) {
        return false;
    }
    for (qsizetype i = 0; i < request.rows.size(); ++i) {
        const QPersistentModelIndex &row = request.rows.at(i);
        if (!row.isValid() || row.data(ItemPathRole).toString() != request.items.at(i).first
            || row.data(ETagRole).toString() != request.items.at(i).second) {
            return false;
        }
    }
    return true;
}

void PavoroFileBrowser::onEmptyTrashConfirmed(const EmptyTrashRequest &request)
{
    if (!emptyTrashStillValid(request)) {
        showResult(tr("Deleted files changed. Review them and confirm again."), false);
        return;
    }
    // From here the run works on this copy, not on the model, so later changes to the listing do
    // not alter what gets deleted.
    _trashQueue = request.items;
    _trashProgress = 0;
    _trashRunUrl = request.url;
    _trashRunAccount = request.account;
    // Must be set before deleteNextTrashItem(), which returns at once without it. It also makes
    // runOperation() refuse other requests, even in the gaps between two deletions.
    _emptyingTrash = true;
    _transferProgress->setAccessibleName(tr("Empty trash progress"));
    _transferProgress->setRange(0, static_cast<int>(_trashQueue.size()));
    _transferProgress->setValue(0);
    _transferProgress->show();
    _cancelDownloadButton->setText(tr("Stop"));
    _cancelDownloadButton->show();
    updateActions();
    deleteNextTrashItem();
}

// The lighter check used during a run: rows are not compared, just the account, section and trash
// address.
bool PavoroFileBrowser::emptyTrashRunCurrent(const QUrl &trashRunUrl, const QUuid &trashRunAccount) const
{
    return canUseAccount() && _section == Section::Trash && trashUrl() == trashRunUrl && _accountState->account()->uuid() == trashRunAccount;
}

// Performs one step of the run. Each success schedules the next call, so items go one at a time.
// _trashProgress is both the index of the next item and the number confirmed deleted: with three
// items it deletes at 0, 1 and 2, and finishes at 3.
void PavoroFileBrowser::deleteNextTrashItem()
{
    if (!_emptyingTrash || _operationJob) {
        return;
    }
    // Checked before every item, so hiding the page, leaving the trash or switching the account
    // stops the run at the next step.
    if (!isVisible() || !emptyTrashRunCurrent(_trashRunUrl, _trashRunAccount)) {
        finishEmptyTrash(false, tr("Empty trash stopped. Some items may already have been permanently deleted."));
        return;
    }
    if (_trashProgress == _trashQueue.size()) {
        finishEmptyTrash(true, tr("Permanently deleted %n item(s).", nullptr, _trashProgress));
        return;
    }
    // These names refer into the queue, so they must not be used after finishEmptyTrash() or
    // cancelOperation() has cleared it.
    const auto &[path, etag] = _trashQueue.at(_trashProgress);
    QNetworkRequest request;
    if (!etag.isEmpty()) {
        request.setRawHeader("If-Match", etag.toUtf8());
    }
    auto *job = new FileActionJob(_accountState->account(), _trashRunUrl, path, "DELETE", nullptr, request, this);
    _operationJob = job;
    job->setTimeout(operationTimeout);
    connect(job, &AbstractNetworkJob::finishedSignal, this, [this, job] { onTrashItemDeleted(job); });
    // Counts the item under way, hence the added 1; once it is confirmed, onTrashItemDeleted()
    // shows the same number from the raised counter.
    setActivity(tr("Emptying trash… %1 of %2").arg(_trashProgress + 1).arg(_trashQueue.size()));
    job->start();
}

void PavoroFileBrowser::onTrashItemDeleted(AbstractNetworkJob *job)
{
    if (job != _operationJob || !_emptyingTrash) {
        return;
    }
    const bool ok = replySucceeded(job);
    // Must be cleared before the next step, since deleteNextTrashItem() does nothing while a job
    // is set.
    _operationJob.clear();
    // The first failure ends the run. If the third of five items fails, the message reports 2 of
    // 5, as the counter has not been raised for it.
    if (!ok) {
        finishEmptyTrash(false,
            tr("Could not empty trash (HTTP %1). %2 of %3 items were confirmed deleted. Some changes may have completed; remaining items were not "
               "processed.")
                .arg(job->httpStatusCode())
                .arg(_trashProgress)
                .arg(_trashQueue.size()));
        return;
    }
    ++_trashProgress;
    _transferProgress->setValue(_trashProgress);
    setActivity(tr("Emptying trash… %1 of %2").arg(_trashProgress).arg(_trashQueue.size()));
    // The next deletion starts from the event loop, once this job has finished ending.
    QTimer::singleShot(0, this, &PavoroFileBrowser::deleteNextTrashItem);
}

void PavoroFileBrowser::finishEmptyTrash(bool success, const QString &message)
{
    // Copied because the members are cleared below, while the refresh and its handler still need
    // to know which run this was.
    const QUrl runUrl = _trashRunUrl;
    const QUuid runAccount = _trashRunAccount;
    // The run state is reset before refresh(), so the reload finds no run in progress.
    _emptyingTrash = false;
    _trashQueue.clear();
    _trashRunUrl.clear();
    _trashRunAccount = QUuid();
    _transferProgress->hide();
    _cancelDownloadButton->hide();
    if (emptyTrashRunCurrent(runUrl, runAccount)) {
        refresh();
        // The listing's own status text would otherwise replace the result of the run.
        if (auto *listing = qobject_cast<PropfindJob *>(_listingJob.data())) {
            // Tied to this one listing job, so later refreshes show their own status again. The
            // place is checked once more because the user may have left the trash while it loaded.
            connect(listing, &PropfindJob::finishedWithoutError, this, [this, runUrl, runAccount, message] {
                if (emptyTrashRunCurrent(runUrl, runAccount)) {
                    setActivity(message);
                    _statusIsMessage = true;
                    _statusLabel->hide();
                }
            });
        }
    }
    setActivity(message);
    updateActions();
    showResult(message, success);
    Q_EMIT operationFinished(success, message);
}

// One button stops three kinds of transfer, so the state decides. A trash run or an upload may
// have changed the server before it was stopped and is followed by a refresh; a download changes
// nothing there.
void PavoroFileBrowser::stopTransfer()
{
    if (_emptyingTrash) {
        cancelOperation();
        refresh();
        showMessage(tr("Empty trash stopped. Some items may already have been permanently deleted."), 0);
    } else if (!_uploading) {
        cancelDownload();
        showMessage(tr("Download canceled."), 0);
    } else {
        cancelOperation();
        refresh();
        showMessage(tr("Upload canceled. Refresh to check the server."), 0);
    }
}

// To be called once, as a second call would connect every handler twice. The numbers 0 and 1 are
// the delete modes of confirmDelete(): to the trash, or for good.
void PavoroFileBrowser::connectOperations()
{
    connect(_newFolderAction, &QAction::triggered, this, &PavoroFileBrowser::promptNewFolder);
    connect(_renameAction, &QAction::triggered, this, [this] { promptRenameOrCopy(false); });
    connect(_copyAction, &QAction::triggered, this, [this] { promptRenameOrCopy(true); });
    connect(_trashAction, &QAction::triggered, this, [this] { confirmDelete(0); });
    connect(_deletePermanentlyAction, &QAction::triggered, this, [this] { confirmDelete(1); });
    connect(_restoreAction, &QAction::triggered, this, &PavoroFileBrowser::restoreItem);
    // The button and the menu action share one slot, which checks the action's enabled state
    // itself.
    connect(_restoreButton, &QPushButton::clicked, this, &PavoroFileBrowser::restoreItem);
    connect(_emptyTrashButton, &QPushButton::clicked, this, &PavoroFileBrowser::confirmEmptyTrash);
    connect(_cancelDownloadButton, &QPushButton::clicked, this, &PavoroFileBrowser::stopTransfer);
}

} // namespace VXS
