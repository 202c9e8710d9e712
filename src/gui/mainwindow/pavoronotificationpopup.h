#pragma once

#include "gui/tessaryngui_export.h"

#include "notificationrowwidget.h"

#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtWidgets/QFrame>

class QPushButton;

namespace VXS {

class PavoroIncomingSharesNotifier;

/**
 * The bell's popup: the account's incoming shares as they are when it opens,
 * at most 50, with their times renewed each second and "Mark all as read".
 */
class TESSARYN_GUI_EXPORT PavoroNotificationPopup : public QFrame
{
public:
    static constexpr int maximumRows = 50;

    PavoroNotificationPopup(PavoroIncomingSharesNotifier *notifier, const NotificationRowWidget::Activation &activated, QWidget *parent);

    QList<NotificationRowWidget *> rows() const { return _rows; }

    bool eventFilter(QObject *watched, QEvent *event) override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void setupUI();
    void markAllRead(QPushButton *button);
    void moveFocus(bool forward);
    bool handleKey(int key);

    QPointer<PavoroIncomingSharesNotifier> _notifier;
    NotificationRowWidget::Activation _activated;
    QList<NotificationRowWidget *> _rows;
};

/** The header popups' rounded frame: a 1-pixel outline around the fill. */
TESSARYN_GUI_EXPORT void paintPopupFrame(QWidget *popup, const QColor &fill, const QColor &outline);

} // namespace VXS
