// File status words for the shell integration and remote permission letters.

#include "common/remotepermissions.h"
#include "common/syncfilestatus.h"

#include "support/testmain.h"

using namespace VXS;

// Pins down two small value types whose text forms other code reads: the status words sent to the
// shell integration and the permission letters kept in the database. The status tests cover a tag
// and a shared flag that change independently and both count in equality. The permission tests
// send server text through parsing, the stored form and back, and keep a null set apart from a set
// that merely has no letters.
class TestSyncFileStatus : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void socketWords_data()
    {
        QTest::addColumn<SyncFileStatus::SyncFileStatusTag>("tag");
        QTest::addColumn<QString>("plain");
        QTest::addColumn<QString>("shared");
        // With nothing to report, the shared flag adds no suffix: NOP stays NOP.
        QTest::newRow("none") << SyncFileStatus::StatusNone << "NOP" << "NOP";
        QTest::newRow("sync") << SyncFileStatus::StatusSync << "SYNC" << "SYNC+SWM";
        QTest::newRow("warning") << SyncFileStatus::StatusWarning << "IGNORE" << "IGNORE+SWM";
        QTest::newRow("up to date") << SyncFileStatus::StatusUpToDate << "OK" << "OK+SWM";
        QTest::newRow("error") << SyncFileStatus::StatusError << "ERROR" << "ERROR+SWM";
        // Warning and excluded share the word IGNORE, so the tag cannot be recovered from the
        // word.
        QTest::newRow("excluded") << SyncFileStatus::StatusExcluded << "IGNORE" << "IGNORE+SWM";
    }
    void socketWords()
    {
        QFETCH(SyncFileStatus::SyncFileStatusTag, tag);
        QFETCH(QString, plain);
        QFETCH(QString, shared);

        SyncFileStatus status(tag);
        QCOMPARE(status.toSocketAPIString(), plain);
        // The same object is asked again, so the word must follow the current flag.
        status.setShared(true);
        QCOMPARE(status.toSocketAPIString(), shared);
    }

    void setKeepsSharedAndEqualityNeedsBoth()
    {
        SyncFileStatus a(SyncFileStatus::StatusSync);
        a.setShared(true);
        // Setting the tag must leave the shared flag alone.
        a.set(SyncFileStatus::StatusUpToDate);
        QVERIFY(a.shared());
        QCOMPARE(a.tag(), SyncFileStatus::StatusUpToDate);

        SyncFileStatus b(SyncFileStatus::StatusUpToDate);
        // The tags match at this point and just the shared flag differs.
        QVERIFY(a != b);
        b.setShared(true);
        QVERIFY(a == b);
        b.set(SyncFileStatus::StatusError);
        QVERIFY(a != b);
        QCOMPARE(SyncFileStatus(), SyncFileStatus(SyncFileStatus::StatusNone));
    }

    void debugForm()
    {
        SyncFileStatus status(SyncFileStatus::StatusUpToDate);
        status.setShared(true);
        QString out;
        QDebug(&out) << status << QStringLiteral("next");
        // The blanks before and after "next" show that the operator restores the stream's
        // automatic spacing after printing its own compact form.
        QCOMPARE(out, QStringLiteral("VXS::SyncFileStatus(shared=true, tag=VXS::SyncFileStatus::StatusUpToDate) \"next\" "));
    }

    void permissionsFromServer_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QByteArray>("stored");
        // Even a null QString from the server gives a non-null set, stored as a single blank.
        QTest::newRow("empty text is not null") << QString() << QByteArray(" ");
        // Stored letters follow a fixed order, not the order received: KCW becomes WCK.
        QTest::newRow("table order") << "KCW" << QByteArray("WCK");
        // M and m are separate permissions, so letter case matters.
        QTest::newRow("all letters") << "WDNVCKRSMmz" << QByteArray("WDNVCKRSMmz");
        // The repeated W counts once, and the unknown ? and x are dropped.
        QTest::newRow("repeats and unknowns") << "WW?x" << QByteArray("W");
        QTest::newRow("space only") << " " << QByteArray(" ");
        // Wide characters whose low byte is a letter must not count as that letter.
        QTest::newRow("beyond 8 bits") << QString::fromUtf8("\u0157\u0144\u0157\u0144") + QChar(0x4157) << QByteArray(" ");
    }
    void permissionsFromServer()
    {
        QFETCH(QString, server);
        QFETCH(QByteArray, stored);

        const auto perms = RemotePermissions::fromServerString(server);
        QVERIFY(!perms.isNull());
        QCOMPARE(perms.toDbValue(), stored);
        QCOMPARE(perms.toString(), QString::fromUtf8(stored));

        // The stored form must restore an equal set; for the letterless rows the blank is what
        // keeps the result from being null.
        const auto back = RemotePermissions::fromDbValue(stored);
        QVERIFY(!back.isNull());
        QCOMPARE(back, perms);
    }

    void nullSetStaysApartFromLetterlessSet()
    {
        const RemotePermissions null;
        QVERIFY(null.isNull());
        QCOMPARE(null.toDbValue(), QByteArray());
        QVERIFY(RemotePermissions::fromDbValue(QByteArray()).isNull());
        // The loop relies on the enumerators from MayWrite to LetterZ having consecutive values.
        for (int p = RemotePermissions::MayWrite; p <= RemotePermissions::LetterZ; ++p) {
            QVERIFY(!null.hasPermission(RemotePermissions::Permissions(p)));
        }

        RemotePermissions perms;
        // Setting a permission on a null set also makes it non-null.
        perms.setPermission(RemotePermissions::MayWrite);
        QVERIFY(!perms.isNull());
        QVERIFY(perms.hasPermission(RemotePermissions::MayWrite));
        QVERIFY(!perms.hasPermission(RemotePermissions::MayDelete));
        QCOMPARE(perms.toDbValue(), QByteArray("W"));

        // Removing the last letter does not turn the set back to null: it stores a blank, where a
        // null set stores an empty array.
        perms.unsetPermission(RemotePermissions::MayWrite);
        QVERIFY(!perms.isNull());
        QCOMPARE(perms.toDbValue(), QByteArray(" "));
        QVERIFY(!RemotePermissions::fromDbValue(" ").isNull());

        // The byte 0xd7 is 0x57, the letter W, with the top bit set. It must be skipped and not
        // mistaken for W, which leaves Sz. The escape ends before z because z is no hex digit.
        const auto fromDb = RemotePermissions::fromDbValue("S\xd7z");
        QVERIFY(fromDb.hasPermission(RemotePermissions::Shared));
        QVERIFY(fromDb.hasPermission(RemotePermissions::LetterZ));
        QCOMPARE(fromDb.toDbValue(), QByteArray("Sz"));
    }
};

VX_TEST_MAIN(TestSyncFileStatus)
#include "testsyncfilestatus.moc"
