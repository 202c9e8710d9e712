#pragma once

#include "gui/tessaryngui_export.h"

#include <QtCore/QPointer>
#include <QtQuick/QQuickImageProvider>

namespace VXS::GraphApi {
class SpacesManager;
}

namespace VXS::Spaces {

/**
 * The pictures of the space cards: "placeholder" for a space without one,
 * else "<version>/<space id>", of which only the space id is read. Requests
 * come on the engine's loading thread, while the spaces and their pictures
 * change on the GUI thread: each answer is therefore made on the GUI thread.
 */
class TESSARYN_GUI_EXPORT SpaceImageProvider : public QQuickImageProvider
{
    Q_OBJECT

public:
    explicit SpaceImageProvider(GraphApi::SpacesManager *spacesManager);
    ~SpaceImageProvider() override;

    QPixmap requestPixmap(const QString &id, QSize *size, const QSize &requestedSize) override;

private:
    QPixmap pixmapOnOwnThread(const QString &id, QSize *size, const QSize &requestedSize) const;
    QIcon iconOf(const QString &id) const;

    QPointer<GraphApi::SpacesManager> _spacesManager;
};

} // namespace VXS::Spaces
