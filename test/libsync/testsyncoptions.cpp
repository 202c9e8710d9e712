// Sync options: defaults, the parallelism override and the file filter.
// Registered once per value of TESSARYN_MAX_PARALLEL (as the process starts with it) and of
// TESSARYN_TEST_CASE_PRESERVING (read once per process).

#include "libsync/syncoptions.h"

#include "common/filesystembase.h"

#include "support/testmain.h"

#include <QtCore/QScopeGuard>

using namespace VXS;

namespace {
// The parallelism this registration's TESSARYN_MAX_PARALLEL gives, or nothing when it
// must leave the folder's value alone.
std::optional<int> expectedOverride()
{
    if (!qEnvironmentVariableIsSet("TESSARYN_MAX_PARALLEL")) {
        return std::nullopt;
    }
    static const QHash<QByteArray, int> numbers = {{"12", 12}, {"0x10", 16}, {"010", 8}};
    const QByteArray value = qgetenv("TESSARYN_MAX_PARALLEL");
    if (numbers.contains(value)) {
        return numbers.value(value);
    }
    // 0, negative numbers, words and the empty text are no limit.
    const QList<QByteArray> ignored = {"0", "-3", "many", ""};
    if (!ignored.contains(value)) {
        qFatal("no expectation for TESSARYN_MAX_PARALLEL=%s", value.constData());
    }
    return std::nullopt;
}
} // namespace

class TestSyncOptions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void defaults()
    {
        const SyncOptions options({});
        QCOMPARE(options._parallelNetworkJobs, 6);
        QVERIFY(!options._moveFilesToTrash);
        QVERIFY(options._vfs.isNull());
        // No filter until a pattern is set.
        QVERIFY(!options.fileRegex().isValid());
    }

    void maxParallelFromEnvironment()
    {
        SyncOptions options({});
        options._parallelNetworkJobs = 3;
        options.fillFromEnvironmentVariables();
        QCOMPARE(options._parallelNetworkJobs, expectedOverride().value_or(3));

        // A copy keeps the value; filling again changes nothing more.
        SyncOptions copy = options;
        copy.fillFromEnvironmentVariables();
        QCOMPARE(copy._parallelNetworkJobs, options._parallelNetworkJobs);
    }

    // Options are built again whenever the folder's settings change; each time sees the variable as it is then.
    void maxParallelFollowsTheEnvironment()
    {
        const QByteArray original = qgetenv("TESSARYN_MAX_PARALLEL");
        const bool wasSet = qEnvironmentVariableIsSet("TESSARYN_MAX_PARALLEL");
        const auto restore = qScopeGuard([&] {
            if (wasSet) {
                qputenv("TESSARYN_MAX_PARALLEL", original);
            } else {
                qunsetenv("TESSARYN_MAX_PARALLEL");
            }
        });

        SyncOptions options({});
        qputenv("TESSARYN_MAX_PARALLEL", "2");
        options.fillFromEnvironmentVariables();
        QCOMPARE(options._parallelNetworkJobs, 2);
        qputenv("TESSARYN_MAX_PARALLEL", "9");
        options.fillFromEnvironmentVariables();
        QCOMPARE(options._parallelNetworkJobs, 9);
        qunsetenv("TESSARYN_MAX_PARALLEL");
        options.fillFromEnvironmentVariables();
        QCOMPARE(options._parallelNetworkJobs, 9);
    }

    void filePattern_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("matches");
        const bool caseInsensitive = Utility::fsCasePreservingButCaseInsensitive();

        QTest::newRow("at the root") << u"a1.txt"_qs << true;
        QTest::newRow("after a slash") << u"dir/a1.txt"_qs << true;
        QTest::newRow("after a backslash") << u"dir\\a1.txt"_qs << true;
        QTest::newRow("deep") << u"x/y/z/abc.txt"_qs << true;
        QTest::newRow("inside a name") << u"ba1.txt"_qs << false;
        QTest::newRow("inside a name below a directory") << u"dir/ba1.txt"_qs << false;
        QTest::newRow("not at the end") << u"a1.txt.bak"_qs << false;
        QTest::newRow("directory named like a match") << u"a1.txt/other"_qs << false;
        QTest::newRow("other case") << u"dir/A1.TXT"_qs << caseInsensitive;
    }

    void filePattern()
    {
        QFETCH(QString, path);
        QFETCH(bool, matches);

        SyncOptions options({});
        options.setFilePattern(u"a.*\\.txt"_qs);
        QVERIFY(options.fileRegex().isValid());
        QCOMPARE(options.fileRegex().pattern(), u"(^|/|\\\\)a.*\\.txt$"_qs);
        QCOMPARE(options.fileRegex().match(path).hasMatch(), matches);
    }

    void pathPatternFollowsTheFileSystemCase()
    {
        QCOMPARE(Utility::fsCasePreservingButCaseInsensitive(), qgetenv("TESSARYN_TEST_CASE_PRESERVING") == "1");
        SyncOptions options({});
        options.setPathPattern(u"^Photos/2024/"_qs);
        QVERIFY(options.fileRegex().match(u"Photos/2024/beach.jpg"_qs).hasMatch());
        QCOMPARE(options.fileRegex().match(u"photos/2024/beach.jpg"_qs).hasMatch(), Utility::fsCasePreservingButCaseInsensitive());
    }

    void invalidPatternSwitchesTheFilterOff()
    {
        SyncOptions options({});
        options.setPathPattern(u"^dir/"_qs);
        QVERIFY(options.fileRegex().isValid());

        // Stored as given, never rejected: the filter is simply off again.
        options.setPathPattern(u"dir/(unclosed"_qs);
        QCOMPARE(options.fileRegex().pattern(), u"dir/(unclosed"_qs);
        QVERIFY(!options.fileRegex().isValid());
    }
};

VX_TEST_MAIN(TestSyncOptions)
#include "testsyncoptions.moc"
