#pragma once

#include "tessaryncsynclib.h"

#include <QtCore/QStringList>

#include <functional>

namespace VXS {

/**
 * Wraps the program body so that the running client can ask to be started again.
 *
 * The new process is started, detached and with the same arguments, when the
 * manager is destroyed, i.e. after the whole program body and all its objects
 * have finished.
 */
class TESSARYN_CSYNC_EXPORT RestartManager
{
public:
    using MainFunction = std::function<int(int, char **)>;

    explicit RestartManager(MainFunction &&main);
    RestartManager(const RestartManager &other);
    RestartManager &operator=(const RestartManager &other);
    ~RestartManager();

    int exec(int argc, char **argv) const;

    /** Arms the registered manager and asks the application to quit. */
    static void requestRestart();

private:
    static RestartManager *_instance;

    MainFunction _main;
    QString _applicationToRestart;
    QStringList _arguments;
};

} // namespace VXS
