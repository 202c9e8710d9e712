#pragma once

#include "gui/tessaryngui_export.h"

#include <QtWidgets/QPushButton>

namespace VXS {

/**
 * The bell of the workspace header: a header tool button that carries the
 * number of unread incoming shares as a red badge at its upper right.
 */
class TESSARYN_GUI_EXPORT NotificationBadgeButton : public QPushButton
{
public:
    explicit NotificationBadgeButton(QWidget *parent = nullptr);

    int unreadCount() const { return _unreadCount; }
    void setUnreadCount(int count);

    /** The badge's text: the count, or "99+" from a hundred on. */
    static QString badgeText(int count);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int _unreadCount = 0;
};

} // namespace VXS
