#pragma once

#include "gui/tessaryngui_export.h"

#include <QtWidgets/QLabel>

namespace VXS {

/**
 * The PDF viewer's title: plain text elided in the middle to the label's width,
 * with the whole text in the tooltip and the accessible name.
 */
class TESSARYN_GUI_EXPORT PdfTitleLabel : public QLabel
{
public:
    explicit PdfTitleLabel(QWidget *parent = nullptr);
    ~PdfTitleLabel() override;

    void setFullText(const QString &text);
    QString fullText() const { return _fullText; }
    void updateElidedText();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QString _fullText;
};

} // namespace VXS
