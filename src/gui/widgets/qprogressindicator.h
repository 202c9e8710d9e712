#pragma once

#include "gui/tessaryngui_export.h"

#include <QtGui/QColor>
#include <QtWidgets/QWidget>

/**
 * A spinning wheel of twelve capsules that shows that something is going on.
 * It knows nothing of what it waits for: its owner starts and stops it.
 */
class TESSARYN_GUI_EXPORT QProgressIndicator : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(int delay READ animationDelay WRITE setAnimationDelay)
    Q_PROPERTY(bool displayedWhenStopped READ isDisplayedWhenStopped WRITE setDisplayedWhenStopped)
    Q_PROPERTY(QColor color READ color WRITE setColor)

public:
    explicit QProgressIndicator(QWidget *parent = nullptr);

    int animationDelay() const { return _delay; }
    bool isAnimated() const { return isRunning(); }
    bool isRunning() const { return _timerId != -1; }
    bool isDisplayedWhenStopped() const { return _displayedWhenStopped; }
    QColor color() const { return _color; }
    /** The wheel's rotation in degrees, a multiple of 30. */
    int angle() const { return _angle; }

    QSize sizeHint() const override;
    int heightForWidth(int w) const override;

public Q_SLOTS:
    void startAnimation();
    void stopAnimation();
    void setAnimationDelay(int delay);
    void setDisplayedWhenStopped(bool state);
    void setColor(const QColor &color);

protected:
    void timerEvent(QTimerEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    int _angle = 0;
    int _timerId = -1;
    int _delay = 40;
    bool _displayedWhenStopped = false;
    QColor _color = Qt::black;
};
