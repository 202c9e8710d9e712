// How long a sync folder's journal takes to be opened again once it exists,
// empty and holding many file records, beside SQLite itself opening the same
// file with the same pragmas and the same consistency check (quick_check).
// Also prints how long creating and setting up a new journal takes. Figures
// only; nothing is asserted.
//
// Usage: journalbench [records]   (100000 by default)

#include "common/syncjournaldb.h"

#include "benchrecords.h"
#include "benchtiming.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QLoggingCategory>
#include <QtCore/QTemporaryDir>

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>

using namespace VXS;

namespace {

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "failed: %s\n", what);
    std::exit(1);
}

void openJournal(const QString &path)
{
    SyncJournalDb journal(path);
    if (!journal.open()) {
        fail("open the journal");
    }
}

void fillJournal(const QString &path, int count)
{
    SyncJournalDb journal(path);
    if (!journal.open()) {
        fail("open the journal");
    }
    journal.commitIfNeededAndStartNewTransaction(QStringLiteral("bench"));
    for (int i = 0; i < count; ++i) {
        if (!journal.setFileRecord(Bench::recordOf(i))) {
            fail("setFileRecord");
        }
    }
    journal.commit(QStringLiteral("bench"), false);
}

void exec(sqlite3 *db, const char *sql)
{
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
        fail(sql);
    }
}

// The least any program must do to reopen the file as the journal does: open
// it, check it, and set the same pragmas.
void openRaw(const QString &path)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr)
        != SQLITE_OK) {
        fail("raw open");
    }
    sqlite3_stmt *check = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA quick_check;", -1, &check, nullptr) != SQLITE_OK || sqlite3_step(check) != SQLITE_ROW
        || qstrcmp(reinterpret_cast<const char *>(sqlite3_column_text(check, 0)), "ok") != 0) {
        fail("raw quick_check");
    }
    sqlite3_finalize(check);
    exec(db, "PRAGMA locking_mode=EXCLUSIVE; PRAGMA journal_mode=WAL; PRAGMA synchronous = NORMAL; PRAGMA case_sensitive_like = ON;");
    sqlite3_close_v2(db);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (!Bench::checkBuildType("journalbench")) {
        return 2;
    }
    QLoggingCategory::setFilterRules(QStringLiteral("sync.database*.info=false"));
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100000;

    QTemporaryDir dir;
    const QString empty = dir.filePath(QStringLiteral(".sync_journal_empty.db"));
    const QString full = dir.filePath(QStringLiteral(".sync_journal.db"));
    openJournal(empty);
    fillJournal(full, count);

    int created = 0;
    Bench::Rounds timing(Bench::roundCount(15));
    timing.add("create", [&] { openJournal(dir.filePath(QStringLiteral(".sync_journal_new%1.db").arg(created++))); });
    timing.add("journal empty", [&] { openJournal(empty); });
    timing.add("raw empty", [&] { openRaw(empty); });
    timing.add("journal full", [&] { openJournal(full); });
    timing.add("raw full", [&] { openRaw(full); });
    timing.run();

    std::printf("journal set-up, %d rounds after a warm-up: median [min-max] ms\n", timing.count());
    for (const char *name : {"create", "journal empty", "raw empty", "journal full", "raw full"}) {
        const Bench::Spread s = timing.seconds(name);
        std::printf("%-16s %8.3f [%.3f-%.3f]\n", name, s.median * 1e3, s.min * 1e3, s.max * 1e3);
    }
    const QByteArray anchor = "sqlite3 open + quick_check + pragmas";
    Bench::Report report;
    report.add("journal-reopen-empty", timing.ratio("journal empty", "raw empty"), anchor);
    report.add("journal-reopen-" + QByteArray::number(count), timing.ratio("journal full", "raw full"), anchor);
    report.print();
    return 0;
}
