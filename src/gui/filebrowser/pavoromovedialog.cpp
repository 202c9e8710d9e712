/*
 * Lets the user choose a destination folder for one item from a tree that is filled level by
 * level. The tree starts with the folders the caller already knows, then loadChildren() lists a
 * folder with a PROPFIND when it is first needed; replies pass through onListingEntry() and end in
 * onListingFinished(). Each row carries its path relative to the space, whether it has been
 * loaded, and whether it is a mere placeholder. updateLocation() follows the current row and alone
 * decides whether Move is enabled, and the caller reads selectedPath() afterwards. Jobs answer
 * later, so their handlers first check that the row is still in the tree.
 */
#include "pavoromovedialog.h"

#include "gui/widgets/lookwatcher.h"

#include "dialogstyle.h"
#include "fileactionjob.h"
#include "gui/networkadapters/serverchecks.h"
#include "pavoroinputdialog.h"

#include "gui/accounts/accountstate.h"
#include "gui/widgets/pavoroicons.h"

#include "libsync/account.h"
#include "libsync/networkjobs/propfindjob.h"

#include <QtCore/QCoreApplication>
#include <QtNetwork/QNetworkRequest>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTreeWidget>
#include <QtWidgets/QVBoxLayout>

#include <chrono>

namespace VXS {

namespace {
    constexpr std::chrono::seconds moveListingTimeout{20};

    // The dialog's texts have a context of their own, apart from the browser's.
    QString moveText(const char *source)
    {
        return QCoreApplication::translate("PavoroMoveDialog", source);
    }

