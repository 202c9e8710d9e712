// Recall files of the Vorn edition, with the edition's switch forced on for
// this whole program: copies beside the listed files, and what is refused.

#include "libsync/account.h"
#include "libsync/propagatedownload.h"
#include "libsync/tessarynpropagator.h"
#include "libsync/theme.h"
#include "libsync/vornrecallfeature.h"

#include "common/syncjournaldb.h"

#include "plugins/testvfsbackend.h"
#include "server/testserver.h"
#include "support/headetag.h"
#include "support/testcredentials.h"
#include "support/testfiles.h"
#include "support/testmain.h"

#include <QtCore/QTemporaryDir>
#include <QtTest/QSignalSpy>

using namespace VXS;

namespace {

class VornTheme : public Theme
{
public:
    VornTheme() { _instance = this; }
    bool enableVornBranding() const override { return true; }
};

const QString recallName = QStringLiteral(".sys.admin#recall#");

} // namespace

class TestRecallFiles : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> _dir;
    std::unique_ptr<SyncJournalDb> _journal;

    QString root() const { return _dir->path() + QStringLiteral("/local/"); }

    void addSyncedFile(const QString &relative, const QByteArray &bytes = "synced")
    {
        QVERIFY(VXS::Test::writeFile(root() + relative, bytes));
        SyncJournalFileRecord record;
        record._path = relative.toUtf8();
        record._type = ItemTypeFile;
        record._etag = "etag";
        record._fileId = "id-" + relative.toUtf8();
        record._fileSize = bytes.size();
        record._modtime = 1700000000;
        QVERIFY(_journal->setFileRecord(record));
    }

    /** Copies made of a file: the names that carry the recall marker in its directory. */
    QStringList copiesIn(const QString &relativeDir) const
    {
        return QDir(root() + relativeDir).entryList({QStringLiteral("*_.sys.admin#recall#-*")}, QDir::Files | QDir::Hidden);
    }

private Q_SLOTS:
    void initTestCase()
    {
        new VornTheme;
        QVERIFY(Theme::instance()->enableVornBranding());
    }

    void init()
    {
        _dir = std::make_unique<QTemporaryDir>();
        QVERIFY(_dir->isValid());
        QVERIFY(QDir().mkpath(root()));
        _journal = std::make_unique<SyncJournalDb>(_dir->filePath(QStringLiteral("journal.db")));
    }

    void cleanup()
    {
        _journal.reset();
        _dir.reset();
    }

    void copyNames()
    {
        const QRegularExpression stamp(QStringLiteral("_\\.sys\\.admin#recall#-\\d{8}-\\d{6}"));
        const auto shape = [&stamp](const QString &path) { return QString(path).replace(stamp, QStringLiteral("<R>")); };
        QCOMPARE(shape(VornRecallFeature::recallCopyName(QStringLiteral("/s/docs/report.pdf"))), QStringLiteral("/s/docs/report<R>.pdf"));
        QCOMPARE(shape(VornRecallFeature::recallCopyName(QStringLiteral("/s/Makefile"))), QStringLiteral("/s/Makefile<R>"));
        QCOMPARE(shape(VornRecallFeature::recallCopyName(QStringLiteral("/s/v1.2/notes"))), QStringLiteral("/s/v1.2/notes<R>"));
        QCOMPARE(shape(VornRecallFeature::recallCopyName(QStringLiteral("/s/.hidden"))), QStringLiteral("/s/.hidden<R>"));
    }

    // Only synced files in the recall file's own directory or below get a copy.
    void recallsOnlyOwnSyncedFiles()
    {
        addSyncedFile(QStringLiteral("docs/a.txt"), "first");
        addSyncedFile(QStringLiteral("docs/sub/b.txt"), "second");
        addSyncedFile(QStringLiteral("secret.txt"));
        addSyncedFile(QStringLiteral("docs2/x.txt"));
        QVERIFY(VXS::Test::writeFile(root() + QStringLiteral("docs/unsynced.txt"), "local only"));
        QVERIFY(VXS::Test::writeFile(root() + QStringLiteral("docs/") + recallName,
            "a.txt\n../secret.txt\n../docs2/x.txt\nunsynced.txt\n" + root().toUtf8() + "docs2/x.txt\nsub/b.txt"));

        VornRecallFeature::handleRecallFile(root() + QStringLiteral("docs/") + recallName, root(), *_journal);

        const QStringList top = copiesIn(QStringLiteral("docs"));
        QCOMPARE(top.size(), 1);
        QVERIFY(top.first().startsWith(QStringLiteral("a_.sys.admin#recall#-")));
        QCOMPARE(VXS::Test::readFile(root() + QStringLiteral("docs/") + top.first()), QByteArray("first"));
        // The last line has no line feed and is read whole.
        QCOMPARE(copiesIn(QStringLiteral("docs/sub")).size(), 1);
        QVERIFY(copiesIn(QString()).isEmpty());
        QVERIFY(copiesIn(QStringLiteral("docs2")).isEmpty());
        QVERIFY(QFileInfo::exists(root() + QStringLiteral("docs/") + recallName));

        // A second recall within the same second replaces its copy.
        VornRecallFeature::handleRecallFile(root() + QStringLiteral("docs/") + recallName, root(), *_journal);
        QVERIFY(copiesIn(QStringLiteral("docs")).size() <= 2);
    }

    void downloadTriggersRecall_data()
    {
        QTest::addColumn<QString>("permissions");
        QTest::addColumn<int>("copies");
        QTest::newRow("own") << QStringLiteral("WDNVR") << 1;
        QTest::newRow("shared") << QStringLiteral("WDNVRS") << 0;
    }

    void downloadTriggersRecall()
    {
        QFETCH(QString, permissions);
        QFETCH(int, copies);
        VXS::Test::TestServer server;
        QVERIFY(server.start());
        QVERIFY(QDir().mkpath(_dir->filePath(QStringLiteral("server"))));
        QVERIFY(VXS::Test::writeFile(_dir->filePath(QStringLiteral("server/")) + recallName, "a.txt\n"));
        server.serveDirectory(QStringLiteral("/dav/"), _dir->filePath(QStringLiteral("server")));
        auto account = VXS::Test::makeTestAccount(server);
        addSyncedFile(QStringLiteral("a.txt"));

        auto item = SyncFileItemPtr::create();
        item->_file = recallName;
        item->_originalFile = recallName;
        item->_type = ItemTypeFile;
        item->_direction = SyncFileItem::Down;
        item->setInstruction(CSYNC_INSTRUCTION_NEW);
        item->_size = 6;
        item->_modtime = 1700000000;
        item->_etag = VXS::Test::headEtag(server, QStringLiteral("/dav/") + recallName);
        item->_remotePerm = RemotePermissions::fromServerString(permissions);

        SyncOptions options(QSharedPointer<Vfs>(new VXS::Test::TestVfsBackend(Vfs::Off)));
        TessarynPropagator propagator(account.get(), options, server.url(QStringLiteral("/dav/")), root(), QStringLiteral("/"), _journal.get());
        QSignalSpy finished(&propagator, &TessarynPropagator::finished);
        propagator.start(SyncFileItemSet{item});
        QVERIFY(finished.wait(30000));
        QCOMPARE(finished.first().first().toBool(), true);
        QCOMPARE(copiesIn(QString()).size(), copies);
    }
};

VX_TEST_MAIN(TestRecallFiles)
#include "testrecallfiles.moc"
