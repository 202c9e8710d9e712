#include "expandingheaderview.h"

#include "libsync/configfile.h"

#include <QtCore/QScopedValueRollback>
#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QMenu>

#include <utility>

namespace VXS {

ExpandingHeaderView::ExpandingHeaderView(const QString &objectName, QWidget *parent)
    : QHeaderView(Qt::Horizontal, parent)
{
    setSectionsClickable(true);
    setHighlightSections(true);
    connect(this, &QHeaderView::sectionCountChanged, this, &ExpandingHeaderView::onSectionCountChanged);
    connect(this, &QHeaderView::sectionResized, this, &ExpandingHeaderView::onSectionResized);
    _fitTimer = new QTimer(this);
    _fitTimer->setSingleShot(true);
    _fitTimer->setInterval(0);
    connect(_fitTimer, &QTimer::timeout, this, [this] { resizeColumns(false); });
    setObjectName(objectName);
    // Without a model yet, installing the header on its table drops a state
    // restored now: it is applied again when the model's sections arrive.
    const QScopedValueRollback<bool> restoring(_resizing, true);
    if (ConfigFile().restoreGeometryHeader(this) && !model()) {
        _pendingState = saveState();
    }
}

void ExpandingHeaderView::onSectionCountChanged(int, int newCount)
{
    if (newCount > 0 && !_pendingState.isEmpty()) {
        const QScopedValueRollback<bool> restoring(_resizing, true);
        restoreState(std::exchange(_pendingState, {}));
    }
    resizeColumns(false);
}

ExpandingHeaderView::~ExpandingHeaderView()
{
    ConfigFile().saveGeometryHeader(this);
}

void ExpandingHeaderView::setExpandingColumn(int column)
{
    _expandingColumn = column;
}

void ExpandingHeaderView::onSectionResized(int logicalIndex, int, int newSize)
{
    // Only a drag of the section's edge comes here outside our own resizing; hiding gives the size 0.
    if (!_resizing && newSize > 0 && logicalIndex != _expandingColumn) {
        _userSized.insert(logicalIndex);
    }
}

void ExpandingHeaderView::setModel(QAbstractItemModel *newModel)
{
    if (model()) {
        disconnect(model(), nullptr, _fitTimer, nullptr);
    }
    QHeaderView::setModel(newModel);
    if (!newModel) {
        return;
    }
    // New or changed rows may be wider than their column: fit once the changes of this turn are in.
    // A hidden table would measure every row at each change of a sync run (the
    // toolkit measures only the rows in sight of a shown one): it fits once shown.
    auto fitLater = [this] {
        if (isVisible()) {
            _fitTimer->start();
        } else {
            _fitWhenShown = true;
        }
    };
    connect(newModel, &QAbstractItemModel::rowsInserted, _fitTimer, fitLater);
    connect(newModel, &QAbstractItemModel::modelReset, _fitTimer, fitLater);
    connect(newModel, &QAbstractItemModel::layoutChanged, _fitTimer, fitLater);
    connect(newModel, &QAbstractItemModel::dataChanged, _fitTimer, fitLater);
}

int ExpandingHeaderView::contentWidth(int logicalIndex) const
{
    int width = sectionSizeFromContents(logicalIndex).width();
    if (const auto *view = qobject_cast<const QAbstractItemView *>(parentWidget()); view && view->model() == model()) {
        width = std::max(width, view->sizeHintForColumn(logicalIndex));
    }
    return width;
}

void ExpandingHeaderView::resizeColumns(bool reset)
{
    const QScopedValueRollback<bool> resizing(_resizing, true);
    if (reset) {
        _userSized.clear();
    }
    int available = width();
    const int defaultSize = defaultSectionSize();
    for (int i = 0; i < count(); ++i) {
        if (i == _expandingColumn || isSectionHidden(i)) {
            continue;
        }
        if (reset) {
            resizeSection(i, defaultSize);
        }
        if (!_userSized.contains(i)) {
            const int wanted = std::min(contentWidth(i), contentBound);
            if (wanted > sectionSize(i)) {
                resizeSection(i, wanted);
            }
        }
        available -= sectionSize(i);
    }
    // A negative width is ignored by the toolkit: the section then keeps its size.
    resizeSection(_expandingColumn, available);
}

void ExpandingHeaderView::addResetAction(QMenu *menu)
{
    connect(menu->addAction(tr("Reset column sizes")), &QAction::triggered, this, [this] { resizeColumns(true); });
}

void ExpandingHeaderView::showEvent(QShowEvent *event)
{
    QHeaderView::showEvent(event);
    if (std::exchange(_fitWhenShown, false)) {
        _fitTimer->start();
    }
}

void ExpandingHeaderView::resizeEvent(QResizeEvent *event)
{
    QHeaderView::resizeEvent(event);
    resizeColumns(false);
}

} // namespace VXS
