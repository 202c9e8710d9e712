/*
 * Lays two tool buttons over a line edit and keeps the text clear of them. The constructor creates
 * the buttons and connects their clicks; later changes of text, size or layout direction lead to
 * positionIcons, which moves the buttons and sets the text margins together.
 */
#include "searchfield.h"

#include "browsernames.h"

#include "gui/widgets/pavoroicons.h"

#include <QtCore/QEvent>
#include <QtWidgets/QToolButton>

namespace VXS {

namespace {
constexpr int buttonSize = 28;
constexpr int buttonInset = 8;
constexpr int textMargin = 32;
}

SearchField::SearchField(const QString &searchToolTip, const QString &clearToolTip, QWidget *parent)
    : QLineEdit(parent)
{
    setMinimumHeight(44);
    _searchButton = createButton(BrowserNames::searchIcon, searchToolTip, 19);
    _clearButton = createButton(BrowserNames::clearSearch, clearToolTip, 18);
    // The field starts empty, and textChanged reports only later changes, so the first state is
    // set by hand.
    _clearButton->hide();
    connect(_searchButton, &QToolButton::clicked, this, [this] { setFocus(Qt::MouseFocusReason); });
    connect(_clearButton, &QToolButton::clicked, this, [this] {
        // clear() emits textChanged, whose handler hides this button and frees its margin.
        clear();
        setFocus(Qt::MouseFocusReason);
    });
    connect(this, &QLineEdit::textChanged, this, [this](const QString &text) {
        _clearButton->setVisible(!text.isEmpty());
        positionIcons();
    });
    positionIcons();
}

SearchField::~SearchField() = default;

QToolButton *SearchField::createButton(const QString &objectName, const QString &toolTip, int iconKind)
{
    auto *button = new QToolButton(this);
    button->setObjectName(objectName);
    button->setIcon(PavoroIcons::icon(iconKind));
    button->setIconSize(QSize(18, 18));
    button->setFixedSize(buttonSize, buttonSize);
    button->setAutoRaise(true);
    // The buttons never take the focus themselves, so typing can go on after a click and Tab skips
    // them.
    button->setFocusPolicy(Qt::NoFocus);
    button->setCursor(Qt::PointingHandCursor);
    button->setAccessibleName(toolTip);
    button->setToolTip(toolTip);
    return button;
}

void SearchField::positionIcons()
{
    // An event that arrives before the constructor has made both buttons does nothing.
    if (!_searchButton || !_clearButton) {
        return;
    }
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // In a field 300 wide and 44 high, endX is 300 - 28 - 8 = 264 and y is 8.
    const int endX = width() - buttonSize - buttonInset;
    const int y = (height() - buttonSize) / 2;
    _searchButton->move(rtl ? endX : buttonInset, y);
    _clearButton->move(rtl ? buttonInset : endX, y);
    const int clearMargin = text().isEmpty() ? 0 : textMargin;
    setTextMargins(rtl ? clearMargin : textMargin, 0, rtl ? textMargin : clearMargin, 0);
}

void SearchField::resizeEvent(QResizeEvent *event)
{
    QLineEdit::resizeEvent(event);
    positionIcons();
}

void SearchField::changeEvent(QEvent *event)
{
    QLineEdit::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange) {
        positionIcons();
    }
}

} // namespace VXS
