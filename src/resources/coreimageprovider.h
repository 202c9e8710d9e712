#pragma once

#include "tessarynresourceslib.h"

#include <QtQuick/QQuickImageProvider>

namespace VXS::Resources {

/**
 * Serves the URLs of QMLResources: theme "core" from the core icons,
 * "universal" from the branded universal images, anything else from the
 * themed icons in the flavour that suits the current mode.
 */
class TESSARYN_RESOURCES_EXPORT CoreImageProvider : public QQuickImageProvider
{
    Q_OBJECT

public:
    CoreImageProvider();
    ~CoreImageProvider() override;

    QPixmap requestPixmap(const QString &id, QSize *size, const QSize &requestedSize) override;
};

} // namespace VXS::Resources
