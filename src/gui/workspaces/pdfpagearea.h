#pragma once

#include "gui/tessaryngui_export.h"

#include <QtWidgets/QAbstractScrollArea>

#include <functional>

class QPainter;

namespace VXS {

/**
 * The scroll area of the PDF viewer. It keeps no content of its own: every
 * paint asks its owner to draw the pages for the scroll bars' current values,
 * so scrolling only repaints and documents of any height fit the bars' range.
 */
class TESSARYN_GUI_EXPORT PdfPageArea : public QAbstractScrollArea
{
public:
    explicit PdfPageArea(QWidget *parent = nullptr);
    ~PdfPageArea() override;

    std::function<void(QPainter &)> paintCallback;

protected:
    void paintEvent(QPaintEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
};

} // namespace VXS
