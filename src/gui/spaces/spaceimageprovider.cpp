/*
 * Answers picture requests by moving the lookup to the thread the provider lives in and blocking
 * the caller until the result is there. requestPixmap() queues pixmapOnOwnThread(), which finds
 * the icon through iconOf() and renders it. The two threads meet only in an Answer, whose
 * semaphore puts the writes before the reads.
 */
#include "spaceimageprovider.h"

#include "libsync/account.h"
#include "libsync/graphapi/space.h"
#include "libsync/graphapi/spaceimage.h"
#include "libsync/graphapi/spacesmanager.h"

#include "resources/resources.h"

#include <QtCore/QSemaphore>
#include <QtCore/QThread>

#include <memory>

namespace VXS::Spaces {

namespace {
    // Past this the GUI thread is taken to be waiting for the loading thread
    // (an engine going away): the card gets no picture rather than a deadlock.
    constexpr int guiThreadWaitMs = 3000;

    // Held by both the waiting thread and the queued call, so after a timeout the late call still
    // writes into live memory.
    struct Answer
    {
        QSemaphore ready;
        QPixmap pixmap;
        QSize size;
    };
}

SpaceImageProvider::SpaceImageProvider(GraphApi::SpacesManager *spacesManager)
    : QQuickImageProvider(QQuickImageProvider::Pixmap, QQuickImageProvider::ForceAsynchronousImageLoading)
    , _spacesManager(spacesManager)
{
}

SpaceImageProvider::~SpaceImageProvider() = default;

QPixmap SpaceImageProvider::requestPixmap(const QString &id, QSize *size, const QSize &requestedSize)
{
    // Waiting here for a call queued to this same thread would block until the timeout, so the
    // answer is made directly.
    if (QThread::currentThread() == thread()) {
        return pixmapOnOwnThread(id, size, requestedSize);
    }
    auto answer = std::make_shared<Answer>();
    // The id and requested size are copied and the caller's size pointer is left out, because the
    // caller may have given up and returned before this runs.
    QMetaObject::invokeMethod(
        this,
        [this, answer, id, requestedSize] {
            answer->pixmap = pixmapOnOwnThread(id, &answer->size, requestedSize);
            answer->ready.release();
        },
        Qt::QueuedConnection);
    // After a timeout the caller gets a null pixmap and its size stays untouched.
    if (!answer->ready.tryAcquire(1, guiThreadWaitMs)) {
        return {};
    }
    if (size) {
        *size = answer->size;
    }
    return answer->pixmap;
}

QPixmap SpaceImageProvider::pixmapOnOwnThread(const QString &id, QSize *size, const QSize &requestedSize) const
{
    if (!_spacesManager) {
        return {};
    }
    return Resources::pixmap(requestedSize, iconOf(id), QIcon::Normal, size);
}

QIcon SpaceImageProvider::iconOf(const QString &id) const
{
    if (id == QLatin1String("placeholder")) {
        return Resources::getCoreIcon(QStringLiteral("defaultSpaceImage"));
    }
    // "7/abc" gives "abc", and an id without a slash is taken whole; split() returns at least one
    // part, so last() is valid.
    const QString spaceId = id.split(QLatin1Char('/')).last();
    if (const auto *space = _spacesManager->space(spaceId)) {
        return space->image()->image();
    }
    return {};
}

} // namespace VXS::Spaces