    // The leading space belongs to the text because the mark is appended straight to a folder's
    // name.
    QString currentLocationMark()
    {
        return moveText(" (current location)");
    }
}

// Paths are relative to the space and have no leading slash, and the root is the empty string. An
// item path of "Docs/Plans/a.txt" gives the name "a.txt", when none is passed, and the current
// folder "Docs/Plans"; plain "a.txt" lies in the root.
PavoroMoveDialog::PavoroMoveDialog(AccountState *accountState, const QUrl &davUrl, const QString &spaceName, const QString &itemPath,
    const QString &itemName, int isFolder, const FolderList &knownFolders, QWidget *parent)
    : QDialog(parent)
    , _accountState(accountState)
    , _davUrl(davUrl)
    , _spaceName(spaceName)
    , _itemPath(itemPath)
    , _itemName(itemName.isEmpty() ? itemPath.section(QLatin1Char('/'), -1) : itemName)
    , _currentFolder(itemPath.contains(QLatin1Char('/')) ? itemPath.section(QLatin1Char('/'), 0, -2) : QString())
    , _isFolder(isFolder)
{
    setObjectName(QStringLiteral("pavoroMoveDialog"));
    setWindowTitle(moveText("Move item"));
    setModal(true);
    setWindowFlags((windowFlags() & ~Qt::WindowContextHelpButtonHint) | Qt::Dialog);
    resize(480, 420);
    setMinimumSize(420, 360);
    setStyleSheet(styleSheetFor(!darkDialogTheme()));
    // The sheet holds fixed colours, so it is built again whenever the look changes.
    connect(new LookWatcher(this), &LookWatcher::lookChanged, this, [this] { setStyleSheet(styleSheetFor(!darkDialogTheme())); });
    // Creates _tree, the label and the buttons, which all the steps below rely on.
    buildLayout();

    _rootItem = new QTreeWidgetItem(_tree);
    _rootItem->setText(0, _currentFolder.isEmpty() ? shownSpaceName() + currentLocationMark() : shownSpaceName());
    _rootItem->setIcon(0, PavoroIcons::fileTypeIcon(QString(), true));
    _rootItem->setData(0, FolderPathRole, QString());
    _rootItem->setData(0, FolderLoadedRole, false);
    // Expanded before itemExpanded is connected, so this does not start a listing; the one
    // explicit loadChildren() call at the end does.
    _rootItem->setExpanded(true);
    // The caller's folders are shown at once, before the server has answered; the listing that
    // follows skips those already there.
    populateFolders(knownFolders);

    connect(_tree, &QTreeWidget::currentItemChanged, this, &PavoroMoveDialog::updateLocation);
    connect(_tree, &QTreeWidget::itemDoubleClicked, this, [this] {
        // The first press of the double click has already made the row current, so the button's
        // state speaks for that row.
        if (_moveButton->isEnabled()) {
            accept();
        }
    });
    connect(_tree, &QTreeWidget::itemExpanded, this, &PavoroMoveDialog::onItemExpanded);

    _tree->setCurrentItem(_rootItem);
    // Called directly as well, because currentItemChanged comes only when the current row really
    // changes.
    updateLocation();
    loadChildren(_rootItem, QString());
}

// Both kinds of job are created with the dialog as parent, so a search among its direct children
// finds them. They are cut off before the abort, as its signals would otherwise run handlers on a
// half-destroyed dialog.
PavoroMoveDialog::~PavoroMoveDialog()
{
    // The jobs go with the widget tree, possibly after the tree items: their last signals must not reach us.
    const auto jobs = findChildren<AbstractNetworkJob *>(Qt::FindDirectChildrenOnly);
    for (AbstractNetworkJob *job : jobs) {
        disconnect(job, nullptr, this, nullptr);
        job->abort();
    }
}

void PavoroMoveDialog::buildLayout()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 16);
    layout->setSpacing(12);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto *title = new QLabel(moveText("Move \"%1\"").arg(_itemName), this);
    title->setObjectName(QStringLiteral("moveDialogTitle"));
    // Item and space names are shown as plain text, so markup in them has no effect.
    title->setTextFormat(Qt::PlainText);
    texts->addWidget(title);
    auto *subtitle = new QLabel(moveText("Select destination in %1").arg(shownSpaceName()), this);
    subtitle->setObjectName(QStringLiteral("moveDialogSubtitle"));
    subtitle->setTextFormat(Qt::PlainText);
    texts->addWidget(subtitle);
    layout->addLayout(texts);

    _tree = new QTreeWidget(this);
    _tree->setObjectName(QStringLiteral("moveDialogTree"));
    _tree->setHeaderHidden(true);
    _tree->setAnimated(true);
    _tree->setIndentation(20);
    _tree->setSelectionMode(QAbstractItemView::SingleSelection);
    _tree->setSelectionBehavior(QAbstractItemView::SelectRows);
    _tree->setAttribute(Qt::WA_MacShowFocusRect, false);
    // The tree alone stretches, so extra height goes to the folder list.
    layout->addWidget(_tree, 1);

    _locationLabel = new QLabel(this);
    _locationLabel->setObjectName(QStringLiteral("moveDialogDestination"));
    _locationLabel->setTextFormat(Qt::PlainText);
    layout->addWidget(_locationLabel);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    _newFolderButton = new QPushButton(moveText("+ New folder"), this);
    _newFolderButton->setObjectName(QStringLiteral("moveNewFolderButton"));
    buttons->addWidget(_newFolderButton);
    buttons->addStretch();
    _cancelButton = new QPushButton(moveText("Cancel"), this);
    _cancelButton->setObjectName(QStringLiteral("moveCancelButton"));
    buttons->addWidget(_cancelButton);
    _moveButton = new QPushButton(moveText("Move"), this);
    _moveButton->setObjectName(QStringLiteral("moveConfirmButton"));
    // Return presses Move, but only while updateLocation() has it enabled.
    _moveButton->setDefault(true);
    buttons->addWidget(_moveButton);
    for (auto *button : {_newFolderButton, _cancelButton, _moveButton}) {
        button->setCursor(Qt::PointingHandCursor);
    }
    layout->addLayout(buttons);

    connect(_newFolderButton, &QPushButton::clicked, this, &PavoroMoveDialog::createNewFolder);
    connect(_cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(_moveButton, &QPushButton::clicked, this, &QDialog::accept);
}

