#pragma once

#include "gui/tessaryngui_export.h"

#include <QtGui/QColor>
#include <QtWidgets/QListView>

namespace VXS {

/**
 * The opaque, rounded popup list of the share dialog: the list of a role combo
 * and, through ShareRecipientPopup, the sharee suggestions. It fills itself
 * with one fixed colour, so that it never shows through on platforms that
 * draw popups translucent.
 */
class TESSARYN_GUI_EXPORT SharePopupListView : public QListView
{
    Q_OBJECT

public:
    static constexpr int popupWidth = 236;
    static constexpr int rowHeight = 46;
    static constexpr int visibleRows = 2;
    static constexpr int padding = 10;

    SharePopupListView(QWidget *parent, const QColor &background);

    /** 236 wide, as high as at most two rows (two without a model). */
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    /** Fills the list and its rows' palette with another colour, for a new look. */
    void setBackground(const QColor &background);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor _background;
};

} // namespace VXS
