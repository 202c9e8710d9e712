/*
 * Packs icon requests into image URLs, unpacks their ids again and registers the QML module that
 * offers this to QML. resourcePath adds the theme and hands over to resourcePath2, which writes
 * the JSON; parseIcon reads it back, so the member names must be spelt alike on both sides.
 */
#include "qmlresources.h"

#include "resources.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtQml/QQmlEngine>
#include <QtQml/qqmlmoduleregistration.h>

namespace VXS {

namespace {
    constexpr char moduleUri[] = "org.Tessaryn.resources";

    // Types are registered when an engine first imports the module, not before.
    const QQmlModuleRegistration moduleRegistration(moduleUri, qml_register_types_org_Tessaryn_resources);
}

void qml_register_types_org_Tessaryn_resources()
{
    // The engine calls the factory when it first needs the singleton and then owns the returned
    // object.
    qmlRegisterSingletonType<Resources::QMLResources>(
        moduleUri, 1, 0, "QMLResources", [](QQmlEngine *, QJSEngine *) -> QObject * { return new Resources::QMLResources; });
    qmlRegisterModule(moduleUri, 1, 0);
}

namespace Resources {

    QMLResources::QMLResources(QObject *parent)
        : QObject(parent)
    {
    }

    QMLResources::~QMLResources() = default;

    QUrl QMLResources::resourcePath(const QString &theme, const QString &icon, bool enabled)
    {
        return resourcePath2(QStringLiteral("Tessaryn"), icon, enabled, {{QStringLiteral("theme"), theme}});
    }

    QUrl QMLResources::resourcePath2(const QString &provider, const QString &icon, bool enabled, const QVariantMap &properies)
    {
        QVariantMap content = {
            {QStringLiteral("enabled"), enabled},
            {QStringLiteral("icon"), icon},
            {QStringLiteral("systemtheme"), isUsingDarkTheme()},
        };
        // Inserted last, so that a caller's value replaces a built-in one of the same key: passing
        // "enabled" as false overrides an enabled argument of true.
        content.insert(properies);
        const QByteArray json = QJsonDocument(QJsonObject::fromVariantMap(content)).toJson(QJsonDocument::Indented);
        const QString id = QString::fromLatin1(json.toBase64());
        return QUrl(QStringLiteral("image://%1/%2").arg(provider, id), QUrl::TolerantMode);
    }

    QMLResources::Icon QMLResources::parseIcon(const QString &id)
    {
        // Text that is no JSON object yields an empty object here, so each lookup below falls back
        // to its default instead of failing.
        const QJsonObject content = QJsonDocument::fromJson(QByteArray::fromBase64(id.toUtf8())).object();
        Icon result;
        result.theme = content.value(QLatin1String("theme")).toString();
        result.icon = content.value(QLatin1String("icon")).toString();
        result.enabled = content.value(QLatin1String("enabled")).toBool(false);
        return result;
    }

} // namespace Resources
} // namespace VXS
