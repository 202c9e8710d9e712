#pragma once

#include "gui/tessaryngui_export.h"

#include "protocolitem.h"
#include "ringbuffer.h"

#include <QtCore/QAbstractTableModel>

#include <functional>

namespace VXS {

/**
 * The rows of an activity table, oldest first, at most a fixed number: when the
 * model is full each new row first pushes out row 0, announced as an ordinary
 * removal and insertion so that views and proxies never see a reset on the way.
 */
class TESSARYN_GUI_EXPORT ProtocolItemModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum ProtocolItemRole {
        Action,
        File,
        Folder,
        Size,
        Account,
        Time,
        Status,
        ColumnCount,
    };
    Q_ENUM(ProtocolItemRole)

    /** The issue mode only changes the first column's header. */
    ProtocolItemModel(quint32 capacity, bool issueMode, QObject *parent = nullptr);

    void addProtocolItem(ProtocolItem &&row);
    /**
     * Adds the row unless a row of the same folder, status, path and message is
     * held already; that row then takes the new one's place (and so its time).
     */
    void addOrRefreshProtocolItem(ProtocolItem &&row);
    /** Drops every row the predicate accepts, with one reset; nothing at all when the model is empty. */
    void remove_if(const std::function<bool(const ProtocolItem &)> &predicate);

    /** The row of an index of this model; valid until the model next changes. */
    const ProtocolItem &protocolItem(const QModelIndex &index) const;
    bool isModelFull() const;
    /** A copy of the row store, to scan every row without indexes. */
    RingBuffer rawData() const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QVariant displayData(const ProtocolItem &row, int column) const;
    QVariant underlyingData(const ProtocolItem &row, int column) const;
    static QString accountName(const ProtocolItem &row);

    RingBuffer _data;
    bool _issueMode;
};

} // namespace VXS
