#pragma once

#include "gui/tessaryngui_export.h"

#include <QtCore/QObject>

namespace VXS {

/**
 * Tells a widget that draws with colours of its own when the look of the
 * application may have changed: a new application palette (the Light or Dark
 * choice, or the system's palette put back) or a theme change of the window
 * system (a new system scheme). Widgets under a style sheet do not hear of a
 * new application palette themselves, so the watcher listens to the
 * application. Several events of one change are reported once, after they
 * have all been handled, when the palette is final.
 */
class TESSARYN_GUI_EXPORT LookWatcher : public QObject
{
    Q_OBJECT

public:
    explicit LookWatcher(QObject *parent);

Q_SIGNALS:
    void lookChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool _pending = false;
};

} // namespace VXS
