/*
 * Runs the program body through a stored function and starts the executable again from the
 * destructor if a restart was requested. requestRestart() only records the path and arguments in
 * the registered instance and queues the quit, so that manager has to outlive the event loop.
 */
#include "restartmanager.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>
#include <QtCore/QLoggingCategory>
#include <QtCore/QMetaEnum>
#include <QtCore/QProcess>
#include <QtCore/QTimer>

namespace {
Q_LOGGING_CATEGORY(lcRestart, "sync.restartmanager", QtInfoMsg)
}

namespace VXS {

RestartManager *RestartManager::_instance = nullptr;

RestartManager::RestartManager(MainFunction &&main)
    : _main(std::move(main))
{
    // The first manager registers itself; one constructed while it lives does not replace it.
    if (!_instance) {
        _instance = this;
    }
}

RestartManager::RestartManager(const RestartManager &other) = default;
RestartManager &RestartManager::operator=(const RestartManager &other) = default;

RestartManager::~RestartManager()
{
    if (_instance == this) {
        _instance = nullptr;
    }
    if (_applicationToRestart.isEmpty()) {
        return;
    }

    QProcess process;
    process.setProgram(_applicationToRestart);
    process.setArguments(_arguments);
    qCDebug(lcRestart) << "Detaching" << _applicationToRestart << _arguments;
    qint64 pid = 0;
    if (process.startDetached(&pid)) {
        qCDebug(lcRestart) << "Successfully restarted. New process PID" << pid;
    } else {
        qCCritical(lcRestart) << "Failed to restart" << QMetaEnum::fromType<QProcess::ProcessError>().valueToKey(process.error())
                              << process.errorString();
    }
    _applicationToRestart.clear();
    _arguments.clear();
}

int RestartManager::exec(int argc, char **argv) const
{
    return _main(argc, argv);
}

void RestartManager::requestRestart()
{
    // Without a registered manager the request is dropped, and the application keeps running.
    if (!_instance) {
        return;
    }
    qCInfo(lcRestart) << "Restarting application with PID" << QCoreApplication::applicationPid();

    // Captured now, because the application object may be gone when the destructor needs these
    // values.
    _instance->_applicationToRestart = QFileInfo(QCoreApplication::applicationFilePath()).absoluteFilePath();
    // Skips the program name: "app -a b" keeps "-a b".
    _instance->_arguments = QCoreApplication::arguments().mid(1);

    // Let the caller's event handling finish; the loop then ends normally.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
}

} // namespace VXS
