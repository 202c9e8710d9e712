#pragma once

#include "advancedsettingsresult.h"
#include "oauthpageresults.h"
#include "urlpageresults.h"

#include "gui/tessaryngui_export.h"

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtWidgets/QWizard>

namespace VXS {

class AccessManager;
class AdvancedSettingsPageController;
class NewAccountModel;
class NewAccountWizard;
class OAuthPageController;

/**
 * Puts the new-account wizard together: its look, its four pages with their
 * controllers, the buttons of each page and the moves between them, and
 * copies what each page learnt into the model. Whoever runs the wizard creates
 * model, wizard and controller together around one modal run:
 *
 *     NewAccountModel model;
 *     NewAccountWizard wizard(mainWindow);
 *     NewAccountWizardController controller(&model, &wizard);
 *     if (wizard.exec() == QDialog::Accepted && model.isComplete()) { ... a NewAccountBuilder ... }
 */
class TESSARYN_GUI_EXPORT NewAccountWizardController : public QObject
{
    Q_OBJECT

public:
    NewAccountWizardController(NewAccountModel *model, NewAccountWizard *wizard, QObject *parent = nullptr);

    int urlPageId() const { return _urlPageId; }
    int oauthPageId() const { return _oauthPageId; }
    int authSuccessPageId() const { return _authSuccessPageId; }
    int advancedSettingsPageId() const { return _advancedSettingsPageId; }

public Q_SLOTS:
    void onPageChanged(int newPageId);
    void showAdvancedSettingsPage();
    void onUrlValidationCompleted(const VXS::UrlPageResults &results);
    void onOAuthValidationCompleted(const VXS::OAuthPageResults &results);
    void onOauthValidationFailed(const VXS::OAuthPageResults &results);
    void onAdvancedSettingsCompleted(const VXS::AdvancedSettingsResult &result);

private:
    void setupWizardLook();
    void setupPages();
    void setupButtonLayouts();
    void connectWizard();
    bool ready() const { return _model && _wizard; }
    void applyButtonLayout(int pageId);
    void bringWizardToFront();

    AccessManager *_accessManager;
    QPointer<NewAccountModel> _model;
    QPointer<NewAccountWizard> _wizard;
    OAuthPageController *_oauthPageController = nullptr;
    AdvancedSettingsPageController *_advancedSettingsPageController = nullptr;
    bool _startSignInOnEntry = false;
    QHash<int, QList<QWizard::WizardButton>> _buttonLayouts;
    int _urlPageId = -1;
    int _oauthPageId = -1;
    int _authSuccessPageId = -1;
    int _advancedSettingsPageId = -1;
};

} // namespace VXS
