// pavoro-pdf-renderer: renders pages of one PDF file on request over standard
// input and output. The renderer itself arrives with the PDF previews; for now it
// checks its one argument and ends.

#include <QtCore/QCoreApplication>
#include <QtCore/QTextStream>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 2) {
        QTextStream(stderr) << "usage: pavoro-pdf-renderer <file.pdf>\n";
        return 1;
    }
    return 0;
}
