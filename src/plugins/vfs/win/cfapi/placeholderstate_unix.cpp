#include "placeholderstate.h"

#include "placeholderaccess.h"

#include <QtCore/QFile>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <optional>
#include <cstring>
#include <functional>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace VXS {

namespace {
    const char *const fieldPlaceholder = "placeholder";
    // The earlier layout's attributes, one per field beside "placeholder" = "1".
    const char *const fieldPartial = "partial";
    const char *const fieldOnDisk = "ondisk";
    const char *const fieldPinState = "pinstate";
    const char *const fieldInSync = "insync";
    const char *const fieldIdentity = "identity";
    const char *const fieldBirthTime = "birthtime";
    const std::array<const char *, 6> separateFields = {fieldPartial, fieldOnDisk, fieldPinState, fieldInSync, fieldIdentity, fieldBirthTime};

    // The one attribute's value: a tag that the earlier "1" never matches, the
    // numbers each followed by ';', then the identity as it is (any bytes, so last).
    // "cf2;" records, written before the mode was kept, hold the first five numbers.
    constexpr char recordTag[] = "cf3;";
    constexpr char recordTagWithoutMode[] = "cf2;";
    constexpr int recordNumberCount = 6;

    std::array<qint64, recordNumberCount> recordNumbers(const PlaceholderState &state)
    {
        return {state.partial ? 1 : 0, state.onDisk ? 1 : 0, qint64(state.pinState), qint64(state.inSyncState), state.birthTime, state.hydratedMode};
    }

    bool holdSameState(const PlaceholderState &a, const PlaceholderState &b)
    {
        return recordNumbers(a) == recordNumbers(b) && a.identity == b.identity;
    }

    QByteArray encodedRecord(const PlaceholderState &state)
    {
        // Room for the tag and five numbers of up to 20 digits with their separators.
        char numbers[sizeof(recordTag) + recordNumberCount * 21];
        char *position = std::copy(recordTag, recordTag + std::strlen(recordTag), numbers);
        for (const qint64 number : recordNumbers(state)) {
            position = std::to_chars(position, numbers + sizeof(numbers), number).ptr;
            *position++ = ';';
        }
        QByteArray record;
        record.reserve((position - numbers) + state.identity.size());
        record.append(numbers, position - numbers);
        record.append(state.identity);
        return record;
    }

    Optional<PlaceholderState> decodedRecord(const QByteArray &value)
    {
        const bool keepsMode = value.startsWith(recordTag);
        if (!keepsMode && !value.startsWith(recordTagWithoutMode)) {
            return {};
        }
        const char *position = value.constData() + std::strlen(recordTag);
        const char *const end = value.constData() + value.size();
        std::array<qint64, recordNumberCount> numbers = {};
        numbers[5] = -1;
        for (qint64 &number : numbers) {
            if (!keepsMode && &number == &numbers[5]) {
                break;
            }
            const auto [next, error] = std::from_chars(position, end, number);
            if (error != std::errc() || next == end || *next != ';') {
                return {};
            }
            position = next + 1;
        }
        PlaceholderState state;
        state.partial = numbers[0] != 0;
        state.onDisk = numbers[1] != 0;
        state.pinState = static_cast<CF_PIN_STATE>(numbers[2]);
        state.inSyncState = numbers[3] ? CF_IN_SYNC_STATE_IN_SYNC : CF_IN_SYNC_STATE_NOT_IN_SYNC;
        state.birthTime = numbers[4];
        state.hydratedMode = static_cast<qint32>(numbers[5]);
        state.identity = QByteArray(position, end - position);
        return state;
    }

    /**
     * Where the attributes are read from: a path, or a descriptor open on the
     * file. A descriptor saves the kernel a lookup of the path, but an O_PATH one
     * refuses the f*xattr calls: it is then read through its link in /proc.
     */
    class AttributeSource
    {
    public:
        explicit AttributeSource(const QString &path)
            : _file(QFile::encodeName(path))
        {
        }

        explicit AttributeSource(HANDLE handle)
            : _fd(handle)
        {
        }

        Optional<QByteArray> get(const char *field)
        {
            const QByteArray name = PlaceholderState::attributeName(field);
            // Most values are short: one call reads them, without asking the size first.
            char buffer[256];
            const ssize_t direct = read(name, buffer, sizeof(buffer));
            if (direct >= 0) {
                return QByteArray(buffer, direct);
            }
            if (errno != ERANGE) {
                return {};
            }
            // The value may change between asking its size and reading it: ask again then.
            while (true) {
                const ssize_t size = read(name, nullptr, 0);
                if (size < 0) {
                    return {};
                }
                QByteArray value(size, Qt::Uninitialized);
                const ssize_t got = read(name, value.data(), value.size());
                if (got >= 0) {
                    value.resize(got);
                    return value;
                }
                if (errno != ERANGE) {
                    return {};
                }
            }
        }

