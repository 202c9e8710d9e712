#pragma once

#include "tessarynsynclib.h"

#include <QtCore/QObject>

#include <chrono>

namespace VXS {

/**
 * The base of the network jobs. For now it carries the process-wide network
 * time-out every job copies when it is made.
 */
class TESSARYN_SYNC_EXPORT AbstractNetworkJob : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::seconds DefaultHttpTimeout{300};

    /**
     * The time-out of every account's network jobs. Taken from TESSARYN_TIMEOUT
     * when the library loads (a value above 0), else DefaultHttpTimeout; the
     * application may replace it once at start-up with the settings file's value.
     */
    static std::chrono::seconds httpTimeout;
};

} // namespace VXS
