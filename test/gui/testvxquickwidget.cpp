// The host of the QML views under the offscreen platform: focus hand-over with
// the widget chain, the deferred enabled notification, the scene's tie to its
// context object, and the end of a program whose view does not load.

#include "gui/mainwindow/vxquickwidget.h"

#include "support/modalanswer.h"
#include "support/testmain.h"

#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuickControls2/QQuickStyle>
#include <QtTest/QSignalSpy>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QVBoxLayout>

#include <cstdio>

using namespace VXS;
using namespace VXS::QmlUtils;

namespace {
// Both views come from the Qt resource system, so loading them does not depend on the working
// directory of the test or of its child process.
const QUrl plainView(QStringLiteral("qrc:/test/qmlhost/Plain.qml"));
const QUrl brokenView(QStringLiteral("qrc:/test/qmlhost/Broken.qml"));

/** A window with the host between two line edits, offering the focus moves the views call. */
class FocusWindow : public QWidget
{
    Q_OBJECT

public:
    FocusWindow()
    {
        auto *layout = new QVBoxLayout(this);
        // Qt's default tab order is the order in which the children are created, not their place
        // in the layout. The host must therefore be created between the two line edits for Tab and
        // Backtab to reach it.
        before = new QLineEdit(this);
        host = new VXQuickWidget(this);
        // StrongFocus accepts focus by Tab and by click; the focus test enters the host both ways.
        host->setFocusPolicy(Qt::StrongFocus);
        // Keeps the test's click at (20, 20) inside the host.
        host->setMinimumSize(100, 100);
        after = new QLineEdit(this);
        layout->addWidget(before);
        layout->addWidget(host);
        layout->addWidget(after);
    }

    // focusNextChild() is protected in QWidget. The invokable wrapper can be called by the string
    // "focusNext", so a rename here breaks the caller at run time, not at compile time.
    Q_INVOKABLE void focusNext() { focusNextChild(); }
    Q_INVOKABLE void focusPrevious() { focusPreviousChild(); }

    QLineEdit *before;
    VXQuickWidget *host;
    QLineEdit *after;
};
}

// A broken view shows its box, which a user closes, and then ends the program.
VX_CHILD_SCENARIO(brokenView)
{
    QApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Fusion"));
    // Must exist before the view is loaded: the box opens inside setVXContext(), and nothing
    // placed after that call could close it.
    Test::ModalAnswer answer(Test::ModalAnswer::lookThen(
        [](QWidget *modal) {
            auto *box = qobject_cast<QMessageBox *>(modal);
            // The parent test matches this line as "box: title|text|icon number". An icon of -1
            // means that the modal widget was no QMessageBox.
            std::printf("box: %s|%s|%d\n", qPrintable(modal->windowTitle()), qPrintable(box ? box->text() : QString()),
                box ? int(box->icon()) : -1);
            // Output to a pipe is buffered, and an abnormal end of the process would drop it
            // before the parent could read it.
            std::fflush(stdout);
        },
        Test::ModalAnswer::clickButton(QDialogButtonBox::Ok)));
    QWidget context;
    VXQuickWidget host;
    host.setVXContext(brokenView, &context);
    // Reached only if setVXContext() returns; the parent test requires this text to be absent.
    std::printf("still running\n");
    return 0;
}

