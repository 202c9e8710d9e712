/*
 * Turns the reports on single items into run totals, smoothed rates and a remaining time, and
 * holds the words shown for an item. Items have to be announced through adjustTotalsForFile before
 * they progress, because completed amounts are clamped to the totals. setProgressItem and
 * setProgressComplete then move the counts, while the rates change only in updateEstimates, on the
 * timer's tick. Both sides of the bookkeeping pass the same countsForProgress filter, so what was
 * never added to a total is never counted as done either.
 */
#include "progressdispatcher.h"

#include <QtCore/QCoreApplication>

#include <algorithm>
#include <chrono>
#include <limits>

using namespace std::chrono_literals;

namespace VXS {

namespace {

    // Starting values for the peak rates, set by reset. They are above zero and updateEstimates
    // can only raise them, so the divisions by a peak in totalProgress and optimisticEta never
    // meet a zero.
    constexpr double initialPeakFilesPerSecond = 10.0;
    constexpr double initialPeakBytesPerSecond = 2000000.0;

    int instructionBits(const SyncFileItem &item)
    {
        return static_cast<int>(item.instruction());
    }

    // Items that only touch the journal, or are not acted on at all, would
    // otherwise hold the totals back from ever being reached.
    bool countsForProgress(const SyncFileItem &item)
    {
        // The instruction values are combined and tested as bits here, which is why
        // instructionBits returns an int.
        constexpr int notCounted = CSYNC_INSTRUCTION_NONE | CSYNC_INSTRUCTION_IGNORE | CSYNC_INSTRUCTION_ERROR | CSYNC_INSTRUCTION_UPDATE_METADATA;
        return (instructionBits(item) & notCounted) == 0;
    }

    // A stalled transfer drives its rate towards 0 and the remaining time far
    // beyond 64 bits within minutes; converting such a value (or a negative one)
    // would wrap to nonsense, so it saturates instead.
    quint64 toMsecs(double msecs)
    {
        // The negated comparison also catches NaN, for which "msecs <= 0.0" would be false.
        if (!(msecs > 0.0)) {
            return 0;
        }
        constexpr double limit = 18446744073709551616.0; // 2^64
        // 2^64 is exact as a double while the largest quint64 is not, so the comparison is made
        // against the power of two and includes equality.
        if (msecs >= limit) {
            return std::numeric_limits<quint64>::max();
        }
        return static_cast<quint64>(msecs);
    }

    QString translated(const char *text)
    {
        return QCoreApplication::translate("progress", text);
    }

