/*
 * Publishes C++ classes to QML under a single module URI. A static object ties the URI to the
 * registration function, which registers the classes first, then their metatypes and last the
 * module version.
 */
#include "qmlmodule.h"

#include "gui/accounts/accountmanager.h"
#include "gui/accounts/accountstate.h"
#include "gui/folders/folder.h"
#include "settingsdialog.h"
#include "vxquickwidget.h"

#include "gui/spaces/spacesbrowser.h"

#include <QtQml/QQmlEngine>
#include <QtQml/qqmlmoduleregistration.h>
#include <QtWidgets/QMainWindow>

namespace VXS {

namespace {
    constexpr char moduleUri[] = "org.Tessaryn.gui";

    // Constructed during static initialisation; the header declares the function, so it can be
    // named here ahead of its definition.
    const QQmlModuleRegistration moduleRegistration(moduleUri, qml_register_types_org_Tessaryn_gui);
}

void qml_register_types_org_Tessaryn_gui()
{
    qmlRegisterTypesAndRevisions<AccountManager, AccountState, Folder, QmlUtils::VXQuickWidget, SettingsDialog, Spaces::SpacesBrowser>(moduleUri, 1);
    // What the types' properties and enumerations carry.
    qRegisterMetaType<AccountState::State>();
    qRegisterMetaType<Folder::ChangeReason>();
    qRegisterMetaType<SettingsDialog::SettingsPage>();
    qRegisterMetaType<QMainWindow *>();
    qRegisterMetaType<QMainWindow::DockOption>();
    qRegisterMetaType<QFlags<QMainWindow::DockOption>>();
    qRegisterMetaType<QQuickWidget *>();
    qRegisterMetaType<QQuickWidget::ResizeMode>();
    qRegisterMetaType<QQuickWidget::Status>();
    qRegisterMetaType<QWidget *>();
    // Declares version 1.0 itself, so importing it does not depend on the types' revisions.
    qmlRegisterModule(moduleUri, 1, 0);
}

} // namespace VXS
