#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

namespace VXS {

/** The client program's command line, parsed afresh for every argument list. */
struct CommandLineOptions
{
    bool show = false;
    bool quit = false;
    QString logDir;
    QString logFile;
    bool logFlush = false;
    bool logDebug = false;
    bool debugMode = false;

};

/**
 * Parses the arguments (the first one the program path). Help, version, an
 * unknown option and "--logfile" with "--logdir" end the process here.
 */
CommandLineOptions parseOptions(const QStringList &arguments);

/** Shows a command-line message on the starting console and in a message box. */
void displayCommandLineMessage(const QString &message);

/** What a second copy sends: "MSG_PARSEOPTIONS:" and its arguments joined by "|". */
QByteArray instanceMessage(const QStringList &arguments);
/** The arguments of an instance message; nothing when the text lacks the prefix. */
std::optional<QStringList> argumentsOfInstanceMessage(const QString &message);

} // namespace VXS
