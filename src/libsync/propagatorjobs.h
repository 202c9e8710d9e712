#pragma once

#include "libsync/tessarynpropagator.h"

namespace VXS {

/** Reports an ignored or erroneous item without touching it. */
class TESSARYN_SYNC_EXPORT PropagateIgnoreJob : public PropagateItemJob
{
    Q_OBJECT
public:
    using PropagateItemJob::PropagateItemJob;

    void start() override;
};

/** Brings the journal record of an item whose content did not change up to date. */
class TESSARYN_SYNC_EXPORT PropagateUpdateMetaDataJob : public PropagateItemJob
{
    Q_OBJECT
public:
    using PropagateItemJob::PropagateItemJob;

    void start() override;
};

} // namespace VXS
