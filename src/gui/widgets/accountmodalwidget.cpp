/*
 * Puts the given content into the generated form and turns the button box's two outcomes into
 * signals for the host.
 */
#include "accountmodalwidget.h"
#include "ui_accountmodalwidget.h"

namespace VXS {

AccountModalWidget::AccountModalWidget(const QString &title, QWidget *widget, QWidget *parent)
    : QWidget(parent)
    , _ui(new Ui::AccountModalWidget)
{
    _ui->setupUi(this);
    _ui->groupBox->setTitle(title);
    _ui->verticalLayout_2->addWidget(widget);
    connect(_ui->buttonBox, &QDialogButtonBox::accepted, this, &AccountModalWidget::accept);
    connect(_ui->buttonBox, &QDialogButtonBox::rejected, this, &AccountModalWidget::reject);
}

AccountModalWidget::~AccountModalWidget()
{
    // Frees just the generated struct; the widgets it points to are children of this one and go
    // with it.
    delete _ui;
}

void AccountModalWidget::setStandardButtons(QDialogButtonBox::StandardButtons buttons)
{
    _ui->buttonBox->setStandardButtons(buttons);
}

void AccountModalWidget::accept()
{
    // The specific signal comes before finished(), so a slot on it must not delete this widget
    // directly.
    Q_EMIT accepted();
    Q_EMIT finished(Accepted);
}

void AccountModalWidget::reject()
{
    Q_EMIT rejected();
    Q_EMIT finished(Rejected);
}

} // namespace VXS
