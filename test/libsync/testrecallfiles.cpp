// Recall files of the Vorn edition, with the edition's switch forced on for
// this whole program: copies beside the listed files, and what is refused.

#include "libsync/theme.h"
#include "libsync/vornrecallfeature.h"

#include "libsync/propagationfixture.h"
#include "support/testmain.h"

using namespace VXS;
using VXS::Test::PropagationFixture;

namespace {

// Checks which files a recall file may copy and how the copies are named, with the branding switch
// on for the whole process. VornTheme makes itself the current theme once, in initTestCase, before
// the other tests run; the fixture is set up before each test and reset after it. Some tests call
// VornRecallFeature directly, while downloadTriggersRecall goes through a propagation run. The
// outcome is read from the folder afterwards, by counting the names that carry the recall marker.
class VornTheme : public Theme
{
public:
    // Construction alone puts the object in place, which is why initTestCase can create it without
    // keeping the pointer.
    VornTheme() { _instance = this; }
    bool enableVornBranding() const override { return true; }
};

const QString recallName = QStringLiteral(".sys.admin#recall#");

} // namespace

class TestRecallFiles : public QObject
{
    Q_OBJECT

    PropagationFixture _fx;

    QString root() const { return _fx.localPath(); }

    // Writes the file and a journal record of the same size. The record is what makes it a synced
    // file: docs/unsynced.txt is written without one and gets no copy.
    void addSyncedFile(const QString &relative, const QByteArray &bytes = "synced")
    {
        QVERIFY(VXS::Test::writeFile(root() + relative, bytes));
        _fx.addRecord(relative, ItemTypeFile, {}, bytes.size());
    }

    /** Copies made of a file: the names that carry the recall marker in its directory. */
    QStringList copiesIn(const QString &relativeDir) const
    {
        // Hidden lets copies of dot files count too. The recall file itself does not match, having
        // neither the "_" before its marker nor the "-" after it.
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
        QVERIFY(_fx.init());
        _fx.useAccount();
    }

    void cleanup() { _fx.reset(); }

    void copyNames()
    {
        // The stamp depends on the clock, so it is folded to <R>:
        // report_.sys.admin#recall#-12345678-123456.pdf becomes report<R>.pdf. A name without 8
        // and 6 digits stays as it is and fails the comparison.
        const QRegularExpression stamp(QStringLiteral("_\\.sys\\.admin#recall#-\\d{8}-\\d{6}"));
        const auto shape = [&stamp](const QString &path) { return QString(path).replace(stamp, QStringLiteral("<R>")); };
        QCOMPARE(shape(VornRecallFeature::recallCopyName(QStringLiteral("/s/docs/report.pdf"))), QStringLiteral("/s/docs/report<R>.pdf"));
        QCOMPARE(shape(VornRecallFeature::recallCopyName(QStringLiteral("/s/Makefile"))), QStringLiteral("/s/Makefile<R>"));
        // A dot in a directory name starts no extension, and neither does the leading dot in the
        // next case, so the marker goes to the end in both.
        QCOMPARE(shape(VornRecallFeature::recallCopyName(QStringLiteral("/s/v1.2/notes"))), QStringLiteral("/s/v1.2/notes<R>"));
        QCOMPARE(shape(VornRecallFeature::recallCopyName(QStringLiteral("/s/.hidden"))), QStringLiteral("/s/.hidden<R>"));
    }

    // Only synced files in the recall file's own directory or below get a copy.
    void recallsOnlyOwnSyncedFiles()
    {
        addSyncedFile(QStringLiteral("docs/a.txt"), "first");
        addSyncedFile(QStringLiteral("docs/sub/b.txt"), "second");
        addSyncedFile(QStringLiteral("secret.txt"));
        // docs2 begins with the letters of docs, so comparing paths without the closing slash
        // would wrongly accept it.
        addSyncedFile(QStringLiteral("docs2/x.txt"));
        QVERIFY(VXS::Test::writeFile(root() + QStringLiteral("docs/unsynced.txt"), "local only"));
        // Of six entries two yield a copy, a.txt and sub/b.txt. Two leave docs through "..", one
        // has no record, and one is an absolute path.
        QVERIFY(VXS::Test::writeFile(root() + QStringLiteral("docs/") + recallName,
            "a.txt\n../secret.txt\n../docs2/x.txt\nunsynced.txt\n" + root().toUtf8() + "docs2/x.txt\nsub/b.txt"));

        VornRecallFeature::handleRecallFile(root() + QStringLiteral("docs/") + recallName, root(), *_fx.journal);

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
        VornRecallFeature::handleRecallFile(root() + QStringLiteral("docs/") + recallName, root(), *_fx.journal);
        // The stamp counts whole seconds, so one copy or two may be there, depending on whether a
        // second passed between the calls.
        QVERIFY(copiesIn(QStringLiteral("docs")).size() <= 2);
    }

    void downloadTriggersRecall_data()
    {
        QTest::addColumn<QString>("permissions");
        QTest::addColumn<int>("copies");
        QTest::newRow("own") << QStringLiteral("WDNVR") << 1;
        // The trailing S is the sole difference from the row above. The download still succeeds,
        // but no copy is made.
        QTest::newRow("shared") << QStringLiteral("WDNVRS") << 0;
    }

    void downloadTriggersRecall()
    {
        QFETCH(QString, permissions);
        QFETCH(int, copies);
        QVERIFY(VXS::Test::writeFile(_fx.serverPath(recallName), "a.txt\n"));
        // The listed file must be here with its record before the run, since the copy is made from
        // the local file.
        addSyncedFile(QStringLiteral("a.txt"));

        auto item = _fx.makeDownload(recallName);
        item->_remotePerm = RemotePermissions::fromServerString(permissions);

        QCOMPARE(_fx.run({item}), std::optional<bool>(true));
        QCOMPARE(copiesIn(QString()).size(), copies);
    }
};

VX_TEST_MAIN(TestRecallFiles)
#include "testrecallfiles.moc"
