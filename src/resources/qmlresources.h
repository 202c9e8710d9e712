#pragma once

#include "tessarynresourceslib.h"

#include <QtCore/QObject>
#include <QtCore/QUrl>
#include <QtCore/QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace VXS {

/** Registers the types of the QML module org.Tessaryn.resources; the module's registration object calls it on first import. */
TESSARYN_RESOURCES_EXPORT void qml_register_types_org_Tessaryn_resources();

namespace Resources {

    /**
     * Builds the image URLs by which QML shows the library's icons:
     * "image://<provider>/<Base64 of a JSON object>", the object carrying the
     * icon's name, whether it is enabled and the current light or dark mode
     * (so that a mode change changes the URL and QML loads the icon again).
     */
    class TESSARYN_RESOURCES_EXPORT QMLResources : public QObject
    {
        Q_OBJECT
        QML_ELEMENT
        QML_SINGLETON

    public:
        /** The decoded content of an image id. */
        struct Icon
        {
            QString theme;
            QString icon;
            bool enabled = false;
        };

        QMLResources() = default;
        explicit QMLResources(QObject *parent);
        ~QMLResources() override;

        /** The URL of a themed or core icon for the provider "Tessaryn". */
        Q_INVOKABLE static QUrl resourcePath(const QString &theme, const QString &icon, bool enabled);

        /** The URL for any provider; properies are added to the JSON object and win over the built-in members. */
        Q_INVOKABLE static QUrl resourcePath2(
            const QString &provider, const QString &icon, bool enabled, const QVariantMap &properies = {});

        /** Decodes an image id; garbage gives empty names and false. */
        static Icon parseIcon(const QString &id);
    };

} // namespace Resources
} // namespace VXS
