#include "newaccountwizard.h"

#include "wizardpagevalidator.h"

#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QMessageBox>

namespace VXS {

NewAccountWizard::NewAccountWizard(QWidget *parent)
    : QWizard(parent)
{
}

int NewAccountWizard::addPage(QWizardPage *page, WizardPageValidator *validator)
{
    _validators.insert(page, validator);
    return QWizard::addPage(page);
}

bool NewAccountWizard::validateCurrentPage()
{
    WizardPageValidator *validator = _validators.value(currentPage());
    if (!validator) {
        return false;
    }
    // The validators wait for the network in nested event loops: a second press must not start a second check.
    button(QWizard::NextButton)->setEnabled(false);
    const bool valid = validator->validate();
    if (!valid) {
        button(QWizard::NextButton)->setEnabled(true);
    }
    return valid;
}

void NewAccountWizard::reject()
{
    const auto answer = QMessageBox::question(this, tr("Cancel Setup"), tr("Do you really want to cancel the account setup?"),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer == QMessageBox::Yes) {
        QWizard::reject();
    }
}

} // namespace VXS
