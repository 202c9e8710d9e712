#pragma once

#include "gui/tessaryngui_export.h"

#include <QtWidgets/QWidget>

class QPainter;

namespace VXS {

/**
 * The miniature window drawn on a theme card. Light and dark show a window
 * with a sidebar and a content panel in their colours; the system one shows
 * two dark panels divided by a line, whatever the current scheme, since it
 * stands for a choice the system makes. A selected miniature carries a check
 * mark. Mouse events pass through to the card.
 */
class TESSARYN_GUI_EXPORT ThemePreviewWidget : public QWidget
{
    Q_OBJECT

public:
    ThemePreviewWidget(int mode, QWidget *parent = nullptr);

    void setSelected(bool selected);
    bool isSelected() const { return _selected; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void paintWindowFrame(QPainter &painter, const QRectF &area) const;
    void paintSidebarWindow(QPainter &painter, const QRectF &area) const;
    static void paintSplitWindow(QPainter &painter, const QRectF &area);
    static void paintCheckMark(QPainter &painter, const QRectF &area);

    int _mode;
    bool _selected = false;
};

} // namespace VXS
