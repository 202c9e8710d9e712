#include "ownattributechanges.h"

#include <QtCore/QHash>
#include <QtCore/QMutex>

#include <chrono>
#include <deque>

namespace VXS {

namespace {
    using Clock = std::chrono::steady_clock;

    // Long enough for a busy watcher thread to read its queue, short enough that
    // another program's change of the same file soon after is seen again.
    constexpr auto ownWindow = std::chrono::seconds(2);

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

    struct Note
    {
        FileKey key;
        Clock::time_point at;
    };

    /**
     * The latest note of each file, and every note in the order it was made.
     * A run that makes thousands of placeholders notes each of them twice, so a
     * note must cost the same however full the table is: the notes older than
     * the window leave from the front of the queue, each once, and the table
     * forgets a file only when the note leaving is its latest one.
     */
    struct Table
    {
        QMutex mutex;
        QHash<FileKey, Clock::time_point> latest;
        std::deque<Note> inOrder;

        void forgetNotesBefore(Clock::time_point oldest)
        {
            while (!inOrder.empty() && inOrder.front().at < oldest) {
                const Note &note = inOrder.front();
                const auto found = latest.constFind(note.key);
                if (found != latest.cend() && *found == note.at) {
                    latest.erase(found);
                }
                inOrder.pop_front();
            }
        }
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
    const QMutexLocker lock(&t.mutex);
    // Read under the lock, so that the queue stays in time order across threads.
    const auto now = Clock::now();
    t.forgetNotesBefore(now - ownWindow);
    const FileKey key{device, inode};
    t.latest.insert(key, now);
    t.inOrder.push_back({key, now});
}

bool OwnAttributeChanges::isOwn(quint64 device, quint64 inode)
{
    Table &t = table();
    const QMutexLocker lock(&t.mutex);
    const auto found = t.latest.constFind({device, inode});
    return found != t.latest.cend() && Clock::now() - *found <= ownWindow;
}

qsizetype OwnAttributeChanges::filesRemembered()
{
    Table &t = table();
    const QMutexLocker lock(&t.mutex);
    return t.latest.size();
}

} // namespace VXS
