// The untrusted-certificate dialog: its form, the certificate blocks with
// their escaped names, and the answers a user gives it; the main window that
// dialogs are shown over, reached through the application object.

#include "gui/app/application.h"
#include "gui/app/tessaryngui.h"
#include "gui/app/tlserrordialog.h"
#include "gui/mainwindow/settingsdialog.h"

#include "support/modalanswer.h"
#include "support/screenshot.h"
#include "support/testmain.h"

#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTextBrowser>

using namespace VXS;
using VXS::Test::ModalAnswer;


namespace {

/** A self-signed certificate with that subject, made by openssl; null when that fails. */
QSslCertificate selfSigned(const QString &subject)
{
    // The directory, and with it the key and certificate files, is deleted when this function
    // returns, so the certificate has to be loaded into memory before that.
    QTemporaryDir dir;
    const QString certFile = dir.filePath(QStringLiteral("cert.pem"));
    QProcess openssl;
    // The subject travels as one argument with no shell in between, so the <, the & and the spaces
    // in it reach openssl unchanged. "-nodes" leaves the key unencrypted; otherwise openssl would
    // ask for a passphrase and wait for input.
    openssl.start(QStringLiteral("openssl"),
        {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
            QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"), QStringLiteral("-keyout"), dir.filePath(QStringLiteral("key.pem")),
            QStringLiteral("-out"), certFile, QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"), subject});
    // waitForFinished() also returns false when the program could not be started, so a machine
    // without openssl takes this branch just like a run that exceeds 60 seconds.
    if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0) {
        return QSslCertificate();
    }
    // fromPath() returns a list. value(0) turns an empty one into a null certificate, where
    // first() would be undefined.
    return QSslCertificate::fromPath(certFile).value(0);
}

// Lowercase hex digits without separators, the form the fingerprints have in the expected block:
// the 16 bytes of an MD5 digest become 32 characters.
QString hex(const QSslCertificate &certificate, QCryptographicHash::Algorithm algorithm)
{
    return QString::fromLatin1(certificate.digest(algorithm).toHex());
}

// The return is reached only if vxApp() comes back although no application object exists. The
// child then ends normally, and the parent's check for a crash fails.
int fatalWithoutApplication()
{
    vxApp();
    return 0;
}

} // namespace

// Run by name in a process of its own, because the expected outcome is the death of the process,
// which would take the test run with it.
VX_CHILD_SCENARIO(vxAppWithoutApplication)
{
    return fatalWithoutApplication();
}

class TestTlsErrorDialog : public QObject
{
    Q_OBJECT

    QSslCertificate _named;
    // Has an organization but no common name, unit or country, so it exercises the headings for a
    // certificate without a name.
    QSslCertificate _unnamed;

private Q_SLOTS:
    // A failed check here makes Qt Test skip the test functions, so they can use both certificates
    // without testing for null.
    void initTestCase()
    {
        // Each part of the subject has a purpose: the < and > and the & must be escaped in HTML,
        // the two units must be joined, and the absent country must be shown as not specified.
        _named = selfSigned(QStringLiteral("/CN=a<b>.example/O=Smith & Sons/OU=One/OU=Two"));
        _unnamed = selfSigned(QStringLiteral("/O=Nobody"));
        QVERIFY(!_named.isNull() && !_unnamed.isNull());
    }

