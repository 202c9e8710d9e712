#include "layerstore.h"

#include "cfapitestcontrol.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QHash>
#include <QtCore/QJsonDocument>
#include <QtCore/QLoggingCategory>
#include <QtCore/QMutex>
#include <QtCore/QSaveFile>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace VXS {

Q_LOGGING_CATEGORY(lcLayerStore, "sync.cfapi.store", QtInfoMsg)

namespace {
    QMutex storeMutex;

    /**
     * A store file as last read. Every write replaces the file, so its identity
     * and times tell whether it is still the same one; an unchanged file is
     * not read and parsed again (the sync roots are asked for on many calls).
     */
    struct ReadFile
    {
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        struct timespec modified = {};
        struct timespec changed = {};
        QJsonObject object;

        bool isSameFile(const struct stat &st) const
        {
            return st.st_dev == device && st.st_ino == inode && st.st_size == size && st.st_mtim.tv_sec == modified.tv_sec
                && st.st_mtim.tv_nsec == modified.tv_nsec && st.st_ctim.tv_sec == changed.tv_sec && st.st_ctim.tv_nsec == changed.tv_nsec;
        }
    };
    // Guarded by storeMutex.
    QHash<QString, ReadFile> readFiles;

    /** Holds the store's lock file for the lifetime of the object (flock: across processes). */
    class FileLock
    {
    public:
        explicit FileLock(const QString &directory)
        {
            QDir().mkpath(directory);
            _fd = ::open(QFile::encodeName(directory + QStringLiteral("/.lock")).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            if (_fd >= 0) {
                ::flock(_fd, LOCK_EX);
            }
        }
        ~FileLock()
        {
            if (_fd >= 0) {
                ::close(_fd);
            }
        }
        FileLock(const FileLock &) = delete;
        FileLock &operator=(const FileLock &) = delete;

    private:
        int _fd = -1;
    };

    QString filePath(const QString &directory, const QString &name)
    {
        return directory + QLatin1Char('/') + name + QStringLiteral(".json");
    }

    /** A missing file is an empty object; *readable is false only for a file that exists and does not parse. */
    QJsonObject readFile(const QString &path, bool *readable = nullptr, struct stat *identity = nullptr)
    {
        if (readable) {
            *readable = true;
        }
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            return {};
        }
        if (identity && ::fstat(file.handle(), identity) != 0) {
            *identity = {};
        }
        QJsonParseError error;
        const auto document = QJsonDocument::fromJson(file.readAll(), &error);
        if (error.error != QJsonParseError::NoError || !document.isObject()) {
            qCWarning(lcLayerStore) << "Unreadable store file" << path << error.errorString();
            if (readable) {
                *readable = false;
            }
            return {};
        }
        return document.object();
    }
}

QJsonObject LayerStore::read(const QString &name)
{
    const QString directory = CfApiTestControl::storeDirectory();
    const QString path = filePath(directory, name);
    QMutexLocker lock(&storeMutex);
    struct stat st = {};
    const auto known = readFiles.constFind(path);
    if (known != readFiles.cend() && ::stat(QFile::encodeName(path).constData(), &st) == 0 && known->isSameFile(st)) {
        return known->object;
    }
    FileLock fileLock(directory);
    bool readable = true;
    struct stat identity = {};
    const QJsonObject object = readFile(path, &readable, &identity);
    if (readable && identity.st_ino != 0) {
        readFiles.insert(path, ReadFile{identity.st_dev, identity.st_ino, identity.st_size, identity.st_mtim, identity.st_ctim, object});
    } else {
        readFiles.remove(path);
    }
    return object;
}

bool LayerStore::update(const QString &name, const std::function<void(QJsonObject &)> &change)
{
    const QString directory = CfApiTestControl::storeDirectory();
    QMutexLocker lock(&storeMutex);
    FileLock fileLock(directory);
    const QString path = filePath(directory, name);
    // What this process writes is read afresh, whatever the file system's time resolution.
    readFiles.remove(path);
    bool readable = true;
    QJsonObject object = readFile(path, &readable);
    if (!readable) {
        // Written over, it would lose whatever it still holds.
        return false;
    }
    change(object);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        qCWarning(lcLayerStore) << "Could not write" << path << file.errorString();
        return false;
    }
    file.write(QJsonDocument(object).toJson());
    if (!file.commit()) {
        qCWarning(lcLayerStore) << "Could not write" << path << file.errorString();
        return false;
    }
    return true;
}

} // namespace VXS