QString PavoroMoveDialog::styleSheetFor(bool light) const
{
    // A disabled Move is grey, not a paler green (whose label read at 1.5:1 in the light look and 2.1:1 in the dark), with a label
    // of 3:1 or more. "+ New folder" is a deeper green on the light background, where the bright one read at 2.3:1.
    const QStringList colours = light ? QStringList{QStringLiteral("#FFFFFF"), QStringLiteral("#D0D7DE"), QStringLiteral("#1F2328"),
                                            QStringLiteral("#59636E"), QStringLiteral("#FAFCFB"), QStringLiteral("#F3F4F6"), QStringLiteral("#E5E7EB"),
                                            QStringLiteral("#EEF1EF"), QStringLiteral("#6A736E"), QStringLiteral("#DCFCE7"), QStringLiteral("#15803D"),
                                            QStringLiteral("#15803D")}
                                      : QStringList{QStringLiteral("#242528"), QStringLiteral("#3E4146"), QStringLiteral("#EDEDED"),
                                            QStringLiteral("#9BA3AF"), QStringLiteral("#1B1C1E"), QStringLiteral("#2E3135"), QStringLiteral("#383B40"),
                                            QStringLiteral("#2E3033"), QStringLiteral("#9AA19D"), QStringLiteral("#2A3E31"), QStringLiteral("#4ADE80"),
                                            QStringLiteral("#22C55E")};
    // Placeholder %n takes colours.at(n - 1), so both lists above need the same twelve entries in
    // the same order: the selected row's background, %10, is entry 9. A colour put in the middle
    // would shift all those after it.
    const QString sheet = QStringLiteral(
        "QDialog#pavoroMoveDialog { background-color: %1; }"
        "QLabel#moveDialogTitle { color: %3; font-size: 15px; font-weight: 600; }"
        "QLabel#moveDialogSubtitle { color: %4; font-size: 13px; }"
        "QLabel#moveDialogDestination { color: %4; font-size: 12px; }"
        "QTreeWidget#moveDialogTree { background-color: %5; border: 1px solid %2; border-radius: 8px; color: %3; font-size: 13px; outline: none; "
        "padding: 4px; selection-background-color: transparent; show-decoration-selected: 1; }"
        "QTreeWidget#moveDialogTree:focus { outline: none; }"
        "QTreeWidget#moveDialogTree::item { padding: 5px 4px; border-radius: 6px; min-height: 22px; outline: none; border: none; }"
        "QTreeWidget#moveDialogTree::item:hover { background-color: %7; }"
        "QTreeWidget#moveDialogTree::item:selected { background-color: %10; color: %11; }"
        "QPushButton#moveNewFolderButton { background-color: transparent; color: %12; border: 1px solid %12; border-radius: 8px; "
        "padding: 7px 14px; font-size: 13px; font-weight: 500; min-height: 20px; }"
        "QPushButton#moveNewFolderButton:hover { background-color: rgba(34, 197, 94, 0.1); }"
        "QPushButton#moveNewFolderButton:pressed { background-color: rgba(34, 197, 94, 0.2); }"
        "QPushButton#moveCancelButton { background-color: %6; color: %3; border: 1px solid %2; border-radius: 8px; padding: 7px 16px; "
        "font-size: 13px; font-weight: 500; min-width: 80px; min-height: 20px; }"
        "QPushButton#moveCancelButton:hover { background-color: %7; }"
        "QPushButton#moveCancelButton:focus { border: 1px solid #22C55E; }"
        // White on the bright green reads at 2.3:1 only: the label is dark green.
        "QPushButton#moveConfirmButton { background-color: #22C55E; color: #12351D; border: none; border-radius: 8px; padding: 7px 18px; "
        "font-size: 13px; font-weight: 600; min-width: 80px; min-height: 20px; }"
        "QPushButton#moveConfirmButton:hover { background-color: #2AD564; }"
        "QPushButton#moveConfirmButton:pressed { background-color: #16A34A; }"
        "QPushButton#moveConfirmButton:disabled { background-color: %8; color: %9; }"
        "QPushButton#moveConfirmButton:focus { border: 2px solid #86EFAC; }");
    // The multi-argument form fills every placeholder in one pass, "%10" to "%12" included.
    return sheet.arg(colours.at(0), colours.at(1), colours.at(2), colours.at(3), colours.at(4), colours.at(5), colours.at(6), colours.at(7),
        colours.at(8), colours.at(9), colours.at(10), colours.at(11));
}

