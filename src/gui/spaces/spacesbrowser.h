#pragma once

#include "gui/tessaryngui_export.h"

#include <QtCore/QSortFilterProxyModel>
#include <QtQml/qqmlregistration.h>
#include <QtWidgets/QWidget>

namespace Ui {
class SpacesBrowser;
}

namespace VXS::GraphApi {
class Space;
class SpacesManager;
}

namespace VXS::Spaces {

class SpacesModel;

/**
 * Lets the user pick one space of an account: the spaces that can still
 * become a sync folder, as a list of cards in a QML view, with their pictures
 * served by the image provider "space".
 */
class TESSARYN_GUI_EXPORT SpacesBrowser : public QWidget
{
    Q_OBJECT
    Q_MOC_INCLUDE("libsync/graphapi/space.h")
    Q_PROPERTY(QSortFilterProxyModel *model READ model CONSTANT)
    Q_PROPERTY(VXS::GraphApi::Space *currentSpace READ currentSpace WRITE setCurrentSpace NOTIFY currentSpaceChanged)
    QML_ELEMENT
    QML_UNCREATABLE("C++ only")

public:
    explicit SpacesBrowser(QWidget *parent = nullptr);
    ~SpacesBrowser() override;

    /** Shows the manager's spaces and follows them; a null manager is ignored. Called once per browser. */
    void setSpacesManager(GraphApi::SpacesManager *spacesManager);

    GraphApi::Space *currentSpace() const { return _currentSpace; }
    void setCurrentSpace(GraphApi::Space *space);

    QSortFilterProxyModel *model() const { return _filterModel; }

    Q_INVOKABLE void focusNext();
    Q_INVOKABLE void focusPrevious();

Q_SIGNALS:
    void currentSpaceChanged(VXS::GraphApi::Space *space);

private:
    ::Ui::SpacesBrowser *_ui;
    SpacesModel *_model;
    QSortFilterProxyModel *_filterModel;
    GraphApi::Space *_currentSpace = nullptr;
};

} // namespace VXS::Spaces
