/*
 * Polls for a modal window with a timer, since code that runs a dialog does not return to the test
 * until the dialog ends. The timer fires in the dialog's own event loop, so the object has to
 * exist before that code is called. The first new window goes to the stored answer, which is a
 * function from one of the static methods or the test's own, and wait() tells whether that
 * happened.
 */
#include "modalanswer.h"

#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QPushButton>

namespace VXS::Test {

ModalAnswer::ModalAnswer(Answer answer, QObject *parent)
    : QObject(parent)
    , _answer(std::move(answer))
    , _alreadyModal(QApplication::activeModalWidget())
{
    _poll.setInterval(5);
    connect(&_poll, &QTimer::timeout, this, &ModalAnswer::lookForModal);
    _poll.start();
}

ModalAnswer::~ModalAnswer() = default;

void ModalAnswer::lookForModal()
{
    QWidget *modal = QApplication::activeModalWidget();
    // _alreadyModal is a QPointer and turns null once that window is deleted, so a later window at
    // the same address is not mistaken for it.
    if (!modal || modal == _alreadyModal || !modal->isVisible()) {
        return;
    }
    // Stopped first, because the answer may run an event loop itself and a further timeout there
    // would answer again. The names are read before the answer too, as it may delete the window.
    _poll.stop();
    _answered = true;
    _objectName = modal->objectName();
    _className = QString::fromLatin1(modal->metaObject()->className());
    _windowTitle = modal->windowTitle();
    _answer(modal);
    Q_EMIT modalAnswered();
}

bool ModalAnswer::wait(std::chrono::milliseconds timeout)
{
    // Without this check a window answered earlier would cost the full timeout, as its signal is
    // already past.
    if (_answered) {
        return true;
    }
    QSignalSpy spy(this, &ModalAnswer::modalAnswered);
    return spy.wait(static_cast<int>(timeout.count()));
}

ModalAnswer::Answer ModalAnswer::pressKey(Qt::Key key)
{
    return [key](QWidget *modal) {
        QWidget *target = modal->focusWidget() ? modal->focusWidget() : modal;
        QTest::keyClick(target, key);
    };
}

ModalAnswer::Answer ModalAnswer::clickButton(QDialogButtonBox::StandardButton button)
{
    return [button](QWidget *modal) {
        for (auto *box : modal->findChildren<QDialogButtonBox *>()) {
            if (auto *pushButton = box->button(button)) {
                pushButton->click();
                return;
            }
        }
        QFAIL("the modal window has no such button");
    };
}

namespace {
    /** Through accept() or reject(), which a dialog may override. */
    ModalAnswer::Answer finishDialog(bool accepted)
    {
        return [accepted](QWidget *modal) {
            if (auto *dialog = qobject_cast<QDialog *>(modal)) {
                accepted ? dialog->accept() : dialog->reject();
            } else {
                modal->close();
            }
        };
    }
}

ModalAnswer::Answer ModalAnswer::accept()
{
    return finishDialog(true);
}

ModalAnswer::Answer ModalAnswer::reject()
{
    return finishDialog(false);
}

ModalAnswer::Answer ModalAnswer::dismiss()
{
    return [](QWidget *modal) {
        if (auto *dialog = qobject_cast<QDialog *>(modal)) {
            dialog->done(QDialog::Rejected);
        } else {
            modal->close();
        }
    };
}

ModalAnswer::Answer ModalAnswer::lookThen(Answer look, Answer answer)
{
    return [look = std::move(look), answer = std::move(answer)](QWidget *modal) {
        // Both get the same pointer, so look must leave the window alive for answer.
        look(modal);
        answer(modal);
    };
}

} // namespace VXS::Test
