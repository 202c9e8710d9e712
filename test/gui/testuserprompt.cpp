// How code that is no window asks and tells the user: the application's prompt
// with its real boxes and dialogs answered like a user (texts, icons, buttons,
// parents and modality), the stand-in that asks no one while no prompt is
// installed, and a recording prompt installed over the application's.

#include "gui/app/application.h"
#include "gui/app/tessaryngui.h"
#include "gui/mainwindow/settingsdialog.h"
#include "gui/userprompt.h"

#include "libsync/configfile.h"
#include "libsync/theme.h"

#include "support/childprocess.h"
#include "support/modalanswer.h"
#include "support/recordingprompt.h"
#include "support/testmain.h"

#include <QtCore/QTemporaryDir>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMessageBox>

using namespace VXS;
using namespace VXS::Test;


namespace {

// Puts requests to UserPrompt::current() and checks both the window that appears and the answer
// that comes back. One Application, built in initTestCase and released in cleanupTestCase, serves
// the test slots, and cleanup hides its main window after each of them. Requests that block are
// answered by a ModalAnswer, which must be set up before the call: it first lets a lambda note the
// dialog's properties, then gives the answer, and the comparisons follow once the call has
// returned. The case with no prompt installed needs a process without that Application and so runs
// as a child scenario.
QString messageText(QWidget *box)
{
    // Qt gives this object name to the label with a message box's main text. The result is used
    // unchecked, so the widget must be a message box that has the label.
    return box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"))->text();
}

}

// No application object, so no prompt installed: whatever is asked gets no
// window and the refusing answer. Exits with the number of the first wrong answer.
VX_CHILD_SCENARIO(noOneToAsk)
{
    // A plain QApplication allows widgets to be created, so a window opened by mistake would be
    // found at the end.
    QApplication app(argc, argv);
    if (UserPrompt::installed()) {
        return 1;
    }
    // current() has to give a usable object even though installed() is null.
    UserPrompt &prompt = UserPrompt::current();
    // The refusal is NoButton, which is neither of the offered Yes and No, so a caller can tell it
    // from a user's No.
    if (prompt.ask({UserPrompt::Icon::Question, QStringLiteral("Confirm deletion"), QStringLiteral("Delete?"), UserPrompt::Yes | UserPrompt::No})
        != UserPrompt::NoButton) {
        return 2;
    }
    if (prompt.trustCertificates({QSslError(QSslError::SelfSignedCertificate)}, QStringLiteral("cloud.example"))) {
        return 3;
    }
    // The proposed path must not come back as if it had been chosen; an empty string means no
    // file.
    if (!prompt.askSaveFileName(QStringLiteral("Select new location…"), QStringLiteral("/tmp/x")).isEmpty()) {
        return 4;
    }
    // These three calls return nothing. They must get by without a window or tray; the parent
    // process looks for the log lines of the first two.
    prompt.showNotice(QStringLiteral("Pavoro"), QStringLiteral("a notice"));
    prompt.showOptionalTrayMessage(QStringLiteral("Sync Activity"), QStringLiteral("a has been added."));
    prompt.raiseMainWindow();
    // topLevelWidgets() also lists hidden widgets, so even a window that was created but not shown
    // gives exit code 5.
    return QApplication::topLevelWidgets().isEmpty() ? 0 : 5;
}

// The Application is shared by the slots, so a slot must not leave boxes open or a recorder
// installed for the next one.
class TestUserPrompt : public QObject
{
    Q_OBJECT

    std::unique_ptr<Application> _application;
    // The tests never show it; it serves as the parent that boxes and dialogs are expected to
    // take.
    QWidget _askersWindow; // a window of the asker's own, beside the main window

    // Looked up anew at each call, because a RecordingPrompt changes which prompt is current.
    static UserPrompt &prompt() { return UserPrompt::current(); }
    static SettingsDialog *mainWindow() { return vxApp()->gui()->settingsDialog(); }

private Q_SLOTS:
    void initTestCase()
    {
        // Creating the application is what installs the prompt, as the check below confirms.
        _application = Application::createInstance(nullptr, QString(), false);
        QVERIFY(UserPrompt::installed());
    }

    void cleanupTestCase()
    {
        // Released here and not left to the destructor, so that the removal of the prompt can
        // still be checked.
        _application.reset();
        QVERIFY(!UserPrompt::installed());
    }

