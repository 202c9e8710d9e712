/*
 * Shows a folder name shortened to the width its layout grants.
 */
#include "breadcrumblabel.h"

#include "gui/widgets/plaintooltip.h"

#include <algorithm>

namespace VXS {

BreadcrumbLabel::BreadcrumbLabel(const QString &text, QWidget *parent)
    : QLabel(parent)
    , _fullText(text)
{
    setTextFormat(Qt::PlainText);
    setAccessibleName(text);
    setToolTip(plainToolTip(text));
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    QFont bold = font();
    bold.setWeight(QFont::Bold);
    setFont(bold);
    setText(text);
}

BreadcrumbLabel::~BreadcrumbLabel() = default;

void BreadcrumbLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    // Cut from the full text, so widening restores the name. A width of 100 leaves 92 for the
    // text; below 8 it stays at 0.
    setText(fontMetrics().elidedText(_fullText, Qt::ElideMiddle, std::max(0, width() - 8)));
}

} // namespace VXS
