// The stored debug-log setting applied at start-up: a log file of the command
// line wins, the setting on logs into the temporary log folder with debug
// messages, off ends exactly that logging.

#include "gui/logbrowser.h"

#include "libsync/configfile.h"
#include "libsync/logger.h"
#include "support/testmain.h"

#include <QtCore/QDir>
#include <QtCore/QLoggingCategory>

using namespace VXS;

namespace {
Q_LOGGING_CATEGORY(lcProbe, "gui.probe", QtInfoMsg)
}

class TestLogBrowser : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void storedSettingYieldsToTheCommandLine()
    {
        Logger *logger = Logger::instance();
        const QString temporaryLogDir = logger->temporaryFolderLogDirPath();
        QTemporaryDir dir;
        const QString commandLineLog = dir.filePath(QStringLiteral("client.log"));

        // Off by default: nothing starts, nothing of the command line's is touched.
        logger->setLogFile(commandLineLog);
        LogBrowser::setupLoggingFromConfig();
        QVERIFY(logger->isLoggingToFile());

        ConfigFile().setAutomaticLogDir(true);
        LogBrowser::setupLoggingFromConfig();
        QVERIFY(!QFileInfo::exists(temporaryLogDir));
        QVERIFY(!logger->logDebug());
        qCInfo(lcProbe) << "still in the command line's file";
        logger->setLogFile(QString());
        QFile log(commandLineLog);
        QVERIFY(log.open(QIODevice::ReadOnly));
        QVERIFY(log.readAll().contains("still in the command line's file"));

        // Without a log of the command line, the setting starts the temporary folder's.
        QVERIFY(!logger->isLoggingToFile());
        LogBrowser::setupLoggingFromConfig();
        QVERIFY(logger->isLoggingToFile());
        QVERIFY(logger->logDebug());
        QVERIFY(!QDir(temporaryLogDir).isEmpty());

        ConfigFile().setAutomaticLogDir(false);
        LogBrowser::setupLoggingFromConfig();
        QVERIFY(!logger->isLoggingToFile());
        QVERIFY(!logger->logDebug());
    }
};

VX_TEST_MAIN(TestLogBrowser)
#include "testlogbrowser.moc"
