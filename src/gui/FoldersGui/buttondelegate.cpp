#include "buttondelegate.h"

#include "folderitemdelegate.h"

#include "gui/commonstrings.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStyle>

namespace VXS {

ButtonDelegate::ButtonDelegate(const QString &text, QObject *parent)
    : QStyledItemDelegate(parent)
    , _button(new QPushButton(text))
    , _text(text)
{
    _button->setObjectName(QStringLiteral("buttonDelegateButton"));
    _button->setFocusPolicy(Qt::StrongFocus);
    _button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The button is the menu: no arrow beside the glyph.
    _button->setStyleSheet(QStringLiteral("QPushButton::menu-indicator{width:0px;}"));
    _button->setAccessibleName(QStyledItemDelegate::tr("%1 options button").arg(CommonStrings::spaceLabel()));
    _button->setAccessibleDescription(
        QStyledItemDelegate::tr("Menu button with %1 options. Use the space key to show the menu").arg(CommonStrings::spaceNoun()));
    _button->hide();
}

ButtonDelegate::~ButtonDelegate()
{
    // Once handed out, the editor parent owns the button; a button that no row
    // ever showed has no owner but this delegate.
    if (_button && !_button->parent()) {
        delete _button;
    }
}

void ButtonDelegate::setMenu(QMenu *menu)
{
    if (_button) {
        _button->setMenu(menu);
    }
}

void ButtonDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QStyleOptionViewItem background = FolderItemDelegate::highlighted(option);
    QStyle *style = option.widget ? option.widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &background, painter, option.widget);

    painter->save();
    const bool buttonShown = _button && _button->isVisible() && option.rect.contains(_button->pos());
    if (!index.parent().isValid() && !buttonShown) {
        QFont glyph = painter->font();
        glyph.setWeight(QFont::Bold);
        glyph.setPixelSize(18);
        painter->setFont(glyph);
        painter->setPen(FolderItemDelegate::textColour(option));
        painter->drawText(option.rect, Qt::AlignCenter, _text);
    }
    FolderItemDelegate::drawSeparator(painter, option.rect.bottomLeft(), QPoint(option.rect.right() - 10, option.rect.bottom()));
    painter->restore();
}

QSize ButtonDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QSize base = QStyledItemDelegate::sizeHint(option, index);
    return {(_button ? _button->sizeHint().width() : 0) + 20, base.height()};
}

QWidget *ButtonDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const
{
    if (!_button) {
        return nullptr;
    }
    if (_button->parentWidget() != parent) {
        _button->setParent(parent);
    }
    return _button;
}

void ButtonDelegate::destroyEditor(QWidget *, const QModelIndex &) const
{
    // Every row shares the one button: the view hides it and hands it out again.
}

void ButtonDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // The size the button has in the look it has now: the window's style sheet
    // gives it a smaller one than it had on its own, and the column is made for
    // that one. Never larger than its cell, so that the whole of it shows.
    const QSize size = editor->sizeHint().boundedTo(option.rect.size());
    editor->setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size, option.rect));
}

bool ButtonDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option, const QModelIndex &index)
{
    auto *view = qobject_cast<QAbstractItemView *>(parent());
    if (event->type() == QEvent::MouseButtonRelease && view && _button) {
        if (view->currentIndex() != index) {
            view->setCurrentIndex(index);
        }
        _button->show();
        _button->showMenu();
        return true;
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

} // namespace VXS
