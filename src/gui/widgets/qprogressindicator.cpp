/*
 * Paints a spinning wheel and turns it with the widget's own timer. Each timer event advances the
 * stored angle and requests a repaint; painting only reads the angle, colour and size. A timer id
 * of -1 means stopped, a rule that starting, stopping and changing the delay keep.
 */
#include "qprogressindicator.h"

#include <QtGui/QPainter>

namespace {
constexpr int capsuleCount = 12;
// Times capsuleCount this must be 360, or the wheel shows a gap or an overlap.
constexpr int stepDegrees = 30;
}

QProgressIndicator::QProgressIndicator(QWidget *parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::NoFocus);
}

void QProgressIndicator::startAnimation()
{
    _angle = 0;
    // A second timer would overwrite the id of the first, which could then no longer be killed; a
    // running wheel only returns to angle 0.
    if (_timerId == -1) {
        _timerId = startTimer(_delay, Qt::CoarseTimer);
    }
}

void QProgressIndicator::stopAnimation()
{
    if (_timerId != -1) {
        killTimer(_timerId);
    }
    _timerId = -1;
    update();
}

void QProgressIndicator::setAnimationDelay(int delay)
{
    const bool wasRunning = _timerId != -1;
    if (wasRunning) {
        killTimer(_timerId);
    }
    // A started timer keeps its interval, so a running one is replaced; the angle is kept.
    _delay = delay;
    if (wasRunning) {
        _timerId = startTimer(_delay, Qt::CoarseTimer);
    }
}

void QProgressIndicator::setDisplayedWhenStopped(bool state)
{
    _displayedWhenStopped = state;
    update();
}

void QProgressIndicator::setColor(const QColor &color)
{
    _color = color;
    update();
}

void QProgressIndicator::timerEvent(QTimerEvent *)
{
    _angle = (_angle + stepDegrees) % 360;
    update();
}

QSize QProgressIndicator::sizeHint() const
{
    return QSize(20, 20);
}

int QProgressIndicator::heightForWidth(int w) const
{
    return w;
}

void QProgressIndicator::paintEvent(QPaintEvent *)
{
    if (!_displayedWhenStopped && !isRunning()) {
        return;
    }
    const int side = qMin(width(), height());
    const double outer = (side - 1) * 0.5;
    const int outerRadius = static_cast<int>(outer);
    const int innerRadius = static_cast<int>(outer * 0.38);
    const int capsuleHeight = outerRadius - innerRadius;
    // A side of 20 gives radii 9 and 3, so capsules 6 long and 2 wide.
    const int capsuleWidth = static_cast<int>(capsuleHeight * (side > 32 ? 0.23 : 0.35));
    const int capsuleRadius = capsuleWidth / 2;

    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < capsuleCount; ++i) {
        QColor color = _color;
        // Capsule 0 is opaque and leads; each next one lies 30 degrees behind and is a twelfth
        // fainter, down to 1/12.
        color.setAlphaF(1.0f - (i / static_cast<float>(capsuleCount)));
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.save();
        p.translate(rect().center());
        p.rotate(_angle - i * stepDegrees);
        p.drawRoundedRect(static_cast<int>(-capsuleWidth * 0.5), -outerRadius, capsuleWidth, capsuleHeight, capsuleRadius, capsuleRadius);
        p.restore();
    }
}
