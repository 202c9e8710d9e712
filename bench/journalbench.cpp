// Prints how long a sync folder's journal takes to be created and set up, and to
// be opened again once it exists. Figures only; nothing is asserted.

#include "common/syncjournaldb.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QLoggingCategory>
#include <QtCore/QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace VXS;

namespace {

struct Figures
{
    double median = 0;
    double mean = 0;
    double worst = 0;
};

Figures summarise(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    Figures f;
    f.median = samples[samples.size() / 2];
    for (double s : samples) {
        f.mean += s;
    }
    f.mean /= static_cast<double>(samples.size());
    f.worst = samples.back();
    return f;
}

void print(const char *what, const Figures &f)
{
    std::printf("%-28s median %8.3f ms  mean %8.3f ms  worst %8.3f ms\n", what, f.median, f.mean, f.worst);
}

double timeOpen(const QString &path)
{
    QElapsedTimer timer;
    timer.start();
    SyncJournalDb journal(path);
    if (!journal.open()) {
        std::fprintf(stderr, "could not open %s\n", qPrintable(path));
        std::exit(1);
    }
    const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    return ms;
}

}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("sync.database*.info=false"));
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 50;

    QTemporaryDir dir;
    std::vector<double> created;
    std::vector<double> reopened;
    for (int i = 0; i < rounds; ++i) {
        const QString path = dir.filePath(QStringLiteral(".sync_journal%1.db").arg(i));
        created.push_back(timeOpen(path));
        reopened.push_back(timeOpen(path));
    }

    std::printf("journal set-up, %d rounds\n", rounds);
    const Figures createdFigures = summarise(created);
    const Figures reopenedFigures = summarise(reopened);
    print("create and set up", createdFigures);
    print("reopen existing", reopenedFigures);
    std::printf("%-28s %.2f\n", "reopen / create (median)", reopenedFigures.median / createdFigures.median);
    return 0;
}
