/*
 * Shows a manager's spaces as rows and computes the key they are sorted by. setSpacesManager()
 * fills the snapshot and then connects two signals: updated leads to a full reset if the list
 * differs, spaceChanged to a refresh of one row. data() reads the space objects at each call, so
 * only the list of pointers is kept, not their contents.
 */
#include "spacesmodel.h"

#include "gui/folders/folderman.h"

#include "libsync/account.h"
#include "libsync/graphapi/space.h"
#include "libsync/graphapi/spacesmanager.h"

namespace VXS::Spaces {

SpacesModel::SpacesModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

void SpacesModel::setSpacesManager(GraphApi::SpacesManager *spacesManager)
{
    _spacesManager = spacesManager;
    beginResetModel();
    // The list is swapped between begin and end of the reset, so views never see a row count that
    // disagrees with the rows.
    _spaces = _spacesManager->spaces();
    endResetModel();
    // Each call adds connections, so a model is bound only once.
    connect(_spacesManager, &GraphApi::SpacesManager::updated, this, &SpacesModel::takeSpaces);
    connect(_spacesManager, &GraphApi::SpacesManager::spaceChanged, this, &SpacesModel::takeChangedSpace);
}

void SpacesModel::takeSpaces()
{
    const QList<GraphApi::Space *> spaces = _spacesManager->spaces();
    // The same list keeps the view's selection and scroll position.
    if (spaces == _spaces) {
        return;
    }
    beginResetModel();
    _spaces = spaces;
    endResetModel();
}

void SpacesModel::takeChangedSpace(GraphApi::Space *space)
{
    const auto row = _spaces.indexOf(space);
    if (row >= 0) {
        // A space outside the snapshot has row -1 and is ignored. The empty role list means that
        // all roles may have changed, so a proxy filters and sorts the row anew.
        const QModelIndex changed = index(static_cast<int>(row), 0);
        Q_EMIT dataChanged(changed, changed, {});
    }
}

int SpacesModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: only the invalid root index has rows.
    return parent.isValid() ? 0 : static_cast<int>(_spaces.size());
}

QVariant SpacesModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= _spaces.size()) {
        return {};
    }
    GraphApi::Space *space = _spaces.at(index.row());
    switch (role) {
    case AccessibleDescriptionRole:
        // The two-argument arg() replaces both markers in one pass, so a "%2" inside a display
        // name stays as text.
        return QStringLiteral("%1,%2").arg(space->displayName(), space->description());
    case IsSynced:
        // Without a folder manager, a space counts as not synced.
        return FolderMan::instance() && FolderMan::instance()->isSpaceSynced(space);
    case Name:
        return space->displayName();
    case Subtitle:
        return space->description();
    case WebUrl:
        return space->webUrl();
    case WebDavUrl:
        return space->webDavUrl();
    case Priority:
        return priorityOf(space);
    case Enabled:
        return !space->disabled();
    case Space:
        return QVariant::fromValue(space);
    default:
        return {};
    }
}

QHash<int, QByteArray> SpacesModel::roleNames() const
{
    // Only these roles have names for QML; sorting and filtering in C++ use the others by number.
    return {
        {Name, QByteArrayLiteral("name")},
        {Subtitle, QByteArrayLiteral("subtitle")},
        {Space, QByteArrayLiteral("space")},
        {AccessibleDescriptionRole, QByteArrayLiteral("accessibleDescription")},
    };
}

qint64 SpacesModel::priorityOf(const GraphApi::Space *space)
{
    return sortKey(space->sortPriority(), space->displayName());
}

qint64 SpacesModel::sortKey(quint32 priority, const QString &name)
{
    // Lower case makes "Apple" and "apple" both count as 97; an empty name counts as 0.
    const qint64 firstLetter = name.isEmpty() ? 0 : name.at(0).toLower().unicode();
    // The product is unsigned 32-bit, as the manager gives it; only the difference may be negative.
    const quint32 weighted = priority * 100u;
    // Widening before the subtraction keeps the sign: priority 2 with "Beta" gives 200 - 98 = 102,
    // and priority 0 gives -98 instead of a huge unsigned number.
    return static_cast<qint64>(weighted) - firstLetter;
}

} // namespace VXS::Spaces
