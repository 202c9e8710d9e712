#pragma once

#include "tessaryngui_export.h"

#include <QtWidgets/QDialog>

namespace VXS {

/**
 * The "Debug logging" window, and the rule by which the stored debug-log
 * setting becomes logging at start-up. Its controls join it later; the window
 * is empty in this build.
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
};

} // namespace VXS
