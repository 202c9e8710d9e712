#pragma once

#include "gui/tessaryngui_export.h"

#include <QtGui/QColor>

class QPalette;
class QWidget;

namespace VXS {

/**
 * Colours chosen for the background they are drawn on, so that text stays
 * readable on the edition's dark pages as on light ones: the contrast ratio of
 * the Web Content Accessibility Guidelines (1 to 21; 4.5 is the least that body
 * text needs).
 */
namespace ReadableColours {
    /** The guidelines' relative luminance, 0 (black) to 1 (white). */
    TESSARYN_GUI_EXPORT double relativeLuminance(const QColor &colour);
    /** The ratio of the lighter colour's luminance to the darker one's, both lifted by 0.05. */
    TESSARYN_GUI_EXPORT double contrastRatio(const QColor &a, const QColor &b);
    /** The text colour of errors on that background: a light red on dark pages, a dark red on light ones. */
    TESSARYN_GUI_EXPORT QColor errorOn(const QColor &background);
    /** Of the two colours, the one that stands out more from the background. */
    TESSARYN_GUI_EXPORT QColor betterOn(const QColor &background, const QColor &first, const QColor &second);
    /** The edition's background of a selected row: a pale green in the light look, a deep one in the dark; the text keeps its colour. */
    TESSARYN_GUI_EXPORT QColor selectedRow(bool dark);
    /** The hint in an empty field: a secondary grey that reads at 4.5:1 on the light and the dark fields. */
    TESSARYN_GUI_EXPORT QColor hintText(bool dark);
    /** The hint in an empty field that cannot be used: fainter, yet 3:1 on the light and the dark fields. */
    TESSARYN_GUI_EXPORT QColor disabledHintText(bool dark);
    /**
     * Gives the field's hint these colours. A style sheet's text colour would
     * give the hint half its strength, too faint to read on a white field, and
     * the same whether the field can be used or not.
     */
    TESSARYN_GUI_EXPORT void setHintColours(QWidget *field, const QColor &hint, const QColor &disabledHint);
    /** Whether a palette is of the dark look: its base is darker than mid-grey. */
    TESSARYN_GUI_EXPORT bool isDark(const QPalette &palette);
}

} // namespace VXS
