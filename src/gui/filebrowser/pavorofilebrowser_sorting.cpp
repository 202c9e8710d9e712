// Sorting, preferences and the recently opened files of the file browser page.

#include "pavorofilebrowser.h"

#include "browserroles.h"
#include "filesproxy.h"
#include "gui/networkadapters/serverchecks.h"

#include "gui/accounts/accountstate.h"

#include "libsync/account.h"
#include "libsync/configfile.h"

#include <QtCore/QDateTime>
#include <QtCore/QSettings>
#include <QtGui/QAction>
#include <QtGui/QStandardItemModel>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTreeView>

#include <algorithm>

namespace VXS {

namespace {
    const QString sortingPreferencesGroup = QStringLiteral("PavoroFileBrowser");
    const QString recentKey = QStringLiteral("opened");
    // loadRecentOpened drops stored entries whose key has any other length, so the keys built by
    // recentFileKey have to match it.
    constexpr int recentKeyLength = 64;
    // Stamps a little ahead of this machine's clock come from another one and still count.
    constexpr qint64 recentClockSkewMs = 60000;

    struct SortOrder
    {
        int column;
        Qt::SortOrder order;
    };

    // By sort mode: Recent, A-Z, Z-A, Newest, Oldest, Largest, Smallest.
    constexpr SortOrder sortOrders[] = {
        {2, Qt::DescendingOrder},
        {0, Qt::AscendingOrder},
        {0, Qt::DescendingOrder},
        {2, Qt::DescendingOrder},
        {2, Qt::AscendingOrder},
        {1, Qt::DescendingOrder},
        {1, Qt::AscendingOrder},
    };
    // A row's position is the mode number. The menu entries and the numbers in
    // onSortIndicatorChanged follow the same order, so a new mode must be added in all three
    // places.
    constexpr int sortModeCount = static_cast<int>(std::size(sortOrders));
}

// The sort menu must be filled before this runs, because the stored sort key is looked up among
// its actions. Passing false to the setters keeps a fallback for a missing or unknown value from
// being written back.
void PavoroFileBrowser::restorePreferences()
{
    const auto settings = ConfigFile::settingsWithGroup(sortingPreferencesGroup);
    const QString view = settings->value(QStringLiteral("viewMode"), QStringLiteral("default")).toString();
    setViewMode(view == QLatin1String("tiles") ? 2 : view == QLatin1String("condensed") ? 1 : 0, false);
    loadRecentOpened(QDateTime::currentMSecsSinceEpoch());

    const QString sortKey = settings->value(QStringLiteral("sortMode"), QStringLiteral("nameAscending")).toString();
    int sortIndex = defaultSortMode;
    const auto sortEntries = _sortButton->menu()->actions();
    for (int index = 0; index < sortEntries.size(); ++index) {
        if (sortEntries.at(index)->data().toString() == sortKey) {
            sortIndex = index;
            break;
        }
    }
    setSortMode(sortIndex, false);
    setWorkspaceViewMode(settings->value(QStringLiteral("workspaceViewMode"), QStringLiteral("tiles")).toString() == QLatin1String("table"), false);
}

// Filters only the copy in memory; the stored map stays as it is until recordOpened next writes
// it. With nowMs at 1000000, a stamp of 1060000 is kept and 1060001 is dropped. A stamp far in the
// future would otherwise push up each later one, since recordOpened counts on from the largest.
void PavoroFileBrowser::loadRecentOpened(qint64 nowMs)
{
    _recentOpened = ConfigFile::settingsWithGroup(recentSettingsGroup())->value(recentKey).toMap();
    const qint64 latest = nowMs + recentClockSkewMs;
    for (auto it = _recentOpened.begin(); it != _recentOpened.end();) {
        bool isNumber = false;
        const qint64 stamp = it.value().toLongLong(&isNumber);
        if (it.key().size() != recentKeyLength || !isNumber || stamp < 1 || stamp > latest) {
            it = _recentOpened.erase(it);
        } else {
            ++it;
        }
    }
    // Trimming comes after the filter so that invalid entries cannot push out valid ones.
    trimRecent();
}

// Each account has its own list, keyed by its UUID. Loading and saving both go through here and so
// agree on the group.
QString PavoroFileBrowser::recentSettingsGroup() const
{
    const Account *account = _accountState ? _accountState->account() : nullptr;
    return QStringLiteral("PavoroFileBrowserRecent/") + (account ? account->uuid().toString(QUuid::WithoutBraces) : QStringLiteral("none"));
}

void PavoroFileBrowser::trimRecent()
{
    while (_recentOpened.size() > maxRecentEntries) {
        // The first of equal smallest stamps in key order goes: min_element keeps the first.
        const auto oldest = std::min_element(_recentOpened.begin(), _recentOpened.end(),
            [](const QVariant &left, const QVariant &right) { return left.toLongLong() < right.toLongLong(); });
        _recentOpened.erase(oldest);
    }
}

// Call once, after the menu is filled: a second call would connect everything twice, and entries
// added later would do nothing.
void PavoroFileBrowser::connectSorting()
{
    QMenu *menu = _sortButton->menu();
    const auto entries = menu->actions();
    for (int mode = 0; mode < entries.size(); ++mode) {
        connect(entries.at(mode), &QAction::triggered, this, [this, mode] { setSortMode(mode, true); });
    }
    connect(menu, &QMenu::aboutToShow, this, [this, menu] { menu->setFixedWidth(_sortButton->width()); });
    connect(_fileTable->header(), &QHeaderView::sortIndicatorChanged, this, &PavoroFileBrowser::onSortIndicatorChanged);
}

// Column 2 descending gives Newest (3), not Recent (0), although both share that column and order,
// so the header never selects Recent. For other columns, setSortMode puts the indicator back on
// the current mode's column.
void PavoroFileBrowser::onSortIndicatorChanged(int column, Qt::SortOrder order)
{
    const bool ascending = order == Qt::AscendingOrder;
    int mode = _sortMode;
    switch (column) {
    case 0:
        mode = ascending ? 1 : 2;
        break;
    case 1:
        mode = ascending ? 6 : 5;
        break;
    case 2:
        mode = ascending ? 4 : 3;
        break;
    default:
        // Columns without a mode of their own keep the current one.
        break;
    }
    setSortMode(mode, true);
}

void PavoroFileBrowser::setSortMode(int index, bool save)
{
    if (index < 0 || index >= sortModeCount) {
        index = defaultSortMode;
    }
    _sortMode = index;
    _filesProxy->setRecentFirst(index == 0);

    const SortOrder &sort = sortOrders[index];
    {
        // Without the blocker, the indicator change would reach onSortIndicatorChanged, which
        // would turn mode 0 into 3 and save it. The blocked signal is also what makes the view
        // sort its model, so the proxy is sorted directly below.
        const QSignalBlocker blocker(_fileTable->header());
        _fileTable->sortByColumn(sort.column, sort.order);
        _filesProxy->sort(sort.column, sort.order);
    }

    QAction *entry = _sortButton->menu()->actions().value(index);
    entry->setChecked(true);
    _sortButton->setText(entry->text());
    const QString sortBy = tr("Sort by: %1").arg(entry->text());
    _sortButton->setAccessibleName(sortBy);
    _sortButton->setToolTip(index == 0 ? tr("Files opened most recently in Pavoro; unopened files follow by modified date.") : sortBy);
    if (save) {
        // The entry's data is stored rather than its translated text or position, so the
        // preference survives a change of language or menu order.
        storePreference(QStringLiteral("sortMode"), entry->data().toString());
    }
    updateEmptyState();
    const QModelIndex selected = selectedIndex();
    if (selected.isValid()) {
        activeView()->scrollTo(selected, QAbstractItemView::EnsureVisible);
    }
    scheduleThumbnails();
}

void PavoroFileBrowser::recordOpened(const QUrl &spaceDavUrl, const QString &itemPath)
{
    if (!canUseAccount()) {
        return;
    }
    qint64 stamp = QDateTime::currentMSecsSinceEpoch();
    // If the largest known stamp is 5000 and the clock reads 4990, the new stamp is 5001.
    for (const QVariant &known : std::as_const(_recentOpened)) {
        // Strictly increasing, even when the clock steps back or two opens share a millisecond.
        stamp = std::max(stamp, known.toLongLong() + 1);
    }
    // Reopening a file replaces its stamp under the same key, so the map does not grow.
    _recentOpened.insert(recentFileKey(spaceDavUrl, itemPath), stamp);
    trimRecent();
    if (auto settings = ConfigFile::settingsToChange(recentSettingsGroup(), recentKey)) {
        settings->setValue(recentKey, _recentOpened);
    }

    // All rows are refreshed, not just the opened one, because trimming may have removed another
    // row's entry. Such rows get 0, below any valid stamp.
    for (int row = 0; row < _fileModel->rowCount(); ++row) {
        QStandardItem *item = _fileModel->item(row, 0);
        const QString key = recentFileKey(item->data(BaseUrlRole).toUrl(), item->data(ItemPathRole).toString());
        item->setData(_recentOpened.value(key, QVariant::fromValue<qint64>(0)).toLongLong(), LastOpenedRole);
    }
    if (_sortMode == 0) {
        _filesProxy->setRecentFirst(true);
    }
}

} // namespace VXS