    void form()
    {
        TlsErrorDialog dialog({}, QStringLiteral("cloud.example"), nullptr);
        QCOMPARE(dialog.objectName(), QStringLiteral("VXS__TlsErrorDialog"));
        QCOMPARE(dialog.size(), QSize(534, 493));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("TLS Certificate Error"));
        QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("hostnameLabel"))->text(), QStringLiteral("Cannot connect securely to cloud.example"));
        QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("label"))->text(), QStringLiteral("Do you want to trust this certificate anyway?"));
        // No error, no certificate: the browser stays empty.
        QVERIFY(dialog.findChild<QTextBrowser *>(QStringLiteral("textBrowser"))->toPlainText().isEmpty());
        auto *buttons = dialog.findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
        QCOMPARE(buttons->standardButtons(), QDialogButtonBox::Yes | QDialogButtonBox::No);
        // No is the default so that a careless Enter refuses the certificate; answers() presses
        // that key and expects a rejection.
        QVERIFY(buttons->button(QDialogButtonBox::No)->isDefault());
        QVERIFY(!buttons->button(QDialogButtonBox::Yes)->isDefault());
    }

    // Compares the block as one exact string, so a change to its markup, order, escaping or date
    // format has to be repeated here.
    void certificateBlock()
    {
        // Both units, in the order the certificate lists them.
        const QString units = _named.subjectInfo(QSslCertificate::OrganizationalUnitName).join(QStringLiteral(", "));
        QVERIFY(units == QLatin1String("One, Two") || units == QLatin1String("Two, One"));
        // A self-signed certificate is its own issuer, so the same names appear in both halves and
        // %6 is filled in twice. The arg() overload with several strings replaces all markers in
        // one pass, so a percent sign inside a value is not taken for another marker.
        const QString expected = QStringLiteral(
            "<div id=\"cert\"><h3>with Certificate a&lt;b&gt;.example</h3><div id=\"ccert\"><p>Organization: Smith &amp; Sons<br/>"
            "Unit: %6<br/>Country: &lt;not specified&gt;</p><p>Fingerprint (MD5): <tt>%1</tt><br/>Fingerprint (SHA1): <tt>%2</tt><br/>"
            "Fingerprint (SHA256): <tt>%3</tt><br/><br/>Effective Date: %4<br/>Expiration Date: %5</div><h3>Issuer: a&lt;b&gt;.example</h3>"
            "<div id=\"issuer\"><p>Organization: Smith &amp; Sons<br/>Unit: %6<br/>Country: &lt;not specified&gt;</p></div></div>")
                                     .arg(hex(_named, QCryptographicHash::Md5), hex(_named, QCryptographicHash::Sha1),
                                         hex(_named, QCryptographicHash::Sha256), _named.effectiveDate().toString(Qt::TextDate),
                                         _named.expiryDate().toString(Qt::TextDate), units);
        QCOMPARE(TlsErrorDialog::describeCertificateHtml(_named), expected);

        // A missing common name leaves the headings empty, with the space after "Certificate"
        // kept; the "<not specified>" text of the other fields is not used there.
        const QString unnamed = TlsErrorDialog::describeCertificateHtml(_unnamed);
        QVERIFY2(unnamed.startsWith(QLatin1String("<div id=\"cert\"><h3>with Certificate </h3>")), qPrintable(unnamed));
        QVERIFY(unnamed.contains(QLatin1String("<h3>Issuer: </h3>")));
    }

    void everyErrorWithItsCertificate()
    {
        // Two errors share one certificate and the third has another, which shows that the block
        // is written per error and not per distinct certificate.
        const QList<QSslError> errors{QSslError(QSslError::SelfSignedCertificate, _named), QSslError(QSslError::HostNameMismatch, _named),
            QSslError(QSslError::CertificateExpired, _unnamed)};
        TlsErrorDialog dialog(errors, QStringLiteral("cloud.example"), nullptr);
        const QString text = dialog.findChild<QTextBrowser *>(QStringLiteral("textBrowser"))->toPlainText();
        // Each error text, then the block of its certificate: the same certificate twice.
        QCOMPARE(text.count(QStringLiteral("with Certificate a<b>.example")), 2);
        // Three errors with one block each, and each block names a country for the subject and for
        // the issuer: 3 x 2 = 6.
        QCOMPARE(text.count(QStringLiteral("Country: <not specified>")), 6);
        // indexOf() gives -1 for a text that is not there. The chain of comparisons below rejects
        // that for all three, since first must be at least 0 and the others larger.
        const qsizetype first = text.indexOf(errors.at(0).errorString());
        const qsizetype second = text.indexOf(errors.at(1).errorString());
        const qsizetype third = text.indexOf(errors.at(2).errorString());
        QVERIFY(first >= 0 && first < second && second < third);
        // The first block must begin before the second error text, so the blocks stand between the
        // errors and are not gathered at the end.
        QVERIFY(text.indexOf(QStringLiteral("with Certificate a<b>.example"), first) < second);
        QVERIFY(text.indexOf(QStringLiteral("Organization: Nobody"), third) > third);
        // The two dates stand on lines of their own.
        const QString expiry = QStringLiteral("\nExpiration Date: ") + _named.expiryDate().toString(Qt::TextDate);
        // The plain text holds a newline for each <br/>, so the effective date must be followed
        // directly by a line break and the expiration label.
        QVERIFY2(text.contains(_named.effectiveDate().toString(Qt::TextDate) + expiry), qPrintable(text));

        // The smallest size the layout allows and a very large one. The window must be exposed
        // before it is captured, and the size in the picture's name keeps the two apart.
        for (const QSize &size : {dialog.minimumSizeHint(), QSize(1600, 1000)}) {
            dialog.resize(size);
            dialog.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
            QVERIFY(!Test::saveScreenshot(&dialog, QStringLiteral("%1x%2").arg(size.width()).arg(size.height())).isEmpty());
        }
    }

    // Each row pairs a user's action with the value exec() must return; clicking Yes is the one
    // row that accepts.
    void answers_data()
    {
        QTest::addColumn<ModalAnswer::Answer>("answer");
        QTest::addColumn<int>("result");
        QTest::newRow("Enter answers No") << ModalAnswer::pressKey(Qt::Key_Return) << int(QDialog::Rejected);
        QTest::newRow("Escape") << ModalAnswer::pressKey(Qt::Key_Escape) << int(QDialog::Rejected);
        QTest::newRow("Yes") << ModalAnswer::clickButton(QDialogButtonBox::Yes) << int(QDialog::Accepted);
        QTest::newRow("No") << ModalAnswer::clickButton(QDialogButtonBox::No) << int(QDialog::Rejected);
        // Closing the window presses no button, yet it has to count as a refusal.
        QTest::newRow("closed") << ModalAnswer::Answer([](QWidget *modal) { modal->close(); }) << int(QDialog::Rejected);
    }

    void answers()
    {
        QFETCH(ModalAnswer::Answer, answer);
        QFETCH(int, result);
        TlsErrorDialog dialog({QSslError(QSslError::SelfSignedCertificate, _named)}, QStringLiteral("cloud.example"), nullptr);
        // Set up before exec(), which blocks in its own event loop until the dialog ends; nothing
        // after that call could answer it.
        ModalAnswer answering(answer);
        QCOMPARE(dialog.exec(), result);
        // Makes sure that the result came from the prepared answer and not from a dialog that
        // ended by itself.
        QVERIFY(answering.answered());
        QCOMPARE(answering.objectName(), QStringLiteral("VXS__TlsErrorDialog"));
    }

    void mainWindowThroughTheApplication()
    {
        // The tests above show the dialog without any application object; this one needs to start
        // from that state.
        QVERIFY(!Application::hasInstance());
        {
            auto application = Application::createInstance(nullptr, QString(), false);
            QVERIFY(Application::hasInstance());
            QCOMPARE(vxApp(), application.get());
            // QPointers turn null when their object is destroyed, which lets the test look at both
            // after the application is gone.
            QPointer<tessarynGui> gui = vxApp()->gui();
            QVERIFY(gui);
            QCOMPARE(gui->parent(), application.get());
            QPointer<SettingsDialog> window = gui->settingsDialog();
            // The window has no parent widget, so no other widget deletes it; it still has to go
            // together with the application.
            QVERIFY(window && window->isWindow() && !window->parentWidget());
            QVERIFY(!window->isVisible());
            tessarynGui::raise();
            QVERIFY(window->isVisible());
            QVERIFY(QTest::qWaitForWindowActive(window));
            // Hidden again so that slotShowSettings() has something to show; otherwise the next
            // check would pass without it.
            window->hide();
            gui->slotShowSettings();
            QVERIFY(window->isVisible());
            // Destroyed by hand inside the block, while the two pointers are still in scope to be
            // checked.
            application.reset();
            QVERIFY(!gui && !window);
        }
        QVERIFY(!Application::hasInstance());
        QCOMPARE(Application::instance(), nullptr);

        const auto child = VXS::Test::ChildProcess::run(QStringLiteral("vxAppWithoutApplication"));
        QVERIFY(child.started);
        // A plain non-zero exit code would not do: the child must crash, and its error output must
        // name the condition that failed.
        QVERIFY(child.crashed);
        QVERIFY2(child.standardError.contains("ENFORCE: \"Application::_instance\""), child.standardError.constData());
    }
};

VX_TEST_MAIN(TestTlsErrorDialog)
#include "testtlserrordialog.moc"
