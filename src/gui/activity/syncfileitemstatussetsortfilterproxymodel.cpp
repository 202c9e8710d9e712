/*
 * Filters table rows by item status and keeps the chosen set of statuses in the settings. The
 * constructor loads the stored enumerator names, and a change runs through setStatusSet, which
 * replaces the set, stores it if asked, refilters the rows and then signals. Statuses are stored
 * by name, so reading them back goes through the enum's meta object, and a list that cannot be
 * read back in full gives way to the default set.
 */
#include "syncfileitemstatussetsortfilterproxymodel.h"

#include "libsync/configfile.h"

#include <QtCore/QMetaEnum>

namespace VXS {

namespace {
    // Stands for an unknown name; it must not be below StatusCount, or isStatusValue would take it
    // for a status.
    constexpr int notAStatus = 255;

    QMetaEnum statusEnum()
    {
        return QMetaEnum::fromType<SyncFileItem::Status>();
    }

    QString statusKeyName(int status)
    {
        return QString::fromLatin1(statusEnum().valueToKey(status));
    }

    int statusFromKeyName(const QString &name)
    {
        bool ok = false;
        const int value = statusEnum().keyToValue(name.toLatin1().constData(), &ok);
        return ok ? value : notAStatus;
    }

    bool isStatusValue(int value)
    {
        return value >= 0 && value < SyncFileItem::StatusCount;
    }
}

SyncFileItemStatusSetSortFilterProxyModel::SyncFileItemStatusSetSortFilterProxyModel(QObject *parent)
    : Models::SignalledQSortFilterProxyModel(parent)
{
    loadFromSettings();
}

void SyncFileItemStatusSetSortFilterProxyModel::setStatusSet(const SyncFileItemStatusSet &set, bool store)
{
    if (set == _statusSet) {
        return;
    }
    _statusSet = set;
    if (store) {
        storeToSettings();
    }
    invalidateFilter();
    Q_EMIT filterChanged();
}

void SyncFileItemStatusSetSortFilterProxyModel::resetToDefault()
{
    setStatusSet(defaultStatusSet(), true);
}

void SyncFileItemStatusSetSortFilterProxyModel::loadFromSettings()
{
    const auto stored = ConfigFile().issuesWidgetFilter();
    if (!stored) {
        resetToDefault();
        return;
    }
    // Starts with no flag set, so a stored list without names stays a valid choice that lets no
    // row pass.
    SyncFileItemStatusSet set = {};
    for (const QString &name : *stored) {
        const int status = statusFromKeyName(name);
        // "StatusCount" is an enumerator too, but no status.
        if (!isStatusValue(status)) {
            resetToDefault();
            return;
        }
        set[status] = true;
    }
    // The names were just read from the settings, so nothing is written back.
    setStatusSet(set, false);
}

void SyncFileItemStatusSetSortFilterProxyModel::storeToSettings() const
{
    QStringList names;
    for (int status = 0; status < SyncFileItem::StatusCount; ++status) {
        if (_statusSet[status]) {
            names.append(statusKeyName(status));
        }
    }
    ConfigFile().setIssuesWidgetFilter(names);
}

// For example, Success switched on and the four error statuses switched off give 2: one for
// Success, one for DetailError.
int SyncFileItemStatusSetSortFilterProxyModel::activeFilterCount() const
{
    const SyncFileItemStatusSet defaults = defaultStatusSet();
    int count = 0;
    for (int status = 0; status < SyncFileItem::StatusCount; ++status) {
        // The menu switches the four error statuses together: DetailError speaks for them.
        if (status == SyncFileItem::FatalError || status == SyncFileItem::NormalError || status == SyncFileItem::SoftError) {
            continue;
        }
        if (_statusSet[status] != defaults[status]) {
            ++count;
        }
    }
    return count;
}

SyncFileItemStatusSet SyncFileItemStatusSetSortFilterProxyModel::defaultStatusSet()
{
    SyncFileItemStatusSet set;
    set.fill(true);
    set[SyncFileItem::NoStatus] = false;
    set[SyncFileItem::Success] = false;
    return set;
}

// A cell without a number fails toInt, and the range check keeps an unexpected value from indexing
// past the array.
bool SyncFileItemStatusSetSortFilterProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    const QModelIndex index = sourceModel()->index(sourceRow, filterKeyColumn(), sourceParent);
    bool ok = false;
    const int value = index.data(filterRole()).toInt(&ok);
    return ok && isStatusValue(value) && _statusSet[value];
}

} // namespace VXS
