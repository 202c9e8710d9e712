/*
 * Feeds an activity table from a ring buffer: model row i is buffer row i, counted from the
 * oldest. A change of the buffer is either wrapped in Qt's begin and end calls or followed by
 * dataChanged, because attached proxies keep their own row mappings. Reading goes through data,
 * which checks the index, fetches the row and hands it to displayData for the text on screen or to
 * underlyingData for the values that sorting and filtering compare.
 */
#include "protocolitemmodel.h"

#include "gui/folders/folder.h"
#include "models.h"

#include "common/utility.h"
#include "libsync/account.h"
#include "libsync/progressdispatcher.h"
#include "resources/resources.h"

#include <QtGui/QIcon>

#include <array>

namespace VXS {

namespace {
    // Widths, in characters, of the columns in copied text.
    constexpr std::array<int, ProtocolItemModel::ColumnCount> copyWidths = {15, 64, 30, 6, 20, 20, 20};

    QString statusIconName(SyncFileItem::Status status)
    {
        // The four error statuses return first, so they get the error icon whatever isWarningKind
        // says of them; what neither test catches counts as ok.
        switch (status) {
        case SyncFileItem::FatalError:
        case SyncFileItem::NormalError:
        case SyncFileItem::DetailError:
        case SyncFileItem::BlacklistedError:
            return QStringLiteral("states/error");
        default:
            break;
        }
        if (Progress::isWarningKind(status) || status == SyncFileItem::Excluded) {
            return QStringLiteral("states/information");
        }
        return QStringLiteral("states/ok");
    }
}

ProtocolItemModel::ProtocolItemModel(quint32 capacity, bool issueMode, QObject *parent)
    : QAbstractTableModel(parent)
    , _data(capacity)
    , _issueMode(issueMode)
{
}

// With a capacity of 3 and rows 0 to 2 held, row 0 is dropped, the other two become rows 0 and 1,
// and the new one is inserted as row 2.
void ProtocolItemModel::addProtocolItem(ProtocolItem &&row)
{
    if (_data.isFull()) {
        beginRemoveRows(QModelIndex(), 0, 0);
        _data.popFront();
        endRemoveRows();
    }
    // Read after the removal, because the insertion must be announced for the row number that is
    // free then: capacity - 1 if the model was full.
    const int n = static_cast<int>(_data.size());
    beginInsertRows(QModelIndex(), n, n);
    _data.pushBack(std::move(row));
    endInsertRows();
}

// Scans from the oldest row, so the cost grows with the rows held. A refreshed row keeps its row
// number and only dataChanged goes out; listeners to rowsInserted hear nothing of it.
void ProtocolItemModel::addOrRefreshProtocolItem(ProtocolItem &&row)
{
    for (quint32 i = 0; i < _data.size(); ++i) {
        const ProtocolItem &held = _data.at(i);
        // Time and size are left out of the comparison: a row that differs only there is the same
        // report.
        if (held.folder() == row.folder() && held.status() == row.status() && held.path() == row.path() && held.message() == row.message()) {
            _data.replace(i, std::move(row));
            const int r = static_cast<int>(i);
            Q_EMIT dataChanged(index(r, 0), index(r, ColumnCount - 1));
            return;
        }
    }
    addProtocolItem(std::move(row));
}

void ProtocolItemModel::remove_if(const std::function<bool(const ProtocolItem &)> &predicate)
{
    if (_data.isEmpty()) {
        return;
    }
    // The predicate runs while the reset is open, so it must judge by the row alone and not call
    // back into the model. The reset also takes place when no row matches.
    beginResetModel();
    _data = _data.filtered(predicate);
    endResetModel();
}

const ProtocolItem &ProtocolItemModel::protocolItem(const QModelIndex &index) const
{
    // Proxy indexes have to be mapped to this model first: the buffer takes the row number modulo
    // its capacity, so a foreign index would quietly give some other row.
    Q_ASSERT(index.model() == this);
    return _data.at(static_cast<quint32>(index.row()));
}

bool ProtocolItemModel::isModelFull() const
{
    return _data.isFull();
}

RingBuffer ProtocolItemModel::rawData() const
{
    return _data;
}

int ProtocolItemModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(_data.size());
}

int ProtocolItemModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ProtocolItemModel::data(const QModelIndex &index, int role) const
{
    // Also turns away indexes of another model or past the last row, which protocolItem relies on.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const ProtocolItem &row = protocolItem(index);
    switch (role) {
    case Qt::DisplayRole:
        return displayData(row, index.column());
    case Models::UnderlyingDataRole:
        return underlyingData(row, index.column());
    case Qt::DecorationRole:
        if (index.column() == Action) {
            return Resources::getCoreIcon(statusIconName(row.status()));
        }
        return {};
    default:
        return {};
    }
}

QVariant ProtocolItemModel::displayData(const ProtocolItem &row, int column) const
{
    switch (column) {
    case Action:
        return row.message();
    case File:
        return Utility::fileNameForGuiUse(row.path());
    case Folder:
        return row.folder() ? row.folder()->shortGuiLocalPath() : QString();
    case Size:
        // An invalid value leaves the cell blank where a size means nothing for the item.
        return row.isSizeRelevant() ? QVariant(Utility::octetsToString(row.size())) : QVariant();
    case Account:
        return accountName(row);
    case Time:
        return row.timestamp().toLocalTime();
    case Status:
        return Utility::enumToDisplayName(row.status());
    default:
        return {};
    }
}

// Gives comparable values: the size in bytes even where the display is blank, the time as stored,
// the status as a number. Compared as text, a size of 10 would sort before 9.
QVariant ProtocolItemModel::underlyingData(const ProtocolItem &row, int column) const
{
    switch (column) {
    case Action:
        return row.message();
    case File:
        return row.path();
    case Folder:
        return row.folder() ? row.folder()->path() : QString();
    case Size:
        return row.size();
    case Account:
        return accountName(row);
    case Time:
        return row.timestamp();
    case Status:
        return static_cast<int>(row.status());
    default:
        return {};
    }
}

// Inside this class the name Account means the column, not the account type, hence the auto.
QString ProtocolItemModel::accountName(const ProtocolItem &row)
{
    // The folder holds its account state by a guarded pointer: either may be gone.
    const auto *account = row.account();
    return account ? account->displayNameWithHost() : QString();
}

QVariant ProtocolItemModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Bounds the section before copyWidths is indexed below; the vertical header also ends here
    // and gets Qt's row numbers.
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount) {
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    if (role == Models::StringFormatWidthRole) {
        // The widths stand in the order of the column enum, so both must change together: File,
        // column 1, gets 64.
        return copyWidths[section];
    }
    if (role != Qt::DisplayRole) {
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    switch (section) {
    case Action:
        return _issueMode ? tr("Issues") : tr("Action");
    case File:
        return tr("File");
    case Folder:
        return tr("Folder");
    case Size:
        return tr("Size");
    case Account:
        return tr("Account");
    case Time:
        return tr("Time");
    case Status:
        return tr("Status");
    default:
        return {};
    }
}

} // namespace VXS
