// A test hook for programs the tests start: preloaded into the program
// (LD_PRELOAD), it answers every message box and dialog as soon as it is
// modal, and writes what it saw to the file named by VX_HOOK_LOG, one
// tab-separated line per event:
//   box <title> <text>        a message box, answered with its default (else first) button
//   dialog <class>            another modal dialog, ended as rejected
//   shown <class>             a top-level window was shown
//   aboutToQuit               the program's event loop ended
// With VX_HOOK_KEEP_MODALS=1 no box or dialog is answered: each is recorded once
// and left open, as a person who has not answered yet leaves it.
// Nothing of it is part of the program itself.

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>

namespace {

void record(const QStringList &fields)
{
    QFile log(qEnvironmentVariable("VX_HOOK_LOG"));
    if (log.fileName().isEmpty() || !log.open(QIODevice::WriteOnly | QIODevice::Append)) {
        return;
    }
    log.write(fields.join(QLatin1Char('\t')).replace(QLatin1Char('\n'), QLatin1Char(' ')).toUtf8() + '\n');
}

/** Records a modal window once and leaves it open; false when this run answers modal windows. */
bool keptOpen(QWidget *modal)
{
    if (qEnvironmentVariableIntValue("VX_HOOK_KEEP_MODALS") != 1) {
        return false;
    }
    if (!modal->property("vxHookSeen").toBool()) {
        modal->setProperty("vxHookSeen", true);
        auto *box = qobject_cast<QMessageBox *>(modal);
        record(box ? QStringList{QStringLiteral("box"), box->windowTitle(), box->text()}
                   : QStringList{QStringLiteral("dialog"), QString::fromLatin1(modal->metaObject()->className())});
    }
    return true;
}

void answer(QWidget *modal)
{
    if (keptOpen(modal)) {
        return;
    }
    if (auto *box = qobject_cast<QMessageBox *>(modal)) {
        record({QStringLiteral("box"), box->windowTitle(), box->text()});
        QAbstractButton *button = box->defaultButton() ? static_cast<QAbstractButton *>(box->defaultButton()) : box->buttons().value(0);
        if (button) {
            button->click();
        } else {
            box->reject();
        }
    } else if (auto *dialog = qobject_cast<QDialog *>(modal)) {
        record({QStringLiteral("dialog"), QString::fromLatin1(dialog->metaObject()->className())});
        // Past the dialog's own reject(), which may first ask whether to give up: a question
        // answered with its default would keep the dialog, and with it a quit, waiting forever.
        dialog->QDialog::done(QDialog::Rejected);
    }
}

class ShowWatcher : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show) {
            auto *widget = qobject_cast<QWidget *>(watched);
            if (widget && widget->isWindow() && !qobject_cast<QMessageBox *>(widget)) {
                record({QStringLiteral("shown"), QString::fromLatin1(widget->metaObject()->className())});
            }
        }
        return false;
    }
};

void installHook()
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
        return;
    }
    auto *poll = new QTimer(QCoreApplication::instance());
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, [] {
        if (QWidget *modal = QApplication::activeModalWidget()) {
            // Answered from the next round, once the window's own loop runs.
            QTimer::singleShot(0, modal, [modal = QPointer<QWidget>(modal)] {
                if (modal && modal->isVisible()) {
                    answer(modal);
                }
            });
        }
    });
    poll->start();
    QCoreApplication::instance()->installEventFilter(new ShowWatcher(QCoreApplication::instance()));
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] { record({QStringLiteral("aboutToQuit")}); });
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(installHook)
