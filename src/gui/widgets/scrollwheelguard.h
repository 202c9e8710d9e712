#pragma once

#include "gui/tessaryngui_export.h"

#include <QtCore/QObject>

class QWheelEvent;
class QWidget;

namespace VXS {

/**
 * One event filter for the whole application: a mouse wheel turned over a
 * combo box, spin box or slider changes its value only while that control has
 * the keyboard focus. Otherwise the turn goes on to the scroll area the
 * control sits in, so a page scrolls past its controls instead of changing
 * each one that passes under the pointer; outside a scroll area it does
 * nothing. Turning the wheel over such a control no longer gives it the
 * focus either (Qt::WheelFocus becomes Qt::StrongFocus): a click or Tab does.
 *
 *     ScrollWheelGuard::install(); // once, at the start of the application
 */
class TESSARYN_GUI_EXPORT ScrollWheelGuard : public QObject
{
    Q_OBJECT

public:
    /** Installs the guard on the running application; later calls do nothing. */
    static void install();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit ScrollWheelGuard(QObject *parent);

    static bool isValueControl(const QWidget *widget);
    static void scrollEnclosingArea(QWidget *control, const QWheelEvent &wheel);
};

} // namespace VXS
