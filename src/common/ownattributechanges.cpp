#include "ownattributechanges.h"

#include <QtCore/QHash>
#include <QtCore/QMutex>

#include <chrono>

namespace VXS {

namespace {
    using Clock = std::chrono::steady_clock;

    // Long enough for a busy watcher thread to read its queue, short enough that
    // another program's change of the same file soon after is seen again.
    constexpr auto ownWindow = std::chrono::seconds(2);
    // Entries are pruned when the table grows past this, not on every note.
    constexpr qsizetype pruneAbove = 4096;

    struct FileKey
    {
        quint64 device;
        quint64 inode;
        bool operator==(const FileKey &other) const { return device == other.device && inode == other.inode; }
    };

    size_t qHash(const FileKey &key, size_t seed = 0)
    {
        return qHashMulti(seed, key.device, key.inode);
    }

    struct Table
    {
        QMutex mutex;
        QHash<FileKey, Clock::time_point> noted;
    };

    Table &table()
    {
        static Table instance;
        return instance;
    }
}

void OwnAttributeChanges::note(quint64 device, quint64 inode)
{
    Table &t = table();
    const auto now = Clock::now();
    const QMutexLocker lock(&t.mutex);
    if (t.noted.size() > pruneAbove) {
        t.noted.removeIf([now](const auto &entry) { return now - entry.value() > ownWindow; });
    }
    t.noted.insert({device, inode}, now);
}

bool OwnAttributeChanges::isOwn(quint64 device, quint64 inode)
{
    Table &t = table();
    const QMutexLocker lock(&t.mutex);
    const auto found = t.noted.constFind({device, inode});
    return found != t.noted.cend() && Clock::now() - *found <= ownWindow;
}

} // namespace VXS
