#pragma once

#include "gui/tessaryngui_export.h"

#include <QtWidgets/QMenu>

namespace VXS {

/**
 * The pop-up menu of the file browser, the share dialog and the administration
 * page: frameless and translucent, scrolling when taller than the room it has,
 * icons always shown and shortcuts never drawn, and kept inside the visible
 * part of its parent's window. Always built with a parent widget.
 */
class TESSARYN_GUI_EXPORT PavoroMenu : public QMenu
{
public:
    explicit PavoroMenu(QWidget *parent);
    ~PavoroMenu() override;

    /** Shrinks and moves a visible menu into its parent's visible window area. */
    void keepInsideParent();

protected:
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void actionEvent(QActionEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void initStyleOption(QStyleOptionMenuItem *option, const QAction *action) const override;

private:
    bool _keepingInside = false;
};

/** A new menu owned by parent through the object tree. */
TESSARYN_GUI_EXPORT PavoroMenu *createMenu(QWidget *parent);

/** Shrinks and moves widget into the visible area of reference's window, shown or not. */
TESSARYN_GUI_EXPORT void keepInsideScreen(QWidget *widget, const QWidget *reference);

} // namespace VXS
