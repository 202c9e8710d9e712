/*
 * Shows a short notice in the lower right corner of a window, at most one per window. The static
 * show removes the previous toast, found by its object name, and creates a new one as a child of
 * the window. An event filter on the window, the anchor and the close button then repositions,
 * recolours or closes the toast, while a timer closes it unless it reports an error. The pointer
 * or the keyboard focus on the toast stops that timer, and closing goes through closeLater, which
 * leaves the deletion to the event loop.
 */
#include "pavorotoast.h"

#include "pavoroicons.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QAccessible>
#include <QtGui/QGuiApplication>
#include <QtGui/QPalette>
#include <QtWidgets/QGraphicsDropShadowEffect>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QToolButton>

namespace VXS {

namespace {
    const auto toastName = QStringLiteral("pavoroToast");

    QString kindName(int kind)
    {
        switch (kind) {
        case PavoroToast::Success:
            return QStringLiteral("success");
        case PavoroToast::Error:
            return QStringLiteral("error");
        // An unknown kind counts as information; applyStyle treats it the same way, with the muted
        // colour.
        default:
            return QStringLiteral("information");
        }
    }

    struct ToastColours
    {
        QString background;
        QString border;
        QString text;
        QString closeHover;
        QString muted;
        QString success;
        QString error;
    };

    ToastColours toastColours(bool dark)
    {
        if (dark) {
            return {QStringLiteral("#303632"), QStringLiteral("#4B554E"), QStringLiteral("#EDF2F0"), QStringLiteral("#424B45"),
                QStringLiteral("#B3C1BA"), QStringLiteral("#69D99A"), QStringLiteral("#FF9B93")};
        }
        return {QStringLiteral("#FFFFFF"), QStringLiteral("#E5E9EC"), QStringLiteral("#102A43"), QStringLiteral("#F0F3F5"),
            QStringLiteral("#526780"), QStringLiteral("#16804A"), QStringLiteral("#C03D35")};
    }
}

void PavoroToast::show(QWidget *anchor, const QString &message, int kind)
{
    if (!anchor || message.trimmed().isEmpty() || !anchor->isVisible()) {
        return;
    }
    QWidget *window = anchor->window();
    // Has to come before the new toast is built, which takes the same object name and would be
    // found by the search as well.
    removeToastOf(window);
    auto *toast = new PavoroToast(anchor, window, message, kind);
    // The static show of this class hides the inherited one, so the base class is named.
    toast->QWidget::show();
    toast->raise();
    // Tells assistive technology about the message, since the toast does not take the focus.
    QAccessibleEvent alert(toast, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}

void PavoroToast::dismiss(QWidget *anchor)
{
    if (anchor) {
        removeToastOf(anchor->window());
    }
}

void PavoroToast::removeToastOf(QWidget *window)
{
    // The search stays at direct children, where the constructor puts the toast, and does not
    // reach into nested widgets.
    auto *old = window->findChild<QFrame *>(toastName, Qt::FindDirectChildrenOnly);
    if (!old) {
        return;
    }
    old->hide();
    // The old toast lives until the event loop runs: no later search may find it.
    old->setObjectName(QString());
    old->deleteLater();
}

PavoroToast::PavoroToast(QWidget *anchor, QWidget *window, const QString &message, int kind)
    : QFrame(window)
    , _kind(kind)
    , _timer(this)
{
    setObjectName(toastName);
    setProperty("noticeKind", kindName(kind));
    setAccessibleName(message);
    setAccessibleDescription(QCoreApplication::translate("PavoroToast", "Notification"));
    setAttribute(Qt::WA_StyledBackground);
    setFocusPolicy(Qt::NoFocus);

    buildLayout(message);

    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(16);
    shadow->setOffset(0, 3);
    shadow->setColor(QColor(0, 0, 0, 35));
    setGraphicsEffect(shadow);

    _timer.setSingleShot(true);
    _timer.setInterval(timeoutMs);
    connect(&_timer, &QTimer::timeout, this, &PavoroToast::closeLater);
    restartTimerUnlessError();

    window->installEventFilter(this);
    // If the anchor is the window, the filter is already installed and the toast is destroyed with
    // its parent. Any other anchor can go away while the window stays, and the toast then closes
    // with it.
    if (anchor != window) {
        anchor->installEventFilter(this);
        connect(anchor, &QObject::destroyed, this, &PavoroToast::closeLater);
    }

    // The order counts: the style sheet sets the font size and the border, on which the height
    // measured by updatePosition depends. Both need the widgets made by buildLayout.
    applyStyle();
    updatePosition();
}

void PavoroToast::buildLayout(const QString &message)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 10, 12, 10);
    layout->setSpacing(10);

    _iconLabel = new QLabel(this);
    _iconLabel->setFixedSize(20, 20);
    _iconLabel->setAlignment(Qt::AlignCenter);
    layout->addWidget(_iconLabel, 0, Qt::AlignVCenter);

    _messageLabel = new QLabel(message, this);
    _messageLabel->setObjectName(QStringLiteral("pavoroToastMessage"));
    // Markup in a message is shown as literal text and not interpreted.
    _messageLabel->setTextFormat(Qt::PlainText);
    _messageLabel->setWordWrap(true);
    _messageLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    _messageLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    layout->addWidget(_messageLabel, 1, Qt::AlignVCenter);

