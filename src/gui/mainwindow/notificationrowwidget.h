#pragma once

#include "gui/tessaryngui_export.h"

#include "gui/filebrowser/pavoroincomingsharesnotifier.h"

#include <QtCore/QDateTime>
#include <QtGui/QColor>
#include <QtWidgets/QWidget>

#include <functional>

class QLabel;

namespace VXS {

/** The notification popup's colours for a palette, light or dark by its window colour. */
struct TESSARYN_GUI_EXPORT NotificationColours
{
    QColor background, outline, title, time, markAll, markAllHover, markAllDisabled, divider, rowHighlight;

    static NotificationColours forPalette(const QPalette &palette);
};

/** The letters of a sharer on a green disc. */
class TESSARYN_GUI_EXPORT NotificationAvatar : public QWidget
{
public:
    NotificationAvatar(const QString &text, QWidget *parent);
    QString text() const { return _text; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _text;
};

/** The dot of a share not yet seen. */
class TESSARYN_GUI_EXPORT UnreadDotWidget : public QWidget
{
public:
    explicit UnreadDotWidget(QWidget *parent);

protected:
    void paintEvent(QPaintEvent *event) override;
};

/**
 * One incoming share in the notification popup: who shared what, how long ago,
 * and a dot while unread. A click or Space, Return or Enter activates it.
 */
class TESSARYN_GUI_EXPORT NotificationRowWidget : public QWidget
{
public:
    using Activation = std::function<void(const QString &shareId)>;
    using Clock = std::function<QDateTime()>;

    NotificationRowWidget(const IncomingShareItem &item, const Activation &activated, QWidget *parent);

    QString shareId() const { return _shareId; }
    bool isRead() const { return _read; }
    void markRead();
    void updateTime();

    /** The time the rows measure against; an empty clock restores the system's. */
    static void setClock(const Clock &clock);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void activate();

    QString _shareId;
    QDateTime _sharedAt;
    QLabel *_timeLabel = nullptr;
    bool _read = false;
    Activation _activated;
    UnreadDotWidget *_unreadDot = nullptr;
};

} // namespace VXS
