#include "layerstore.h"

#include "cfapitestcontrol.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QLoggingCategory>
#include <QtCore/QMutex>
#include <QtCore/QSaveFile>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace VXS {

Q_LOGGING_CATEGORY(lcLayerStore, "sync.cfapi.store", QtInfoMsg)

namespace {
    QMutex storeMutex;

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
    QJsonObject readFile(const QString &path, bool *readable = nullptr)
    {
        if (readable) {
            *readable = true;
        }
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            return {};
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
    QMutexLocker lock(&storeMutex);
    FileLock fileLock(directory);
    return readFile(filePath(directory, name));
}

bool LayerStore::update(const QString &name, const std::function<void(QJsonObject &)> &change)
{
    const QString directory = CfApiTestControl::storeDirectory();
    QMutexLocker lock(&storeMutex);
    FileLock fileLock(directory);
    const QString path = filePath(directory, name);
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
