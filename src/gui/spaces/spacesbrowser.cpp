/*
 * Stacks a SpacesModel, a filtering and sorting proxy, and a QML view that is handed this widget,
 * whose properties expose the proxy and the current space. The constructor builds the chain while
 * it is still empty; setSpacesManager() then supplies pictures and rows. A choice is recorded
 * through setCurrentSpace(), which announces real changes only.
 */
#include "spacesbrowser.h"
#include "ui_spacesbrowser.h"

#include "spaceimageprovider.h"
#include "spacesmodel.h"

#include "libsync/account.h"
#include "libsync/graphapi/space.h"
#include "libsync/graphapi/spacesmanager.h"

#include <QtCore/QSortFilterProxyModel>
#include <QtQml/QQmlEngine>

namespace VXS::Spaces {

namespace {
    /** The spaces that can still become a new sync folder: enabled and not synced yet. */
    class SpaceFilter : public QSortFilterProxyModel
    {
    public:
        using QSortFilterProxyModel::QSortFilterProxyModel;

    protected:
        // Both values come from SpacesModel::data(), so a row is judged again when the model
        // resets or reports that row as changed.
        bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override
        {
            const QModelIndex index = sourceModel()->index(sourceRow, 0, sourceParent);
            if (!index.data(SpacesModel::Enabled).toBool()) {
                return false;
            }
            return !index.data(SpacesModel::IsSynced).toBool();
        }
    };
}

SpacesBrowser::SpacesBrowser(QWidget *parent)
    : QWidget(parent)
    , _ui(new ::Ui::SpacesBrowser)
{
    _ui->setupUi(this);
    _model = new SpacesModel(this);
    _filterModel = new SpaceFilter(this);
    _filterModel->setSourceModel(_model);
    // The keys are signed numbers and the highest comes first: at priority 0, "a" with -97 stands
    // before "b" with -98.
    _filterModel->setSortRole(SpacesModel::Priority);
    _filterModel->sort(0, Qt::DescendingOrder);
    // The model property is CONSTANT, so the proxy must exist before the view loads and reads it.
    _ui->quickWidget->setVXContext(QUrl(QStringLiteral("qrc:/qt/qml/org/Tessaryn/gui/spaces/qml/SpacesView.qml")), this);
    // Keyboard focus given to this widget lands in the QML view.
    setFocusProxy(_ui->quickWidget);
}

SpacesBrowser::~SpacesBrowser()
{
    // Frees only the generated struct of pointers; the child widgets and both models are deleted
    // by their QObject parent.
    delete _ui;
}

void SpacesBrowser::setSpacesManager(GraphApi::SpacesManager *spacesManager)
{
    if (!spacesManager) {
        return;
    }
    // The provider comes first: the cards the model's reset creates ask for their pictures at once.
    _ui->quickWidget->engine()->addImageProvider(QStringLiteral("space"), new SpaceImageProvider(spacesManager));
    _model->setSpacesManager(spacesManager);
}

void SpacesBrowser::setCurrentSpace(GraphApi::Space *space)
{
    // Setting the same space again emits nothing, which keeps a two-way QML binding from looping.
    // Null clears the choice.
    if (_currentSpace != space) {
        _currentSpace = space;
        Q_EMIT currentSpaceChanged(space);
    }
}

void SpacesBrowser::focusNext()
{
    // QWidget keeps this method protected; the wrapper lets QML move the focus out of the view.
    focusNextChild();
}

void SpacesBrowser::focusPrevious()
{
    focusPreviousChild();
}

} // namespace VXS::Spaces
