// What a virtual-files backend reads from and writes to its folder's journal:
// availability, pin states, and the wipe of dehydrated files when a folder
// leaves virtual-files mode. Real journal files and real files on disk.

#include "common/syncjournaldb.h"
#include "common/vfs.h"
#include "common/vfspluginmanager.h"

#include "journalrows.h"
#include "support/testfiles.h"
#include "support/testmain.h"
#include "support/testvfsbackend.h"

#include <QtCore/QDirIterator>
#include <QtCore/QTemporaryDir>

using namespace VXS;
using namespace VXS::Test;

namespace {

/** A backend that shows the journal helpers and takes the files it is told of for dehydrated placeholders. */
class JournalBackedVfs : public Test::TestVfsBackend
{
public:
    using TestVfsBackend::TestVfsBackend;
    using Vfs::availabilityInDb;
    using Vfs::pinStateInDb;
    using Vfs::setPinStateInDb;

    // Compares cleaned paths, so a path that a caller builds as root plus "../outside" still
    // matches the entry for the file beside the folder.
    bool isDehydratedPlaceholder(const QString &filePath) override { return dehydrated.contains(QDir::cleanPath(filePath)); }

    // Absolute, cleaned paths. The set starts empty, so nothing counts as a dehydrated placeholder
    // until a test fills it.
    QSet<QString> dehydrated;
};

// Turns either side of the result into its enum key, so one string column can expect an
// availability such as "Mixed" or an error such as "NoRecords".
QString describe(const Vfs::AvailabilityResult &result)
{
    // The availability and the error are different enum types. The generic lambda takes the
    // meta-enum from its argument's type, so both branches share it.
    const auto name = [](auto value) {
        return QString::fromLatin1(QMetaEnum::fromType<decltype(value)>().valueToKey(static_cast<int>(value)));
    };
    return result ? name(*result) : name(result.error());
}

/** A sync folder with its journal, and a started backend of the given mode. */
class FolderFixture
{
public:
    /** With a test backend of a virtual-files mode. */
    FolderFixture()
        : FolderFixture(std::make_unique<JournalBackedVfs>(Vfs::WindowsCfApi))
    {
    }

    // Takes ownership of the backend and starts it, so a test gets one that is ready for use. The
    // initialiser for the journal already calls root(), which reads dir; dir must therefore be
    // constructed first.
    explicit FolderFixture(std::unique_ptr<Vfs> backend)
        : journal(root() + QStringLiteral(".sync_journal.db"))
        , vfs(std::move(backend))
    {
        // QTemporaryDir creates only its own directory. The "folder" level below it has to be made
        // here, before the backend starts on it.
        QDir().mkpath(root());
        VfsSetupParams params(nullptr, QUrl(QStringLiteral("https://example.org/dav/")), nullptr);
        params.localRootPath = root();
        // The backend gets the address of this fixture's own journal, so what the tests write
        // through the fixture is what the backend's helpers read.
        params.journal = &journal;
        vfs->start(params);
    }

    /** The test backend, or null for a backend from a plug-in. */
    JournalBackedVfs *testVfs() const { return dynamic_cast<JournalBackedVfs *>(vfs.get()); }

    // One level below the temporary directory, which leaves room for files beside the folder that
    // are still removed with the fixture. The trailing slash lets relative paths be appended
    // directly.
    QString root() const { return dir.filePath(QStringLiteral("folder")) + QLatin1Char('/'); }

    void addRecords(const TypeRows &rows) { Test::addRecords(journal, rows); }
    void setPins(const PinRows &rows) { Test::setPins(journal, rows); }
    QStringList pinRows() { return Test::pinRows(journal); }

    // Asks for everything below the empty path, which also yields records such as "../outside"
    // that lie beyond the folder. The paths are kept in the order the journal delivers them, so
    // expected lists must follow that order.
    QStringList recordPaths()
    {
        QStringList result;
        journal.getFilesBelowPath(QByteArray(), [&result](const SyncJournalFileRecord &record) {
            result.append(QString::fromUtf8(record._path));
        });
        return result;
    }

    /** Creates a file below the temporary directory (paths may leave the folder) and returns its path. */
    QString writeFile(const QString &relativeToRoot, const QByteArray &content)
    {
        // Cleaning resolves the parent step: "../outside" becomes "outside" directly in the
        // temporary directory. The returned path thus has the same form as the entries in
        // JournalBackedVfs::dehydrated.
        const QString path = QDir::cleanPath(root() + relativeToRoot);
        if (!VXS::Test::writeFile(path, content)) {
            return {};
        }
        return path;
    }

