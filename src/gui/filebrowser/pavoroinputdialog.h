#pragma once

#include "gui/tessaryngui_export.h"

#include <QtWidgets/QDialog>

class QLineEdit;
class QPushButton;

namespace VXS {

/**
 * The file browser's modal prompt for one line of text (new folder, rename,
 * copy, workspace names). OK and Return accept only non-blank text unless the
 * dialog was built with allowEmpty; the result is read trimmed.
 */
class TESSARYN_GUI_EXPORT PavoroInputDialog : public QDialog
{
    Q_OBJECT
public:
    PavoroInputDialog(const QString &title, const QString &label, const QString &text, const QString &okText, QWidget *parent,
        bool allowEmpty = false);
    ~PavoroInputDialog() override;

    /** Runs the prompt modally; the trimmed text when accepted, else an empty string. ok may be null. */
    static QString getText(QWidget *parent, const QString &title, const QString &label, const QString &text, const QString &okText,
        bool *ok = nullptr, bool allowEmpty = false);

    /** The line edit's text without surrounding white space. */
    QString textValue() const;

private:
    QString styleSheetFor(bool light) const;
    void updateOkButton();
    void acceptOnReturn();

    QLineEdit *_lineEdit;
    QPushButton *_okButton;
};

} // namespace VXS
