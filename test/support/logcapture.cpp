/*
 * Routes Qt's process-wide message handler into the newest capture object and answers questions
 * about what was logged. Qt takes a plain function as its handler, so an atomic pointer tells that
 * function which object to fill. Messages may come from several threads, so the list is read and
 * written only under the mutex.
 */
#include "logcapture.h"

#include <atomic>

namespace VXS::Test {

namespace {
    std::atomic<LogCapture *> currentCapture{nullptr};
}

LogCapture::LogCapture()
{
    // Captures nest: the outer one records nothing while this one lives and gets its place back in
    // the destructor, so they must end in reverse order of creation.
    _outer = currentCapture.exchange(this);
    _previous = qInstallMessageHandler(&LogCapture::handler);
}

LogCapture::~LogCapture()
{
    qInstallMessageHandler(_previous);
    currentCapture.store(_outer);
}

void LogCapture::handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    LogCapture *self = currentCapture.load();
    if (!self) {
        return;
    }
    {
        QMutexLocker lock(&self->_mutex);
        self->_entries.append({type, QString::fromLatin1(context.category ? context.category : "default"), message});
    }
    // Fatal messages must still end the process; everything else stays quiet
    // unless the test asks for it.
    if (type == QtFatalMsg && self->_previous) {
        self->_previous(type, context, message);
    }
}

QList<LogCapture::Entry> LogCapture::entries() const
{
    QMutexLocker lock(&_mutex);
    return _entries;
}

bool LogCapture::contains(const QString &text) const
{
    // No lock here: count() takes it, and a QMutex locked twice by one thread deadlocks.
    return count(text) > 0;
}

bool LogCapture::contains(QtMsgType type, const QString &text) const
{
    QMutexLocker lock(&_mutex);
    for (const auto &e : _entries) {
        if (e.type == type && e.message.contains(text)) {
            return true;
        }
    }
    return false;
}

// Counts messages, not occurrences: "a a" counts once for "a", and an empty text matches every
// message.
int LogCapture::count(const QString &text) const
{
    QMutexLocker lock(&_mutex);
    int n = 0;
    for (const auto &e : _entries) {
        if (e.message.contains(text)) {
            ++n;
        }
    }
    return n;
}

void LogCapture::clear()
{
    QMutexLocker lock(&_mutex);
    _entries.clear();
}

QString LogCapture::dump() const
{
    QMutexLocker lock(&_mutex);
    QString out;
    for (const auto &e : _entries) {
        out += QStringLiteral("[%1 %2] %3\n").arg(int(e.type)).arg(e.category, e.message);
    }
    return out;
}

} // namespace VXS::Test
