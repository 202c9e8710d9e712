#pragma once

#include "gui/tessaryngui_export.h"

#include <QtCore/QJsonObject>
#include <QtCore/QObject>
#include <QtCore/QSharedPointer>
#include <QtCore/QString>

namespace VXS {

class SocketListener;

/**
 * One JSON request of the shell-integration channel ("V2/" commands). It lives
 * as long as a shared pointer to it, so a handler may answer later; the reply
 * goes to its client as "<command>_RESULT:" and a compact JSON object.
 */
class TESSARYN_GUI_EXPORT SocketApiJobV2 : public QObject
{
    Q_OBJECT

public:
    SocketApiJobV2(const QSharedPointer<SocketListener> &listener, const QString &command, const QJsonObject &request);

    QJsonObject arguments() const { return _arguments; }
    QString command() const { return _command; }
    QString jobId() const { return _jobId; }

    void complete(const QJsonObject &result);
    void fail(const QString &message);

Q_SIGNALS:
    void finished();

private:
    void sendReply(const QJsonObject &result);

    QSharedPointer<SocketListener> _listener;
    QString _command;
    QString _jobId;
    QJsonObject _arguments;
    QString _warning;
};

} // namespace VXS
