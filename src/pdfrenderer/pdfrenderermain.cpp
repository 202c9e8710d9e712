#include "pdfrenderermain.h"
#include "budgetedpagerenderer.h"
#include "pavoropdfdocument.h"
#include "pdfrequestserver.h"
#include "renderlimits.h"
#include "standardstreams.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QObject>

#include <cstdio>

namespace VXS {

namespace {

    // The program logs nothing: standard error stays empty, whatever the toolkit or the PDF library says.
    void dropMessage(QtMsgType, const QMessageLogContext &, const QString &) { }

} // namespace

int pdfRendererMain(int argc, char **argv)
{
    bindToStartingParent();
    limitMemory();
    qInstallMessageHandler(dropMessage);
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 2) {
        return 2;
    }
    prepareStandardStreams();
    QFile input;
    QFile output;
    // Unbuffered, so that the pixels go out in one write straight from the image.
    if (!input.open(fileno(stdin), QIODevice::ReadOnly, QFileDevice::DontCloseHandle)
        || !output.open(fileno(stdout), QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::DontCloseHandle)) {
        return 2;
    }
    QString loadError;
    // A document can take longer to load than any page to render: the load runs under the budget of the first reply.
    armLoadBudget(pdfDocumentErrorHeader(QObject::tr("This PDF took too long to open. Download it to open it on your computer.")),
        pdfDocumentErrorHeader(QObject::tr("This PDF needs too much memory to open. Download it to open it on your computer.")));
    const QSharedPointer<PavoroPdfDocument> document = loadPdfDocument(arguments.at(1), &loadError);
    disarmRequestBudget();
    if (!document) {
        return servePdfRequests(input, output, nullptr, loadError);
    }
    const BudgetedPageRenderer pages(*document);
    return servePdfRequests(input, output, &pages, loadError);
}

} // namespace VXS
