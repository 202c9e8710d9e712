#pragma once

#include "tessaryngui_export.h"

#include <QtWidgets/QMainWindow>

namespace VXS {

class tessarynGui;

/** The client's main window: a top-level window that the tray object owns. */
class TESSARYN_GUI_EXPORT SettingsDialog : public QMainWindow
{
    Q_OBJECT

public:
    explicit SettingsDialog(tessarynGui *gui, QWidget *parent = nullptr);
    ~SettingsDialog() override;

    tessarynGui *gui() const { return _gui; }

private:
    tessarynGui *_gui;
};

} // namespace VXS
