// The first sync of a deep local tree whose deepest directory the server
// refuses: SyncEngine uploading a chain of 800 nested directories with a file
// at the bottom to a server that answers the deepest MKCOL with 500, so that
// every directory of the chain ends as an error, beside the same first sync to
// a server that takes it all, in the same rounds. Each round starts from an
// empty server tree and a new journal.
//   benchdeepfailingsync [levels, default 800] [parent directory, default the temp dir]
// The servers are two vx-testserver programs. The aim: the failing sync takes
// at most 1.2 times the clean one, a ratio of at least 0.83.

#include "libsync/account.h"
#include "libsync/syncengine.h"

#include "common/syncjournaldb.h"

#include "support/testcredentials.h"

#include "benchprocess.h"
#include "benchtiming.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QEventLoop>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QLoggingCategory>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUuid>

#include <cstdio>
#include <memory>

using namespace VXS;

namespace {

const QString journalName = QStringLiteral(".sync_journal.db");

/** "d/d/…/d", `levels` deep. */
QString chainPath(int levels)
{
    QStringList names;
    names.fill(QStringLiteral("d"), levels);
    return names.join(QLatin1Char('/'));
}

/** A reply script that refuses the MKCOL of the chain's deepest directory with 500. */
bool writeRefusal(const QString &scriptFile, const Account &account, const QString &deepest)
{
    const QJsonObject refusal{
        {QStringLiteral("method"), QStringLiteral("MKCOL")},
        // With or without a trailing "/".
        {QStringLiteral("path"), QString(account.davPath() + deepest + QLatin1Char('*'))},
        {QStringLiteral("status"), 500},
        {QStringLiteral("body"), QStringLiteral("refused")},
    };
    QFile file(scriptFile);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(QJsonDocument(QJsonArray{refusal}).toJson()) > 0;
}

struct Outcome
{
    qint64 items = 0;
    qint64 errors = 0;
};

/** One account on a server program with its own tree; every run starts from an empty tree and a new journal. */
class FirstSync
{
public:
    FirstSync(const QString &local, const QString &served)
        : _local(local)
        , _served(served)
    {
    }

    bool start(const QStringList &serverOptions)
    {
        const quint16 port = QDir().mkpath(_served) ? Bench::startTestServer(&_server, _served, serverOptions) : 0;
        if (port == 0) {
            return false;
        }
        _account = std::make_unique<Account>(QUuid::createUuid(), QStringLiteral("admin"), Bench::testServerUrl(port));
        _account->setCredentials(new Test::TestCredentials(_account.get()));
        return true;
    }

    ~FirstSync()
    {
        _engine.reset();
        _journal.reset();
        _server.terminate();
        _server.waitForFinished();
    }

    FirstSync(const FirstSync &) = delete;
    FirstSync &operator=(const FirstSync &) = delete;

    /** An empty server tree and a new journal: the local tree is new to both. */
    bool prepare()
    {
        _engine.reset();
        _journal.reset();
        for (const auto *suffix : {"", "-wal", "-shm"}) {
            QFile::remove(_local + journalName + QLatin1String(suffix));
        }
        const QStringList uploaded = QDir(_served).entryList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden);
        for (const QString &name : uploaded) {
            if (!QDir(_served + QLatin1Char('/') + name).removeRecursively() && !QFile::remove(_served + QLatin1Char('/') + name)) {
                return false;
            }
        }
        _journal = std::make_unique<SyncJournalDb>(_local + journalName);
        _engine = std::make_unique<SyncEngine>(_account.get(), _account->davUrl(), _local, QString(), _journal.get());
        _engine->addManualExclude(journalName + QLatin1Char('*'));
        return true;
    }

    Outcome run()
    {
        Outcome outcome;
        QEventLoop loop;
        QObject::connect(_engine.get(), &SyncEngine::itemCompleted, &loop, [&outcome](const SyncFileItemPtr &item) {
            ++outcome.items;
            if (item->hasErrorStatus()) {
                ++outcome.errors;
            }
        });
        QObject::connect(_engine.get(), &SyncEngine::finished, &loop, [&loop] { loop.quit(); });
        _engine->startSync();
        loop.exec();
        return outcome;
    }

