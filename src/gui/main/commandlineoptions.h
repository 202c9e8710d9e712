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

/** Shows a command-line message on the starting console and, where a display is, in a message box. */
void displayCommandLineMessage(const QString &message);

/** What a running copy takes from the arguments of a second copy. */
struct InstanceRequest
{
    bool show = false;
    bool quit = false;
    /** The log options: understood, but they set up the log of a starting copy only. */
    QStringList notApplied;
    /** Everything else (help, version, options unknown here, positional arguments, errors), for the log. */
    QStringList ignored;
};

/**
 * Parses a second copy's arguments (the first one its program path) for the
 * running copy. Never ends the process, whatever the arguments hold.
 */
InstanceRequest parseInstanceArguments(const QStringList &arguments);

/**
 * What a second copy sends: "MSG_PARSEOPTIONS:" and its arguments as a JSON
 * array of strings, so that every argument arrives whole, whatever it holds.
 */
QByteArray instanceMessage(const QStringList &arguments);
/** The arguments of an instance message; nothing when the text lacks the prefix or the list. */
std::optional<QStringList> argumentsOfInstanceMessage(const QString &message);

} // namespace VXS
