#pragma once

#include "gui/tessaryngui_export.h"

#include <QtWidgets/QLabel>

namespace VXS {

/**
 * The current folder at the end of the breadcrumb, in bold: it may shrink
 * below its text and then shows the name elided in the middle, keeping the
 * full name in its tooltip and accessible name.
 */
class TESSARYN_GUI_EXPORT BreadcrumbLabel : public QLabel
{
public:
    explicit BreadcrumbLabel(const QString &text, QWidget *parent = nullptr);
    ~BreadcrumbLabel() override;

    QString fullText() const { return _fullText; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QString _fullText;
};

} // namespace VXS
