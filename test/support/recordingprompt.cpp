/*
 * Log calls that would otherwise reach the user, and take replies from three queues filled
 * beforehand. The queues are independent: order counts within the buttons, the certificate
 * decisions and the file names, not between them. All kinds share one log, from which the filtered
 * views copy without removing anything.
 */
#include "recordingprompt.h"

namespace VXS::Test {

RecordingPrompt::RecordingPrompt()
    : _before(UserPrompt::installed())
{
    // _before was read in the initializer list, so it holds the earlier prompt and not this one.
    UserPrompt::install(this);
}

RecordingPrompt::~RecordingPrompt()
{
    // Nested prompts must end in reverse order of creation, or an ended one would be installed
    // again.
    UserPrompt::install(_before);
}

RecordingPrompt &RecordingPrompt::answer(Button button, std::function<void()> step)
{
    _buttons.enqueue({button, std::move(step)});
    return *this;
}

RecordingPrompt &RecordingPrompt::answerCertificates(bool trust)
{
    _trust.enqueue(trust);
    return *this;
}

RecordingPrompt &RecordingPrompt::answerFileName(const QString &fileName)
{
    _fileNames.enqueue(fileName);
    return *this;
}

QList<RecordingPrompt::Asked> RecordingPrompt::asked(Kind kind) const
{
    QList<Asked> ofKind;
    for (const auto &asked : _asked) {
        if (asked.kind == kind) {
            ofKind.append(asked);
        }
    }
    return ofKind;
}

QStringList RecordingPrompt::texts(Kind kind) const
{
    QStringList texts;
    for (const auto &asked : asked(kind)) {
        texts.append(asked.title + QLatin1Char('|') + asked.text);
    }
    return texts;
}

UserPrompt::Button RecordingPrompt::ask(const Question &question)
{
    _asked.append({Kind::Question, question.icon, question.title, question.text, question.buttons, {}, question.parent});
    if (_buttons.isEmpty()) {
        return NoButton;
    }
    // The answer leaves the queue before its step runs, so a question asked from within the step
    // gets the next answer. The question itself is already logged by then.
    auto [button, step] = _buttons.dequeue();
    if (step) {
        step();
    }
    return button;
}

void RecordingPrompt::showNotice(const QString &title, const QString &text)
{
    _asked.append({Kind::Notice, Icon::Question, title, text, {}, {}});
}

void RecordingPrompt::showOptionalTrayMessage(const QString &title, const QString &text, const QIcon &)
{
    _asked.append({Kind::TrayMessage, Icon::Question, title, text, {}, {}});
}

bool RecordingPrompt::trustCertificates(const QList<QSslError> &errors, const QString &host, QWidget *parent)
{
    _asked.append({Kind::Certificates, Icon::Question, QString(), host, {}, errors, parent});
    // The && keeps dequeue() from running on an empty queue.
    return !_trust.isEmpty() && _trust.dequeue();
}

QString RecordingPrompt::askSaveFileName(const QString &title, const QString &proposal)
{
    _asked.append({Kind::SaveFileName, Icon::Question, title, proposal, {}, {}});
    return _fileNames.isEmpty() ? QString() : _fileNames.dequeue();
}

void RecordingPrompt::raiseMainWindow()
{
    _asked.append({Kind::MainWindowRaised, Icon::Question, {}, {}, {}, {}});
}

} // namespace VXS::Test
