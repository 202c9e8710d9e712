#pragma once

#include "tessarynsynclib.h"

#include <QtCore/QObject>

#include <memory>

class QCoreApplication;

namespace VXS {

/**
 * What the client does differently per operating system before and around the
 * toolkit's application object. Created first thing at start-up, before the
 * application object, and deleted after it.
 */
class TESSARYN_SYNC_EXPORT Platform : public QObject
{
    Q_OBJECT

public:
    /** The platform object of this system; the caller owns it. */
    static std::unique_ptr<Platform> create();

    explicit Platform(QObject *parent = nullptr);
    ~Platform() override;

    /** Moves settings of older versions; called first thing by the application object. */
    virtual void migrate();
    /** Called once the application object exists and logging is set up. */
    virtual void setApplication(QCoreApplication *application);
    /** Called once the client's application object exists. */
    virtual void startServices();

Q_SIGNALS:
    /** Asks for the main window. */
    void requestAttention();

protected:
    Platform(QObjectPrivate &dd, QObject *parent);
};

} // namespace VXS
