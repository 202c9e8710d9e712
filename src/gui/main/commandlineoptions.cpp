#include "commandlineoptions.h"

#include "common/version.h"
#include "libsync/logger.h"
#include "libsync/theme.h"

#include <QtCore/QCommandLineParser>
#include <QtCore/QCoreApplication>
#include <QtWidgets/QMessageBox>

#include <cstdio>
#include <cstdlib>

namespace VXS {

namespace {
    const QString messagePrefix = QStringLiteral("MSG_PARSEOPTIONS:");
    const QLatin1Char messageSeparator('|');

    QString applicationDescription()
    {
        QString description = QCoreApplication::translate("CommandLine", "%1 version %2\r\nFile synchronization desktop utility.")
                                  .arg(Theme::instance()->appNameGUI(), Version::displayString())
            + QLatin1Char('\n');
        if (Theme::instance()->appNameGUI() == QLatin1String("Tessaryn")) {
            description += QLatin1String("\n\n")
                + QCoreApplication::translate("CommandLine", "For more information, see %1", "link to homepage")
                      .arg(QStringLiteral("https://tessaryn.eu"));
        }
        return description;
    }
}

CommandLineOptions parseOptions(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(applicationDescription());
    parser.addHelpOption();
    parser.addVersionOption();

    QCommandLineOption showSettings(QStringLiteral("showsettings"), QStringLiteral("Hidden legacy option"));
    showSettings.setFlags(QCommandLineOption::HiddenFromHelp);
    const QCommandLineOption show({QStringLiteral("s"), QStringLiteral("show")},
        QCoreApplication::translate("CommandLine",
            "Start with the main window visible, or if it is already running, bring it to the front. By default, the client launches in the "
            "background."));
    const QCommandLineOption quit({QStringLiteral("q"), QStringLiteral("quit")}, QCoreApplication::translate("CommandLine", "Quit the running instance."));
    const QCommandLineOption logFile(QStringLiteral("logfile"), QCoreApplication::translate("CommandLine", "Write log to file (use - to write to stdout)."),
        QStringLiteral("filename"));
    const QCommandLineOption logDir(
        QStringLiteral("logdir"), QCoreApplication::translate("CommandLine", "Write each sync log output in a new file in folder."), QStringLiteral("name"));
    const QCommandLineOption logFlush(QStringLiteral("logflush"), QCoreApplication::translate("CommandLine", "Flush the log file after every write."));
    const QCommandLineOption logDebug(QStringLiteral("logdebug"), QCoreApplication::translate("CommandLine", "Output debug-level messages in the log."));
    const QCommandLineOption debug(QStringLiteral("debug"), QCoreApplication::translate("CommandLine", "Enable debug mode."));
    parser.addOptions({showSettings, show, quit, logFile, logDir, logFlush, logDebug, debug});

    parser.process(arguments);

    CommandLineOptions options;
    options.show = parser.isSet(show) || parser.isSet(showSettings);
    options.quit = parser.isSet(quit);
    if (parser.isSet(logFile)) {
        options.logFile = parser.value(logFile);
    }
    if (parser.isSet(logDir)) {
        if (parser.isSet(logFile)) {
            displayCommandLineMessage(QCoreApplication::translate("CommandLine", "--logfile and --logdir are mutually exclusive"));
            std::exit(1);
        }
        options.logDir = parser.value(logDir);
    }
    options.logFlush = parser.isSet(logFlush);
    options.logDebug = parser.isSet(logDebug) || parser.isSet(debug);
    options.debugMode = parser.isSet(debug);
    return options;
}

void displayCommandLineMessage(const QString &message)
{
    Logger::instance()->attacheToConsole();
    std::fputs(message.toUtf8().append('\n').constData(), stdout);
    std::fflush(stdout);
    // The blank second line keeps the box wide enough for the message.
    QMessageBox box(QMessageBox::Information, Theme::instance()->appNameGUI(),
        QStringLiteral("<qt><pre style='white-space:pre-wrap'>") + message.toHtmlEscaped() + QStringLiteral("</pre><pre>") + QString(80, QLatin1Char(' '))
            + QStringLiteral("</pre></qt>"),
        QMessageBox::Ok);
    box.exec();
}

QByteArray instanceMessage(const QStringList &arguments)
{
    return (messagePrefix + arguments.join(messageSeparator)).toUtf8();
}

std::optional<QStringList> argumentsOfInstanceMessage(const QString &message)
{
    if (!message.startsWith(messagePrefix, Qt::CaseSensitive)) {
        return {};
    }
    return message.mid(messagePrefix.size()).split(messageSeparator, Qt::KeepEmptyParts);
}

} // namespace VXS
