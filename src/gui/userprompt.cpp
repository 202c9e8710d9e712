/*
 * Holds the one process-wide prompt pointer and the fallback used while it is null. Callers reach
 * a prompt through current(), which needs no null check, while installed() shows whether a real
 * one is set.
 */
#include "userprompt.h"

#include <QtCore/QLoggingCategory>

namespace VXS {

namespace {
    Q_LOGGING_CATEGORY(lcUserPrompt, "gui.prompt", QtInfoMsg)

    /**
     * Stands in while no prompt is installed: a program without the
     * application object has no window to ask in, and must not wait for an
     * answer that never comes.
     */
    class NoOneToAsk : public UserPrompt
    {
    public:
        Button ask(const Question &question) override
        {
            qCWarning(lcUserPrompt) << "No user interface to ask the user" << question.title << ":" << question.text;
            // Equals none of the real answers, so a caller that tests for Yes does not go ahead.
            return NoButton;
        }

        void showNotice(const QString &title, const QString &text) override
        {
            qCInfo(lcUserPrompt) << "No window to show" << title << ":" << text;
        }

        void showOptionalTrayMessage(const QString &title, const QString &text, const QIcon &) override
        {
            qCInfo(lcUserPrompt) << "No tray to show" << title << ":" << text;
        }

        bool trustCertificates(const QList<QSslError> &errors, const QString &host, QWidget *) override
        {
            qCWarning(lcUserPrompt) << "No user interface to ask whether to trust" << errors.size() << "certificate errors of" << host;
            return false;
        }

        QString askSaveFileName(const QString &title, const QString &) override
        {
            qCWarning(lcUserPrompt) << "No user interface to ask the user" << title;
            return {};
        }

        void raiseMainWindow() override { }
    };

    UserPrompt *installedPrompt = nullptr;
}

UserPrompt::~UserPrompt() = default;

UserPrompt &UserPrompt::current()
{
    // Created on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static NoOneToAsk noOne;
    // Chosen anew at each call: a reference kept across install() still names the earlier prompt.
    return installedPrompt ? *installedPrompt : noOne;
}

UserPrompt *UserPrompt::installed()
{
    return installedPrompt;
}

void UserPrompt::install(UserPrompt *prompt)
{
    // Stores the bare pointer without taking ownership; the prompt replaced is not deleted.
    installedPrompt = prompt;
}

} // namespace VXS