    // "a/b.txt" gives "a" and "b.txt" gives an empty path, so two names at the top level count as
    // having the same parent.
    QString parentPath(const QString &path)
    {
        const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
        return slash < 0 ? QString() : path.left(slash);
    }

}

ProgressInfo::Estimates ProgressInfo::Progress::estimates() const
{
    Estimates result;
    result.estimatedRate = static_cast<qint64>(_ratePerSecond);
    // A rate of 0 would divide by zero, so it gives 0. Otherwise 3,000,000 bytes left at 1,500,000
    // per second give 2000 ms. The division uses the unrounded rate: 0.4 files per second is
    // reported as 0 above but still yields a time here.
    result.estimatedRemainingMsecs = _ratePerSecond == 0.0 ? 0 : toMsecs(static_cast<double>(remaining()) / _ratePerSecond * 1000.0);
    return result;
}

void ProgressInfo::Progress::update()
{
    // The first tick takes the first second's amount as it is; later ticks
    // lean more and more on the history, up to 90 %.
    const double warmUp = _warmUpWeight;
    // The warm-up weight runs 1.0, 0.7, 0.49 and so on, which makes the smoothing 0, 0.27, 0.459.
    // With 1000 bytes in the first second and 2000 in the second, the rate is 1000 and then 0.27 *
    // 1000 + 0.73 * 2000 = 1730.
    _warmUpWeight = warmUp * 0.7;
    const double smoothing = 0.9 * (1.0 - warmUp);
    _ratePerSecond = smoothing * _ratePerSecond + (1.0 - smoothing) * static_cast<double>(_completed - _completedAtLastUpdate);
    _completedAtLastUpdate = _completed;
}

void ProgressInfo::Progress::setCompleted(qint64 completed)
{
    // While the total is still 0 this keeps the completed amount at 0, so a total must be set
    // first.
    _completed = std::min(completed, _total);
    // A restarted transfer goes backwards; the rate must not turn negative.
    _completedAtLastUpdate = std::min(_completedAtLastUpdate, _completed);
}

ProgressInfo::ProgressInfo()
{
    connect(&_estimateTimer, &QTimer::timeout, this, &ProgressInfo::updateEstimates);
    reset();
}

void ProgressInfo::reset()
{
    _runStatus = None;
    _itemsInProgress.clear();
    _discoveringRemoteFolder.clear();
    _discoveringLocalFolder.clear();
    // Fresh Progress objects also bring the warm-up weight back to 1.0, so the new run's first
    // tick does not lean on the old run's rate.
    _byteProgress = Progress();
    _fileCountProgress = Progress();
    _finishedItemsBytes = 0;
    _peakBytesPerSecond = initialPeakBytesPerSecond;
    _peakFilesPerSecond = initialPeakFilesPerSecond;
    _estimateTimer.stop();
    _lastFinishedItem = SyncFileItem();
}

void ProgressInfo::startEstimateUpdates()
{
    // Progress::update takes the amount done since the last tick as a rate per second, so another
    // interval here would scale the rates wrongly.
    _estimateTimer.start(1s);
}

bool ProgressInfo::isUpdatingEstimates() const
{
    return _estimateTimer.isActive();
}

bool ProgressInfo::isSizeDependent(const SyncFileItem &item)
{
    constexpr int transfers = CSYNC_INSTRUCTION_NEW | CSYNC_INSTRUCTION_CONFLICT | CSYNC_INSTRUCTION_SYNC | CSYNC_INSTRUCTION_TYPE_CHANGE;
    // Virtual files and dehydrations change the placeholder, not its data.
    return item._type != ItemTypeDirectory && (instructionBits(item) & transfers) != 0 && item._type != ItemTypeVirtualFile
        && item._type != ItemTypeVirtualFileDehydration;
}

void ProgressInfo::adjustTotalsForFile(const SyncFileItem &item)
{
    if (!countsForProgress(item)) {
        return;
    }
    // setProgressComplete adds the same _affectedItems to the completed count; the value must not
    // change between the two calls, or the run would end beside its total.
    _fileCountProgress._total += item._affectedItems;
    if (isSizeDependent(item)) {
        _byteProgress._total += item._size;
    }
}

void ProgressInfo::updateTotalsForFile(const SyncFileItem &item, qint64 newSize)
{
    if (!countsForProgress(item)) {
        return;
    }
    const auto entry = _itemsInProgress.constFind(item._file);
    // A size that changes twice must be compared with the last known one. Announced as 100, then
    // 150, then 120, the total moves by +50 and by -30 and ends at 120.
    const qint64 oldSize = entry != _itemsInProgress.constEnd() ? entry->progress._total : item._size;
    _byteProgress._total += newSize - oldSize;

    // The transfer starts over with the new size.
    setProgressItem(item, 0);
    // setProgressItem has made the entry if there was none, so this subscript finds one that
    // already carries its item.
    _itemsInProgress[item._file].progress._total = newSize;
}

void ProgressInfo::setProgressItem(const SyncFileItem &item, qint64 completed)
{
    if (!countsForProgress(item)) {
        return;
    }
    auto entry = _itemsInProgress.find(item._file);
    if (entry == _itemsInProgress.end()) {
        ProgressItem fresh{item, Progress()};
        // The total comes before setCompleted below, which would otherwise clamp the amount to 0.
        fresh.progress._total = item._size;
        entry = _itemsInProgress.insert(item._file, fresh);
    }
    entry->progress.setCompleted(completed);
    // The sum is built anew instead of adding a difference, so a transfer that restarts from a
    // lower amount is reflected correctly.
    recomputeCompletedSize();

    // The views show the running transfers now, not the last finished item.
    _lastFinishedItem = SyncFileItem();
}

void ProgressInfo::setProgressComplete(const SyncFileItem &item)
{
    if (!countsForProgress(item)) {
        return;
    }
    _fileCountProgress.setCompleted(_fileCountProgress._completed + item._affectedItems);
    if (isSizeDependent(item)) {
        // The whole size is added, not the last reported amount, which may lag behind. It has to
        // be read before the entry is removed below.
        _finishedItemsBytes += _itemsInProgress.value(item._file).progress._total;
    }
    _itemsInProgress.remove(item._file);
    recomputeCompletedSize();
    _lastFinishedItem = item;
}

void ProgressInfo::recomputeCompletedSize()
{
    // Finished bytes of 500 with two transfers at 100 and 50 give 650. Entries that move no data
    // stay out, as they do in the byte total.
    qint64 completed = _finishedItemsBytes;
    for (const ProgressItem &entry : std::as_const(_itemsInProgress)) {
        if (isSizeDependent(entry.fileItem)) {
            completed += entry.progress._completed;
        }
    }
    _byteProgress.setCompleted(completed);
}

qint64 ProgressInfo::totalFiles() const
{
    return _fileCountProgress._total;
}

qint64 ProgressInfo::completedFiles() const
{
    return _fileCountProgress._completed;
}

qint64 ProgressInfo::currentFile() const
{
    // With four files completed and one in flight this is 5; with three in flight it is 7, since
    // transfers can run side by side.
    return completedFiles() + _itemsInProgress.size();
}

qint64 ProgressInfo::totalSize() const
{
    return _byteProgress._total;
}

qint64 ProgressInfo::completedSize() const
{
    return _byteProgress._completed;
}

ProgressInfo::Estimates ProgressInfo::fileProgress(const SyncFileItem &item) const
{
    // A file that is not in flight gets a default record, and so a rate and a remaining time of 0.
    return _itemsInProgress.value(item._file).progress.estimates();
}

ProgressInfo::Estimates ProgressInfo::totalProgress() const
{
    // A run of deletions or renames moves no bytes, so the file count is the one measure it has.
    if (_byteProgress._total == 0) {
        return _fileCountProgress.estimates();
    }
    Estimates result = _byteProgress.estimates();

    // Many small files flowing fast while few bytes move: the byte rate says
    // little, so the time at peak rates takes over. Files count as near their
    // peak from half to four fifths of it, bytes as slow from a hundredth to a
    // tenth of theirs.
    const double nearPeakFiles =
        std::clamp((_fileCountProgress._ratePerSecond - 0.5 * _peakFilesPerSecond) / ((0.8 - 0.5) * _peakFilesPerSecond), 0.0, 1.0);
    const double slowBytes =
        1.0 - std::clamp((_byteProgress._ratePerSecond - 0.01 * _peakBytesPerSecond) / ((0.1 - 0.01) * _peakBytesPerSecond), 0.0, 1.0);
    // With the starting peaks, 6.5 files per second gives 0.5 and 110,000 bytes per second gives
    // 0.5. The weight is then 0.25: a quarter of the optimistic time and three quarters of the
    // time by byte rate.
    const double weight = nearPeakFiles * slowBytes;
    result.estimatedRemainingMsecs = toMsecs(weight * static_cast<double>(optimisticEta())
        + (1.0 - weight) * static_cast<double>(result.estimatedRemainingMsecs));
    return result;
}

quint64 ProgressInfo::optimisticEta() const
{
    // Time for files and time for bytes are added: 50 files at 10 per second and 20,000,000 bytes
    // at 2,000,000 per second make 5000 + 10000 ms.
    return toMsecs(static_cast<double>(_fileCountProgress.remaining()) / _peakFilesPerSecond * 1000.0
        + static_cast<double>(_byteProgress.remaining()) / _peakBytesPerSecond * 1000.0);
}

bool ProgressInfo::trustEta() const
{
    // An optimistic 15 seconds accepts estimates below 1500 seconds. The comparison is strict, so
    // with nothing remaining, 0 against 0, the answer is false.
    return totalProgress().estimatedRemainingMsecs < 100 * optimisticEta();
}

void ProgressInfo::updateEstimates()
{
    _byteProgress.update();
    _fileCountProgress.update();
    for (ProgressItem &entry : _itemsInProgress) {
        entry.progress.update();
    }
    // The peaks follow after the rates of this tick are known, and fall back only in reset.
    _peakFilesPerSecond = std::max(_peakFilesPerSecond, _fileCountProgress._ratePerSecond);
    _peakBytesPerSecond = std::max(_peakBytesPerSecond, _byteProgress._ratePerSecond);
}

ProgressDispatcher *ProgressDispatcher::instance()
{
    // Deliberately never deleted: views may still disconnect from it while the
    // process shuts down.
    static ProgressDispatcher *dispatcher = new ProgressDispatcher;
    return dispatcher;
}

namespace Progress {

