// Sorting, preferences and the recently opened files of the file browser page.

#include "pavorofilebrowser.h"

#include "filesproxy.h"

#include "gui/accountstate.h"

#include "libsync/account.h"
#include "libsync/configfile.h"

#include <QtCore/QDateTime>
#include <QtCore/QSettings>
#include <QtGui/QAction>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTreeView>

#include <algorithm>

namespace VXS {

namespace {
    const QString preferencesGroup = QStringLiteral("PavoroFileBrowser");
    const QString recentKey = QStringLiteral("opened");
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
    constexpr int sortModeCount = static_cast<int>(std::size(sortOrders));
}

void PavoroFileBrowser::restorePreferences()
{
    const auto settings = ConfigFile::settingsWithGroup(preferencesGroup);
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
    trimRecent();
}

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

void PavoroFileBrowser::setSortMode(int index, bool save)
{
    Q_UNUSED(save)
    if (index < 0 || index >= sortModeCount) {
        index = defaultSortMode;
    }
    _sortMode = index;
    _filesProxy->setRecentFirst(index == 0);
    _filesProxy->invalidate();

    const SortOrder &sort = sortOrders[index];
    {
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
    updateEmptyState();
    scheduleThumbnails();
}

} // namespace VXS
