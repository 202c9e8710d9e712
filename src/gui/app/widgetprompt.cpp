/*
 * Carries out the client's prompts with Qt widgets. ask(), trustCertificates() and
 * askSaveFileName() block until the user has answered, while showNotice() returns at once and
 * leaves its box open. The tray object is held through a QPointer that turns null when the object
 * is deleted, so each method using it checks it first.
 */
#include "widgetprompt.h"

#include "gui/mainwindow/settingsdialog.h"
#include "tessaryngui.h"
#include "tlserrordialog.h"

#include <QtWidgets/QFileDialog>
#include <QtWidgets/QMessageBox>

namespace VXS {

// ask() casts between the two button types without a table, so their values must agree. A button
// added to UserPrompt needs its own comparison here.
static_assert(UserPrompt::Ok == unsigned(QMessageBox::Ok) && UserPrompt::Yes == unsigned(QMessageBox::Yes)
    && UserPrompt::No == unsigned(QMessageBox::No) && UserPrompt::Abort == unsigned(QMessageBox::Abort)
    && UserPrompt::Retry == unsigned(QMessageBox::Retry));

WidgetPrompt::WidgetPrompt(tessarynGui *gui)
    : _gui(gui)
{
}

WidgetPrompt::~WidgetPrompt() = default;

UserPrompt::Button WidgetPrompt::ask(const Question &question)
{
    const auto buttons = QMessageBox::StandardButtons::fromInt(static_cast<int>(question.buttons.toInt()));
    // Remains the answer only if the icon matches neither case below.
    QMessageBox::StandardButton answer = QMessageBox::NoButton;
    switch (question.icon) {
    case Icon::Question:
        answer = QMessageBox::question(question.parent, question.title, question.text, buttons);
        break;
    case Icon::Warning:
        answer = QMessageBox::warning(question.parent, question.title, question.text, buttons);
        break;
    }
    return static_cast<Button>(answer);
}

void WidgetPrompt::showNotice(const QString &title, const QString &text)
{
    QWidget *mainWindow = raisedMainWindow();
    auto *box = new QMessageBox(QMessageBox::Information, title, text, QMessageBox::NoButton, mainWindow);
    // Nobody keeps a pointer to the box: it lives on the heap because open() does not wait, and it
    // deletes itself when closed.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void WidgetPrompt::showOptionalTrayMessage(const QString &title, const QString &text, const QIcon &icon)
{
    if (_gui) {
        _gui->slotShowOptionalTrayMessage(title, text, icon);
    }
}

void WidgetPrompt::showOptionalTrayWarning(const QString &title, const QString &text)
{
    if (_gui) {
        _gui->slotShowOptionalTrayWarning(title, text);
    }
}

bool WidgetPrompt::trustCertificates(const QList<QSslError> &errors, const QString &host, QWidget *parent)
{
    QWidget *mainWindow = raisedMainWindow();
    TlsErrorDialog dialog(errors, host, parent ? parent : mainWindow);
    // Closing the dialog without choosing counts as rejected and gives false.
    return dialog.exec() == QDialog::Accepted;
}

QString WidgetPrompt::askSaveFileName(const QString &title, const QString &proposal)
{
    // Returns an empty string when the user cancels, which callers must tell apart from a file
    // name.
    return QFileDialog::getSaveFileName(nullptr, title, proposal, QString(), nullptr, QFileDialog::HideNameFilterDetails);
}

void WidgetPrompt::raiseMainWindow()
{
    raisedMainWindow();
}

QWidget *WidgetPrompt::dialogParent() const
{
    return _gui ? _gui->settingsDialog() : nullptr;
}

QWidget *WidgetPrompt::raisedMainWindow() const
{
    if (!_gui) {
        return nullptr;
    }
    // raise() is static and knows nothing of _gui, hence the check before it.
    tessarynGui::raise();
    return _gui->settingsDialog();
}

} // namespace VXS
