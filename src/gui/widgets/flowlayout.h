#pragma once

#include "gui/tessaryngui_export.h"

#include <QtWidgets/QLayout>

namespace VXS {

/**
 * A row of widgets that goes on onto further lines where the width given to it
 * is too small for all of them, each widget at its preferred width, so that
 * none is squeezed below its text. The trailing widget stands at the right
 * end of the line it falls on. In a line, a widget added with Qt::AlignBottom
 * (a field with its label above it) stands on the line's bottom; the others are
 * centred on the height of the tallest of them, at the same bottom.
 */
class TESSARYN_GUI_EXPORT FlowLayout : public QLayout
{
    Q_OBJECT
public:
    explicit FlowLayout(QWidget *parent = nullptr);
    ~FlowLayout() override;

    void setHorizontalSpacing(int spacing) { _horizontalSpacing = spacing; }
    void setVerticalSpacing(int spacing) { _verticalSpacing = spacing; }

    void addWidget(QWidget *widget, Qt::Alignment alignment = {});
    /** Adds the widget that stands at the right end of its line. */
    void addTrailingWidget(QWidget *widget, Qt::Alignment alignment = {});

    void addItem(QLayoutItem *item) override;
    int count() const override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;

    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect &rect) override;

private:
    /** Places the items in the rectangle, or only measures; returns the height they take. */
    int arrange(const QRect &rect, bool place) const;
    void placeLine(const QList<QLayoutItem *> &line, int left, int right, int top, int height) const;

    QList<QLayoutItem *> _items;
    QLayoutItem *_trailing = nullptr;
    int _horizontalSpacing = 10;
    int _verticalSpacing = 10;
};

} // namespace VXS