    QString asActionString(const SyncFileItem &item)
    {
        switch (static_cast<SyncInstruction>(instructionBits(item))) {
        case CSYNC_INSTRUCTION_REMOVE:
            return translated(QT_TRANSLATE_NOOP("progress", "deleting"));
        case CSYNC_INSTRUCTION_RENAME:
            return translated(QT_TRANSLATE_NOOP("progress", "moving"));
        case CSYNC_INSTRUCTION_NEW:
        case CSYNC_INSTRUCTION_SYNC:
        case CSYNC_INSTRUCTION_TYPE_CHANGE:
        case CSYNC_INSTRUCTION_CONFLICT:
            if (item._direction == SyncFileItem::Up) {
                return translated(QT_TRANSLATE_NOOP("progress", "uploading"));
            }
            return translated(QT_TRANSLATE_NOOP("progress", "downloading"));
        case CSYNC_INSTRUCTION_IGNORE:
            return translated(QT_TRANSLATE_NOOP("progress", "ignoring"));
        case CSYNC_INSTRUCTION_ERROR:
            return translated(QT_TRANSLATE_NOOP("progress", "error"));
        case CSYNC_INSTRUCTION_UPDATE_METADATA:
            return translated(QT_TRANSLATE_NOOP("progress", "updating local metadata"));
        case CSYNC_INSTRUCTION_NONE:
            break;
        }
        return QString();
    }

