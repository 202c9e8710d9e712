#include "placeholderstate.h"

#include "libsync/filesystem.h"

#include <QtCore/QFile>

#include <cerrno>
#include <cstring>
#include <sys/xattr.h>

namespace VXS {

namespace {
    const char *const fieldPlaceholder = "placeholder";
    const char *const fieldPartial = "partial";
    const char *const fieldOnDisk = "ondisk";
    const char *const fieldPinState = "pinstate";
    const char *const fieldInSync = "insync";
    const char *const fieldIdentity = "identity";
    const char *const fieldBirthTime = "birthtime";

    Optional<QByteArray> readAttribute(const QString &path, const char *field)
    {
        return FileSystem::Tags::get(path, QStringLiteral("tessaryn.cf.") + QLatin1String(field));
    }

    qint64 numberAttribute(const QString &path, const char *field, qint64 fallback)
    {
        const auto text = readAttribute(path, field);
        bool ok = false;
        const qint64 value = text ? text->toLongLong(&ok) : 0;
        return ok ? value : fallback;
    }

    Optional<PlaceholderState> readAt(const QString &path)
    {
        if (!readAttribute(path, fieldPlaceholder)) {
            return {};
        }
        PlaceholderState state;
        state.partial = numberAttribute(path, fieldPartial, 0) != 0;
        state.onDisk = numberAttribute(path, fieldOnDisk, 1) != 0;
        state.pinState = static_cast<CF_PIN_STATE>(numberAttribute(path, fieldPinState, CF_PIN_STATE_UNSPECIFIED));
        state.inSyncState = numberAttribute(path, fieldInSync, 0) ? CF_IN_SYNC_STATE_IN_SYNC : CF_IN_SYNC_STATE_NOT_IN_SYNC;
        const auto identity = readAttribute(path, fieldIdentity);
        state.identity = identity ? *identity : QByteArray();
        state.birthTime = numberAttribute(path, fieldBirthTime, 0);
        return state;
    }
}

QByteArray PlaceholderState::attributeName(const char *field)
{
    return QByteArrayLiteral("user.tessaryn.cf.") + field;
}

Optional<PlaceholderState> PlaceholderState::read(HANDLE handle)
{
    // The descriptor's link in /proc reaches the file also for O_PATH descriptors,
    // which the f*xattr calls refuse.
    return readAt(QStringLiteral("/proc/self/fd/%1").arg(handle));
}

Optional<PlaceholderState> PlaceholderState::read(const QString &path)
{
    return readAt(path);
}

Result<void, QString> PlaceholderState::write(const QString &path) const
{
    const QByteArray file = QFile::encodeName(path);
    const auto set = [&file, &path](const char *field, const QByteArray &value) -> Result<void, QString> {
        if (::setxattr(file.constData(), attributeName(field).constData(), value.constData(), value.size(), 0) != 0) {
            return QStringLiteral("Could not set %1 on %2: %3")
                .arg(QString::fromLatin1(attributeName(field)), path, QString::fromLocal8Bit(std::strerror(errno)));
        }
        return {};
    };
    const std::pair<const char *, QByteArray> fields[] = {
        {fieldPartial, QByteArray::number(partial ? 1 : 0)},
        {fieldOnDisk, QByteArray::number(onDisk ? 1 : 0)},
        {fieldPinState, QByteArray::number(pinState)},
        {fieldInSync, QByteArray::number(inSyncState)},
        {fieldIdentity, identity},
        {fieldBirthTime, QByteArray::number(birthTime)},
        // Last: a file becomes a placeholder only once its state is complete.
        {fieldPlaceholder, QByteArrayLiteral("1")},
    };
    for (const auto &[field, value] : fields) {
        const auto written = set(field, value);
        if (!written) {
            return written;
        }
    }
    return {};
}

} // namespace VXS
