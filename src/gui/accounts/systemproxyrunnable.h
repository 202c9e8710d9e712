#pragma once

#include "gui/tessaryngui_export.h"

#include <QtCore/QObject>
#include <QtCore/QRunnable>
#include <QtCore/QUrl>
#include <QtNetwork/QNetworkProxy>

namespace VXS {

/** One system-proxy lookup on a pool thread; the pool deletes it after run(). */
class TESSARYN_GUI_EXPORT SystemProxyRunnable : public QObject, public QRunnable
{
    Q_OBJECT

public:
    explicit SystemProxyRunnable(const QUrl &url);
    void run() override;

Q_SIGNALS:
    /** The first proxy of the system's answer, or NoProxy when it has none. */
    void systemProxyLookedUp(const QNetworkProxy &url);

private:
    QUrl _url;
};

} // namespace VXS