    // Notices, certificate questions and raiseMainWindow() show the main window. Hiding it after
    // each slot and data row lets the next one tell whether its own request brought it up.
    void cleanup() { mainWindow()->hide(); }

    void noOneToAskWithoutApplication()
    {
        const auto outcome = ChildProcess::run(QStringLiteral("noOneToAsk"));
        // An exit code from 1 to 5 names the wrong answer in the child; the log it wrote is
        // printed with the failure.
        QVERIFY2(outcome.started && !outcome.crashed && outcome.exitCode == 0, outcome.standardError.constData());
        // The exit code cannot tell whether the notice and the tray message were reported, so the
        // log is searched for them. The 1 in the second line is the number of certificate errors
        // the child passed in.
        for (const char *logged : {"No user interface to ask the user \"Confirm deletion\" : \"Delete?\"",
                 "No user interface to ask whether to trust 1 certificate errors of \"cloud.example\"",
                 "No window to show \"Pavoro\" : \"a notice\"", "No tray to show \"Sync Activity\" : \"a has been added.\""}) {
            QVERIFY2(outcome.standardError.contains(logged), outcome.standardError.constData());
        }
    }

    void recorderGoesOverTheApplicationsPrompt()
    {
        // Remembered so that the end can check for this very prompt, not merely for some prompt.
        UserPrompt *application = UserPrompt::installed();
        {
            RecordingPrompt outer;
            {
                // Recorders nest like a stack: the inner one takes over on construction, and its
                // destruction brings back the outer one, not the application's prompt.
                RecordingPrompt inner;
                QCOMPARE(&prompt(), &inner);
            }
            QCOMPARE(&prompt(), &outer);
        }
        QCOMPARE(UserPrompt::installed(), application);
    }

    void question_data()
    {
        QTest::addColumn<UserPrompt::Question>("question");
        QTest::addColumn<ModalAnswer::Answer>("answer");
        // Carried as an int, since the lambda in question() stores the box's icon as one too and
        // starts from -1.
        QTest::addColumn<int>("icon");
        QTest::addColumn<UserPrompt::Button>("expected");
        const UserPrompt::Question confirm{UserPrompt::Icon::Question, QStringLiteral("Confirm deletion"),
            QStringLiteral("Do you want to delete the file <i>a.txt</i> permanently?"), UserPrompt::Yes | UserPrompt::No};
        const UserPrompt::Question reset{UserPrompt::Icon::Warning, QStringLiteral("Could not reset folder state"),
            QStringLiteral("An old sync journal '/tmp/x.db' was found, but could not be removed."), UserPrompt::Retry | UserPrompt::Abort};
        const UserPrompt::Question error{UserPrompt::Icon::Warning, QStringLiteral("Error"), QStringLiteral("Moving file failed:\n\nno"), UserPrompt::Ok};
        QTest::newRow("question, Yes") << confirm << ModalAnswer::clickButton(QDialogButtonBox::Yes) << int(QMessageBox::Question) << UserPrompt::Yes;
        QTest::newRow("question, No") << confirm << ModalAnswer::clickButton(QDialogButtonBox::No) << int(QMessageBox::Question) << UserPrompt::No;
        QTest::newRow("warning, Retry") << reset << ModalAnswer::clickButton(QDialogButtonBox::Retry) << int(QMessageBox::Warning) << UserPrompt::Retry;
        QTest::newRow("warning, Abort") << reset << ModalAnswer::clickButton(QDialogButtonBox::Abort) << int(QMessageBox::Warning) << UserPrompt::Abort;
        // Escape presses no button itself. Qt maps it to the box's reject button, here Abort, so
        // the caller still gets one of the buttons it offered.
        QTest::newRow("warning, Escape") << reset << ModalAnswer::pressKey(Qt::Key_Escape) << int(QMessageBox::Warning) << UserPrompt::Abort;
        QTest::newRow("warning, Ok") << error << ModalAnswer::clickButton(QDialogButtonBox::Ok) << int(QMessageBox::Warning) << UserPrompt::Ok;
        // The same error with a parent set; the other rows leave the parent null and expect a box
        // without one.
        UserPrompt::Question overWindow = error;
        overWindow.parent = &_askersWindow;
        QTest::newRow("warning over the asker's window") << overWindow << ModalAnswer::clickButton(QDialogButtonBox::Ok) << int(QMessageBox::Warning)
                                                         << UserPrompt::Ok;
    }

