#include "pdftitlelabel.h"

#include <QtGui/QFontMetrics>

namespace VXS {

PdfTitleLabel::PdfTitleLabel(QWidget *parent)
    : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setMinimumWidth(60);
}

PdfTitleLabel::~PdfTitleLabel() = default;

void PdfTitleLabel::setFullText(const QString &text)
{
    _fullText = text;
    setAccessibleName(text);
    // File names may hold markup characters; the tooltip is rich text, so they are escaped.
    setToolTip(QStringLiteral("<qt>%1</qt>").arg(text.toHtmlEscaped()));
    updateElidedText();
}

void PdfTitleLabel::updateElidedText()
{
    setText(QFontMetrics(font()).elidedText(_fullText, Qt::ElideMiddle, width()));
}

void PdfTitleLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    updateElidedText();
}

} // namespace VXS
