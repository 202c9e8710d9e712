// The details panel and versions of the file browser page.

#include "pavorofilebrowser.h"

#include <QtWidgets/QScrollArea>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QStackedWidget>

namespace VXS {

void PavoroFileBrowser::buildDetailsPanel(QSplitter *content)
{
    _detailsScroll = new QScrollArea(content);
    _detailsScroll->setWidgetResizable(true);
    _detailsStack = new QStackedWidget(_detailsScroll);
    _detailsScroll->setWidget(_detailsStack);
    _detailsScroll->hide();
    content->addWidget(_detailsScroll);
    content->setStretchFactor(1, 0);
}

} // namespace VXS
