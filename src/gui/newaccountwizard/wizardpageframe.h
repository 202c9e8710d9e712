#pragma once

#include "gui/tessaryngui_export.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QFont>

class QLabel;
class QVBoxLayout;
class QWidget;

namespace VXS {

/**
 * The frame every page of the new-account wizard shares: the logos, the error
 * label and a layout that keeps the block of widgets in the vertical middle,
 * 50 pixels from the sides.
 *
 *     auto *layout = WizardPageFrame::beginLayout(WizardPageFrame::createHeaderLogo(page, name));
 *     layout->addWidget(...);
 *     WizardPageFrame::finishLayout(page, layout);
 */
class TESSARYN_GUI_EXPORT WizardPageFrame
{
    Q_DECLARE_TR_FUNCTIONS(WizardPageFrame)

public:
    /** The theme's header logo at 200 × 100. */
    static QLabel *createHeaderLogo(QWidget *page, const QString &accessibleName);
    /** The organisation's additional logo at 100 × 52; null when the theme has none. */
    static QLabel *createFooterLogo(QWidget *page);
    /**
     * The red, selectable, word-wrapped error text, in a red that stays
     * readable on the page's background. Always plain text: the
     * errors carry what servers and the user sent, which must never be read as markup.
     */
    static QLabel *createErrorLabel(QWidget *page);

    /** A new page layout: the upper stretch, the header logo and the space below it. */
    static QVBoxLayout *beginLayout(QLabel *headerLogo);
    /** The font of the widget at that pixel size and weight. */
    static void setFontPixelSize(QWidget *widget, int pixelSize, QFont::Weight weight = QFont::Normal);
    /** Text fields of the wizard are drawn in the button colours. */
    static void applyFieldPalette(QWidget *field);

    /** Adds the footer logo (when the theme has one) and the lower stretch, and sets the layout on the page. */
    static void finishLayout(QWidget *page, QVBoxLayout *layout);
};

} // namespace VXS
