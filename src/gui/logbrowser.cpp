/*
 * Turns the stored debug-log setting into logger state, and lets a changed setting be stored and
 * applied at once.
 */
#include "logbrowser.h"

#include "libsync/configfile.h"
#include "libsync/logger.h"

namespace VXS {

LogBrowser::LogBrowser(QWidget *parent)
    : QDialog(parent)
{
    if (objectName().isEmpty()) {
        setObjectName(QStringLiteral("VXS__LogBrowser"));
    }
    setWindowTitle(tr("Debug logging"));
}

LogBrowser::~LogBrowser() = default;

void LogBrowser::setupLoggingFromConfig()
{
    const ConfigFile config;
    auto *logger = Logger::instance();
    if (!config.automaticLogDir()) {
        logger->disableTemporaryFolderLogDir();
        return;
    }
    if (logger->isLoggingToFile()) {
        return;
    }
    logger->setupTemporaryFolderLogDir();
    logger->setMaxLogFiles(config.automaticDeleteOldLogs());
}

void LogBrowser::togglePermanentLogging(bool enabled)
{
    // Stored first, because the next call reads the setting back through a ConfigFile of its own.
    ConfigFile().setAutomaticLogDir(enabled);
    setupLoggingFromConfig();
}

} // namespace VXS
