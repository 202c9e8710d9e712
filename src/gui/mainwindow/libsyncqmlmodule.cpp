#include "libsyncqmlmodule.h"

#include "libsync/account.h"
#include "libsync/graphapi/space.h"
#include "libsync/graphapi/spaceimage.h"
#include "libsync/theme.h"

#include <QtQml/QJSEngine>
#include <QtQml/QQmlEngine>
#include <QtQml/qqmlmoduleregistration.h>

namespace VXS {

// The singleton's factory needs the script engine, so it is built where QML is linked.
Theme *Theme::create(QQmlEngine *, QJSEngine *)
{
    Theme *theme = instance();
    // The theme outlives every engine.
    QJSEngine::setObjectOwnership(theme, QJSEngine::CppOwnership);
    return theme;
}

namespace {
    // The views import the module in programs that never call the registration themselves.
    const QQmlModuleRegistration libSyncModuleRegistration("org.Tessaryn.libsync", registerLibSyncQmlTypes);
}

void registerLibSyncQmlTypes()
{
    static const bool registered = [] {
        const char uri[] = "org.Tessaryn.libsync";
        qmlRegisterTypesAndRevisions<Theme, QmlButtonColor, QmlUrlButton, Account, GraphApi::Space, GraphApi::SpaceImage>(uri, 1);
        qmlRegisterModule(uri, 1, 0);
        return true;
    }();
    Q_UNUSED(registered);
}

} // namespace VXS
