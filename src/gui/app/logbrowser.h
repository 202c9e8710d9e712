#pragma once

#include "gui/tessaryngui_export.h"

#include <QtWidgets/QDialog>

namespace VXS {

namespace Ui {
    class LogBrowser;
}

/**
 * The "Debug logging" window: switches the debug log into the temporary log
 * folder, HTTP traffic logging and the number of old logs kept; every change
 * is stored and applied to the logger at once. Also holds the rule by which the
 * stored debug-log setting becomes logging at start-up.
 */
class TESSARYN_GUI_EXPORT LogBrowser : public QDialog
{
    Q_OBJECT

public:
    explicit LogBrowser(QWidget *parent = nullptr);
    ~LogBrowser() override;

    /**
     * Applies the stored debug-log setting to the logger: off ends logging into
     * the temporary log folder; on starts it, unless a log file or folder of
     * the command line is already in use, which wins.
     */
    static void setupLoggingFromConfig();

protected Q_SLOTS:
    void togglePermanentLogging(bool enabled);

private:
    void applyEditionLook();
    void showStoredSettings();
    void connectControls();
    void openLogFolder();

    Ui::LogBrowser *_ui;
};

} // namespace VXS
