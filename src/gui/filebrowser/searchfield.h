#pragma once

#include "gui/tessaryngui_export.h"

#include <QtWidgets/QLineEdit>

class QToolButton;

namespace VXS {

/**
 * The browser's search line: a search icon at the leading side that focuses
 * the field and a clear button at the trailing side, shown only while there is
 * text. Both sides mirror for right-to-left layouts.
 */
class TESSARYN_GUI_EXPORT SearchField : public QLineEdit
{
public:
    SearchField(const QString &searchToolTip, const QString &clearToolTip, QWidget *parent = nullptr);
    ~SearchField() override;

    /** A 28 x 28 icon button of the field with that name, tooltip and accessible name. */
    QToolButton *createButton(const QString &objectName, const QString &toolTip, int iconKind);
    /** Places both buttons and sets the text margins for the current size, text and direction. */
    void positionIcons();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QToolButton *_searchButton = nullptr;
    QToolButton *_clearButton = nullptr;
};

} // namespace VXS