class TestVXQuickWidget : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The Qt Quick Controls style has to be chosen before the first view that uses controls is
    // loaded. The child scenario builds its own application and so sets the style itself.
    void initTestCase() { QQuickStyle::setStyle(QStringLiteral("Fusion")); }

    void setUpHandsTheViewItsContext()
    {
        // Declared before the host, so that it is destroyed after it and outlives the view that
        // reads it.
        QWidget context;
        context.setObjectName(QStringLiteral("theContext"));
        VXQuickWidget host;
        host.setVXContext(plainView, &context);
        QVERIFY(host.rootObject());
        // The view fills contextName from its context object. With no separate object passed to
        // setVXContext(), that object is the focus widget itself.
        QCOMPARE(host.rootObject()->property("contextName").toString(), QStringLiteral("theContext"));
        QCOMPARE(host.parentFocusWidget(), &context);
        QCOMPARE(host.resizeMode(), QQuickWidget::SizeRootObjectToView);
        QVERIFY(host.engine()->imageProvider(QStringLiteral("Tessaryn")));
        QVERIFY(host.engine()->importPathList().contains(QStringLiteral("qrc:/qt/qml")));
    }

    void focusEntersByTabAndBacktabOnly()
    {
        FocusWindow window;
        window.host->setVXContext(plainView, &window);
        window.show();
        // Widgets receive keyboard focus only in an active window, so the moves below would do
        // nothing before this.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QSignalSpy first(window.host, &VXQuickWidget::focusFirst);
        QSignalSpy last(window.host, &VXQuickWidget::focusLast);

        // The two counters tell the ways in apart: Tab from the left gives first 1 and last 0,
        // Backtab from the right gives 1 and 1, and a click leaves both as they were.
        window.before->setFocus();
        QTest::keyClick(window.before, Qt::Key_Tab);
        QTRY_VERIFY(window.host->hasFocus());
        QCOMPARE(first.count(), 1);
        QCOMPARE(last.count(), 0);

        window.after->setFocus();
        QTest::keyClick(window.after, Qt::Key_Backtab, Qt::ShiftModifier);
        QTRY_VERIFY(window.host->hasFocus());
        QCOMPARE(first.count(), 1);
        QCOMPARE(last.count(), 1);

        // Takes focus off the host again; otherwise hasFocus() would already be true and the click
        // would prove nothing.
        window.after->setFocus();
        QTest::mouseClick(window.host, Qt::LeftButton, {}, QPoint(20, 20));
        QTRY_VERIFY(window.host->hasFocus());
        QCOMPARE(first.count(), 1);
        QCOMPARE(last.count(), 1);

        // The view leaves forwards and backwards through its focus widget.
        QVERIFY(QMetaObject::invokeMethod(window.host->parentFocusWidget(), "focusNext"));
        QTRY_VERIFY(window.after->hasFocus());
    }

    void enabledChangeReachesTheViewOnTheNextPass()
    {
        QWidget context;
        VXQuickWidget host;
        host.setVXContext(plainView, &context);
        QSignalSpy changed(&host, &VXQuickWidget::enabledChanged);
        host.setEnabled(false);
        // Checked before the event loop runs again: the signal is still pending and the view still
        // has its old opacity. QTRY_COMPARE then runs the loop and lets the signal through.
        QCOMPARE(changed.count(), 0);
        QCOMPARE(host.rootObject()->opacity(), 1.0);
        QTRY_COMPARE(changed.count(), 1);
        QCOMPARE(host.property("enabled").toBool(), false);
        QCOMPARE(host.rootObject()->opacity(), 0.5);
        host.setEnabled(true);
        QTRY_COMPARE(changed.count(), 2);
        QCOMPARE(host.rootObject()->opacity(), 1.0);
    }

    void sceneFollowsACppOwnedContextOnly_data()
    {
        QTest::addColumn<QJSEngine::ObjectOwnership>("ownership");
        QTest::addColumn<bool>("emptied");
        QTest::newRow("C++") << QJSEngine::CppOwnership << true;
        QTest::newRow("script") << QJSEngine::JavaScriptOwnership << false;
    }

    void sceneFollowsACppOwnedContextOnly()
    {
        QFETCH(QJSEngine::ObjectOwnership, ownership);
        QFETCH(bool, emptied);
        QWidget focus;
        // Has no parent, because the test deletes it by hand while the host is still alive.
        auto *context = new QObject;
        context->setObjectName(QStringLiteral("context"));
        VXQuickWidget host;
        host.setVXContext(plainView, &focus, context, ownership);
        QCOMPARE(QJSEngine::objectOwnership(context), ownership);
        QVERIFY(host.rootObject());
        delete context;
        // Compared right after the delete without running the event loop, so the scene must be
        // cleared during the destruction. For a script-owned context both root object and source
        // stay.
        QCOMPARE(host.rootObject() == nullptr, emptied);
        QCOMPARE(host.source().isEmpty(), emptied);
    }

    void brokenViewShowsTheBoxAndEndsTheProgram()
    {
        const auto outcome = Test::ChildProcess::run(QStringLiteral("brokenView"));
        QVERIFY(outcome.started);
        // The child has to end abnormally; a plain return from the scenario would not count.
        QVERIFY2(outcome.crashed, outcome.standardOutput.constData());
        const QString out = QString::fromLocal8Bit(outcome.standardOutput);
        const QString err = QString::fromLocal8Bit(outcome.standardError);
        QVERIFY2(out.contains(QStringLiteral("box: QML Error|")), qPrintable(out));
        QVERIFY2(out.contains(QStringLiteral("Broken.qml:5:5")), qPrintable(out));
        // The icon is the last field of the printed line, so Critical, which is 3, appears as "|3"
        // before the line break.
        QVERIFY(out.contains(QStringLiteral("|%1\n").arg(int(QMessageBox::Critical))));
        QVERIFY(!out.contains(QStringLiteral("still running")));
        QVERIFY2(err.contains(QStringLiteral("A qml error occured")), qPrintable(err));
        QVERIFY(err.contains(QStringLiteral("thisPropertyDoesNotExist")));
    }
};

VX_TEST_MAIN(TestVXQuickWidget)
#include "testvxquickwidget.moc"