QString PavoroMoveDialog::shownSpaceName() const
{
    // A space without a name is shown under a general one, so the title line and the root row are
    // never blank.
    return _spaceName.isEmpty() ? moveText("Personal") : _spaceName;
}

// True for the moved folder itself and all below it. The added slash keeps siblings apart: with
// "Docs" being moved, "Docs/Plans" is inside but "Docs2" is not. A file has no inside, so for it
// the answer is false.
bool PavoroMoveDialog::isInsideItem(const QString &path) const
{
    return _isFolder && (path == _itemPath || path.startsWith(_itemPath + QLatin1Char('/')));
}

// Reads the item, so the pointer must still be valid; the rows deleted in this dialog are
// placeholders, which are never handed to a job.
bool PavoroMoveDialog::belongsToTree(QTreeWidgetItem *item) const
{
    return item && item->treeWidget() == _tree;
}

// Appends without looking for a row of the same path; onListingEntry() makes that check before it
// calls.
QTreeWidgetItem *PavoroMoveDialog::addFolderItem(QTreeWidgetItem *parent, const QString &path, const QString &name, bool loaded)
{
    auto *item = new QTreeWidgetItem(parent);
    item->setText(0, path == _currentFolder ? name + currentLocationMark() : name);
    item->setIcon(0, PavoroIcons::fileTypeIcon(QString(), true));
    item->setData(0, FolderPathRole, path);
    item->setData(0, FolderLoadedRole, loaded);
    // A row needs a child to show its expand arrow. The placeholder supplies one, and opening the
    // row then starts the real listing through onItemExpanded().
    if (!loaded) {
        addPlaceholder(item);
    }
    return item;
}

void PavoroMoveDialog::addPlaceholder(QTreeWidgetItem *item)
{
    auto *placeholder = new QTreeWidgetItem(item);
    placeholder->setText(0, moveText("Loading…"));
    placeholder->setData(0, PlaceholderRole, true);
    // A placeholder is no folder: it can be neither chosen nor opened.
    placeholder->setFlags(Qt::ItemIsEnabled);
}

void PavoroMoveDialog::removePlaceholders(QTreeWidgetItem *item)
{
    // Runs backwards because taking a child out shifts the later ones down. takeChild() hands over
    // ownership, so the row is deleted here.
    for (int i = item->childCount() - 1; i >= 0; --i) {
        if (item->child(i)->data(0, PlaceholderRole).toBool()) {
            delete item->takeChild(i);
        }
    }
}

void PavoroMoveDialog::populateFolders(const FolderList &folders)
{
    for (const auto &[path, name] : folders) {
        // Only folders directly in the root fit here, as each becomes a child of the root row:
        // "Docs" is taken, "Docs/Plans" is not. The moved folder is left out, since it cannot be
        // its own destination.
        if (path.isEmpty() || name.isEmpty() || path.contains(QLatin1Char('/')) || isInsideItem(path)) {
            continue;
        }
        addFolderItem(_rootItem, path, name, false);
    }
}