    /** Every file below the temporary directory except the journal's own, relative to the folder. */
    QStringList filesOnDisk() const
    {
        QStringList result;
        // Hidden files are included so that no leftover escapes the comparison. Directories are
        // not listed, so an emptied one would not show.
        QDirIterator it(dir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString relative = QDir(root()).relativeFilePath(it.next());
            // A prefix test rather than an exact name, so that companion files whose names extend
            // the journal's are left out as well.
            if (!relative.startsWith(QLatin1String(".sync_journal"))) {
                result.append(relative);
            }
        }
        // QDirIterator promises no order; sorting makes the list comparable with a fixed one.
        result.sort();
        return result;
    }

    // The declaration order matters. The journal's path comes from dir, and the backend holds a
    // pointer to the journal. Destruction runs in reverse: the backend goes first, then the
    // journal, and last the directory with the files.
    QTemporaryDir dir;
    SyncJournalDb journal;
    std::unique_ptr<Vfs> vfs;
};

} // namespace

class TestVfsJournal : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this once before the test slots, so the library path is set by the time the
    // wipe test asks the plug-in manager for the off backend.
    void initTestCase()
    {
        // The plug-ins sit beside the client program, not beside the tests.
        QCoreApplication::addLibraryPath(QStringLiteral(VX_BIN_DIR));
    }

    // Each row gives the records and pins of a journal and the answer expected for "d". The
    // records decide between mixed, dehydrated and hydrated; a pin only refines the answer when it
    // agrees with them.
    void availabilityFromRecordsAndPins_data()
    {
        QTest::addColumn<TypeRows>("records");
        QTest::addColumn<PinRows>("pins");
        QTest::addColumn<QString>("availability");

        const TypeRows mixed = {{"d", ItemTypeDirectory}, {"d/f", ItemTypeFile}, {"d/v", ItemTypeVirtualFile}};
        // A file marked for download still counts as dehydrated, because its content is not there
        // yet. In the next set, a file marked for dehydration likewise still counts as hydrated.
        const TypeRows dehydrated = {{"d", ItemTypeDirectory}, {"d/v", ItemTypeVirtualFile}, {"d/w", ItemTypeVirtualFileDownload}};
        const TypeRows hydrated = {{"d", ItemTypeDirectory}, {"d/f", ItemTypeFile}, {"d/g", ItemTypeVirtualFileDehydration}};
        // Records beside d (d0, d.b) must not count for it.
        const TypeRows besideOnly = {{"d", ItemTypeDirectory}, {"d/sub", ItemTypeDirectory}, {"d0", ItemTypeFile}, {"d.b", ItemTypeVirtualFile}};

        QTest::newRow("mixed") << mixed << PinRows{} << QStringLiteral("Mixed");
        QTest::newRow("mixed, pinned local") << mixed << PinRows{{"d", PinState::AlwaysLocal}} << QStringLiteral("Mixed");
        QTest::newRow("dehydrated, pinned online-only") << dehydrated << PinRows{{"d", PinState::OnlineOnly}} << QStringLiteral("OnlineOnly");
        // "d" has no pin of its own here and takes the one of the root, the empty path.
        QTest::newRow("dehydrated, root pinned online-only") << dehydrated << PinRows{{"", PinState::OnlineOnly}} << QStringLiteral("OnlineOnly");
        QTest::newRow("dehydrated without pin") << dehydrated << PinRows{} << QStringLiteral("AllDehydrated");
        // The differing pin on d/v means that online-only does not hold for the whole of "d", so
        // the answer falls back to what the records alone say.
        QTest::newRow("dehydrated, pins mixed below") << dehydrated << PinRows{{"d", PinState::OnlineOnly}, {"d/v", PinState::AlwaysLocal}}
                                                      << QStringLiteral("AllDehydrated");
        QTest::newRow("hydrated, pinned local") << hydrated << PinRows{{"d", PinState::AlwaysLocal}} << QStringLiteral("AlwaysLocal");
        QTest::newRow("hydrated without pin") << hydrated << PinRows{} << QStringLiteral("AllHydrated");
        // A pin that contradicts the records does not change the answer: the files are present,
        // whatever the pin asks for.
        QTest::newRow("hydrated, pinned online-only") << hydrated << PinRows{{"d", PinState::OnlineOnly}} << QStringLiteral("AllHydrated");
        // Directories carry no hydration state, so "d" and "d/sub" yield nothing to judge. The
        // neighbours test the limits of the path range: '.' (0x2E) and '0' (0x30) sort directly
        // around '/' (0x2F), so d.b and d0 lie just outside "d/".
        QTest::newRow("directories only") << besideOnly << PinRows{} << QStringLiteral("NoRecords");
        QTest::newRow("no records at all") << TypeRows{} << PinRows{{"d", PinState::AlwaysLocal}} << QStringLiteral("NoRecords");
    }

    void availabilityFromRecordsAndPins()
    {
        QFETCH(TypeRows, records);
        QFETCH(PinRows, pins);
        FolderFixture folder;
        auto *vfs = folder.testVfs();
        folder.addRecords(records);
        folder.setPins(pins);
        QTEST(describe(vfs->availabilityInDb(QStringLiteral("d"))), "availability");
    }

    // A journal that cannot be read must be told apart from one without records, and a failed pin
    // lookup must not pass for a pin state.
    void unreadableJournal()
    {
        FolderFixture folder;
        auto *vfs = folder.testVfs();
        folder.addRecords({{"d/f", ItemTypeFile}});
        // Closed only after a record for d/f was stored, so "NoRecords" would be a wrong answer
        // here and not just a less precise one.
        folder.journal.close();
        QCOMPARE(describe(vfs->availabilityInDb(QStringLiteral("d"))), QStringLiteral("JournalUnreadable"));
        QVERIFY(!vfs->pinStateInDb(QStringLiteral("d")));
    }

    // The rows start from the pins that the test slot sets. "rows" is the whole pin table
    // afterwards, as path=state; "childState" is what a/b/c then resolves to.
    void setPinStateInDb_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<PinState>("state");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<PinState>("childState");

        // Setting "a" drops the entries of a/b and a/b/c below it. "ab" only shares the first
        // letter, is no child, and keeps its entry.
        QTest::newRow("online-only over a local child") << QStringLiteral("a") << PinState::OnlineOnly
                                                        << QStringList{QStringLiteral("=AlwaysLocal"), QStringLiteral("a=OnlineOnly"), QStringLiteral("ab=OnlineOnly")}
                                                        << PinState::OnlineOnly;
        // Inherited is stored as the absence of an entry. With "a" and everything below it gone,
        // a/b/c resolves up to the root and becomes AlwaysLocal.
        QTest::newRow("inherited leaves no entry") << QStringLiteral("a") << PinState::Inherited
                                                   << QStringList{QStringLiteral("=AlwaysLocal"), QStringLiteral("ab=OnlineOnly")} << PinState::AlwaysLocal;
        // Unspecified is a state of its own: a/b/c stops at a/b and does not go on to the root's
        // AlwaysLocal. The expected order is that of the row texts, where "a/b=" precedes "a="
        // because '/' sorts before '='.
        QTest::newRow("the child itself") << QStringLiteral("a/b") << PinState::Unspecified
                                          << QStringList{QStringLiteral("=AlwaysLocal"), QStringLiteral("a/b=Unspecified"), QStringLiteral("a=Inherited"),
                                                 QStringLiteral("ab=OnlineOnly")}
                                          << PinState::Unspecified;
        // Every path lies below the root, so even "ab" loses its entry.
        QTest::newRow("the root clears every path") << QString() << PinState::OnlineOnly << QStringList{QStringLiteral("=OnlineOnly")} << PinState::OnlineOnly;
    }

    void setPinStateInDb()
    {
        QFETCH(QString, path);
        QFETCH(PinState, state);
        FolderFixture folder;
        auto *vfs = folder.testVfs();
        // The entry a=Inherited is seeded directly in the journal; setPinStateInDb itself would
        // leave no such row, as the "inherited" case shows.
        folder.setPins({{"", PinState::AlwaysLocal}, {"a", PinState::Inherited}, {"a/b", PinState::AlwaysLocal}, {"a/b/c", PinState::OnlineOnly},
            {"ab", PinState::OnlineOnly}});

        QVERIFY(vfs->setPinStateInDb(path, state));
        QTEST(folder.pinRows(), "rows");
        // In each case a/b/c has lost its own entry by now, so this lookup tests the climb through
        // the parents.
        const auto childState = vfs->pinStateInDb(QStringLiteral("a/b/c"));
        QVERIFY(childState);
        QTEST(*childState, "childState");
    }

    // Expected records, files and the etag of "d" after the wipe. Both lists are sorted, with
    // "../outside" first because '.' precedes 'd'.
    void wipeDehydratedVirtualFiles_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QStringList>("records");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QByteArray>("directoryEtag");

        const QStringList allRecords = {QStringLiteral("../outside"), QStringLiteral("d"), QStringLiteral("d/dropping"), QStringLiteral("d/fetched"),
            QStringLiteral("d/hydrated"), QStringLiteral("d/missing"), QStringLiteral("d/placeholder")};
        const QStringList allFiles = {QStringLiteral("../outside"), QStringLiteral("d/dropping"), QStringLiteral("d/fetched"), QStringLiteral("d/hydrated"),
            QStringLiteral("d/placeholder")};

        // Four records go: placeholder, fetched, missing and ../outside. Of the files only
        // d/placeholder is deleted: d/fetched has content, and ../outside lies beyond the folder.
        // The etag of "d" is replaced, so it no longer matches the one stored before.
        QTest::newRow("virtual files") << QStringLiteral("test")
                                       << QStringList{QStringLiteral("d"), QStringLiteral("d/dropping"), QStringLiteral("d/hydrated")}
                                       << QStringList{QStringLiteral("../outside"), QStringLiteral("d/dropping"), QStringLiteral("d/fetched"),
                                              QStringLiteral("d/hydrated")}
                                       << QByteArray("_invalid_");
        QTest::newRow("a test backend in mode off") << QStringLiteral("test off") << allRecords << allFiles << QByteArray("etag");
        QTest::newRow("the off plug-in") << QStringLiteral("off plug-in") << allRecords << allFiles << QByteArray("etag");
    }

    void wipeDehydratedVirtualFiles()
    {
        QFETCH(QString, backend);
        std::unique_ptr<Vfs> vfs;
        if (backend == QLatin1String("off plug-in")) {
            vfs = VfsPluginManager::instance().createVfsFromPlugin(Vfs::Off);
            // The fixture starts the backend in its constructor, so a null pointer has to stop the
            // test here.
            QVERIFY(vfs);
        } else {
            vfs = std::make_unique<JournalBackedVfs>(backend == QLatin1String("test") ? Vfs::WindowsCfApi : Vfs::Off);
        }
        FolderFixture folder(std::move(vfs));

        // One record per case the wipe must tell apart. d/dropping is due for dehydration but
        // still has its content, so both its record and its file are to stay.
        folder.addRecords({{"d", ItemTypeDirectory}, {"d/hydrated", ItemTypeFile}, {"d/dropping", ItemTypeVirtualFileDehydration},
            {"d/placeholder", ItemTypeVirtualFile}, {"d/fetched", ItemTypeVirtualFile}, {"d/missing", ItemTypeVirtualFileDownload},
            {"../outside", ItemTypeVirtualFile}});
        folder.writeFile(QStringLiteral("d/hydrated"), "content");
        folder.writeFile(QStringLiteral("d/dropping"), "content");
        // Hydrated since the last sync, though its record still says placeholder.
        folder.writeFile(QStringLiteral("d/fetched"), "content");
        // d/missing is reported as dehydrated but is not created on disk, which covers a record
        // whose file has already gone.
        const QStringList dehydrated = {folder.writeFile(QStringLiteral("d/placeholder"), QByteArray()),
            folder.writeFile(QStringLiteral("../outside"), QByteArray()), folder.root() + QStringLiteral("d/missing")};
        // Null for the backend from the plug-in, which has no such set to fill.
        if (auto *testVfs = folder.testVfs()) {
            // Whatever the backend would say, mode off must not ask.
            testVfs->dehydrated = QSet<QString>(dehydrated.begin(), dehydrated.end());
        }

        folder.vfs->wipeDehydratedVirtualFiles();

        QTEST(folder.recordPaths(), "records");
        QTEST(folder.filesOnDisk(), "files");
        SyncJournalFileRecord directory;
        // The record of the directory itself must outlive the wipe of its children, or there would
        // be no etag to compare.
        QVERIFY(folder.journal.getFileRecord(QByteArray("d"), &directory));
        QTEST(directory._etag, "directoryEtag");
    }
};

VX_TEST_MAIN(TestVfsJournal)
#include "testvfsjournal.moc"
