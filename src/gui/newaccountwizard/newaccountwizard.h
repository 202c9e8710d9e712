#pragma once

#include "gui/tessaryngui_export.h"

#include <QtCore/QHash>
#include <QtWidgets/QWizard>

namespace VXS {

class WizardPageValidator;

/**
 * The dialog of the new-account wizard. Before the user leaves a page it runs
 * that page's validator with Next disabled, so that a check waiting on the
 * network cannot be started twice; cancelling asks first.
 */
class TESSARYN_GUI_EXPORT NewAccountWizard : public QWizard
{
    Q_OBJECT

public:
    explicit NewAccountWizard(QWidget *parent = nullptr);

    /** The validator is not owned; returns the id the page got. */
    int addPage(QWizardPage *page, WizardPageValidator *validator);

    bool validateCurrentPage() override;

public Q_SLOTS:
    void reject() override;

private:
    QHash<QWizardPage *, WizardPageValidator *> _validators;
};

} // namespace VXS
