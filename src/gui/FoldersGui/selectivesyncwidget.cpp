/*
 * Shows the subfolders of a remote folder as a tree with check boxes and turns the user's choice
 * into a block list. setFolderInfo() starts a listing whose result slotUpdateDirectories() filters
 * and hands to insertPath(), which gives each new item its first check state; expanding an item
 * sends a further listing down the same path. Clicks reach slotItemChanged(), which carries a
 * state to parents and children, and createBlackList() reads the states back. _oldBlackList serves
 * both ends: it sets the first states and stands in for branches that were never listed.
 * _inserting keeps slotItemChanged() quiet while items are being built.
 */
#include "selectivesyncwidget.h"

#include "gui/folders/folderman.h"
#include "selectivesynctreeviewitem.h"

#include "common/utility.h"
#include "libsync/account.h"
#include "libsync/configfile.h"
#include "libsync/networkjobs/privatenamespace.h"
#include "libsync/networkjobs/propfindjob.h"
#include "libsync/theme.h"
#include "resources/resources.h"

#include <QtCore/QScopedValueRollback>

#include <algorithm>
#include <QtNetwork/QNetworkReply>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QTreeWidget>
#include <QtWidgets/QVBoxLayout>

namespace VXS {

namespace {
    constexpr int nameColumn = SelectiveSyncTreeViewItem::NameColumn;
    constexpr int sizeColumn = SelectiveSyncTreeViewItem::SizeColumn;

    QString relativePathOf(const QTreeWidgetItem *item)
    {
        return item->data(nameColumn, Qt::UserRole).toString();
    }

