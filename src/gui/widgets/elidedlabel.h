#pragma once

#include "gui/tessaryngui_export.h"

#include <QtWidgets/QLabel>

namespace VXS {

/**
 * A label that shortens its text with an ellipsis to the width it gets. The
 * full text is kept, so that widening the label shows more of it again; a new
 * text or mode shows unshortened until the next resize.
 */
class TESSARYN_GUI_EXPORT ElidedLabel : public QLabel
{
    Q_OBJECT

public:
    explicit ElidedLabel(const QString &text, QWidget *parent = nullptr);

    void setText(const QString &text);
    void setElideMode(Qt::TextElideMode elideMode);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QString _text;
    Qt::TextElideMode _elideMode = Qt::ElideNone;
};

} // namespace VXS