    QString asResultString(const SyncFileItem &item)
    {
        switch (static_cast<SyncInstruction>(instructionBits(item))) {
        case CSYNC_INSTRUCTION_REMOVE:
            return translated(QT_TRANSLATE_NOOP("progress", "Deleted"));
        case CSYNC_INSTRUCTION_RENAME: {
            // "a/x" to "a/y" reads as renamed, "a/x" to "b/x" as moved.
            const QString text = parentPath(item._file) == parentPath(item._renameTarget)
                ? translated(QT_TRANSLATE_NOOP("progress", "Renamed %1 to %2"))
                : translated(QT_TRANSLATE_NOOP("progress", "Moved %1 to %2"));
            // Both at once: a file name holding "%2" must stay as it is.
            return text.arg(item._file, item._renameTarget);
        }
        case CSYNC_INSTRUCTION_NEW:
        case CSYNC_INSTRUCTION_SYNC:
        case CSYNC_INSTRUCTION_TYPE_CHANGE:
            // The direction is tested before the item type, so the texts for virtual files are
            // reached for downloads alone.
            if (item._direction == SyncFileItem::Up) {
                return translated(QT_TRANSLATE_NOOP("progress", "Uploaded"));
            }
            if (item._type == ItemTypeVirtualFile) {
                return translated(QT_TRANSLATE_NOOP("progress", "Virtual file created"));
            }
            if (item._type == ItemTypeVirtualFileDehydration) {
                return translated(QT_TRANSLATE_NOOP("progress", "Replaced by virtual file"));
            }
            return translated(QT_TRANSLATE_NOOP("progress", "Downloaded"));
        case CSYNC_INSTRUCTION_CONFLICT:
            return translated(QT_TRANSLATE_NOOP("progress", "Server version downloaded, local copy was backed up as conflict file"));
        case CSYNC_INSTRUCTION_IGNORE:
            return translated(QT_TRANSLATE_NOOP("progress", "Ignored"));
        case CSYNC_INSTRUCTION_ERROR:
            return translated(QT_TRANSLATE_NOOP("progress", "Error"));
        case CSYNC_INSTRUCTION_UPDATE_METADATA:
            return translated(QT_TRANSLATE_NOOP("progress", "Updated local metadata"));
        case CSYNC_INSTRUCTION_NONE:
            break;
        }
        return translated(QT_TRANSLATE_NOOP("progress", "Unknown"));
    }

    bool isWarningKind(SyncFileItem::Status kind)
    {
        // The switch has no default, so a compiler can point out a status added later; the listed
        // statuses that leave by break give false.
        switch (kind) {
        case SyncFileItem::FatalError:
        case SyncFileItem::NormalError:
        case SyncFileItem::SoftError:
        case SyncFileItem::Conflict:
        case SyncFileItem::FileIgnored:
        case SyncFileItem::Restoration:
        case SyncFileItem::DetailError:
        case SyncFileItem::BlacklistedError:
            return true;
        case SyncFileItem::NoStatus:
        case SyncFileItem::Success:
        case SyncFileItem::Excluded:
        case SyncFileItem::Message:
        case SyncFileItem::FilenameReserved:
        case SyncFileItem::StatusCount:
            break;
        }
        return false;
    }

    bool isIgnoredKind(SyncFileItem::Status kind)
    {
        return kind == SyncFileItem::FileIgnored;
    }

}

}