    // Without a folder manager there is no setting to ask, and hidden files count as ignored.
    bool hiddenFilesIgnored()
    {
        const auto *folderMan = FolderMan::instance();
        return !folderMan || folderMan->ignoreHiddenFiles();
    }
}

SelectiveSyncWidget::SelectiveSyncWidget(Account *account, QWidget *parent)
    : QWidget(parent)
    , _account(account)
    , _folderTree(new QTreeWidget(this))
{
    // A child of the tree that is in no layout, so it lies over the empty tree; startListing()
    // places it and showLoadingMessage() sizes it by hand.
    _loading = new QLabel(tr("Loading …"), _folderTree);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *header = new QLabel(tr("Deselect remote folders you do not wish to synchronize."), this);
    header->setWordWrap(true);
    layout->addWidget(header);
    layout->addWidget(_folderTree);

    connect(_folderTree, &QTreeWidget::itemExpanded, this, &SelectiveSyncWidget::slotItemExpanded);
    connect(_folderTree, &QTreeWidget::itemChanged, this, &SelectiveSyncWidget::slotItemChanged);

    _folderTree->setSortingEnabled(true);
    _folderTree->sortByColumn(nameColumn, Qt::AscendingOrder);
    _folderTree->setColumnCount(2);
    _folderTree->header()->setSectionResizeMode(nameColumn, QHeaderView::ResizeToContents);
    _folderTree->header()->setSectionResizeMode(sizeColumn, QHeaderView::ResizeToContents);
    _folderTree->header()->setStretchLastSection(true);
    _folderTree->headerItem()->setText(nameColumn, tr("Name"));
    _folderTree->headerItem()->setText(sizeColumn, tr("Size"));

    // The exclude patterns have to be loaded before the first listing arrives, since
    // slotUpdateDirectories() filters by them.
    ConfigFile::setupDefaultExcludeFilePaths(_excludedFiles);
    _excludedFiles.reloadExcludeFiles();
}

SelectiveSyncWidget::~SelectiveSyncWidget() = default;

void SelectiveSyncWidget::setDavUrl(const QUrl &davUrl)
{
    _davUrl = davUrl;
}

void SelectiveSyncWidget::setFolderInfo(const QString &folderPath, const QString &rootName, const QSet<QString> &oldBlackList)
{
    _folderPath = folderPath;
    // Stored without the trailing slash: "/Photos/" becomes "/Photos" and "/" becomes empty.
    // listingPrefix() puts one slash back where it is needed.
    if (_folderPath.endsWith(QLatin1Char('/'))) {
        _folderPath.chop(1);
    }
    _rootName = rootName;
    _oldBlackList = oldBlackList;
    startListing();
}

QSize SelectiveSyncWidget::sizeHint() const
{
    return QWidget::sizeHint().expandedTo(QSize(600, 600));
}

// Builds the job for the first listing and for expanded folders alike, but does not start it, so
// that a caller can connect its own handlers first.
PropfindJob *SelectiveSyncWidget::createListingJob(const QString &path)
{
    auto *job = new PropfindJob(_account, _davUrl, path, PropfindJob::Depth::One, this);
    job->setProperties({QByteArrayLiteral("resourcetype"), privateProperty("size")});
    connect(job, &PropfindJob::directoryListingSubfolders, this, &SelectiveSyncWidget::slotUpdateDirectories);
    return job;
}

void SelectiveSyncWidget::startListing()
{
    // _account is a QPointer and turns null when the account is deleted while the widget is still
    // open.
    if (!_account) {
        return;
    }
    auto *job = createListingJob(_folderPath);
    connect(job, &PropfindJob::finishedWithError, this, [this, job] {
        // A folder that does not exist on the server yet is an ordinary case and reads as "no
        // subfolders", not as an error. The reply can be null, hence the check before it is used.
        const bool missing = job->reply() && job->reply()->error() == QNetworkReply::ContentNotFoundError;
        showLoadingMessage(missing ? tr("Currently there are no subfolders on the server.") : tr("An error occurred while loading the list of subfolders."));
    });
    job->start();

    // Emptying the tree also removes the root item, and a missing root is how
    // slotUpdateDirectories() recognises the result of a first listing.
    _folderTree->clear();
    _loading->show();
    _loading->move(10, _folderTree->header()->height() + 10);
}

void SelectiveSyncWidget::showLoadingMessage(const QString &text)
{
    _loading->setText(text);
    // No layout manages the label, so it would keep its old size and cut off a longer text.
    _loading->resize(_loading->sizeHint());
}

// The decoded path that listed paths start with, ending in exactly the slash that separates it
// from the subfolder. With a DAV path "/dav/space" and the folder "/Photos" it is
// "/dav/space/Photos/", and cutting that length off "/dav/space/Photos/2019/" leaves "2019/".
QString SelectiveSyncWidget::listingPrefix() const
{
    QString prefix = Utility::concatUrlPath(_davUrl, _folderPath).path(QUrl::FullyDecoded);
    if (!prefix.endsWith(QLatin1Char('/'))) {
        prefix.append(QLatin1Char('/'));
    }
    return prefix;
}

QTreeWidgetItem *SelectiveSyncWidget::childNamed(QTreeWidgetItem *parent, const QString &name)
{
    for (int i = 0; i < parent->childCount(); ++i) {
        if (parent->child(i)->text(nameColumn) == name) {
            return parent->child(i);
        }
    }
    return nullptr;
}

// Walks down one name of pathTrail per call, creating the items that are missing, while path stays
// whole. For "2019/May/" the first call finds or makes "2019" below the root, the second "May"
// below that, and the third, with no names left, stores the path on "May".
void SelectiveSyncWidget::insertPath(QTreeWidgetItem *parent, QStringList pathTrail, QString path, qint64 size, bool hasChildren)
{
    // The trail is used up, so parent is now the item the path belongs to. Its path is stored
    // without the trailing slash; createBlackList() adds the slash again.
    if (pathTrail.isEmpty()) {
        if (path.endsWith(QLatin1Char('/'))) {
            path.chop(1);
        }
        parent->setToolTip(nameColumn, path);
        parent->setData(nameColumn, Qt::UserRole, path);
        // Applied to items that already exist too, so that an expanded folder found to be empty
        // loses its arrow.
        parent->setChildIndicatorPolicy(hasChildren ? QTreeWidgetItem::ShowIndicator : QTreeWidgetItem::DontShowIndicator);
        return;
    }
    // Items below the root are made here as SelectiveSyncTreeViewItem, which is what the cast
    // relies on. An existing item keeps its check state and size.
    auto *item = static_cast<SelectiveSyncTreeViewItem *>(childNamed(parent, pathTrail.first()));
    if (!item) {
        item = new SelectiveSyncTreeViewItem(parent);
        // A deselected parent comes before the old block list: levels loaded after the user
        // cleared a folder have to be cleared as well.
        if (parent->checkState(nameColumn) == Qt::Unchecked) {
            item->setCheckState(nameColumn, Qt::Unchecked);
        } else if (_oldBlackList.contains(path) || _oldBlackList.contains(QStringLiteral("/"))) {
            // The path still has its trailing slash here, as the block list entries do. With the
            // entry "Photos/2019/", the path "Photos/2019/" is unchecked and "Photos/" partially
            // checked, while "Pho/" matches neither test.
            item->setCheckState(nameColumn, Qt::Unchecked);
        } else if (std::any_of(_oldBlackList.cbegin(), _oldBlackList.cend(), [&path](const QString &entry) { return entry.startsWith(path); })) {
            item->setCheckState(nameColumn, Qt::PartiallyChecked);
        } else {
            item->setCheckState(nameColumn, Qt::Checked);
        }
        item->setIcon(nameColumn, Resources::getCoreIcon(QStringLiteral("folder-sync")));
        item->setText(nameColumn, pathTrail.first());
        if (size >= 0) {
            item->setSize(size);
        }
        item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    }
    pathTrail.removeFirst();
    insertPath(item, pathTrail, path, size, hasChildren);
}

// Takes the result of a first listing and of an expanded folder; in both cases the paths are cut
// relative to the top folder, so they can be inserted from the root down.
void SelectiveSyncWidget::slotUpdateDirectories(const QStringList &listing)
{
    // Setting a check state emits itemChanged, and slotItemChanged() would then spread the states
    // of a half-built level. The rollback resets the flag on the early return too.
    const QScopedValueRollback<bool> inserting(_inserting, true);
    // Null when the slot is not called through a job's signal; the sizes then fall back to their
    // defaults below.
    auto *job = qobject_cast<PropfindJob *>(sender());
    auto *root = static_cast<SelectiveSyncTreeViewItem *>(_folderTree->topLevelItem(0));
    const QString prefix = listingPrefix();

    QStringList list = listing;
    const bool excludeHidden = hiddenFilesIgnored();
    list.removeIf([&](const QString &path) { return _excludedFiles.isExcludedRemote(path, prefix, excludeHidden, ItemTypeDirectory); });

    QStringList relativeList;
    for (const QString &path : std::as_const(list)) {
        const QString relative = path.mid(prefix.size());
        if (!relative.isEmpty()) {
            // The listed folder itself has nothing left after the prefix and is skipped, since the
            // root item already stands for it.
            relativeList.append(relative);
        }
    }

    // A fully deselected folder becomes a list of its top folders, so that
    // single ones can be selected again.
    if (_oldBlackList == QSet<QString>{QStringLiteral("/")}) {
        // With "Photos/" and "Docs/" listed, "/" becomes those two entries. Both items start
        // unchecked, and checking Photos leaves only "Docs/" in the new block list.
        _oldBlackList = QSet<QString>(relativeList.cbegin(), relativeList.cend());
    }

    // The single entry is the folder itself. With a root present the result belongs to an expanded
    // folder, where a short list is normal.
    if (!root && list.size() <= 1) {
        showLoadingMessage(tr("Currently there are no subfolders on the server."));
        return;
    }
    _loading->hide();
    if (!root) {
        root = new SelectiveSyncTreeViewItem(_folderTree);
        root->setText(nameColumn, _rootName);
        root->setIcon(nameColumn, Theme::instance()->applicationIcon());
        root->setData(nameColumn, Qt::UserRole, QString());
        root->setCheckState(nameColumn, Qt::Checked);
        const qint64 size = job ? job->sizes().value(prefix, -1) : -1;
        // An unknown size leaves the cell empty instead of showing zero bytes.
        if (size >= 0) {
            root->setSize(size);
        }
    }

    // Something below the folder asked for was listed.
    const bool hasChildren = relativeList.size() > 1 || list.contains(prefix);

    Utility::sortFilenames(relativeList);
    for (const QString &path : std::as_const(relativeList)) {
        QString absolutePath = Utility::concatUrlPathItems({prefix, path});
        // The sizes are looked up by absolute path with a trailing slash; without it the lookup
        // would miss and give 0.
        if (!absolutePath.endsWith(QLatin1Char('/'))) {
            absolutePath.append(QLatin1Char('/'));
        }
        const qint64 size = job ? job->sizes().value(absolutePath, 0) : 0;
        const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        if (!parts.isEmpty()) {
            insertPath(root, parts, path, size, hasChildren);
        }
    }

    // slotItemChanged() is muted here, so the root has to be adjusted by hand: one child that is
    // not fully checked makes it partially checked.
    if (root->childCount() > 0) {
        for (int i = 0; i < root->childCount(); ++i) {
            if (root->child(i)->checkState(nameColumn) != Qt::Checked) {
                root->setCheckState(nameColumn, Qt::PartiallyChecked);
                break;
            }
        }
    }
    // This emits itemExpanded for the root, which slotItemExpanded() ignores because the root's
    // path is empty; its level has just been listed.
    root->setExpanded(true);
}

// Opening a folder again lists it again. insertPath() finds the present children by name, so the
// user's choices in them survive.
void SelectiveSyncWidget::slotItemExpanded(QTreeWidgetItem *item)
{
    const QString relativePath = relativePathOf(item);
    if (!_account || relativePath.isEmpty()) {
        return;
    }
    createListingJob(Utility::concatUrlPathItems({_folderPath, relativePath}))->start();
}

// Setting a state here emits itemChanged again, so the slot calls itself for parents and children.
// The recursion ends because a state is set only where it differs; dropping those comparisons
// would make neighbours trigger each other needlessly.
void SelectiveSyncWidget::slotItemChanged(QTreeWidgetItem *item, int column)
{
    if (column != nameColumn || _inserting) {
        return;
    }
    QTreeWidgetItem *parent = item->parent();

    // With A and B both cleared below an unchecked parent, checking A makes the parent partially
    // checked; checking B then finds all children checked and checks the parent.
    if (item->checkState(nameColumn) == Qt::Checked) {
        if (parent && parent->checkState(nameColumn) != Qt::Checked) {
            bool allChecked = true;
            for (int i = 0; i < parent->childCount(); ++i) {
                allChecked = allChecked && parent->child(i)->checkState(nameColumn) == Qt::Checked;
            }
            if (allChecked) {
                parent->setCheckState(nameColumn, Qt::Checked);
            } else if (parent->checkState(nameColumn) == Qt::Unchecked) {
                parent->setCheckState(nameColumn, Qt::PartiallyChecked);
            }
        }
        for (int i = 0; i < item->childCount(); ++i) {
            if (item->child(i)->checkState(nameColumn) != Qt::Checked) {
                item->child(i)->setCheckState(nameColumn, Qt::Checked);
            }
        }
    }

    if (item->checkState(nameColumn) == Qt::Unchecked) {
        // Only a checked parent changes. Clearing the last checked child leaves the parent
        // partially checked, so the folder itself stays in the sync without its subfolders.
        if (parent && parent->checkState(nameColumn) == Qt::Checked) {
            parent->setCheckState(nameColumn, Qt::PartiallyChecked);
        }
        // The item is already unchecked at this point, so the nested calls for its children do not
        // change it back.
        for (int i = 0; i < item->childCount(); ++i) {
            if (item->child(i)->checkState(nameColumn) != Qt::Unchecked) {
                item->child(i)->setCheckState(nameColumn, Qt::Unchecked);
            }
        }
        // The root stands for the whole folder, which cannot be left out.
        if (!parent) {
            item->setCheckState(nameColumn, Qt::PartiallyChecked);
        }
    }

    // The nested calls carry this up to the root, so no ancestor of a partly selected folder
    // claims to be fully checked or unchecked.
    if (item->checkState(nameColumn) == Qt::PartiallyChecked) {
        if (parent && parent->checkState(nameColumn) != Qt::PartiallyChecked) {
            parent->setCheckState(nameColumn, Qt::PartiallyChecked);
        }
    }
}

// Goes down only through partially checked items. With Photos partially checked, 2019 cleared and
// 2020 checked below it, the result is "Photos/2019/".
QSet<QString> SelectiveSyncWidget::createBlackList(QTreeWidgetItem *root) const
{
    if (!root) {
        root = _folderTree->topLevelItem(0);
    }
    if (!root) {
        return {};
    }

    switch (root->checkState(nameColumn)) {
    case Qt::Unchecked:
        // One entry covers the whole branch, so the children need no entries of their own.
        return {relativePathOf(root) + QLatin1Char('/')};
    case Qt::Checked:
        return {};
    case Qt::PartiallyChecked:
        break;
    }

    QSet<QString> result;
    if (root->childCount() > 0) {
        for (int i = 0; i < root->childCount(); ++i) {
            result.unite(createBlackList(root->child(i)));
        }
        return result;
    }
    // Never listed below: what was left out there stays left out. The entries
    // of a folder end with "/" after its name, which keeps "AB/" out of "A".
    QString path = relativePathOf(root);
    // For the root the prefix stays empty and matches every old entry, so a root without children
    // returns the old block list unchanged.
    if (!path.isEmpty()) {
        path.append(QLatin1Char('/'));
    }
    for (const QString &entry : std::as_const(_oldBlackList)) {
        if (entry.startsWith(path)) {
            result.insert(entry);
        }
    }
    return result;
}

} // namespace VXS
