// The pavoro client program.

#include "common/restartmanager.h"
#include "common/version.h"

#include <QtCore/QCommandLineParser>
#include <QtCore/QTextStream>
#include <QtWidgets/QApplication>

namespace {

int runClient(int argc, char **argv)
{
    QApplication app(argc, argv);
    app.setOrganizationDomain(QStringLiteral("tessaryn.eu"));
    app.setApplicationName(QStringLiteral("Tessaryn"));
    app.setApplicationDisplayName(QStringLiteral("Pavoro"));
    app.setApplicationVersion(VXS::Version::displayString());

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QCoreApplication::translate("CommandLine", "%1 version %2\r\nFile synchronization desktop utility.")
            .arg(QApplication::applicationDisplayName(), VXS::Version::displayString())
        + QLatin1Char('\n'));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.process(app);

    // Accounts, folders and windows are not part of this build yet: the program
    // starts, reads its command line and ends.
    QTextStream(stderr) << QApplication::applicationDisplayName() << ' ' << VXS::Version::displayString()
                        << ": no accounts or sync folders can be set up in this build yet.\n";
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    int result = 0;
    {
        VXS::RestartManager manager(runClient);
        result = manager.exec(argc, argv);
    }
    return result;
}
