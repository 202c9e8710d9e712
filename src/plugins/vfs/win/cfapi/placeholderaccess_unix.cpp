/*
 * Gets the layer past permission bits that shut out even a file's owner, and carries a kept mode
 * over to a replacing file. openData hands its open to withOwnerAccess, which tries first and
 * takes the process-wide mutex only after a refusal. Both withOwnerAccess and takeOverKeptMode
 * change modes through setMode, which notes the change before making it.
 */
#include "placeholderaccess.h"

#include "placeholderstate.h"

#include "common/ownattributechanges.h"

#include <QtCore/QFile>
#include <QtCore/QRecursiveMutex>

#include <cerrno>
#include <mutex>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace VXS::PlaceholderAccess {

namespace {
    constexpr mode_t ownerAccess = S_IRUSR | S_IWUSR;

    // One raise at a time: a second caller would otherwise take the raised mode
    // for the file's own and put that back.
    QRecursiveMutex &raiseMutex()
    {
        // Recursive, so that a call run under the lock may enter withOwnerAccess again on the same
        // thread without deadlock.
        static QRecursiveMutex mutex;
        return mutex;
    }
}

void noteOwnChange(const struct stat &st)
{
    OwnAttributeChanges::note(st.st_dev, st.st_ino);
}

int setMode(const QByteArray &file, int fd, mode_t mode)
{
    struct stat st = {};
    const int found = fd >= 0 ? ::fstat(fd, &st) : ::stat(file.constData(), &st);
    // A failed stat only skips the note; the chmod below still runs and its errno reaches the
    // caller.
    if (found == 0) {
        noteOwnChange(st);
    }
    return fd >= 0 ? ::fchmod(fd, mode) : ::chmod(file.constData(), mode);
}

ssize_t withOwnerAccess(const QByteArray &file, const std::function<ssize_t()> &call)
{
    ssize_t result = call();
    if (result >= 0 || errno != EACCES) {
        return result;
    }
    const int refused = errno;
    const std::lock_guard<QRecursiveMutex> raising(raiseMutex());
    struct stat st = {};
    // With both owner bits already set, the refusal has another cause and raising the mode would
    // not help.
    if (::stat(file.constData(), &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & ownerAccess) == ownerAccess) {
        errno = refused;
        return result;
    }
    // For example, 0444 is raised to 0644 for the second run and then goes back to 0444.
    const mode_t mode = st.st_mode & 07777;
    if (setMode(file, -1, mode | ownerAccess) != 0) {
        errno = refused;
        return result;
    }
    result = call();
    // Saved because putting the mode back may overwrite errno.
    const int error = errno;
    setMode(file, -1, mode);
    errno = error;
    return result;
}

mode_t newFileMode()
{
    // Read, not set and put back: umask(2) would change it for every thread meanwhile.
    QFile status(QStringLiteral("/proc/self/status"));
    constexpr mode_t fallbackUmask = 022;
    mode_t mask = fallbackUmask;
    if (status.open(QIODevice::ReadOnly)) {
        // At the end readLine gives an empty array, while a blank line would still hold its
        // newline.
        for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
            if (line.startsWith("Umask:")) {
                bool ok = false;
                // The value is octal: "0022" gives 022, and 0666 & ~022 is 0644.
                const uint value = line.mid(6).trimmed().toUInt(&ok, 8);
                mask = ok ? mode_t(value) : fallbackUmask;
                break;
            }
        }
    }
    return 0666 & ~mask;
}

void takeOverKeptMode(const QString &file, const QString &replaced)
{
    const auto replacedState = PlaceholderState::read(replaced);
    if (!replacedState || replacedState->onDisk || replacedState->hydratedMode < 0) {
        return;
    }
    const auto fileState = PlaceholderState::read(file);
    if (fileState && !fileState->onDisk) {
        return; // closed itself: its own record keeps the mode for its filling
    }
    const QByteArray path = QFile::encodeName(file);
    struct stat st = {};
    const mode_t kept = mode_t(replacedState->hydratedMode) & 07777;
    if (::stat(path.constData(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 07777) != kept) {
        setMode(path, -1, kept);
    }
}

int openData(const QString &path, int flags)
{
    const QByteArray file = QFile::encodeName(path);
    // Access is checked at open, so the descriptor stays usable after the mode is put back.
    return static_cast<int>(withOwnerAccess(file, [&file, flags] { return ssize_t(::open(file.constData(), flags | O_CLOEXEC)); }));
}

} // namespace VXS::PlaceholderAccess
