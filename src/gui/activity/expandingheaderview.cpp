#include "expandingheaderview.h"

#include "libsync/configfile.h"

#include <QtGui/QAction>
#include <QtWidgets/QMenu>

#include <utility>

namespace VXS {

ExpandingHeaderView::ExpandingHeaderView(const QString &objectName, QWidget *parent)
    : QHeaderView(Qt::Horizontal, parent)
{
    setSectionsClickable(true);
    setHighlightSections(true);
    connect(this, &QHeaderView::sectionCountChanged, this, &ExpandingHeaderView::onSectionCountChanged);
    setObjectName(objectName);
    // Without a model yet, installing the header on its table drops a state
    // restored now: it is applied again when the model's sections arrive.
    if (ConfigFile().restoreGeometryHeader(this) && !model()) {
        _pendingState = saveState();
    }
}

void ExpandingHeaderView::onSectionCountChanged(int, int newCount)
{
    if (newCount > 0 && !_pendingState.isEmpty()) {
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

void ExpandingHeaderView::resizeColumns(bool reset)
{
    int available = width();
    const int defaultSize = defaultSectionSize();
    for (int i = 0; i < count(); ++i) {
        if (i == _expandingColumn || isSectionHidden(i)) {
            continue;
        }
        if (reset) {
            resizeSection(i, defaultSize);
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

void ExpandingHeaderView::resizeEvent(QResizeEvent *event)
{
    QHeaderView::resizeEvent(event);
    resizeColumns(false);
}

} // namespace VXS
