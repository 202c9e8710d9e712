#pragma once

#include "gui/tessaryngui_export.h"

#include <QtWidgets/QTabBar>

namespace VXS {

/**
 * The self-painted tab bar of the activity page: flat centred titles, a rounded
 * hover highlight, an accent underline under the current tab and a red badge
 * with the issue count on the tab at index 1.
 */
class TESSARYN_GUI_EXPORT ActivityTabBar : public QTabBar
{
    Q_OBJECT
public:
    explicit ActivityTabBar(QWidget *parent = nullptr);

    /** An equal count neither relayouts nor repaints. */
    void setIssueCount(int count);
    int issueCount() const { return _issueCount; }
    /** The tab's data as text when it has some, else its text. */
    QString tabTitle(int index) const;

protected:
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    QSize tabSizeHint(int index) const override;

private:
    struct Layout;
    Layout measure(int index) const;

    int _issueCount = 0;
};

} // namespace VXS
