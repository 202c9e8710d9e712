// The notification popup under the bell.

#include "pavoronotificationpopup.h"

#include "gui/filebrowser/pavoroincomingsharesnotifier.h"
#include "gui/widgets/windowtranslucency.h"

#include <QtCore/QTimer>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

namespace VXS {

namespace {
    constexpr int notificationRowPitch = 78;
}

// As a Qt::Popup the window closes when the user presses outside it, and WA_DeleteOnClose then
// deletes it. It must therefore be created with new, and a pointer kept elsewhere goes stale once
// it closes.
PavoroNotificationPopup::PavoroNotificationPopup(
    PavoroIncomingSharesNotifier *notifier, const NotificationRowWidget::Activation &activated, QWidget *parent)
    : QFrame(parent, Qt::Popup | Qt::FramelessWindowHint)
    , _notifier(notifier)
    , _activated(activated)
{
    setObjectName(QStringLiteral("pavoroNotificationPopup"));
    setFrameShape(QFrame::NoFrame);
    setAttribute(Qt::WA_DeleteOnClose);
    WindowTranslucency::applyTo(this);
    // The press that closes the popup is not handed on to the widget beneath, so dismissing it
    // does not also trigger what lies there.
    setAttribute(Qt::WA_NoMouseReplay);
    setupUI();
}

void PavoroNotificationPopup::setupUI()
{
    const auto colours = NotificationColours::forPalette(palette());
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 12, 8, 8);
    layout->setSpacing(4);

    auto *header = new QWidget(this);
    auto *headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(8, 0, 8, 4);
    headerLayout->setSpacing(8);
    auto *title = new QLabel(tr("Notifications"), header);
    title->setObjectName(QStringLiteral("pavoroNotificationTitle"));
    title->setStyleSheet(QStringLiteral("QLabel#pavoroNotificationTitle { color: %1; font-size: 16px; font-weight: 700; }").arg(colours.title.name()));
    headerLayout->addWidget(title);
    headerLayout->addStretch(1);
    auto *markAll = new QPushButton(tr("Mark all as read"), header);
    markAll->setObjectName(QStringLiteral("pavoroNotificationMarkAll"));
    markAll->setFlat(true);
    markAll->setCursor(Qt::PointingHandCursor);
    markAll->setStyleSheet(QStringLiteral("QPushButton#pavoroNotificationMarkAll { background: transparent; border: none; color: %1; font-size: 13px;"
                                          " font-weight: 500; padding: 2px 4px; }QPushButton#pavoroNotificationMarkAll:hover { color: %2; }"
                                          "QPushButton#pavoroNotificationMarkAll:disabled { color: %3; }")
                               .arg(colours.markAll.name(), colours.markAllHover.name(), colours.markAllDisabled.name()));
    // _notifier is a QPointer and turns null if the notifier is destroyed first, hence the test
    // before each use.
    markAll->setEnabled(_notifier && _notifier->unreadCount() > 0);
    connect(markAll, &QPushButton::clicked, this, [this, markAll] { markAllRead(markAll); });
    headerLayout->addWidget(markAll);
    layout->addWidget(header);