void PavoroMoveDialog::loadChildren(QTreeWidgetItem *item, const QString &path)
{
    if (!belongsToTree(item)) {
        return;
    }
    Account *account = _accountState ? _accountState->account() : nullptr;
    if (!account || _davUrl.isEmpty()) {
        // With nothing to ask, the row is still closed off properly, or its "Loading…" line would
        // stay forever.
        onListingFinished(item);
        return;
    }
    auto *job = new PropfindJob(account, _davUrl, path, PropfindJob::Depth::One, this);
    job->setTimeout(moveListingTimeout);
    // The resource type is all that is needed to tell folders from files.
    job->setProperties({QByteArrayLiteral("resourcetype")});
    connect(job, &PropfindJob::directoryListingIterated, this,
        [this, item, path](const QString &href, const QMap<QString, QString> &properties) { onListingEntry(item, path, href, properties); });
    // Success and failure end the same way, so the placeholder goes in either case, and entries
    // that arrived before a failure stay.
    connect(job, &PropfindJob::finishedWithoutError, this, [this, item] { onListingFinished(item); });
    connect(job, &PropfindJob::finishedWithError, this, [this, item] { onListingFinished(item); });
    job->start();
}

// Turns one listed address into a child row. With a root of "/dav/s1" and "Docs" being listed,
// "/dav/s1/Docs/Plans/" gives rel "Docs/Plans", prefix "Docs/" and name "Plans". Entries outside
// the listed folder, files, and the item being moved are dropped.
void PavoroMoveDialog::onListingEntry(QTreeWidgetItem *item, const QString &path, const QString &href, const QMap<QString, QString> &properties)
{
    if (!belongsToTree(item)) {
        return;
    }
    const QString rootPath = withoutTrailingSlash(_davUrl.path(QUrl::FullyDecoded));
    const QString base = rootPath + QLatin1Char('/');
    const QString entry = withoutTrailingSlash(href);
    if (!href.startsWith(base)) {
        return;
    }
    const QString rel = withoutTrailingSlash(href.mid(base.size()));
    // A listing of depth one also reports the listed folder itself, which must not appear as its
    // own child.
    if (!validPath(rel) || rel == path || entry == rootPath) {
        return;
    }
    const QString prefix = path.isEmpty() ? QString() : path + QLatin1Char('/');
    if (!rel.startsWith(prefix)) {
        return;
    }
    const QString name = rel.mid(prefix.size());
    // A slash left in the name means the entry lies deeper than one level and does not belong
    // under this row.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || !properties.value(QStringLiteral("resourcetype")).contains(QLatin1String("collection"))
        || isInsideItem(rel)) {
        return;
    }
    // The folder may be there already, from the caller's list, from createNewFolder(), or from a
    // second listing begun by closing and reopening the row before the first had ended.
    // Placeholders are passed over, as they have no path.
    for (int i = 0; i < item->childCount(); ++i) {
        const QTreeWidgetItem *child = item->child(i);
        if (!child->data(0, PlaceholderRole).toBool() && child->data(0, FolderPathRole).toString() == rel) {
            return;
        }
    }
    addFolderItem(item, rel, name, false);
}

void PavoroMoveDialog::onListingFinished(QTreeWidgetItem *item)
{
    if (!belongsToTree(item)) {
        return;
    }
    removePlaceholders(item);
    // From now on onItemExpanded() leaves the row alone, so reopening it sends no new request.
    item->setData(0, FolderLoadedRole, true);
}

void PavoroMoveDialog::onItemExpanded(QTreeWidgetItem *item)
{
    if (!item || item->data(0, FolderLoadedRole).toBool()) {
        return;
    }
    // Taking out and adding again leaves exactly one "Loading…" line, placed after any rows that
    // are already there.
    removePlaceholders(item);
    addPlaceholder(item);
    loadChildren(item, item->data(0, FolderPathRole).toString());
}

