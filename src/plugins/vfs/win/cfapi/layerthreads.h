#pragma once

#include "cfapiexport.h"

#include <functional>

// The threads on which the layer completes asynchronous work and runs what the
// platform would run on its own threads.
namespace VXS::LayerThreads {

/** Runs the work on one of the layer's threads. */
TESSARYN_CFAPI_EXPORT void run(std::function<void()> work);

/** True on a thread of the layer. */
TESSARYN_CFAPI_EXPORT bool isLayerThread();

} // namespace VXS::LayerThreads
