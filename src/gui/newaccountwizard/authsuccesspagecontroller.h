#pragma once

#include "wizardpagevalidator.h"

#include "gui/tessaryngui_export.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>

class QWizardPage;

namespace VXS {

/** The last page of the new-account wizard after a successful sign-in. */
class TESSARYN_GUI_EXPORT AuthSuccessPageController : public QObject, public WizardPageValidator
{
    Q_OBJECT

public:
    explicit AuthSuccessPageController(QWizardPage *page, QObject *parent = nullptr);

    /** Nothing is left to check here. */
    bool validate() override { return true; }

private:
    void buildPage();

    QPointer<QWizardPage> _page;
};

} // namespace VXS