    private:
        ssize_t read(const QByteArray &name, char *buffer, size_t size)
        {
            if (_fd >= 0) {
                const QByteArray link = "/proc/self/fd/" + QByteArray::number(_fd);
                const ssize_t got = PlaceholderAccess::withOwnerAccess(link, [&] { return ::fgetxattr(_fd, name.constData(), buffer, size); });
                if (got >= 0 || errno != EBADF) {
                    return got;
                }
                _file = link;
                _fd = -1;
            }
            if (_file.isEmpty()) {
                errno = EBADF;
                return -1;
            }
            return PlaceholderAccess::withOwnerAccess(_file, [&] { return ::getxattr(_file.constData(), name.constData(), buffer, size); });
        }

        QByteArray _file;
        int _fd = -1;
    };

    Optional<QByteArray> readAttribute(AttributeSource &source, const char *field)
    {
        return source.get(field);
    }

    qint64 numberAttribute(AttributeSource &source, const char *field, qint64 fallback)
    {
        const auto text = readAttribute(source, field);
        bool ok = false;
        const qint64 value = text ? text->toLongLong(&ok) : 0;
        return ok ? value : fallback;
    }

    PlaceholderState readSeparateAttributes(AttributeSource &source)
    {
        PlaceholderState state;
        state.partial = numberAttribute(source, fieldPartial, 0) != 0;
        state.onDisk = numberAttribute(source, fieldOnDisk, 1) != 0;
        state.pinState = static_cast<CF_PIN_STATE>(numberAttribute(source, fieldPinState, CF_PIN_STATE_UNSPECIFIED));
        state.inSyncState = numberAttribute(source, fieldInSync, 0) ? CF_IN_SYNC_STATE_IN_SYNC : CF_IN_SYNC_STATE_NOT_IN_SYNC;
        const auto identity = readAttribute(source, fieldIdentity);
        state.identity = identity ? *identity : QByteArray();
        state.birthTime = numberAttribute(source, fieldBirthTime, 0);
        state.separateAttributes = true;
        return state;
    }

    Optional<CF_PIN_STATE> pinStateAt(AttributeSource &&source)
    {
        const auto marker = readAttribute(source, fieldPlaceholder);
        if (!marker) {
            return {};
        }
        if (const auto record = decodedRecord(*marker)) {
            return record->pinState;
        }
        return static_cast<CF_PIN_STATE>(numberAttribute(source, fieldPinState, CF_PIN_STATE_UNSPECIFIED));
    }

    Optional<PlaceholderState> readAt(AttributeSource &&source)
    {
        const auto marker = readAttribute(source, fieldPlaceholder);
        if (!marker) {
            return {};
        }
        if (const auto record = decodedRecord(*marker)) {
            return *record;
        }
        // Any other value is the earlier layout's marker, as it always was read.
        return readSeparateAttributes(source);
    }
}

QMutex &PlaceholderState::changeMutex()
{
    static QMutex mutex;
    return mutex;
}

QByteArray PlaceholderState::attributeName(const char *field)
{
    return QByteArrayLiteral("user.tessaryn.cf.") + field;
}

Optional<PlaceholderState> PlaceholderState::read(HANDLE handle)
{
    return readAt(AttributeSource(handle));
}

Optional<PlaceholderState> PlaceholderState::read(const QString &path)
{
    return readAt(AttributeSource(path));
}

Optional<CF_PIN_STATE> PlaceholderState::readPinState(const QString &path)
{
    return pinStateAt(AttributeSource(path));
}

namespace {
    /** Where the attributes go: the file at a path, or a descriptor open on it. */
    struct Target
    {
        const QString &path;
        int fd = -1;

        QByteArray file() const { return fd >= 0 ? "/proc/self/fd/" + QByteArray::number(fd) : QFile::encodeName(path); }

        int stat(struct stat *st) const { return fd >= 0 ? ::fstat(fd, st) : ::stat(QFile::encodeName(path).constData(), st); }

        int set(const QByteArray &name, const QByteArray &value) const
        {
            return int(PlaceholderAccess::withOwnerAccess(file(), [&] {
                if (fd >= 0) {
                    return ssize_t(::fsetxattr(fd, name.constData(), value.constData(), value.size(), 0));
                }
                return ssize_t(::setxattr(QFile::encodeName(path).constData(), name.constData(), value.constData(), value.size(), 0));
            }));
        }

