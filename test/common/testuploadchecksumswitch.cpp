// The switch that turns upload checksums off, read once per process: each
// registration of this program sets TESSARYN_DISABLE_CHECKSUM_UPLOAD differently
// and says in VX_TEST_UPLOAD_CHECKSUM what to expect.

#include "common/checksums.h"

#include "support/testmain.h"

using namespace VXS;

class TestUploadChecksumSwitch : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void answerFollowsTheVariableAndIsKept()
    {
        const QByteArray expected = qgetenv("VX_TEST_UPLOAD_CHECKSUM");
        QVERIFY2(expected == "enabled" || expected == "disabled", "registration must set VX_TEST_UPLOAD_CHECKSUM");
        QCOMPARE(uploadChecksumEnabled(), expected == "enabled");

        // Changing the variable later changes nothing.
        if (expected == "enabled") {
            qputenv("TESSARYN_DISABLE_CHECKSUM_UPLOAD", "1");
        } else {
            qunsetenv("TESSARYN_DISABLE_CHECKSUM_UPLOAD");
        }
        QCOMPARE(uploadChecksumEnabled(), expected == "enabled");
    }
};

VX_TEST_MAIN(TestUploadChecksumSwitch)
#include "testuploadchecksumswitch.moc"
