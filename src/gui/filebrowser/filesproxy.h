#pragma once

#include "gui/tessaryngui_export.h"

#include <QtCore/QSortFilterProxyModel>

namespace VXS {

/**
 * Sorts and filters the browser's file rows: folders always before files, the
 * recently opened first in the "recent" sort, and in the Shares section the
 * type, hidden-share and sharer filters before the search text.
 * The browser sets the state and then re-filters or re-sorts.
 */
class TESSARYN_GUI_EXPORT FilesProxy : public QSortFilterProxyModel
{
public:
    enum TypeFilter { AllItems = 0, FilesOnly = 1, FoldersOnly = 2 };

    explicit FilesProxy(QObject *parent);
    ~FilesProxy() override;

    bool recentFirst() const { return _recentFirst; }
    /** Stores the value and sorts again. */
    void setRecentFirst(bool on);
    bool sharesSection() const { return _sharesSection; }
    /** Stores the value and filters again; so does setTypeFilter. */
    void setSharesSection(bool on);
    int typeFilter() const { return _typeFilter; }
    void setTypeFilter(int filter);
    /** Filters again only when one of the three changes. */
    void setShareFilter(bool hiddenFilterActive, bool showHidden, const QString &sharerId);
    bool hiddenFilterActive() const { return _hiddenFilterActive; }
    void setHiddenFilterActive(bool on) { _hiddenFilterActive = on; }
    bool showHidden() const { return _showHidden; }
    void setShowHidden(bool on) { _showHidden = on; }
    QString sharerFilter() const { return _sharerFilter; }
    void setSharerFilter(const QString &sharerId) { _sharerFilter = sharerId; }

    /** Applies changed filter members. */
    void refilter() { invalidateFilter(); }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;

private:
    bool _recentFirst = false;
    bool _sharesSection = false;
    int _typeFilter = AllItems;
    bool _hiddenFilterActive = false;
    bool _showHidden = false;
    QString _sharerFilter;
};

} // namespace VXS