    auto *divider = new QFrame(this);
    divider->setObjectName(QStringLiteral("pavoroNotificationDivider"));
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("QFrame#pavoroNotificationDivider { background: %1; border: none; }").arg(colours.divider.name()));
    layout->addWidget(divider);

    // mid() returns the whole list when it holds fewer than 50 entries. The rows are built from
    // this copy and are not added to later.
    const auto items = _notifier ? _notifier->notifications().mid(0, maximumRows) : QList<IncomingShareItem>();
    auto *list = new QScrollArea(this);
    list->setObjectName(QStringLiteral("pavoroNotificationList"));
    list->setWidgetResizable(true);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Each rule names its widget: a bare one would reach the tooltips over the rows too.
    list->setStyleSheet(QStringLiteral("QScrollArea#pavoroNotificationList, QScrollArea#pavoroNotificationList > QWidget#qt_scrollarea_viewport,"
                                       " QWidget#pavoroNotificationRows { background: transparent; border: none; }"));
    auto *contents = new QWidget(list);
    contents->setObjectName(QStringLiteral("pavoroNotificationRows"));
    auto *rowsLayout = new QVBoxLayout(contents);
    rowsLayout->setContentsMargins(0, 4, 0, 4);
    rowsLayout->setSpacing(2);
    rowsLayout->setAlignment(Qt::AlignTop);
    for (const auto &item : items) {
        auto *row = new NotificationRowWidget(
            item,
            [this](const QString &shareId) {
                // The popup deletes itself on closing; the callable is copied out first.
                const auto activated = _activated;
                close();
                if (activated) {
                    activated(shareId);
                }
            },
            contents);
        _rows.append(row);
        rowsLayout->addWidget(row);
    }
    if (_rows.isEmpty()) {
        auto *empty = new QLabel(tr("No notifications"), contents);
        empty->setObjectName(QStringLiteral("pavoroNotificationEmpty"));
        empty->setAlignment(Qt::AlignCenter);
        empty->setStyleSheet(QStringLiteral("QLabel#pavoroNotificationEmpty { color: %1; font-size: 13px; padding: 36px 16px; }").arg(colours.time.name()));
        rowsLayout->addWidget(empty);
        list->setFixedHeight(120);
    } else {
        // The 8 covers the two 4-pixel margins of the rows' layout. Four rows give 4 * 78 + 8 =
        // 320, while five would give 398 and are held to 380, after which the list scrolls.
        list->setFixedHeight(std::clamp(int(_rows.size()) * notificationRowPitch + 8, 80, 380));
    }
    // The scroll area takes ownership of the contents. Their layout is filled before this call, as
    // Qt requires for the contents to be shown.
    list->setWidget(contents);
    // The scroll area would take the arrow keys of its rows for scrolling.
    list->installEventFilter(this);
    layout->addWidget(list);

    // The timer is a child of the popup and ends with it. One second is the finest step that the
    // rows' texts show.
    auto *ticker = new QTimer(this);
    ticker->setInterval(1000);
    connect(ticker, &QTimer::timeout, this, [this] {
        for (auto *row : std::as_const(_rows)) {
            row->updateTime();
        }
    });
    ticker->start();
}

// Tells the notifier, if it still exists, then brings the open popup into line by hand: the button
// is disabled and each row drops its dot.
void PavoroNotificationPopup::markAllRead(QPushButton *button)
{
    if (_notifier) {
        _notifier->markAllRead();
    }
    button->setEnabled(false);
    for (auto *row : std::as_const(_rows)) {
        row->markRead();
    }
}

// Steps through the rows in a ring. With three rows, Down on index 2 gives (2 + 1) % 3 = 0 and Up
// on index 0 gives (0 - 1 + 3) % 3 = 2; without the added count, C++ would yield -1. If no row has
// the focus, either direction starts at the first.
void PavoroNotificationPopup::moveFocus(bool forward)
{
    if (_rows.isEmpty()) {
        return;
    }
    // The focus may be on the button or nowhere. The cast pointer is just compared with the rows
    // and not dereferenced, so such a case ends as -1.
    const auto index = _rows.indexOf(static_cast<NotificationRowWidget *>(focusWidget()));
    const auto count = _rows.size();
    const auto target = index < 0 ? 0 : forward ? (index + 1) % count : (index - 1 + count) % count;
    auto *row = _rows.at(target);
    row->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    if (auto *list = findChild<QScrollArea *>(QStringLiteral("pavoroNotificationList"))) {
        list->ensureWidgetVisible(row, 50, 50);
    }
}

// Returns whether the key was used, which tells both callers whether to stop the event or pass it
// to QFrame.
bool PavoroNotificationPopup::handleKey(int key)
{
    switch (key) {
    case Qt::Key_Escape:
        close();
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
        moveFocus(key == Qt::Key_Down);
        return true;
    default:
        return false;
    }
}

// Catches keys on their way up from the rows, before the scroll area handles them. A row leaves
// arrow keys unaccepted, so they climb to the list, where this filter turns them into moveFocus().
// Keys that arrive at the popup itself go through keyPressEvent() to the same handler.
bool PavoroNotificationPopup::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && handleKey(static_cast<QKeyEvent *>(event)->key())) {
        return true;
    }
    return QFrame::eventFilter(watched, event);
}

void PavoroNotificationPopup::keyPressEvent(QKeyEvent *event)
{
    if (handleKey(event->key())) {
        event->accept();
        return;
    }
    QFrame::keyPressEvent(event);
}

void PavoroNotificationPopup::paintEvent(QPaintEvent *)
{
    const auto colours = NotificationColours::forPalette(palette());
    paintPopupFrame(this, colours.background, colours.outline);
}

void paintPopupFrame(QWidget *popup, const QColor &fill, const QColor &outline)
{
    QPainter painter(popup);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(outline, 1));
    painter.setBrush(fill);
    const qreal radius = WindowTranslucency::cornerRadius(14);
    // A 1-pixel pen is centred on its path, so the inset of half a pixel puts the outline exactly
    // on the outermost pixels.
    painter.drawRoundedRect(QRectF(popup->rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

} // namespace VXS
