/*
 * Reads argument lists in two ways from one table of options. The strict way serves the process's
 * own start and may end it; the lenient way serves arguments sent by another copy and puts what it
 * does not act on into lists for the caller. Between copies the arguments travel as a text prefix
 * and a JSON array, written and read back by the last two functions. Option texts are translated
 * while the table is built, so translations must be installed before parsing.
 */
#include "commandlineoptions.h"

#include "common/version.h"
#include "libsync/logger.h"
#include "libsync/theme.h"

#include <QtCore/QCommandLineParser>
#include <QtCore/QCoreApplication>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMessageBox>

#include <cstdio>
#include <cstdlib>

namespace VXS {

namespace {
    // Writer and reader share this text, so copies built with different prefixes would not
    // understand each other.
    const QString messagePrefix = QStringLiteral("MSG_PARSEOPTIONS:");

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

namespace {
    /** The program's own options, registered in the order of its help. */
    struct ProgramOptions
    {
        // Kept registered so that command lines using it still parse; both parse functions treat
        // it like --show.
        QCommandLineOption showSettings{QStringLiteral("showsettings"), QStringLiteral("Hidden legacy option")};
        QCommandLineOption show{{QStringLiteral("s"), QStringLiteral("show")},
            QCoreApplication::translate("CommandLine",
                "Start with the main window visible, or if it is already running, bring it to the front. By default, the client launches in the "
                "background.")};
        QCommandLineOption quit{{QStringLiteral("q"), QStringLiteral("quit")}, QCoreApplication::translate("CommandLine", "Quit the running instance.")};
        // The third argument names a value, which makes the option require one: a bare --logfile
        // at the end of the line is a parse error. The options without it are plain switches.
        QCommandLineOption logFile{
            QStringLiteral("logfile"), QCoreApplication::translate("CommandLine", "Write log to file (use - to write to stdout)."), QStringLiteral("filename")};
        QCommandLineOption logDir{
            QStringLiteral("logdir"), QCoreApplication::translate("CommandLine", "Write each sync log output in a new file in folder."), QStringLiteral("name")};
        QCommandLineOption logFlush{QStringLiteral("logflush"), QCoreApplication::translate("CommandLine", "Flush the log file after every write.")};
        QCommandLineOption logDebug{QStringLiteral("logdebug"), QCoreApplication::translate("CommandLine", "Output debug-level messages in the log.")};
        QCommandLineOption debug{QStringLiteral("debug"), QCoreApplication::translate("CommandLine", "Enable debug mode.")};

        ProgramOptions() { showSettings.setFlags(QCommandLineOption::HiddenFromHelp); }

