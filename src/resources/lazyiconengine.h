#pragma once

#include "tessarynresourceslib.h"

#include <QtGui/QIcon>
#include <QtGui/QIconEngine>

#include <functional>
#include <optional>

namespace VXS::Resources {

/**
 * An icon whose pictures are read only when one of them is first asked for.
 *
 * Reading a picture file into an icon decodes it at once, and the client sets
 * icons on windows and menus that may never be shown (the application icon is a
 * large bitmap). Until then this engine holds only the function that builds the
 * real icon; from then on it answers with that icon.
 */
class TESSARYN_RESOURCES_EXPORT LazyIconEngine : public QIconEngine
{
public:
    using Loader = std::function<QIcon()>;

    /** `loader` builds the icon; it is called at most once, on the first request. */
    explicit LazyIconEngine(Loader loader);

    /** Whether the pictures have been read. */
    bool isLoaded() const { return _icon.has_value(); }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override;
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override;
    void addPixmap(const QPixmap &pixmap, QIcon::Mode mode, QIcon::State state) override;
    void addFile(const QString &fileName, const QSize &size, QIcon::Mode mode, QIcon::State state) override;
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override;
    bool isNull() override;
    QString key() const override;
    QIconEngine *clone() const override;

private:
    QIcon &icon();

    Loader _loader;
    std::optional<QIcon> _icon;
};

}