    _closeButton = new QToolButton(this);
    _closeButton->setObjectName(QStringLiteral("pavoroToastClose"));
    const QString dismissText = QCoreApplication::translate("PavoroToast", "Dismiss notification");
    _closeButton->setAccessibleName(dismissText);
    _closeButton->setToolTip(dismissText);
    _closeButton->setCursor(Qt::PointingHandCursor);
    _closeButton->setFixedSize(24, 24);
    _closeButton->setFocusPolicy(Qt::StrongFocus);
    // Lets eventFilter see the button's focus changes, which stop and restart the timer.
    _closeButton->installEventFilter(this);
    connect(_closeButton, &QToolButton::clicked, this, &PavoroToast::closeLater);
    layout->addWidget(_closeButton, 0, Qt::AlignVCenter);
}

void PavoroToast::applyStyle()
{
    // Read afresh on every call, because eventFilter runs this method again when the window's
    // palette changes.
    const bool dark = QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
    const ToastColours colours = toastColours(dark);
    setStyleSheet(QStringLiteral("QFrame#pavoroToast { background: %1; border: 1px solid %2; border-radius: 12px; }"
                                 "QLabel#pavoroToastMessage { color: %3; background: transparent; border: none; font-size: 13px; font-weight: 500; }"
                                 "QToolButton#pavoroToastClose { background: transparent; border: none; border-radius: 5px; padding: 0; }"
                                 "QToolButton#pavoroToastClose:hover { background: %4; }"
                                 "QToolButton#pavoroToastClose:focus { border: 1px solid %5; }")
                      .arg(colours.background, colours.border, colours.text, colours.closeHover, colours.muted));

    // Kind 47 is a tick and kind 42 a ring with an "i". Errors and information share the latter
    // and differ only in colour.
    const int glyph = _kind == Success ? 47 : 42;
    const QString glyphColour = _kind == Success ? colours.success : _kind == Error ? colours.error : colours.muted;
    // A pixmap keeps the colour it was drawn with, so it has to be drawn again for a new palette.
    _iconLabel->setPixmap(PavoroIcons::Engine(glyph, false, QColor(glyphColour)).pixmap(QSize(20, 20), QIcon::Normal, QIcon::Off));

    _closeButton->setIcon(PavoroIcons::icon(18, false, QColor(colours.muted)));
    _closeButton->setIconSize(QSize(18, 18));
}

void PavoroToast::updatePosition()
{
    // Leaves 16 pixels free on each side. In a window of 800 x 600 the area is 768 x 568 from (16,
    // 16) with its right edge at 783; a toast 400 wide then starts at 783 - 400 + 1 = 384.
    const QRect area = parentWidget()->contentsRect().adjusted(16, 16, -16, -16);
    const int width = qMax(1, qMin(area.width(), 400));
    setFixedWidth(width);
    // The wrapped text needs a height that depends on the width, so the width is settled first.
    // The result is at least 48, but the window's area caps it, and never below 1 in a tiny
    // window.
    const int height = qMin(qMax(layout()->heightForWidth(width), 48), qMax(area.height(), 1));
    resize(width, height);
    move(area.right() - width + 1, area.bottom() - height + 1);
}

// Starting a running timer begins the full interval again. An error has no time limit and stays
// until something closes it.
void PavoroToast::restartTimerUnlessError()
{
    if (_kind != Error) {
        _timer.start();
    }
}

// Runs from the toast's own button, timer and event filter, so it must not delete the object at
// once. Calling it twice changes nothing more.
void PavoroToast::closeLater()
{
    hide();
    deleteLater();
}

bool PavoroToast::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::FocusIn:
        if (watched == _closeButton) {
            _timer.stop();
        }
        break;
    case QEvent::FocusOut:
        if (watched == _closeButton) {
            restartTimerUnlessError();
        }
        break;
    // Not tied to one watched object: hiding the window, the anchor or the close button closes the
    // toast. Hiding the toast hides its button too, so this can run again from within closeLater.
    case QEvent::Hide:
    case QEvent::Close:
        closeLater();
        break;
    case QEvent::Resize:
        // The position depends on the window alone, so a resized anchor is ignored.
        if (watched == parentWidget()) {
            updatePosition();
        }
        break;
    case QEvent::PaletteChange:
        if (watched == parentWidget()) {
            applyStyle();
        }
        break;
    default:
        break;
    }
    // The events are observed and passed on; the watched widgets still receive them.
    return QFrame::eventFilter(watched, event);
}

void PavoroToast::enterEvent(QEnterEvent *event)
{
    _timer.stop();
    QFrame::enterEvent(event);
}

void PavoroToast::leaveEvent(QEvent *event)
{
    // While the close button has the focus, the pointer leaving does not restart the countdown;
    // the FocusOut case does that later.
    if (!_closeButton->hasFocus()) {
        restartTimerUnlessError();
    }
    QFrame::leaveEvent(event);
}

} // namespace VXS
