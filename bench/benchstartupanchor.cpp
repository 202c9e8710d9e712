// The anchor of benchstartup: the least a Qt widgets program with a tray icon
// and one window costs. It shows its tray icon at once and its window when a
// line "show" arrives on standard input; it ends on "quit" or at the end of
// its input. It never quits when its window closes, as a tray program does not.

#include <QtCore/QSocketNotifier>
#include <QtGui/QPixmap>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QSystemTrayIcon>
#include <QtWidgets/QVBoxLayout>

#include <unistd.h>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);

    QPixmap picture(22, 22);
    picture.fill(Qt::darkCyan);
    QSystemTrayIcon tray{QIcon(picture)};
    tray.setToolTip(QStringLiteral("anchor"));
    tray.show();

    QWidget window;
    window.setWindowTitle(QStringLiteral("anchor window"));
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("A window of the anchor"), &window));
    window.resize(800, 600);

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[64];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof(buffer));
        const QByteArray command = got > 0 ? QByteArray(buffer, int(got)).trimmed() : QByteArray("quit");
        if (command == "show") {
            window.show();
            window.raise();
        } else if (command == "quit") {
            QCoreApplication::quit();
        }
    });
    return app.exec();
}
