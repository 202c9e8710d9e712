#pragma once

#include <QtCore/QList>
#include <QtCore/QMutex>
#include <QtCore/QString>
#include <QtCore/QtMessageHandler>

namespace VXS::Test {

/**
 * Records every message logged while it lives (from any thread), and hands them
 * on to the handler that was installed before it.
 */
class LogCapture
{
public:
    struct Entry
    {
        QtMsgType type;
        QString category;
        QString message;
    };

    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    QList<Entry> entries() const;
    /** True when a message contains the text (and has the type, when given). */
    bool contains(const QString &text) const;
    bool contains(QtMsgType type, const QString &text) const;
    int count(const QString &text) const;
    void clear();
    /** All messages, one per line, for failure output. */
    QString dump() const;

private:
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &message);

    mutable QMutex _mutex;
    QList<Entry> _entries;
    QtMessageHandler _previous = nullptr;
    LogCapture *_outer = nullptr;
};

} // namespace VXS::Test
