// A row of the notification popup, with the sharer's avatar and the unread dot.

#include "notificationrowwidget.h"
#include "gui/guiutility.h"

#include "settingsdialog.h"

#include "common/utility.h"

#include <QtCore/QLocale>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

namespace VXS {

namespace {
    constexpr int sharerLimit = 64;
    constexpr int nameLimit = 128;
    const QColor avatarFill(0x007C58);
    const QColor dotFill(0x00856B);
    const QColor focusOutline(0x00856B);

    // The clock lives in a function-local static and is handed out by reference, so setClock()
    // assigns to the same object that now() reads for all rows.
    NotificationRowWidget::Clock &clock()
    {
        static NotificationRowWidget::Clock current;
        return current;
    }

    QDateTime now()
    {
        // An empty std::function tests false and would throw std::bad_function_call if it were
        // called, so the system's UTC time takes its place.
        return clock() ? clock()() : QDateTime::currentDateTimeUtc();
    }
}

NotificationColours NotificationColours::forPalette(const QPalette &palette)
{
    // Lightness runs from 0 to 255 and 128 halves it: a window colour of #2B2D2F has (47 + 43) / 2
    // = 45 and picks the dark set. Both lists fill the struct by position, so a new colour needs
    // the same place in the declaration and in the two lists.
    if (palette.color(QPalette::Window).lightness() < 128) {
        return {QColor(0x2B2D2F), QColor(0x464B48), QColor(0xEDEEF0), QColor(0xAFB8B2), QColor(0x40D979), QColor(0x63E493), QColor(0x7E8682),
            QColor(0x404642), QColor(0x383A3C)};
    }
    return {QColor(0xFFFFFF), QColor(0xDFE6E1), QColor(0x24332C), QColor(0x64776B), QColor(0x00856B), QColor(0x006E4E), QColor(0x8A9390),
        QColor(0xE3EAE6), QColor(0xF0F4F2)};
}

NotificationAvatar::NotificationAvatar(const QString &text, QWidget *parent)
    : QWidget(parent)
    , _text(text.isEmpty() ? QStringLiteral("?") : text.toUpper())
{
    setFixedSize(36, 36);
    // Presses pass through to the row beneath, whose mousePressEvent() does the activating.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void NotificationAvatar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(avatarFill);
    painter.drawEllipse(rect());
    QFont letters = font();
    letters.setPixelSize(13);
    letters.setWeight(QFont::Bold);
    painter.setFont(letters);
    painter.setPen(Qt::white);
    painter.drawText(rect(), Qt::AlignCenter, _text);
}

UnreadDotWidget::UnreadDotWidget(QWidget *parent)
    : QWidget(parent)
{
    setFixedSize(8, 8);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void UnreadDotWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(dotFill);
    painter.drawEllipse(rect());
}

NotificationRowWidget::NotificationRowWidget(const IncomingShareItem &item, const Activation &activated, QWidget *parent)
    : QWidget(parent)
    , _shareId(item.id)
    , _sharedAt(item.sharedAt)
    , _read(item.read)
    , _activated(activated)
{
    // The label colours are settled here through their style sheets, while paintEvent() looks up
    // the highlight at each paint.
    const auto colours = NotificationColours::forPalette(palette());
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(12);
    layout->addWidget(new NotificationAvatar(item.sharerInitials, this), 0, Qt::AlignTop);

    auto *column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    // Names come from other users: escaped and cut before they reach rich text.
    const QString sharer = safeDisplayText(item.sharer, sharerLimit);
    const QString name = safeDisplayText(item.name, nameLimit);
    // Both names go into a single arg() call, which does not scan inserted text again. With
    // chained calls, a sharer named "%2" would have the share's name put in the place of their
    // own.
    auto *message = new QLabel(sharer.isEmpty() ? tr("Someone shared <b>%1</b> with you").arg(name)
                                                : tr("<b>%1</b> shared <b>%2</b> with you").arg(sharer, name),
        this);
    message->setObjectName(QStringLiteral("pavoroNotificationMessage"));
    message->setTextFormat(Qt::RichText);
    message->setWordWrap(true);
    message->setAttribute(Qt::WA_TransparentForMouseEvents);
    message->setStyleSheet(QStringLiteral("QLabel#pavoroNotificationMessage { color: %1; font-size: 13px; }").arg(colours.title.name()));
    column->addWidget(message);

    _timeLabel = new QLabel(this);
    _timeLabel->setObjectName(QStringLiteral("pavoroNotificationTime"));
    _timeLabel->setTextFormat(Qt::PlainText);
    _timeLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    _timeLabel->setStyleSheet(QStringLiteral("QLabel#pavoroNotificationTime { color: %1; font-size: 12px; }").arg(colours.time.name()));
    if (_sharedAt.isValid()) {
        _timeLabel->setToolTip(Utility::dateTimeToString(_sharedAt, QLocale::LongFormat));
    }
    column->addWidget(_timeLabel);
    layout->addLayout(column, 1);

    _unreadDot = new UnreadDotWidget(this);
    _unreadDot->setObjectName(QStringLiteral("pavoroNotificationDot"));
    _unreadDot->setVisible(!_read);
    layout->addWidget(_unreadDot, 0, Qt::AlignCenter);
    // Fills the label at once, since the popup's timer first fires a second later. It has to
    // follow the creation of _timeLabel.
    updateTime();
}

void NotificationRowWidget::setClock(const Clock &current)
{
    clock() = current;
}

// Words the age of the share; the popup's timer calls it again each second. A difference of 45
// gives "45 seconds ago", and from 60 on timeAgoInWords() takes over. A share time ahead of the
// clock gives a negative difference and reads "now". Without a valid time there is nothing to
// measure, so a fixed text is set.
void NotificationRowWidget::updateTime()
{
    if (!_sharedAt.isValid()) {
        _timeLabel->setText(tr("Time unavailable"));
        return;
    }
    const QDateTime current = now();
    const qint64 seconds = _sharedAt.secsTo(current);
    if (seconds <= 0) {
        _timeLabel->setText(tr("now"));
    } else if (seconds == 1) {
        _timeLabel->setText(tr("1 second ago"));
    } else if (seconds < 60) {
        _timeLabel->setText(tr("%1 seconds ago").arg(seconds));
    } else {
        _timeLabel->setText(Utility::timeAgoInWords(_sharedAt, current));
    }
}

// Changes the row's look and its flag, and tells nobody else: the popup informs the notifier
// itself in markAllRead(). A second call returns early.
void NotificationRowWidget::markRead()
{
    if (_read) {
        return;
    }
    _read = true;
    _unreadDot->hide();
    update();
}

// The row is marked before the callback runs, because the popup's callback closes the popup that
// owns this row. Nothing of the row is touched after the call, and later additions should keep to
// that.
void NotificationRowWidget::activate()
{
    markRead();
    if (_activated) {
        _activated(_shareId);
    }
}

void NotificationRowWidget::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    event->accept();
    activate();
}

void NotificationRowWidget::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        event->accept();
        activate();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void NotificationRowWidget::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    update();
}

void NotificationRowWidget::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    update();
}

void NotificationRowWidget::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    update();
}

void NotificationRowWidget::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    update();
}

void NotificationRowWidget::paintEvent(QPaintEvent *)
{
    // With neither pointer nor focus on it the row paints nothing, and the popup's own fill shows
    // behind the labels.
    if (!underMouse() && !hasFocus()) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(NotificationColours::forPalette(palette()).rowHighlight);
    painter.setPen(hasFocus() ? QPen(focusOutline, 1.5) : QPen(Qt::NoPen));
    // The outline is 1.5 wide and centred on the path, so 0.75 lies outside it. The insets of 2
    // and 1 keep that within the widget, where it would otherwise be clipped.
    painter.drawRoundedRect(QRectF(rect()).adjusted(2, 1, -2, -1), 8, 8);
}

} // namespace VXS
