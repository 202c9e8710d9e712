#pragma once

#include "sharepopuplistview.h"

#include <QtCore/QPointer>

namespace VXS {

/**
 * The sharee suggestions under the share dialog's search field. It places
 * itself after every move, resize and show: as wide as the field, 4 px below
 * it, or above it when there is no room below inside the visible part of the
 * window, right-aligned in right-to-left layouts. Created without a parent:
 * the completer that shows it owns it.
 */
class TESSARYN_GUI_EXPORT ShareRecipientPopup : public SharePopupListView
{
    Q_OBJECT

public:
    static constexpr int rowHeight = 52;
    static constexpr int visibleRows = 6;
    static constexpr int gap = 4;

    ShareRecipientPopup(QWidget *anchor, const QColor &background);

    /** The field's width (236 once it is gone); as high as at most six rows, 0 without rows. */
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    /** Sizes and places the visible popup at its field; nothing once the field is gone. */
    void positionPopup();

protected:
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QPointer<QWidget> _anchor;
    bool _positioning = false;
};

} // namespace VXS