    void question()
    {
        QFETCH(UserPrompt::Question, question);
        QFETCH(ModalAnswer::Answer, answer);
        QFETCH(int, icon);
        QFETCH(UserPrompt::Button, expected);
        // Filled while the box is open, because it need not exist any more once ask() has
        // returned.
        QMessageBox::StandardButtons buttons;
        QPointer<QWidget> parent;
        QString text;
        // No QMessageBox icon has the value -1, so a box that was never looked at cannot pass the
        // icon check.
        int shownIcon = -1;
        // Has to exist before ask() is called: ask() blocks until the box is answered, so nothing
        // after it could give the answer.
        ModalAnswer answering(ModalAnswer::lookThen(
            [&](QWidget *modal) {
                auto *box = qobject_cast<QMessageBox *>(modal);
                buttons = box->standardButtons();
                parent = box->parentWidget();
                text = messageText(box);
                shownIcon = int(box->icon());
            },
            answer));
        QCOMPARE(prompt().ask(question), expected);
        QVERIFY(answering.answered());
        QCOMPARE(answering.windowTitle(), question.title);
        QCOMPARE(text, question.text);
        // Compared as plain numbers, so both enums must use the same bits. For Yes and No, Qt's
        // 0x4000 and 0x10000 make 0x14000; for Retry and Abort, 0x80000 and 0x40000 make 0xC0000.
        QCOMPARE(unsigned(buttons.toInt()), question.buttons.toInt());
        QCOMPARE(shownIcon, icon);
        // A box of its own or over the asker's window: the main window stays where it is.
        QCOMPARE(parent.data(), question.parent);
        // Relies on cleanup() having hidden the window after the slot or row before.
        QVERIFY(!mainWindow()->isVisible());
    }

    void noticeOverTheMainWindow()
    {
        // No ModalAnswer is needed, as this call returns while its box is still open.
        prompt().showNotice(Theme::instance()->appNameGUI(), QStringLiteral("Opening the file in the web app failed"));
        // Open without blocking: the event loop is back here.
        QVERIFY(mainWindow()->isVisible());
        // Found among the main window's children, which also proves the parent. The QPointer turns
        // null when the box is deleted, which the last check uses.
        QPointer<QMessageBox> box = mainWindow()->findChild<QMessageBox *>();
        QVERIFY(box && box->isVisible());
        QCOMPARE(box->text(), QStringLiteral("Opening the file in the web app failed"));
        QCOMPARE(box->windowTitle(), Theme::instance()->appNameGUI());
        QCOMPARE(box->icon(), QMessageBox::Information);
        QCOMPARE(box->standardButtons(), QMessageBox::Ok);
        QVERIFY(box->windowFlags().testFlag(Qt::MSWindowsFixedSizeDialogHint));
        // Modal although the call did not block: the box holds back input to the main window, not
        // the calling code.
        QVERIFY(box->isModal());
        box->close();
        // Closing must delete the box, not just hide it. The deletion is deferred, so the event
        // loop needs a turn before the pointer is null.
        QTest::qWait(0);
        QVERIFY(!box);
    }

    void everyNoticeItsOwnBox()
    {
        prompt().showNotice(QStringLiteral("Pavoro"), QStringLiteral("first"));
        prompt().showNotice(QStringLiteral("Pavoro"), QStringLiteral("second"));
        // The first box is still open when the second is asked for, and it must be neither
        // replaced nor reused.
        const auto boxes = mainWindow()->findChildren<QMessageBox *>();
        QCOMPARE(boxes.size(), 2);
        // Takes both boxes away from the shared main window, so that later slots do not meet them.
        qDeleteAll(boxes);
    }

    void certificates_data()
    {
        QTest::addColumn<ModalAnswer::Answer>("answer");
        QTest::addColumn<bool>("trusted");
        QTest::addColumn<bool>("overAskersWindow");
        QTest::newRow("accepted") << ModalAnswer::clickButton(QDialogButtonBox::Yes) << true << false;
        QTest::newRow("declined") << ModalAnswer::clickButton(QDialogButtonBox::No) << false << false;
        // Return triggers the default button, so this row pins No as the default: trusting a
        // certificate takes a deliberate Yes.
        QTest::newRow("Enter answers No") << ModalAnswer::pressKey(Qt::Key_Return) << false << false;
        QTest::newRow("accepted over the asker's window") << ModalAnswer::clickButton(QDialogButtonBox::Yes) << true << true;
    }