        int remove(const QByteArray &name) const
        {
            return int(PlaceholderAccess::withOwnerAccess(file(), [&] {
                if (fd >= 0) {
                    return ssize_t(::fremovexattr(fd, name.constData()));
                }
                return ssize_t(::removexattr(QFile::encodeName(path).constData(), name.constData()));
            }));
        }
    };

    /** Whether the regular file holds data on disk; one that cannot be opened is taken to hold some. */
    bool holdsData(const QByteArray &file)
    {
        const int fd = ::open(file.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            return true;
        }
        const bool noData = ::lseek(fd, 0, SEEK_DATA) < 0 && errno == ENXIO;
        ::close(fd);
        return !noData;
    }

    /**
     * Whether a file whose content is not on disk was opened by its owner, who
     * wrote into it: the layer closes such a file to everyone and never opens it
     * again, and the bytes there are the owner's.
     */
    bool openedAndWrittenByItsOwner(mode_t current, const QByteArray &file)
    {
        return current != PlaceholderAccess::dehydratedMode && holdsData(file);
    }

    /**
     * The mode a regular file takes with this state; nothing when it keeps its own.
     * A file found closed to everyone is opened again only when the layer closed
     * it: its stored record says its content was not on disk, and then to the mode
     * that record kept. A file already known with its content keeps a mode its
     * user set, also none at all. A file without its content is closed, unless its
     * owner opened it and wrote into it: a write of its record (a pin, a status)
     * never closes what they wrote away from them.
     */
    std::optional<mode_t> modeFor(
        const PlaceholderState &state, mode_t current, const QByteArray &file, const std::function<Optional<PlaceholderState>()> &stored)
    {
        if (!state.onDisk) {
            if (openedAndWrittenByItsOwner(current, file)) {
                return {};
            }
            return PlaceholderAccess::dehydratedMode;
        }
        if (current != PlaceholderAccess::dehydratedMode) {
            return {};
        }
        const auto closedBy = stored();
        if (closedBy && !closedBy->onDisk && closedBy->hydratedMode >= 0) {
            return mode_t(closedBy->hydratedMode);
        }
        return {};
    }

    // One write: a file becomes a placeholder with its whole state at once.
    Result<void, QString> writeRecord(
        const Target &target, PlaceholderState state, bool heldSeparateAttributes, const std::function<Optional<PlaceholderState>()> &stored)
    {
        struct stat st = {};
        const bool isFile = target.stat(&st) == 0 && S_ISREG(st.st_mode);
        const mode_t current = st.st_mode & 07777;
        std::optional<mode_t> mode;
        if (isFile) {
            mode = modeFor(state, current, target.file(), stored);
            // The mode to come back to is the one the file has while it is readable,
            // kept as the layer closes it (not when its owner opened it without content).
            const bool closesNow = mode && current != PlaceholderAccess::dehydratedMode;
            state.hydratedMode = state.onDisk ? -1 : closesNow ? qint32(current) : state.hydratedMode;
            PlaceholderAccess::noteOwnChange(st);
        }
        const QByteArray name = PlaceholderState::attributeName(fieldPlaceholder);
        if (target.set(name, encodedRecord(state)) != 0) {
            return QStringLiteral("Could not set %1 on %2: %3").arg(QString::fromLatin1(name), target.path, QString::fromLocal8Bit(std::strerror(errno)));
        }
        // Only after the record holds the state: the earlier attributes no longer
        // say anything, and left behind they would take the file's attribute space.
        if (heldSeparateAttributes) {
            for (const char *field : separateFields) {
                target.remove(PlaceholderState::attributeName(field));
            }
        }
        if (mode && *mode != current && PlaceholderAccess::setMode(target.file(), target.fd, *mode) != 0) {
            return QStringLiteral("Could not set the mode of %1: %2").arg(target.path, QString::fromLocal8Bit(std::strerror(errno)));
        }
        return {};
    }
}

Result<void, QString> PlaceholderState::write(const QString &path) const
{
    return writeRecord(Target{path}, *this, separateAttributes, [&path] { return readAt(AttributeSource(path)); });
}

Result<void, QString> PlaceholderState::write(int fd, const QString &path) const
{
    return writeRecord(Target{path, fd}, *this, separateAttributes, [fd] { return readAt(AttributeSource(HANDLE(fd))); });
}

bool PlaceholderState::holdsSameStateAs(const PlaceholderState &other) const
{
    return holdSameState(*this, other);
}

Result<void, QString> PlaceholderState::writeChanges(const QString &path, const PlaceholderState &stored) const
{
    // A placeholder that already holds this state is left alone: a write costs the file system a change.
    if (holdSameState(*this, stored)) {
        return {};
    }
    return writeRecord(Target{path}, *this, stored.separateAttributes || separateAttributes, [&stored] { return Optional<PlaceholderState>(stored); });
}

} // namespace VXS
