#pragma once

#include "gui/userprompt.h"

#include <QtCore/QList>
#include <QtCore/QQueue>
#include <QtCore/QString>

#include <functional>

namespace VXS::Test {

/**
 * The prompt for tests of code that asks and tells the user: installed while it
 * lives (over the application's, when one runs), it records every question
 * and notice with its texts and answers the questions from answers given in
 * advance, in order, without opening a window:
 *
 *     RecordingPrompt prompt;
 *     prompt.answer(UserPrompt::Retry, [&] { makeTheFileRemovable(); }).answer(UserPrompt::Abort);
 *     codeThatAsks();
 *     QCOMPARE(prompt.asked().first().title, QStringLiteral("Could not reset folder state"));
 *
 * A question without an answer left is declined (NoButton, not trusted, no
 * file name) and recorded all the same.
 */
class RecordingPrompt : public UserPrompt
{
public:
    enum class Kind { Question, Notice, TrayMessage, Certificates, SaveFileName, MainWindowRaised };

    struct Asked
    {
        Kind kind = Kind::Question;
        /** Of a question only, as its buttons. */
        Icon icon = Icon::Question;
        QString title;
        /** The text; the host for certificates, the proposal for a file name. */
        QString text;
        Buttons buttons;
        /** Of the certificate question only. */
        QList<QSslError> errors;
        /** The window the asker named, of a question and the certificate question; null: none. */
        QWidget *parent = nullptr;
    };

    RecordingPrompt();
    ~RecordingPrompt() override;

    /** The next question's button; `step` runs when it is asked, while the user would look at it. */
    RecordingPrompt &answer(Button button, std::function<void()> step = {});
    RecordingPrompt &answerCertificates(bool trust);
    RecordingPrompt &answerFileName(const QString &fileName);

    /** Everything asked and told, in order. */
    const QList<Asked> &asked() const { return _asked; }
    QList<Asked> asked(Kind kind) const;
    /** "title|text" of each of that kind, as a test compares them. */
    QStringList texts(Kind kind) const;
    void clear() { _asked.clear(); }

    Button ask(const Question &question) override;
    void showNotice(const QString &title, const QString &text) override;
    void showOptionalTrayMessage(const QString &title, const QString &text, const QIcon &icon = QIcon()) override;
    bool trustCertificates(const QList<QSslError> &errors, const QString &host, QWidget *parent = nullptr) override;
    QString askSaveFileName(const QString &title, const QString &proposal) override;
    void raiseMainWindow() override;

private:
    UserPrompt *_before;
    QList<Asked> _asked;
    QQueue<std::pair<Button, std::function<void()>>> _buttons;
    QQueue<bool> _trust;
    QQueue<QString> _fileNames;
};

} // namespace VXS::Test
