#include "placeholderstate.h"

#include "libsync/filesystem.h"

#include <QtCore/QFile>

#include <array>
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

    Optional<CF_PIN_STATE> pinStateAt(const QString &path)
    {
        if (!readAttribute(path, fieldPlaceholder)) {
            return {};
        }
        return static_cast<CF_PIN_STATE>(numberAttribute(path, fieldPinState, CF_PIN_STATE_UNSPECIFIED));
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

Optional<CF_PIN_STATE> PlaceholderState::readPinState(const QString &path)
{
    return pinStateAt(path);
}

namespace {
    /** Where the attributes go: the file at a path, or a descriptor open on it. */
    struct Target
    {
        const QString &path;
        int fd = -1;

        int set(const QByteArray &name, const QByteArray &value) const
        {
            if (fd >= 0) {
                return ::fsetxattr(fd, name.constData(), value.constData(), value.size(), 0);
            }
            return ::setxattr(QFile::encodeName(path).constData(), name.constData(), value.constData(), value.size(), 0);
        }
    };

    // Last: a file becomes a placeholder only once its state is complete.
    std::array<std::pair<const char *, QByteArray>, 7> fieldsOf(const PlaceholderState &state)
    {
        return {{
            {fieldPartial, QByteArray::number(state.partial ? 1 : 0)},
            {fieldOnDisk, QByteArray::number(state.onDisk ? 1 : 0)},
            {fieldPinState, QByteArray::number(state.pinState)},
            {fieldInSync, QByteArray::number(state.inSyncState)},
            {fieldIdentity, state.identity},
            {fieldBirthTime, QByteArray::number(state.birthTime)},
            {fieldPlaceholder, QByteArrayLiteral("1")},
        }};
    }

    // Only the attributes whose value differs from `stored` are written, when given.
    Result<void, QString> writeFields(const Target &target, const PlaceholderState &state, const PlaceholderState *stored)
    {
        const auto fields = fieldsOf(state);
        const auto storedFields = stored ? fieldsOf(*stored) : decltype(fields)();
        for (size_t i = 0; i < fields.size(); ++i) {
            const auto &[field, value] = fields[i];
            if (stored && storedFields[i].second == value) {
                continue;
            }
            const QByteArray name = PlaceholderState::attributeName(field);
            if (target.set(name, value) != 0) {
                return QStringLiteral("Could not set %1 on %2: %3")
                    .arg(QString::fromLatin1(name), target.path, QString::fromLocal8Bit(std::strerror(errno)));
            }
        }
        return {};
    }
}

Result<void, QString> PlaceholderState::write(const QString &path) const
{
    return writeFields(Target{path}, *this, nullptr);
}

Result<void, QString> PlaceholderState::write(int fd, const QString &path) const
{
    return writeFields(Target{path, fd}, *this, nullptr);
}

Result<void, QString> PlaceholderState::writeChanges(const QString &path, const PlaceholderState &stored) const
{
    return writeFields(Target{path}, *this, &stored);
}

} // namespace VXS
