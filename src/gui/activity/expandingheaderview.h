#pragma once

#include "gui/tessaryngui_export.h"

#include <QtWidgets/QHeaderView>

class QMenu;

namespace VXS {

/**
 * The horizontal header of the activity tables: one section takes the width the
 * other visible sections leave. Its state (section sizes and order) is restored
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

    /** Gives the expanding section the width left; with reset, the others get the default size first. */
    void resizeColumns(bool reset = false);
    /** Appends "Reset column sizes". */
    void addResetAction(QMenu *menu);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void onSectionCountChanged(int oldCount, int newCount);

    int _expandingColumn = 0;
    /** A restored state that waits for the model's sections. */
    QByteArray _pendingState;
};

} // namespace VXS
