#include "lazyiconengine.h"

#include <QtGui/QPainter>

#include <utility>

namespace VXS::Resources {

LazyIconEngine::LazyIconEngine(Loader loader)
    : _loader(std::move(loader))
{
}

QIcon &LazyIconEngine::icon()
{
    if (!_icon) {
        _icon = _loader ? _loader() : QIcon();
    }
    return *_icon;
}

void LazyIconEngine::paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state)
{
    // The rectangle is already the one the outer icon aligned to the actual size.
    icon().paint(painter, rect, Qt::AlignCenter, mode, state);
}

QSize LazyIconEngine::actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state)
{
    // The icon's own actual size applies the screen's pixel ratio a second time;
    // the pixmap of a size is as large as the engine's actual size for it, and
    // the engine keeps it for the paint or pixmap request that follows.
    return pixmap(size, mode, state).size();
}

QPixmap LazyIconEngine::pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state)
{
    return icon().pixmap(size, 1.0, mode, state);
}

void LazyIconEngine::addPixmap(const QPixmap &pixmap, QIcon::Mode mode, QIcon::State state)
{
    icon().addPixmap(pixmap, mode, state);
}

void LazyIconEngine::addFile(const QString &fileName, const QSize &size, QIcon::Mode mode, QIcon::State state)
{
    icon().addFile(fileName, size, mode, state);
}

QList<QSize> LazyIconEngine::availableSizes(QIcon::Mode mode, QIcon::State state)
{
    return icon().availableSizes(mode, state);
}

bool LazyIconEngine::isNull()
{
    // Made only for pictures that exist: asking whether there is one reads none.
    return _icon ? _icon->isNull() : !_loader;
}

QString LazyIconEngine::key() const
{
    return QStringLiteral("VXS::Resources::LazyIconEngine");
}

QIconEngine *LazyIconEngine::clone() const
{
    return new LazyIconEngine(*this);
}

}