        void addTo(QCommandLineParser &parser) const { parser.addOptions({showSettings, show, quit, logFile, logDir, logFlush, logDebug, debug}); }
        // The pointers lead into this object, so the list must not outlive it. --show and --quit
        // are left out because a running copy does act on them.
        QList<const QCommandLineOption *> logOptions() const { return {&logFile, &logDir, &logFlush, &logDebug, &debug}; }
    };
}

CommandLineOptions parseOptions(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(applicationDescription());
    parser.addHelpOption();
    parser.addVersionOption();
    const ProgramOptions program;
    program.addTo(parser);

    // Returns only when every option was understood and neither help nor version was asked for, so
    // the code below needs no error check. Positional arguments are not an error here and are
    // dropped.
    parser.process(arguments);

    CommandLineOptions options;
    options.show = parser.isSet(program.show) || parser.isSet(program.showSettings);
    options.quit = parser.isSet(program.quit);
    if (parser.isSet(program.logFile)) {
        options.logFile = parser.value(program.logFile);
    }
    if (parser.isSet(program.logDir)) {
        // Tests whether the options were given, not what they hold, so an empty value clashes too.
        if (parser.isSet(program.logFile)) {
            displayCommandLineMessage(QCoreApplication::translate("CommandLine", "--logfile and --logdir are mutually exclusive"));
            std::exit(1);
        }
        options.logDir = parser.value(program.logDir);
    }
    options.logFlush = parser.isSet(program.logFlush);
    // --debug implies debug-level logging, but --logdebug alone leaves debugMode false.
    options.logDebug = parser.isSet(program.logDebug) || parser.isSet(program.debug);
    options.debugMode = parser.isSet(program.debug);
    return options;
}

InstanceRequest parseInstanceArguments(const QStringList &arguments)
{
    // No help or version option here: in a running copy they are as unknown as
    // the options of a newer second copy, and nothing may end the process.
    QCommandLineParser parser;
    const ProgramOptions program;
    program.addTo(parser);
    InstanceRequest request;
    // Unlike process(), parse() reports an error by its result, and the options it understood stay
    // set. With "--show --bogus" the request still has show true, while ignored receives both the
    // error text and "--bogus".
    if (!parser.parse(arguments)) {
        request.ignored.append(parser.errorText());
    }
    request.show = parser.isSet(program.show) || parser.isSet(program.showSettings);
    request.quit = parser.isSet(program.quit);
    for (const QCommandLineOption *option : program.logOptions()) {
        if (parser.isSet(*option)) {
            // Each log option has a single name, so the last one is the long form the user typed,
            // such as "--logdir".
            request.notApplied.append(QStringLiteral("--") + option->names().constLast());
        }
    }
    for (const QString &name : parser.unknownOptionNames()) {
        // The parser hands unknown names over without their dashes: "x" becomes "-x" and "help"
        // becomes "--help". A cluster such as "-xy" arrives as two names and is listed as "-x" and
        // "-y".
        request.ignored.append(name.size() == 1 ? QStringLiteral("-") + name : QStringLiteral("--") + name);
    }
    request.ignored.append(parser.positionalArguments());
    return request;
}

void displayCommandLineMessage(const QString &message)
{
    Logger::instance()->attacheToConsole();
    std::fputs(message.toUtf8().append('\n').constData(), stdout);
    // The box below blocks until it is closed, so the text has to reach the console before that.
    std::fflush(stdout);
    // Without a display (no widget application could start) the console is all there is.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
        return;
    }
    // The blank second line keeps the box wide enough for the message.
    QMessageBox box(QMessageBox::Information, Theme::instance()->appNameGUI(),
        QStringLiteral("<qt><pre style='white-space:pre-wrap'>") + message.toHtmlEscaped() + QStringLiteral("</pre><pre>") + QString(80, QLatin1Char(' '))
            + QStringLiteral("</pre></qt>"),
        QMessageBox::Ok);
    box.exec();
}

QByteArray instanceMessage(const QStringList &arguments)
{
    // The program path goes along as the first element, since the receiving parser skips that one.
    // For "prog --show" the message is MSG_PARSEOPTIONS:["prog","--show"].
    return messagePrefix.toUtf8() + QJsonDocument(QJsonArray::fromStringList(arguments)).toJson(QJsonDocument::Compact);
}

std::optional<QStringList> argumentsOfInstanceMessage(const QString &message)
{
    if (!message.startsWith(messagePrefix, Qt::CaseSensitive)) {
        return {};
    }
    const QJsonDocument document = QJsonDocument::fromJson(message.mid(messagePrefix.size()).toUtf8());
    // Text that is not valid JSON gives a null document, so this test catches it as well as an
    // object.
    if (!document.isArray()) {
        return {};
    }
    QStringList arguments;
    for (const QJsonValue &value : document.array()) {
        // One element of another type rejects the whole list; skipping it would shift the rest,
        // and an option could take the wrong argument as its value.
        if (!value.isString()) {
            return {};
        }
        arguments.append(value.toString());
    }
    // An empty array yields an empty list, which callers can tell apart from no list at all.
    return arguments;
}

} // namespace VXS
