#pragma once

#include "gui/userprompt.h"

#include <QtCore/QPointer>

class QWidget;

namespace VXS {

class tessarynGui;

/**
 * The prompt of the running client, installed by the application object: the
 * questions as message boxes over the asker's window or of their own, the
 * notices over the main window, which it raises first, the certificate
 * question over the asker's window or the main window, raising the main window
 * all the same, and the tray's notices. Once the tray object is gone, boxes
 * open without parent unless the asker names one.
 */
class TESSARYN_GUI_EXPORT WidgetPrompt : public UserPrompt
{
public:
    explicit WidgetPrompt(tessarynGui *gui);
    ~WidgetPrompt() override;

    Button ask(const Question &question) override;
    void showNotice(const QString &title, const QString &text) override;
    void showOptionalTrayMessage(const QString &title, const QString &text, const QIcon &icon = QIcon()) override;
    void showOptionalTrayWarning(const QString &title, const QString &text) override;
    bool trustCertificates(const QList<QSslError> &errors, const QString &host, QWidget *parent = nullptr) override;
    QString askSaveFileName(const QString &title, const QString &proposal) override;
    void raiseMainWindow() override;
    QWidget *dialogParent() const override;

private:
    /** The main window brought to the front; null without tray object. */
    QWidget *raisedMainWindow() const;

    QPointer<tessarynGui> _gui;
};

} // namespace VXS
