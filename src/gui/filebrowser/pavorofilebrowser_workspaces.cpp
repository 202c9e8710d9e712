// The workspace overview of the file browser page: selection, sorting, the
// actions menu and bulk bar, and every workspace action with its dialogs.

#include "pavorofilebrowser.h"

#include "browsernames.h"
#include "browserroles.h"
#include "dialogstyle.h"
#include "filesproxy.h"
#include "gui/networkadapters/serverchecks.h"
#include "gui/widgets/pavoromenu.h"
#include "pavoroemojidialog.h"
#include "pavoroinputdialog.h"
#include "pavorosharedialog.h"
#include "selectallcheckbox.h"

#include "gui/accounts/accountstate.h"
#include "gui/guiutility.h"
#include "gui/widgets/pavorocombobox.h"
#include "gui/widgets/pavoroicons.h"
#include "gui/widgets/pavorotoast.h"
#include "gui/widgets/visiblewindowarea.h"
#include "gui/workspaces/pavoroworkspaceactions.h"

#include "libsync/account.h"
#include "libsync/graphapi/space.h"
#include "libsync/graphapi/spaceimage.h"
#include "libsync/graphapi/spacesmanager.h"
#include "libsync/openapi/oaidrive.h"

#include "common/utility.h"

#include <QtCore/QBuffer>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonObject>
#include <QtCore/QTextBoundaryFinder>
#include <QtGui/QClipboard>
#include <QtGui/QCursor>
#include <QtGui/QGuiApplication>
#include <QtGui/QImageReader>
#include <QtGui/QPainter>
#include <QtGui/QStandardItemModel>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListView>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtCore/QSortFilterProxyModel>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QTreeView>
#include <QtWidgets/QVBoxLayout>

#include <cmath>

namespace VXS {

namespace {
    // Dynamic property set to true on the dialogs from markedDialog() and on questions that get an
    // object name, so that they can be told from the page's other dialogs by property instead of
    // by type.
    const char *const workspaceDialogProperty = "pavoroWorkspaceDialog";
    // The byte and pixel limits are repeated in words in the error text of setWorkspaceImage(), so
    // a change here needs the same change there.
    constexpr qint64 maximumImageBytes = 8388608;
    constexpr qint64 maximumImagePixels = 16000000;
    constexpr int workspaceImageSide = 1024;
    constexpr int workspaceIconSide = 128;
    // Counted in UTF-16 units, not in visible characters: four emoji of two units each, joined by
    // three joiners into one family picture, already take 11 units.
    constexpr int maximumIconUnits = 32;
    constexpr qint64 maximumDescriptionBytes = 1048576;
    constexpr auto bytesPerGigabyte = static_cast<double>(Utility::octetsPerGigabyte);
    // Both ends are accepted as input. The same figures stand in the quota prompt and in the error
    // message of editWorkspaceText().
    constexpr double minimumQuotaGigabytes = 0.001;
    constexpr double maximumQuotaGigabytes = 9000000.0;
    // updateWorkspaceAreaHeight() multiplies this by the row count instead of asking the table, so
    // it has to agree with the height the rows are really drawn with.
    constexpr int tableRowHeight = 48;
    constexpr int actionsColumn = 5;

    /** Actions that still make sense on a disabled workspace. */
    bool allowedOnDisabled(const QString &action)
    {
        // One trashed drive among several is enough to bring this list into force:
        // workspaceAction() then drops an action such as rename for the whole selection, active
        // drives included.
        static const QStringList allowed{QStringLiteral("restore"), QStringLiteral("delete"), QStringLiteral("quota"), QStringLiteral("details"),
            QStringLiteral("web"), QStringLiteral("link")};
        return allowed.contains(action);
    }

    bool trashed(const OpenAPI::OAIDrive &drive)
    {
        // Only this exact state counts as disabled. A drive whose root reports no state, or
        // another one, is treated as active.
        return drive.getRoot().getDeleted().getState() == QLatin1String("trashed");
    }

    QUrl workspaceWebUrl(const OpenAPI::OAIDrive &drive)
    {
        // The drive's own address wins and the root's is the fallback. Both may be empty, which
        // openWorkspaceWebUrl() catches through its scheme check.
        const QString url = drive.getWebUrl().isEmpty() ? drive.getRoot().getWebUrl() : drive.getWebUrl();
        return QUrl(url);
    }

