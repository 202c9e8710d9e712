#pragma once

#include "gui/tessaryngui_export.h"

#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QWidget>

namespace VXS {

namespace Ui {
    class AccountModalWidget;
}

/**
 * The frame of a modal page of the account page: a titled group box around a
 * content widget, a button box under it, and the result. The widget neither
 * hides nor deletes itself; its host reacts to finished().
 */
class TESSARYN_GUI_EXPORT AccountModalWidget : public QWidget
{
    Q_OBJECT

public:
    enum Result { Rejected = 0, Accepted = 1 };
    Q_ENUM(Result)

    /** The content becomes a child of the group box; an empty title shows none. */
    AccountModalWidget(const QString &title, QWidget *widget, QWidget *parent = nullptr);
    ~AccountModalWidget() override;

    void setStandardButtons(QDialogButtonBox::StandardButtons buttons);

Q_SIGNALS:
    void accepted();
    void rejected();
    void finished(VXS::AccountModalWidget::Result result);

public Q_SLOTS:
    void accept();
    void reject();

private:
    Ui::AccountModalWidget *_ui;
};

} // namespace VXS
