// The record of the client's own attribute changes: what it remembers, and for how long.

#include "common/ownattributechanges.h"

#include "support/testmain.h"

#include <QtCore/QThread>

using namespace VXS;

namespace {
constexpr quint64 device = 42;
constexpr quint64 renoted = 1;
constexpr quint64 firstFiller = 1000;
// Far more files than a table pruned by size alone would keep.
constexpr quint64 fillers = 20000;
constexpr quint64 lateNote = 7;
}

class TestOwnAttributeChanges : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A burst of placeholders notes thousands of files at once: none of them may be
    // forgotten while it is young, or the client would take its own change for
    // another program's. Once older than the window they go, unless noted again.
    void forgetsByAgeOnly()
    {
        QVERIFY(!OwnAttributeChanges::isOwn(device, renoted));
        OwnAttributeChanges::note(device, renoted);
        for (quint64 inode = firstFiller; inode < firstFiller + fillers; ++inode) {
            OwnAttributeChanges::note(device, inode);
        }
        QVERIFY(OwnAttributeChanges::isOwn(device, renoted));
        for (quint64 inode = firstFiller; inode < firstFiller + fillers; ++inode) {
            QVERIFY2(OwnAttributeChanges::isOwn(device, inode), qPrintable(QString::number(inode)));
        }
        QCOMPARE(OwnAttributeChanges::filesRemembered(), qsizetype(fillers + 1));
        QVERIFY(!OwnAttributeChanges::isOwn(device + 1, firstFiller));

        QThread::msleep(1500);
        OwnAttributeChanges::note(device, renoted);
        QThread::msleep(1000);
        OwnAttributeChanges::note(device, lateNote);
        // The first notes are 2.5 s old now, the second note of one file 1 s.
        QVERIFY(OwnAttributeChanges::isOwn(device, renoted));
        QVERIFY(OwnAttributeChanges::isOwn(device, lateNote));
        QVERIFY(!OwnAttributeChanges::isOwn(device, firstFiller));
        QVERIFY(!OwnAttributeChanges::isOwn(device, firstFiller + fillers - 1));
        QCOMPARE(OwnAttributeChanges::filesRemembered(), qsizetype(2));
    }
};

VX_TEST_MAIN(TestOwnAttributeChanges)
#include "testownattributechanges.moc"
