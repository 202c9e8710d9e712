#pragma once

#include "gui/tessaryngui_export.h"

#include <QtCore/QAbstractListModel>
#include <QtCore/QList>

namespace VXS::GraphApi {
class Space;
class SpacesManager;
}

namespace VXS::Spaces {

/**
 * One row per space of an account, following the account's spaces manager.
 * The spaces belong to the manager; the model keeps a snapshot of its list,
 * which the manager replaces in the same pass in which it drops a space.
 */
class TESSARYN_GUI_EXPORT SpacesModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Roles {
        AccessibleDescriptionRole = Qt::AccessibleDescriptionRole,
        IsSynced = Qt::UserRole + 1,
        Name,
        Subtitle,
        WebUrl,
        WebDavUrl,
        Priority,
        Enabled,
        Space,
    };
    Q_ENUM(Roles)

    explicit SpacesModel(QObject *parent = nullptr);

    /** Binds the model to the manager for the model's whole life; the manager must not be null. */
    void setSpacesManager(GraphApi::SpacesManager *spacesManager);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    /** The sort key: the personal drive first, the Shares drive second, then by the first letter. */
    static qint64 priorityOf(const GraphApi::Space *space);
    /** The order key of a space or its folder: priority × 100 (wrapping in 32 bits) less the name's first letter in lower case. */
    static qint64 sortKey(quint32 priority, const QString &name);

private:
    void takeSpaces();
    void takeChangedSpace(GraphApi::Space *space);

    GraphApi::SpacesManager *_spacesManager = nullptr;
    QList<GraphApi::Space *> _spaces;
};

} // namespace VXS::Spaces