void PavoroMoveDialog::updateLocation()
{
    const QTreeWidgetItem *current = _tree->currentItem();
    if (!current) {
        _locationLabel->setText(moveText("Select a folder"));
        _moveButton->setEnabled(false);
        return;
    }
    const QString path = current->data(0, FolderPathRole).toString();
    const QString shown = current == _rootItem ? shownSpaceName() : current->text(0);
    // Must come before the path tests: a placeholder has no path, and its empty string would pass
    // for the root.
    if (current->data(0, PlaceholderRole).toBool()) {
        // Only reachable by the keyboard: the placeholder stands for no folder.
        _locationLabel->setText(moveText("Select a folder"));
        _moveButton->setEnabled(false);
    } else if (path == _currentFolder) {
        // Moving an item to where it already is would do nothing, so the current folder is no
        // valid destination.
        _locationLabel->setText(moveText("Current location: %1").arg(shown));
        _moveButton->setEnabled(false);
    } else if (isInsideItem(path)) {
        _locationLabel->setText(moveText("Cannot move a folder into itself"));
        _moveButton->setEnabled(false);
    } else {
        _locationLabel->setText(moveText("Destination: %1").arg(shown));
        _moveButton->setEnabled(true);
    }
}

// An empty string is the root of the space, but also what a missing selection gives. Move is
// disabled without a current row, so after a press of Move it means the root.
QString PavoroMoveDialog::selectedPath() const
{
    const QTreeWidgetItem *current = _tree->currentItem();
    return current ? current->data(0, FolderPathRole).toString() : QString();
}

void PavoroMoveDialog::createNewFolder()
{
    QTreeWidgetItem *parent = _tree->currentItem();
    // With no real folder chosen, the new one goes into the root.
    if (!parent || parent->data(0, PlaceholderRole).toBool()) {
        parent = _rootItem;
    }
    const QString parentPath = parent->data(0, FolderPathRole).toString();
    // The prompt runs its own event loop, in which this dialog may be destroyed. The guard is
    // tested first after it, before any member is touched.
    QPointer<PavoroMoveDialog> self(this);
    bool ok = false;
    const QString name = PavoroInputDialog::getText(this, moveText("New folder"), moveText("Folder name"), QString(), moveText("Create"), &ok).trimmed();
    // Both kinds of slash are refused, so the name makes exactly one new level below the chosen
    // folder.
    if (!self || !ok || name.isEmpty() || !validPath(name) || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))) {
        return;
    }
    // In the root the name is the whole path; a leading slash would break the comparisons with
    // other relative paths.
    const QString path = parentPath.isEmpty() ? name : parentPath + QLatin1Char('/') + name;
    Account *account = _accountState ? _accountState->account() : nullptr;
    if (!account || _davUrl.isEmpty()) {
        // Nothing can be sent: a folder that does not exist is never offered.
        return;
    }
    auto *job = new FileActionJob(account, _davUrl, path, "MKCOL", nullptr, QNetworkRequest(), this);
    connect(job, &AbstractNetworkJob::finishedSignal, this, [this, job, parent, name, path] {
        const int status = job->httpStatusCode();
        // The row is added only once the server has confirmed the folder with a 2xx status, so the
        // tree never offers one that was not made.
        if (status >= 200 && status <= 299) {
            onFolderCreated(parent, name, path);
        }
    });
    job->start();
}

void PavoroMoveDialog::onFolderCreated(QTreeWidgetItem *parent, const QString &name, const QString &path)
{
    if (!belongsToTree(parent)) {
        return;
    }
    // A new folder is empty, so it counts as loaded and gets no placeholder. It is added before
    // its parent is expanded: that may start a listing, which then finds this row and does not add
    // it twice.
    auto *item = addFolderItem(parent, path, name, true);
    parent->setExpanded(true);
    // The new folder becomes the current row, so Move can be pressed right away.
    _tree->setCurrentItem(item);
    updateLocation();
}

} // namespace VXS