    const Account &account() const { return *_account; }

private:
    QString _local;
    QString _served;
    QProcess _server;
    std::unique_ptr<Account> _account;
    std::unique_ptr<SyncJournalDb> _journal;
    std::unique_ptr<SyncEngine> _engine;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Hundreds of failed items' worth of warnings would time the terminal, not the client.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false\n*.warning=false"));
    if (!Bench::checkBuildType("benchdeepfailingsync")) {
        return 2;
    }
    const QStringList args = app.arguments();
    const int levels = args.size() > 1 ? args.at(1).toInt() : 800;
    QTemporaryDir dir((args.size() > 2 ? args.at(2) : QDir::tempPath()) + QStringLiteral("/benchdeepfailingsync-XXXXXX"));
    if (!dir.isValid() || levels < 2) {
        std::fprintf(stderr, "usage: benchdeepfailingsync [levels, at least 2] [parent directory]\n");
        return 2;
    }
    const QString local = dir.filePath(QStringLiteral("local")) + QLatin1Char('/');
    const QString deepest = chainPath(levels);
    QFile bottomFile(local + deepest + QStringLiteral("/bottom.txt"));
    if (!QDir().mkpath(local + deepest) || !bottomFile.open(QIODevice::WriteOnly) || bottomFile.write("at the bottom\n") <= 0) {
        std::fprintf(stderr, "benchdeepfailingsync: could not make the local chain of %d directories\n", levels);
        return 1;
    }
    bottomFile.close();

    FirstSync failing(local, dir.filePath(QStringLiteral("served-failing")));
    FirstSync clean(local, dir.filePath(QStringLiteral("served-clean")));
    const QString script = dir.filePath(QStringLiteral("refusal.json"));
    // The account's WebDAV path is known before its server runs: the script names it.
    const Account pathsOnly(QUuid::createUuid(), QStringLiteral("admin"), QUrl(QStringLiteral("http://127.0.0.1/")));
    if (!writeRefusal(script, pathsOnly, deepest) || !failing.start({QStringLiteral("--replies"), script}) || !clean.start({})) {
        std::fprintf(stderr, "benchdeepfailingsync: a test server did not start\n");
        return 1;
    }

    int failures = 0;
    Bench::Rounds timing(Bench::roundCount(5));
    timing.add(
        "failing first sync",
        [&] {
            // Every directory of the chain fails with the deepest one; the file below is never sent.
            const Outcome outcome = failing.run();
            if (outcome.errors < levels) {
                ++failures;
                std::fprintf(stderr, "benchdeepfailingsync: the failing sync reported %lld errors, not %d\n",
                    static_cast<long long>(outcome.errors), levels);
            }
        },
        [&] {
            if (!failing.prepare()) {
                ++failures;
            }
        });
    timing.add(
        "clean first sync",
        [&] {
            const Outcome outcome = clean.run();
            if (outcome.errors != 0 || outcome.items < levels + 1) {
                ++failures;
                std::fprintf(stderr, "benchdeepfailingsync: the clean sync failed (%lld errors, %lld items)\n",
                    static_cast<long long>(outcome.errors), static_cast<long long>(outcome.items));
            }
        },
        [&] {
            if (!clean.prepare()) {
                ++failures;
            }
        });
    timing.run();

    std::printf("%d rounds after a warm-up, a chain of %d directories\n", timing.count(), levels);
    for (const QByteArray &name : {QByteArray("failing first sync"), QByteArray("clean first sync")}) {
        const Bench::Spread s = timing.seconds(name);
        std::printf("%-20s %8.3f s median [%.3f-%.3f]\n", name.constData(), s.median, s.min, s.max);
    }
    const Bench::Spread ratio = timing.ratio("failing first sync", "clean first sync");
    std::printf("failing/clean: %.2f (median)\n", ratio.median > 0 ? 1 / ratio.median : 0.0);
    Bench::Report report;
    report.add("deep-failing-sync", ratio, "clean first sync");
    report.print();
    return failures == 0 ? 0 : 1;
}