    void certificates()
    {
        QFETCH(ModalAnswer::Answer, answer);
        QFETCH(bool, trusted);
        QFETCH(bool, overAskersWindow);
        // With nullptr the dialog is expected to fall back to the main window as its parent,
        // unlike ask(), whose box then has no parent.
        QWidget *askersWindow = overAskersWindow ? &_askersWindow : nullptr;
        QPointer<QWidget> dialogParent;
        QString host;
        bool mainWindowShown = false;
        ModalAnswer answering(ModalAnswer::lookThen(
            [&](QWidget *modal) {
                dialogParent = modal->parentWidget();
                host = modal->findChild<QLabel *>(QStringLiteral("hostnameLabel"))->text();
                // Noted while the dialog is open, since the window has to be visible at the moment
                // the user is asked.
                mainWindowShown = mainWindow()->isVisible();
            },
            answer));
        QCOMPARE(prompt().trustCertificates({QSslError(QSslError::SelfSignedCertificate)}, QStringLiteral("127.0.0.1"), askersWindow), trusted);
        QVERIFY(answering.answered());
        QCOMPARE(answering.objectName(), QStringLiteral("VXS__TlsErrorDialog"));
        QCOMPARE(dialogParent.data(), askersWindow ? askersWindow : mainWindow());
        // Over the asker's window too, the main window comes to the front.
        QVERIFY(mainWindowShown);
        // Only the bare host goes in; the dialog builds the sentence around it.
        QCOMPARE(host, QStringLiteral("Cannot connect securely to 127.0.0.1"));
    }

    void raisesTheMainWindow()
    {
        prompt().raiseMainWindow();
        QVERIFY(mainWindow()->isVisible());
    }

    void saveFileName_data()
    {
        QTest::addColumn<bool>("accepted");
        QTest::newRow("chosen") << true;
        QTest::newRow("cancelled") << false;
    }

    void saveFileName()
    {
        QFETCH(bool, accepted);
        QTemporaryDir dir;
        // The proposal lies in a subfolder and the target one level above, so the test also covers
        // a choice outside the proposed folder. Only the folder docs is created, neither of the
        // two files.
        const QString proposal = dir.filePath(QStringLiteral("docs/plan.txt"));
        const QString target = dir.filePath(QStringLiteral("renamed.txt"));
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("docs"))));
        QString proposed;
        QPointer<QWidget> parent;
        ModalAnswer answering(ModalAnswer::lookThen(
            [&](QWidget *modal) {
                // The cast requires Qt's own widget dialog; a native file dialog could not be
                // inspected or answered this way.
                auto *dialog = qobject_cast<QFileDialog *>(modal);
                // Read before selectFile() below replaces the selection; value(0) gives an empty
                // string if nothing is selected.
                proposed = dialog->selectedFiles().value(0);
                parent = dialog->parentWidget();
                // Done in both rows, so the cancelled one shows that a file already selected is
                // not returned after a rejection.
                dialog->selectFile(target);
            },
            accepted ? ModalAnswer::accept() : ModalAnswer::reject()));
        const QString chosen = prompt().askSaveFileName(QStringLiteral("Select new location…"), proposal);
        QVERIFY(answering.answered());
        QCOMPARE(answering.windowTitle(), QStringLiteral("Select new location…"));
        QCOMPARE(proposed, proposal);
        QVERIFY(!parent);
        QCOMPARE(chosen, accepted ? target : QString());
    }

    void optionalTrayMessage()
    {
        QSignalSpy shown(vxApp()->gui(), &tessarynGui::showTrayMessageRequested);
        // Set explicitly, so the first count does not depend on what the settings held before.
        ConfigFile().setOptionalDesktopNotifications(true);
        prompt().showOptionalTrayMessage(QStringLiteral("Sync Activity"), QStringLiteral("a has been added."));
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first().at(0).toString(), QStringLiteral("Sync Activity"));
        QCOMPARE(shown.first().at(1).toString(), QStringLiteral("a has been added."));
        ConfigFile().setOptionalDesktopNotifications(false);
        prompt().showOptionalTrayMessage(QStringLiteral("Sync Activity"), QStringLiteral("b has been added."));
        // Still 1: the prompt passes the message on to the gui, and the switched-off setting stops
        // it there or earlier, without a signal.
        QCOMPARE(shown.size(), 1);
    }
};

VX_TEST_MAIN(TestUserPrompt)
#include "testuserprompt.moc"
