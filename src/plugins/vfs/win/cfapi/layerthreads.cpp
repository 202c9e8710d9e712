#include "layerthreads.h"

#include <QtCore/QThreadPool>

namespace VXS::LayerThreads {

namespace {
    thread_local bool onLayerThread = false;

    QThreadPool &pool()
    {
        // Work may wait for a test or for other work, so the pool is never the
        // limit; idle threads go away after a while.
        static QThreadPool *threads = [] {
            auto *p = new QThreadPool;
            p->setMaxThreadCount(64);
            p->setExpiryTimeout(5000);
            return p;
        }();
        return *threads;
    }
}

void run(std::function<void()> work)
{
    pool().start([work = std::move(work)] {
        onLayerThread = true;
        work();
    });
}

bool isLayerThread()
{
    return onLayerThread;
}

} // namespace VXS::LayerThreads
