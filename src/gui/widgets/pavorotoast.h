#pragma once

#include "gui/tessaryngui_export.h"

#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtWidgets/QFrame>

class QLabel;
class QToolButton;

namespace VXS {

/**
 * A transient notice inside the bottom-right corner of a window: an icon, one
 * message and a close button. It closes itself after six seconds unless it
 * reports an error, and never while the mouse is over it or its close button
 * has focus. A window shows at most one; a new notice replaces the old one.
 * The toast is a child of the window and deletes itself.
 */
class TESSARYN_GUI_EXPORT PavoroToast : public QFrame
{
    Q_OBJECT

public:
    enum Kind { Information = 0, Success = 1, Error = 2 };
    static constexpr int timeoutMs = 6000;

    /** Shows `message` in the window of `anchor`; a null or hidden anchor and a blank message are ignored. */
    static void show(QWidget *anchor, const QString &message, int kind);
    /** Removes the notice of the anchor's window, if any. */
    static void dismiss(QWidget *anchor);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    PavoroToast(QWidget *anchor, QWidget *window, const QString &message, int kind);

    static void removeToastOf(QWidget *window);
    void buildLayout(const QString &message);
    void applyStyle();
    void updatePosition();
    void restartTimerUnlessError();
    void closeLater();

    int _kind;
    QTimer _timer;
    QLabel *_iconLabel = nullptr;
    QLabel *_messageLabel = nullptr;
    QToolButton *_closeButton = nullptr;
};

} // namespace VXS
