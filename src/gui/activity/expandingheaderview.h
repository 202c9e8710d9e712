#pragma once

#include "gui/tessaryngui_export.h"

#include <QtCore/QSet>
#include <QtWidgets/QHeaderView>

class QTimer;

class QMenu;

namespace VXS {

/**
 * The horizontal header of the activity tables: one section takes the width the
 * other visible sections leave. Every other section grows to show its content
 * (the header label and the rows' cells) up to a bound, unless the user has sized
 * it by hand since the last reset; rows that change while the header is hidden
 * are measured once it is shown. Its state (section sizes and order) is restored
 * from the settings group named after the object name and saved there again when
 * the header goes.
 */
class TESSARYN_GUI_EXPORT ExpandingHeaderView : public QHeaderView
{
    Q_OBJECT
public:
    /** The object name must not be empty: it names the settings group. */
    ExpandingHeaderView(const QString &objectName, QWidget *parent = nullptr);
    ~ExpandingHeaderView() override;

    /** Takes effect at the next resize. */
    void setExpandingColumn(int column);
    int expandingColumn() const { return _expandingColumn; }

    /**
     * Gives the expanding section the width left. The others first grow to their
     * content up to `contentBound`; with reset, they first go back to the default
     * size and forget the sizes the user chose.
     */
    void resizeColumns(bool reset = false);
    /** The width a section's content asks for: the label or the widest cell, whichever is wider. */
    int contentWidth(int logicalIndex) const;

    void setModel(QAbstractItemModel *model) override;

    /** No section but the expanding one grows beyond this by itself. */
    static constexpr int contentBound = 360;
    /** Appends "Reset column sizes". */
    void addResetAction(QMenu *menu);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void onSectionCountChanged(int oldCount, int newCount);
    void onSectionResized(int logicalIndex, int oldSize, int newSize);

    /** Sections the user sized by hand: their width is theirs until a reset. */
    QSet<int> _userSized;
    bool _resizing = false;
    /** Coalesces the fits that row changes ask for into one. */
    QTimer *_fitTimer = nullptr;
    /** Rows changed while the header was hidden: it fits when it is shown. */
    bool _fitWhenShown = false;

    int _expandingColumn = 0;
    /** A restored state that waits for the model's sections. */
    QByteArray _pendingState;
};

} // namespace VXS
