#pragma once

#include <QtCore/QMetaType>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QTimer>
#include <QtWidgets/QDialogButtonBox>

#include <chrono>
#include <functional>

class QWidget;

namespace VXS::Test {

/**
 * Answers the next modal window that opens, from the event loop that runs it
 * (a dialog's exec() or a message box's), as a user would:
 *
 *     VXS::Test::ModalAnswer answer(VXS::Test::ModalAnswer::pressKey(Qt::Key_Return));
 *     codeThatRunsAModalDialog();
 *     QVERIFY(answer.wait());                    // already true when exec() returned
 *     QCOMPARE(answer.objectName(), QStringLiteral("VXS__TlsErrorDialog"));
 *
 * A window that is modal already when the answer is created is left alone.
 * The answer looks for the window every few milliseconds while it lives and
 * answers once; an Answer may first look at the window (its texts) and then act.
 */
class ModalAnswer : public QObject
{
    Q_OBJECT

public:
    using Answer = std::function<void(QWidget *modal)>;

    explicit ModalAnswer(Answer answer, QObject *parent = nullptr);
    ~ModalAnswer() override;

    /** A key press and release on the window's focus widget (the window itself when none). */
    static Answer pressKey(Qt::Key key);
    /** Clicks the standard button of the window's button box (dialogs and message boxes). */
    static Answer clickButton(QDialogButtonBox::StandardButton button);
    /** QDialog::accept / QDialog::reject; a window that is no dialog is closed. */
    static Answer accept();
    static Answer reject();
    /** QDialog::done(Rejected): ends a dialog whose own reject first asks a question. */
    static Answer dismiss();
    /** Runs `look` on the window, then answers it with `answer`. */
    static Answer lookThen(Answer look, Answer answer);

    bool answered() const { return _answered; }
    /** Waits in an event loop until the window was answered; false when it did not open in time. */
    bool wait(std::chrono::milliseconds timeout = std::chrono::seconds(60));
    /** Object name, class and title of the window answered; empty before. */
    QString objectName() const { return _objectName; }
    QString className() const { return _className; }
    QString windowTitle() const { return _windowTitle; }

Q_SIGNALS:
    void modalAnswered();

private:
    void lookForModal();

    Answer _answer;
    QPointer<QWidget> _alreadyModal;
    QTimer _poll;
    bool _answered = false;
    QString _objectName;
    QString _className;
    QString _windowTitle;
};

} // namespace VXS::Test

// Declared once here: tests of one program share a translation unit.
Q_DECLARE_METATYPE(VXS::Test::ModalAnswer::Answer)
