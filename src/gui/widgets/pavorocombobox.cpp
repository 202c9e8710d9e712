/*
 * Gives a combo box popup its own look, size and position. showPopup sets the popup window's flags
 * and background before the base class shows it, then placePopup measures the rows and moves the
 * window below or above the box. A dynamic property read at each opening decides whether these
 * steps run. The minimum width logic is separate from the popup and works with or without that
 * property.
 */
#include "pavorocombobox.h"

#include "visiblewindowarea.h"
#include "windowtranslucency.h"

#include <QtCore/QTimer>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLayout>

#include <algorithm>

namespace VXS {

namespace {
    const auto opaquePopupName = QStringLiteral("pavoroOpaqueComboPopup");
    constexpr int popupGap = 4;
    constexpr int minimumPopupWidth = 236;
    // Rows whose delegate gives no height count as one settings row.
    constexpr int fallbackRowHeight = 46;
    constexpr int extraPopupHeight = 10;
}

PavoroComboBox::PavoroComboBox(QWidget *parent)
    : QComboBox(parent)
{
}

void PavoroComboBox::keepItemsWhole(int leastWidth)
{
    // Zero already switches the rule on, since a negative value alone means off; the new minimum
    // reaches the layout through updateGeometry.
    _leastWholeWidth = leastWidth;
    updateGeometry();
}

QSize PavoroComboBox::minimumSizeHint() const
{
    QSize hint = QComboBox::minimumSizeHint();
    if (_leastWholeWidth >= 0) {
        // The size hint measures the items in the style sheet's padding and arrow.
        hint.setWidth(std::max({hint.width(), _leastWholeWidth, sizeHint().width()}));
    }
    return hint;
}

void PavoroComboBox::showPopup()
{
    if (!property("pavoroCombo").toBool()) {
        QComboBox::showPopup();
        return;
    }
    QWidget *popup = view()->window();
    popup->setWindowFlag(Qt::FramelessWindowHint, true);
    // Without a compositor the transparent corners of a rounded popup reach the screen black:
    // there, every popup is opaque and its list square.
    const bool translucency = WindowTranslucency::isAvailable();
    const bool opaque = property("pavoroOpaquePopup").toBool() || !translucency;
    if (!translucency) {
        squareListCorners();
    }
    if (opaque) {
        popup->setPalette(view()->palette());
        popup->setAutoFillBackground(true);
        popup->setObjectName(opaquePopupName);
        popup->setStyleSheet(QStringLiteral("#pavoroOpaqueComboPopup { background: %1; border: none; }")
                                 .arg(view()->palette().color(QPalette::Base).name(QColor::HexRgb)));
    } else if (popup->objectName() == opaquePopupName) {
        popup->setObjectName(QString());
        popup->setStyleSheet(QString());
    }
    // Written in both directions, because the same popup window may have been opened with the
    // other background before.
    popup->setAttribute(Qt::WA_TranslucentBackground, !opaque);

    QComboBox::showPopup();
    if (auto *frame = qobject_cast<QFrame *>(popup)) {
        frame->setFrameShape(QFrame::NoFrame);
    }
    placePopup();
    // The toolkit may still move the popup after this returns.
    QTimer::singleShot(0, this, &PavoroComboBox::placePopup);
}

void PavoroComboBox::squareListCorners()
{
    const QString rule = WindowTranslucency::squareCornersRule(QStringLiteral("QAbstractItemView"));
    // The rule is appended once; without this check the sheet would grow at each opening.
    if (!view()->styleSheet().contains(rule)) {
        view()->setStyleSheet(view()->styleSheet() + rule);
    }
}

// Adds up the visible rows, the margins and a fixed extra: three rows without a height hint give 3
// * 46 + 10 = 148 when the margins are zero. An empty list takes the view's own hint.
int PavoroComboBox::popupHeight(QWidget *popup) const
{
    QAbstractItemModel *itemModel = model();
    const int rows = itemModel ? qMin(maxVisibleItems(), itemModel->rowCount(rootModelIndex())) : 0;
    int sum = 0;
    for (int row = 0; row < rows; ++row) {
        const int hint = view()->sizeHintForRow(row);
        sum += hint < 1 ? fallbackRowHeight : hint;
    }
    if (sum <= 0) {
        return view()->sizeHint().height();
    }
    if (const QLayout *layout = popup->layout()) {
        const QMargins margins = layout->contentsMargins();
        sum += margins.top() + margins.bottom();
    }
    const QMargins viewMargins = view()->contentsMargins();
    return sum + viewMargins.top() + viewMargins.bottom() + extraPopupHeight;
}

void PavoroComboBox::placePopup()
{
    QWidget *popup = view()->window();
    if (!popup->isVisible()) {
        return;
    }
    const QRect area = visibleWindowArea(this);
    // The widest of the three wins, then the area caps it: a box 180 wide still gets a popup of at
    // least 236.
    const int width = qMin(std::max({minimumPopupWidth, view()->minimumWidth(), this->width()}), area.width());
    const int height = qMin(popupHeight(popup), area.height());
    popup->setFixedSize(width, height);

    // Edges taken exclusive: 4 free pixels between box and popup, right edges flush.
    const QRect box(mapToGlobal(QPoint(0, 0)), size());
    int x = layoutDirection() == Qt::RightToLeft ? box.x() + box.width() - width : box.x();
    int y = box.y() + box.height() + popupGap;
    // QRect::bottom() is the last row inside, hence the + 1. With a box at y 900, 40 high, and a
    // popup 200 high, y is 944 and the end 1144; if the area ends at 1080, the popup flips to 900
    // - 4 - 200 = 696.
    if (y + height > area.bottom() + 1) {
        y = box.y() - popupGap - height;
    }
    // The maximum is applied last, so the left and top edges win if the popup does not fit on its
    // chosen side.
    x = qMax(qMin(x, area.right() - width + 1), area.left());
    y = qMax(qMin(y, area.bottom() + 1 - height), area.top());
    popup->move(x, y);
}

} // namespace VXS