    // The dialog deletes itself when it closes, so callers show it with open() and must not keep
    // the pointer beyond that. If the parent goes first, it takes the dialog along.
    QDialog *markedDialog(QWidget *parent, const QString &objectName)
    {
        auto *dialog = new QDialog(parent);
        dialog->setObjectName(objectName);
        dialog->setProperty(workspaceDialogProperty, true);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        styleDialog(dialog);
        return dialog;
    }

// Writes a byte count as gigabytes in the form workspaceQuotaBytes() reads back with the same
// locale. Values within 0.0001 of a whole number lose their decimals; others get three, with
// trailing zeros cut, so 1.5 goes through "1.500" to "1.5".
QString workspaceQuotaText(qint64 totalBytes, const QLocale &locale)
{
    const double gigabytes = static_cast<double>(totalBytes) / bytesPerGigabyte;
    const double whole = std::round(gigabytes);
    if (std::abs(gigabytes - whole) < 0.0001) {
        return locale.toString(static_cast<qint64>(whole));
    }
    QString text = locale.toString(gigabytes, 'f', 3);
    const QString point = locale.decimalPoint();
    // Zeros may be cut only behind a decimal point; without this condition a text such as "100"
    // would shrink to "1".
    if (text.contains(point)) {
        while (text.endsWith(QLatin1Char('0'))) {
            text.chop(1);
        }
        // Reached when all three decimals were zeros: 2.0002 is too far from 2 for the
        // whole-number branch, prints as "2.000", is cut to "2." and ends as "2".
        if (text.endsWith(point)) {
            text.chop(point.size());
        }
    }
    return text;
}

// Gives the quota in bytes, or nothing if the text is not a number in this locale or lies outside
// the limits. Callers have to treat the empty result as a typing error, not as zero.
std::optional<qint64> workspaceQuotaBytes(const QString &text, const QLocale &locale)
{
    bool ok = false;
    const double gigabytes = locale.toDouble(text, &ok);
    // NaN compares false with both limits, so the range tests alone would let it through;
    // isfinite() is what stops it.
    if (!ok || !std::isfinite(gigabytes) || gigabytes < minimumQuotaGigabytes || gigabytes > maximumQuotaGigabytes) {
        return std::nullopt;
    }
    // Rounding to the nearest byte matters because the product of a decimal fraction can land just
    // below the intended whole number, and a plain cast would then lose a byte.
    return std::llround(gigabytes * bytesPerGigabyte);
}

// Returns one new name per source, in the same order, so the result can be paired with the drives
// by position. With "A (copy)" already taken, the sources "A" and "A" become "A (copy) 2" and "A
// (copy) 3". The taken list is passed by value because it grows here.
QStringList duplicateWorkspaceNames(const QStringList &sourceNames, QStringList taken)
{
    QStringList names;
    for (const QString &source : sourceNames) {
        const QString base = PavoroFileBrowser::tr("%1 (copy)").arg(source);
        QString candidate = base;
        for (int n = 2; taken.contains(candidate); ++n) {
            candidate = base + QLatin1Char(' ') + QString::number(n);
        }
        // A name just handed out counts as taken at once; otherwise two selected workspaces of the
        // same name would get the same copy name.
        taken.append(candidate);
        names.append(candidate);
    }
    return names;
}

// The test is that the text forms exactly one grapheme cluster, which is what a reader sees as one
// character, and stays within the unit limit.
bool isSingleEmoji(const QString &text)
{
    if (text.isEmpty() || text.size() > maximumIconUnits) {
        return false;
    }
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    // The first boundary after the start is the end of the first cluster. Two emoji of two units
    // each give 2 against a size of 4 and are refused.
    return graphemes.toNextBoundary() == text.size();
}

// There are two kinds of failure: acceptable is false if the size, format or limits rule the file
// out, while a null image with acceptable set to true means that decoding failed. The caller shows
// a different message for each.
QImage readWorkspaceImage(const QString &path, bool *acceptable)
{
    QImageReader reader(path);
    // Size and format are asked before read(), so an oversized picture is turned down without
    // decoding its pixels. The product below is formed in 64 bits so that huge dimensions cannot
    // overflow; 4000 by 4000 is exactly at the limit and passes.
    const QSize size = reader.size();
    const QByteArray format = reader.format().toLower();
    *acceptable = size.isValid() && qint64(size.width()) * size.height() <= maximumImagePixels && QFileInfo(path).size() <= maximumImageBytes
        && (format == "png" || format == "jpeg" || format == "webp");
    if (!*acceptable) {
        return {};
    }
    // Has to be set before read(), which then applies the orientation stored in the file; a photo
    // taken on its side would otherwise stay that way.
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    // The picture is fitted into the square with its proportions kept, and small ones are enlarged
    // too: 2048 by 1024 and 512 by 256 both become 1024 by 512.
    return image.isNull() ? image : image.scaled(workspaceImageSide, workspaceImageSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

QImage workspaceIconImage(const QString &emoji)
{
    QImage image(workspaceIconSide, workspaceIconSide, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so without this fill random content would show around the
    // emoji.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    QFont font = QApplication::font();
    // A glyph of 92 pixels in the 128 pixel square leaves about 18 pixels on each side, room for
    // emoji drawn a little larger than the font size.
    font.setPixelSize(92);
    painter.setFont(font);
    painter.drawText(image.rect(), Qt::AlignCenter, emoji);
    return image;
}
} // namespace

// Selection, sorting and filtering.

QModelIndexList PavoroFileBrowser::selectedWorkspaceIndexes() const
{
    // Cards and table share one selection model.
    if (!_workspaceTiles || !_workspaceTiles->selectionModel()) {
        return {};
    }
    QModelIndexList rows;
    const QModelIndexList selected = _workspaceTiles->selectionModel()->selectedIndexes();
    for (const QModelIndex &index : selected) {
        // Selection covers whole rows and so yields an index for each column. Keeping column 0
        // gives every workspace once; a bulk action would otherwise receive the same drive several
        // times.
        if (index.column() == 0) {
            rows.append(index);
        }
    }
    return rows;
}

// Serves both the workspace overview and the file list, choosing model and selection by what the
// page shows. It works on the proxy models, so rows hidden by a search are not selected.
void PavoroFileBrowser::selectAllWorkspaces(bool select)
{
    // This one box decides for all three select-all boxes: while it is disabled, a click on either
    // of the others changes nothing here.
    if (!_selectAllBox->isEnabled()) {
        return;
    }
    const bool overview = isWorkspacesOverview();
    QAbstractItemModel *model = overview ? static_cast<QAbstractItemModel *>(_workspaceProxy) : static_cast<QAbstractItemModel *>(_filesProxy);
    QItemSelectionModel *selection = overview ? _workspaceTiles->selectionModel() : _fileTable->selectionModel();
    // With no rows the last row would be -1 and the range invalid, so an empty list takes the
    // clearing branch even when selecting.
    if (select && model->rowCount() > 0) {
        const QItemSelection all(model->index(0, 0), model->index(model->rowCount() - 1, model->columnCount() - 1));
        selection->select(all, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    } else {
        selection->clearSelection();
    }
    updateSelectionStatus();
    updateActions();
}

void PavoroFileBrowser::onWorkspaceSortChanged(int index)
{
    // Entry 1 means descending and any other index, -1 included, ascending. The header then
    // reports the new order, and its handler sets the combo with signals blocked, so the two do
    // not call each other in a circle.
    _workspaceTable->sortByColumn(0, index == 1 ? Qt::DescendingOrder : Qt::AscendingOrder);
}

void PavoroFileBrowser::onIncludeDisabledToggled(bool checked)
{
    if (checked) {
        _includeDisabledButton->setIcon(PavoroIcons::icon(47, false, QColor(QStringLiteral("#102418"))));
        // The multiplication sign acts as a small cross on the button, hinting that another click
        // takes the filter off again.
        _includeDisabledButton->setText(tr("Include disabled") + QStringLiteral("   ") + QChar(0x00D7));
    } else {
        _includeDisabledButton->setIcon(QIcon());
        _includeDisabledButton->setText(tr("Include disabled"));
    }
    // Stored before updateView() so that the refresh already works with the new choice. Outside
    // the overview only the flag changes and the current view is left alone.
    _includeDisabledWorkspaces = checked;
    _overviewActivity = false;
    if (isWorkspacesOverview()) {
        updateView();
    }
    if (checked) {
        _workspaceActions->refreshAccess();
    }
}

// Limits the list to the height its content needs, but to no more than the page can give. The
// result depends on row count, view mode and widget sizes, so it has to be worked out again when
// one of them changes.
void PavoroFileBrowser::updateWorkspaceAreaHeight()
{
    if (!isWorkspacesOverview() || !_workspacePage || !_workspaceCountLabel) {
        return;
    }
    const int rows = _workspaceProxy->rowCount();
    int content = 0;
    if (_workspaceTableMode) {
        content = _workspaceTable->header()->height() + tableRowHeight * rows;
    } else {
        const QSize grid = _workspaceTiles->gridSize();
        // Both lower bounds of 1 prevent a division by zero, for a grid without a width and for a
        // viewport narrower than one card.
        const int perRow = std::max(1, _workspaceTiles->viewport()->width() / std::max(1, grid.width()));
        // Adding perRow - 1 rounds the number of card lines up: 7 cards with 3 per line give (7 +
        // 2) / 3 = 3 lines, the last holding one card.
        content = grid.height() * ((rows + perRow - 1) / perRow);
    }
    // The space left is the page height less the count label and 16 pixels, but at least 80, so
    // the list stays usable on a very low page.
    const int available = std::max(80, _workspacePage->height() - (_workspaceCountLabel->sizeHint().height() + 16));
    _workspaceViews->setMaximumHeight(std::min(content + 16, available));
}

// Returns the number of rows gone through, not the number of pictures that changed; 0 also stands
// for an unusable account or no spaces manager.
int PavoroFileBrowser::updateWorkspaceImages()
{
    if (!canUseAccount()) {
        return 0;
    }
    const GraphApi::SpacesManager *spaces = _accountState->account()->spacesManager();
    if (!spaces) {
        return 0;
    }
    for (int row = 0; row < _workspaceModel->rowCount(); ++row) {
        QStandardItem *item = _workspaceModel->item(row, 0);
        // A row whose drive id the manager does not know keeps the icon it has.
        if (const GraphApi::Space *space = spaces->space(item->data(DriveIdRole).toString())) {
            item->setIcon(space->image()->image());
        }
    }
    return _workspaceModel->rowCount();
}

void PavoroFileBrowser::connectWorkspaceControls()
{
    // Sorting, the bulk Cancel button and the actions' results are wired with the page's other connections.
    connect(_includeDisabledButton, &QPushButton::toggled, this, &PavoroFileBrowser::onIncludeDisabledToggled);
    // The casts give the three boxes one common type, which the braced list needs for the loop.
    for (QCheckBox *box : {static_cast<QCheckBox *>(_workspaceHeaderCheckBox), static_cast<QCheckBox *>(_workspaceSelectAll),
             static_cast<QCheckBox *>(_selectAllBox)}) {
        // Uses clicked, not toggled, because setting a box from code emits no clicked: adjusting
        // the boxes to the selection therefore does not change that selection again. A partly
        // checked box counts as not checked.
        connect(box, &QCheckBox::clicked, this, [this, box] { selectAllWorkspaces(box->checkState() == Qt::Checked); });
    }
}

// The actions menu and the bulk bar.

void PavoroFileBrowser::showWorkspaceActions(const QModelIndex &index)
{
    if (!canUseAccount() || !index.isValid()) {
        return;
    }
    // The drive and its state are read from column 0, so the menu works from whichever column the
    // index came.
    const QModelIndex row = index.siblingAtColumn(0);
    const auto drive = row.data(DriveRole).value<OpenAPI::OAIDrive>();
    if (!validName(drive.getId())) {
        return;
    }
    PavoroMenu *menu = createMenu(this);
    menu->setObjectName(BrowserNames::workspaceActionsMenu);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const bool active = !row.data(DisabledRole).toBool();
    const bool notBusy = !_workspaceActions->busy();
    // Taking the drive by reference is fine only because this lambda is used up within the method.
    // addWorkspaceMenuAction() copies the drive into its connections, which run later.
    const auto add = [this, menu, &drive, notBusy](const QString &text, const QString &action, int iconKind, bool offered) {
        addWorkspaceMenuAction(menu, drive, notBusy, text, action, iconKind, offered);
    };
    add(tr("Members"), QStringLiteral("members"), 36, active);
    add(tr("Download"), QStringLiteral("download"), 6, active && _workspaceActions->archiveAvailable());
    menu->addSeparator();
    add(tr("Rename"), QStringLiteral("rename"), 9, active);
    add(tr("Duplicate"), QStringLiteral("duplicate"), 10, active);
    add(tr("Edit description"), QStringLiteral("description"), 22, active);
    add(tr("Edit subtitle"), QStringLiteral("subtitle"), 9, active);
    add(tr("Edit image"), QStringLiteral("image"), 23, active);
    add(tr("Set icon"), QStringLiteral("icon"), 28, active);
    menu->addSeparator();
    add(tr("Edit quota"), QStringLiteral("quota"), 38, true);
    // An active workspace can only be disabled here; deleting is offered once it is disabled.
    // "Enable" runs the action called "restore".
    if (active) {
        add(tr("Disable"), QStringLiteral("disable"), 39, true);
    } else {
        add(tr("Enable"), QStringLiteral("restore"), 40, true);
        add(tr("Delete"), QStringLiteral("delete"), 12, true);
    }
    add(tr("Show deleted files"), QStringLiteral("trash"), 12, active);
    menu->addSeparator();
    add(tr("Details"), QStringLiteral("details"), 41, true);
    add(tr("Open"), QStringLiteral("open"), 5, active);
    add(tr("Open on Web"), QStringLiteral("web"), 1, true);
    add(tr("Copy web link"), QStringLiteral("link"), 17, true);
    // popup() returns at once, so the menu has to live on the heap and delete itself on closing.
    menu->popup(QCursor::pos());
}

// An entry is enabled only if no operation is running, the workspace's state allows the action and
// the permissions do. The object name comes from the action's key, not from the translated text.
void PavoroFileBrowser::addWorkspaceMenuAction(
    QMenu *menu, const OpenAPI::OAIDrive &drive, bool notBusy, const QString &text, const QString &action, int iconKind, bool offered)
{
    QAction *entry = menu->addAction(PavoroIcons::icon(iconKind), text);
    entry->setIconVisibleInMenu(true);
    entry->setObjectName(action == QLatin1String("members") ? BrowserNames::workspaceMembersAction : BrowserNames::workspaceActionPrefix + action);
    entry->setEnabled(notBusy && offered && _workspaceActions->can(action, drive));
    // Permissions may arrive while the menu is open. Busy state and permission are asked afresh,
    // while offered stays as it was when the menu was built. With the entry as context, the
    // connection ends together with the menu.
    connect(_workspaceActions, &PavoroWorkspaceActions::permissionsChanged, entry, [this, entry, drive, action, offered] {
        entry->setEnabled(!_workspaceActions->busy() && offered && _workspaceActions->can(action, drive));
    });
    // Queued: the menu closes and goes before a dialog of the action runs its own event loop.
    connect(entry, &QAction::triggered, this, [this, action, drive] { workspaceAction(action, {drive}); }, Qt::QueuedConnection);
}

void PavoroFileBrowser::runBulkWorkspaceAction(const QString &action)
{
    QList<OpenAPI::OAIDrive> drives;
    for (const QModelIndex &row : selectedWorkspaceIndexes()) {
        drives.append(row.data(DriveRole).value<OpenAPI::OAIDrive>());
    }
    // With nothing selected the list is empty and workspaceAction() returns without doing
    // anything.
    workspaceAction(action, drives);
}

void PavoroFileBrowser::showWorkspaceMembers(const QModelIndex &index)
{
    const QModelIndex row = index.siblingAtColumn(0);
    const QString driveId = row.data(DriveIdRole).toString();
    // Checked here as well as in the dispatcher, since this method can also be called directly
    // with an index.
    if (!canUseAccount() || !_workspaceActions->can(QStringLiteral("members"), row.data(DriveRole).value<OpenAPI::OAIDrive>()) || !validName(driveId)) {
        return;
    }
    auto *dialog = new PavoroShareDialog(_accountState, row.data().toString(), true, QString(), row.data(WebUrlRole).toUrl(), driveId, this,
        PavoroShareDialog::MembersMode, 0);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

// The dispatcher.

bool PavoroFileBrowser::workspaceActionStillWanted(const QPointer<PavoroFileBrowser> &browser)
{
    // The pointer is tested first, as it turns null if the page was destroyed while a dialog ran
    // its own event loop. Callers create it before opening the dialog and must not touch a member
    // after a false result.
    return browser && browser->canUseAccount();
}

// Every action passes the same gates before it is handed on: usable account, no running operation,
// permission for each drive, and a state that suits the action. A refused call ends silently.
void PavoroFileBrowser::workspaceAction(const QString &action, const QList<OpenAPI::OAIDrive> &drives)
{
    if (!canUseAccount() || _workspaceActions->busy() || drives.isEmpty()) {
        return;
    }
    for (const OpenAPI::OAIDrive &drive : drives) {
        // It is all or nothing: one drive without permission stops the action for the whole
        // selection instead of running it on the rest.
        if (!_workspaceActions->can(action, drive)) {
            return;
        }
    }
    const bool allActive = std::none_of(drives.cbegin(), drives.cend(), trashed);
    if (!allActive && !allowedOnDisabled(action)) {
        return;
    }
    // Actions that show or edit a single workspace use the first drive only; those that are passed
    // the list work on the whole selection.
    const OpenAPI::OAIDrive &drive = drives.first();
    if (action == QLatin1String("members")) {
        showMembersOfDrive(drive);
    } else if (action == QLatin1String("open")) {
        // Spaces are opened by the id of their root, as the catalogue's own activation does, not
        // by the drive id.
        openSpace(drive.getRoot().getId());
    } else if (action == QLatin1String("trash")) {
        showTrashOfDrive(drive);
    } else if (action == QLatin1String("web") || action == QLatin1String("link")) {
        openWorkspaceWebUrl(drive, action == QLatin1String("link"));
    } else if (action == QLatin1String("details")) {
        showWorkspaceDetails(drive, allActive);
    } else if (action == QLatin1String("description")) {
        // Only starts reading here. The dialog is built by editWorkspaceDescription(), which needs
        // the current text.
        _workspaceActions->readDescription(drive);
    } else if (action == QLatin1String("rename") || action == QLatin1String("subtitle") || action == QLatin1String("quota")) {
        editWorkspaceText(action, drives);
    } else if (action == QLatin1String("delete")) {
        confirmDeleteWorkspaces(drives);
    } else if (action == QLatin1String("disable") || action == QLatin1String("restore")) {
        disableWorkspaces(drives, action == QLatin1String("restore"));
    } else if (action == QLatin1String("duplicate")) {
        duplicateWorkspaces(drives);
    } else if (action == QLatin1String("download")) {
        downloadWorkspaces(drives);
    } else if (action == QLatin1String("image") || action == QLatin1String("icon")) {
        setWorkspaceImage(drive, action == QLatin1String("icon"));
    }
}

void PavoroFileBrowser::workingWhen(bool started)
{
    // The callers pass on whether the operation really started. Without that check a refused one
    // would show "Working…" with no result to follow it.
    if (started) {
        setActivity(tr("Working…"));
    }
}

// Searches the source model, so a workspace hidden by the current filter is still found. The index
// has to be mapped before it is used with the proxy, and it is invalid if no row matches.
QModelIndex PavoroFileBrowser::workspaceRowOf(const OpenAPI::OAIDrive &drive) const
{
    for (int row = 0; row < _workspaceModel->rowCount(); ++row) {
        const QModelIndex index = _workspaceModel->index(row, 0);
        if (index.data(DriveIdRole).toString() == drive.getId()) {
            return index;
        }
    }
    return {};
}

void PavoroFileBrowser::showMembersOfDrive(const OpenAPI::OAIDrive &drive)
{
    const QModelIndex row = workspaceRowOf(drive);
    if (row.isValid()) {
        showWorkspaceMembers(_workspaceProxy->mapFromSource(row));
    }
}

void PavoroFileBrowser::showTrashOfDrive(const OpenAPI::OAIDrive &drive)
{
    // The trash view is opened first and the workspace picked in its combo afterwards. If no entry
    // carries the root id, the combo keeps its choice.
    showTrash();
    const QString rootId = drive.getRoot().getId();
    for (int entry = 0; entry < _spacesCombo->count(); ++entry) {
        if (_spacesCombo->itemData(entry, Qt::UserRole).toString() == rootId) {
            _spacesCombo->setCurrentIndex(entry);
            return;
        }
    }
}

void PavoroFileBrowser::openWorkspaceWebUrl(const OpenAPI::OAIDrive &drive, bool copy)
{
    const QUrl url = workspaceWebUrl(drive);
    // Only web addresses reach the browser or the clipboard. An empty address has no scheme and
    // ends here too.
    if (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http")) {
        return;
    }
    if (!copy) {
        Utility::openBrowser(url, this);
        return;
    }
    QGuiApplication::clipboard()->setText(url.toString());
    showResult(tr("Link copied to clipboard."), true);
}

// The dialogs of the actions.

void PavoroFileBrowser::showWorkspaceDetails(const OpenAPI::OAIDrive &drive, bool allActive)
{
    QDialog *dialog = markedDialog(this, BrowserNames::workspaceDetailsDialog);
    dialog->setWindowTitle(tr("Details"));
    dialog->resize(500, 350);
    auto *form = new QFormLayout(dialog);
    form->setContentsMargins(24, 24, 24, 20);
    form->setVerticalSpacing(16);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    const auto addDetailsRow = [form, dialog](const QString &label, const QString &value) {
        auto *field = new QLabel(value.isEmpty() ? QStringLiteral("\u2014") : value, dialog);
        // Names and subtitles are free text, and plain format keeps any markup in them from being
        // rendered.
        field->setTextFormat(Qt::PlainText);
        field->setWordWrap(true);
        field->setTextInteractionFlags(Qt::TextSelectableByMouse);
        form->addRow(label, field);
    };
    addDetailsRow(tr("Name"), drive.getName());
    addDetailsRow(tr("Subtitle"), drive.getDescription());
    addDetailsRow(tr("Status"), allActive ? tr("Active") : tr("Disabled"));
    const QModelIndex row = workspaceRowOf(drive);
    if (row.isValid()) {
        // Takes labels and values of columns 1 to 4 straight from the overview table, so both show
        // the same. Column 0 is the name already added above, column 5 holds the actions.
        for (int column = 1; column <= 4; ++column) {
            addDetailsRow(_workspaceModel->horizontalHeaderItem(column)->text(), _workspaceModel->index(row.row(), column).data().toString());
        }
    }
    const OpenAPI::OAIQuota quota = drive.getQuota();
    // A missing or negative total leaves the row out, whereas a total of 0 is shown.
    if (quota.isTotalValid() && quota.getTotal() >= 0) {
        addDetailsRow(tr("Total quota"), Utility::octetsToString(quota.getTotal()));
    }
    addDetailsRow(tr("Workspace ID"), drive.getId());
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, dialog);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::close);
    form->addRow(buttons);
    // Narrower, the values would wrap into columns a few letters wide.
    dialog->setMinimumWidth(400);
    keepContentWhole(dialog);
    dialog->open();
}

void PavoroFileBrowser::editWorkspaceText(const QString &action, const QList<OpenAPI::OAIDrive> &drives)
{
    // The field starts with the first drive's value, but what is entered is applied to all drives
    // passed in.
    const OpenAPI::OAIDrive &drive = drives.first();
    QString title;
    QString label;
    QString text;
    bool allowEmpty = false;
    if (action == QLatin1String("rename")) {
        title = tr("Rename");
        label = tr("Workspace name:");
        text = drive.getName();
    } else if (action == QLatin1String("subtitle")) {
        title = tr("Edit subtitle");
        label = tr("Subtitle:");
        text = drive.getDescription();
        allowEmpty = true;
    } else {
        title = tr("Edit quota");
        label = tr("Quota in GB (minimum 0.001):");
        text = workspaceQuotaText(drive.getQuota().getTotal(), QLocale());
    }
    // Created before the input dialog, whose event loop may outlive the page or the account's
    // usability.
    const QPointer<PavoroFileBrowser> browser(this);
    bool ok = false;
    const QString entered = PavoroInputDialog::getText(this, title, label, text, tr("Save"), &ok, allowEmpty);
    if (!ok || !workspaceActionStillWanted(browser)) {
        return;
    }
    QJsonObject changes;
    if (action == QLatin1String("subtitle")) {
        // The subtitle is the drive's description property; the longer Markdown description is a
        // separate item written as "readme". An empty entry is allowed and clears the subtitle.
        changes.insert(QStringLiteral("description"), entered);
    } else if (action == QLatin1String("rename")) {
        const QString name = entered.trimmed();
        if (!validName(name)) {
            showResult(tr("Enter a valid workspace name."), false);
            return;
        }
        changes.insert(QStringLiteral("name"), name);
    } else {
        // Read with the same default locale that filled the field, so a decimal comma shown there
        // is understood on the way back.
        const std::optional<qint64> total = workspaceQuotaBytes(entered, QLocale());
        if (!total) {
            showResult(tr("Enter a quota between 0.001 and 9000000 GB."), false);
            return;
        }
        changes.insert(QStringLiteral("quota"), QJsonObject{{QStringLiteral("total"), *total}});
    }
    workingWhen(_workspaceActions->patch(drives, changes));
}

bool PavoroFileBrowser::askWorkspaceQuestion(const QString &title, const QString &label, const QString &button, const QString &objectName)
{
    const QPointer<PavoroFileBrowser> browser(this);
    // The dialog is a child of the page and can be destroyed with it during exec(). The guarded
    // pointer is then null, and deleting null does nothing.
    QPointer<PavoroInputDialog> dialog = new PavoroInputDialog(title, label, QString(), button, this, true);
    if (!objectName.isEmpty()) {
        dialog->setObjectName(objectName);
        dialog->setProperty(workspaceDialogProperty, true);
    }
    // The input dialog is reused as a plain question, so its text field is hidden.
    dialog->findChild<QLineEdit *>()->hide();
    keepContentWhole(dialog);
    const bool accepted = dialog->exec() == QDialog::Accepted;
    delete dialog.data();
    return accepted && workspaceActionStillWanted(browser);
}

void PavoroFileBrowser::confirmDeleteWorkspaces(const QList<OpenAPI::OAIDrive> &drives)
{
    const QString question = tr("Permanently delete %1 workspace(s) and all their files? This cannot be undone.").arg(drives.size());
    // A positive answer also means that the page still exists and the account is usable, so
    // members may be used right after it.
    if (askWorkspaceQuestion(tr("Delete workspaces"), question, tr("Delete"), BrowserNames::workspaceDeleteConfirmation)) {
        workingWhen(_workspaceActions->remove(drives));
    }
}

void PavoroFileBrowser::disableWorkspaces(const QList<OpenAPI::OAIDrive> &drives, bool restore)
{
    // Only disabling takes files out of reach, so restoring goes ahead without a question.
    if (!restore) {
        const QString question = tr("Disable %1 workspace(s)? Their files will become unavailable until restored.").arg(drives.size());
        if (!askWorkspaceQuestion(tr("Disable workspaces"), question, tr("Disable"), QString())) {
            return;
        }
    }
    workingWhen(_workspaceActions->disable(drives, restore));
}

void PavoroFileBrowser::duplicateWorkspaces(const QList<OpenAPI::OAIDrive> &drives)
{
    QStringList taken;
    // Names are compared with all spaces of the account, not only with the selected or visible
    // ones.
    for (const GraphApi::Space *space : _accountState->account()->spacesManager()->spaces()) {
        taken.append(space->displayName());
    }
    QStringList sources;
    for (const OpenAPI::OAIDrive &drive : drives) {
        sources.append(drive.getName());
    }
    workingWhen(_workspaceActions->duplicate(drives, duplicateWorkspaceNames(sources, taken)));
}

void PavoroFileBrowser::downloadWorkspaces(const QList<OpenAPI::OAIDrive> &drives)
{
    const QString suggestion = drives.size() == 1 ? drives.first().getName() + QStringLiteral(".zip") : QStringLiteral("workspaces.zip");
    const QPointer<PavoroFileBrowser> browser(this);
    const QString path = QFileDialog::getSaveFileName(this, tr("Download workspaces"), suggestion, tr("ZIP archives (*.zip)"));
    if (workspaceActionStillWanted(browser)) {
        workingWhen(_workspaceActions->download(drives, path));
    }
}

void PavoroFileBrowser::setWorkspaceImage(const OpenAPI::OAIDrive &drive, bool icon)
{
    const QPointer<PavoroFileBrowser> browser(this);
    QImage image;
    if (icon) {
        bool ok = false;
        const QString emoji = PavoroEmojiDialog::getEmoji(this, drive.getName(), &ok);
        if (!ok || emoji.isEmpty() || !workspaceActionStillWanted(browser)) {
            return;
        }
        if (!isSingleEmoji(emoji)) {
            showResult(tr("Enter one emoji."), false);
            return;
        }
        image = workspaceIconImage(emoji);
    } else {
        const QString path = QFileDialog::getOpenFileName(this, tr("Edit image"), QString(), tr("Images (*.png *.jpg *.jpeg *.webp)"));
        if (path.isEmpty() || !workspaceActionStillWanted(browser)) {
            return;
        }
        bool acceptable = false;
        image = readWorkspaceImage(path, &acceptable);
        // Tested before the null check, because a refused file also returns a null image and would
        // otherwise get the message about unreadable images.
        if (!acceptable) {
            showResult(tr("Choose a PNG, JPEG, or WebP image up to 8 MiB and 16 megapixels."), false);
            return;
        }
    }
    if (image.isNull()) {
        showResult(tr("Could not read this image."), false);
        return;
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Whatever format was chosen, PNG is what gets uploaded, which also keeps the transparent
    // ground of an emoji icon. Icon and picture are both written as "image", so setting one
    // replaces the other.
    if (image.save(&buffer, "PNG")) {
        workingWhen(_workspaceActions->writeSpecial(drive, QStringLiteral("image"), bytes));
    }
}

void PavoroFileBrowser::editWorkspaceDescription(const OpenAPI::OAIDrive &drive, const QString &text)
{
    // Permission is tested again because the dispatcher only started the reading, and the account
    // or its rights may have changed since then.
    if (!canUseAccount() || !_workspaceActions->can(QStringLiteral("description"), drive)) {
        return;
    }
    QDialog *dialog = markedDialog(this, BrowserNames::workspaceDescriptionDialog);
    dialog->setWindowTitle(tr("Edit description"));
    dialog->resize(640, 440);
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(24, 24, 24, 20);
    layout->setSpacing(16);
    auto *name = new QLabel(drive.getName(), dialog);
    name->setTextFormat(Qt::PlainText);
    name->setWordWrap(true);
    layout->addWidget(name);
    auto *edit = new QPlainTextEdit(text, dialog);
    edit->setObjectName(BrowserNames::workspaceDescriptionText);
    edit->setPlaceholderText(tr("Describe this workspace using Markdown."));
    layout->addWidget(edit);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, dialog);
    QPushButton *save = buttons->button(QDialogButtonBox::Save);
    save->setDefault(true);
    layout->addWidget(buttons);

    // The drive is captured by value, since the dialog stays open long after the caller's
    // reference has ended. The limit counts UTF-8 bytes: 600000 letters of two bytes each make
    // 1200000 and disable Save.
    const auto updateDescriptionOkButton = [this, edit, save, drive] {
        save->setEnabled(_workspaceActions->can(QStringLiteral("description"), drive) && edit->toPlainText().toUtf8().size() <= maximumDescriptionBytes);
    };
    connect(edit, &QPlainTextEdit::textChanged, dialog, updateDescriptionOkButton);
    connect(_workspaceActions, &PavoroWorkspaceActions::permissionsChanged, dialog, updateDescriptionOkButton);
    // Run once by hand, because the text that was loaded may already be too long and no signal has
    // reported it.
    updateDescriptionOkButton();
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    connect(buttons, &QDialogButtonBox::accepted, dialog, [this, dialog, edit, drive] {
        // The dialog closes only if the write has started; otherwise it stays open and keeps what
        // was typed.
        if (canUseAccount() && _workspaceActions->writeSpecial(drive, QStringLiteral("readme"), edit->toPlainText().toUtf8())) {
            dialog->accept();
            setActivity(tr("Working…"));
        }
    });
    dialog->open();
}

void PavoroFileBrowser::closeWorkspaceDialogs()
{
    // Acts only once the account can no longer be used, so calling it on any account change leaves
    // dialogs of a working account open.
    if (canUseAccount()) {
        return;
    }
    if (isVisible()) {
        PavoroToast::dismiss(this);
    }
    closeWorkspaceDialogWindows();
}

} // namespace VXS
