/*
 * Builds the content of the wizard's closing page: a logo header and a centred line that tells the
 * user, with the application's name filled in, that setup is done. The constructor does all the
 * work.
 */
#include "authsuccesspagecontroller.h"

#include "wizardpageframe.h"

#include "libsync/theme.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWizardPage>

namespace VXS {

AuthSuccessPageController::AuthSuccessPageController(QWizardPage *page, QObject *parent)
    : QObject(parent)
    , _page(page)
{
    // A null page leaves the controller without content, yet its validator still passes.
    if (_page) {
        buildPage();
    }
}

void AuthSuccessPageController::buildPage()
{
    const QString appName = Theme::instance()->appNameGUI();
    auto *layout = WizardPageFrame::beginLayout(WizardPageFrame::createHeaderLogo(_page, tr("Application Name Logo %1").arg(appName)));

    auto *title = new QLabel(tr("You're all set! Open %1 and get started.").arg(appName), _page);
    WizardPageFrame::setFontPixelSize(title, 20, QFont::DemiBold);
    title->setWordWrap(true);
    title->setAlignment(Qt::AlignCenter);
    title->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    layout->addWidget(title);

    WizardPageFrame::finishLayout(_page, layout);
}

} // namespace VXS
