#pragma once

#include "gui/tessaryngui_export.h"

#include "signalledqsortfilterproxymodel.h"

#include "libsync/syncfileitem.h"

#include <array>

namespace VXS {

/** One flag per item status, NoStatus to FilenameReserved. */
using SyncFileItemStatusSet = std::array<bool, SyncFileItem::StatusCount>;

/**
 * Passes the rows whose status (the filter role's value in the filter key
 * column) is in a set, and sorts the issues table. The set is kept in the
 * settings key "issuesWidgetFilter" as the enumerator names of its statuses.
 */
class TESSARYN_GUI_EXPORT SyncFileItemStatusSetSortFilterProxyModel : public Models::SignalledQSortFilterProxyModel
{
public:
    /** Loads the stored set; a missing or damaged one is replaced by the default, which is stored. */
    explicit SyncFileItemStatusSetSortFilterProxyModel(QObject *parent = nullptr);

    SyncFileItemStatusSet statusSet() const { return _statusSet; }
    /** An equal set changes nothing and announces nothing. */
    void setStatusSet(const SyncFileItemStatusSet &set, bool store);
    void resetToDefault();
    void loadFromSettings();
    void storeToSettings() const;

    /** The statuses whose membership differs from the default; the error group counts once. */
    int activeFilterCount() const;
    /** Every status but NoStatus and Success. */
    static SyncFileItemStatusSet defaultStatusSet();

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    SyncFileItemStatusSet _statusSet = {};
};

} // namespace VXS
