#pragma once

#include "tessaryngui_export.h"

#include <QtCore/QFlags>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtGui/QIcon>
#include <QtNetwork/QSslError>

class QWidget;

namespace VXS {

/**
 * How code that is no window asks and tells the user: accounts and sign-in,
 * folders, the folder manager, the shell channel and the utility functions go
 * through the prompt installed here and never open a box or reach the main
 * window themselves. The application installs the one that shows the
 * client's windows (WidgetPrompt); tests install one that records the
 * questions and gives prepared answers.
 *
 *     const auto answer = UserPrompt::current().ask(
 *         {UserPrompt::Icon::Question, tr("Confirm deletion"), question, UserPrompt::Yes | UserPrompt::No});
 *
 * While none is installed (a program or test without the application object)
 * the current prompt asks no one: it logs what it would have shown and
 * declines every question.
 */
class TESSARYN_GUI_EXPORT UserPrompt
{
public:
    enum class Icon { Question, Warning };

    // The toolkit's own values of these standard buttons: the windows pass them on unchanged.
    enum Button : unsigned {
        NoButton = 0,
        Ok = 0x00000400,
        Yes = 0x00004000,
        No = 0x00010000,
        Abort = 0x00040000,
        Retry = 0x00080000,
    };
    Q_DECLARE_FLAGS(Buttons, Button)

    /** A modal question in a box, over the window the asker names or of its own. */
    struct Question
    {
        Icon icon = Icon::Question;
        QString title;
        QString text;
        Buttons buttons;
        /** The window the box belongs to; null: a box of its own, the main window left where it is. */
        QWidget *parent = nullptr;
    };

    UserPrompt() = default;
    UserPrompt(const UserPrompt &) = delete;
    UserPrompt &operator=(const UserPrompt &) = delete;
    virtual ~UserPrompt();

    /** Waits for the answer; NoButton when no one could be asked. */
    virtual Button ask(const Question &question) = 0;
    /** Tells without waiting: an information box over the main window, which comes to the front. */
    virtual void showNotice(const QString &title, const QString &text) = 0;
    /** A notice through the tray, shown only when the user wants optional notifications; a null icon: the tray's own. */
    virtual void showOptionalTrayMessage(const QString &title, const QString &text, const QIcon &icon = QIcon()) = 0;
    /**
     * A warning through the tray, shown only when the user wants optional
     * notifications; the tray's information notices do not take its place
     * while it is shown. A prompt that knows no kinds shows it as any notice.
     */
    virtual void showOptionalTrayWarning(const QString &title, const QString &text) { showOptionalTrayMessage(title, text); }
    /**
     * Waits for the user's answer whether to trust the certificates that failed
     * verification for the host: over the window given, else over the main
     * window; the main window comes to the front either way.
     */
    virtual bool trustCertificates(const QList<QSslError> &errors, const QString &host, QWidget *parent = nullptr) = 0;
    /** Waits for the user to choose a file to write, starting at the proposal; empty when cancelled. */
    virtual QString askSaveFileName(const QString &title, const QString &proposal) = 0;
    /** Brings the main window to the front, where the user looks next. */
    virtual void raiseMainWindow() = 0;
    /**
     * The window a dialog of a window without one of its own belongs to: the
     * main window while there is one, else null (a window of its own).
     */
    virtual QWidget *dialogParent() const { return nullptr; }

    /** The installed prompt; while none is, one that asks no one. */
    static UserPrompt &current();
    /** The installed prompt; null while none is. */
    static UserPrompt *installed();
    /**
     * Makes the prompt current (null: none). The caller keeps it and installs
     * the one before again (installed()) before deleting it.
     */
    static void install(UserPrompt *prompt);
};

Q_DECLARE_OPERATORS_FOR_FLAGS(UserPrompt::Buttons)

} // namespace VXS
