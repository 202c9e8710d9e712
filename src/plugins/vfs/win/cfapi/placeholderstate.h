#pragma once

#include "cfapi.h"
#include "cfapiexport.h"

#include "common/result.h"

#include <QtCore/QByteArray>
#include <QtCore/QMutex>
#include <QtCore/QString>

namespace VXS {

/**
 * What makes a file a placeholder here: the extended attribute
 * "user.tessaryn.cf.placeholder" on a (sparse) regular file or a folder; a file
 * without it is an ordinary file. Its value holds the whole state, so that one
 * system call reads or writes it. Placeholders made by earlier versions hold "1"
 * there and each field in an attribute "user.tessaryn.cf.<field>" of its own;
 * they are read as they are and move to the one attribute at their next change.
 */
struct TESSARYN_CFAPI_EXPORT PlaceholderState
{
    /** Some of the data is not on disk. */
    bool partial = false;
    /** Every byte of the file is on disk (a hydrated placeholder). */
    bool onDisk = true;
    CF_PIN_STATE pinState = CF_PIN_STATE_UNSPECIFIED;
    CF_IN_SYNC_STATE inSyncState = CF_IN_SYNC_STATE_NOT_IN_SYNC;
    /** The provider's identity of the item, at most 4 KiB on the platform. */
    QByteArray identity;
    /** Seconds since 1970 of the item's creation as the provider gave it; 0 when none. */
    qint64 birthTime = 0;
    /**
     * The permission bits the file had while its content was on disk, kept while
     * it is not (it then has none, see PlaceholderAccess); -1 when none are kept.
     */
    qint32 hydratedMode = -1;
    /** Read from the earlier layout of one attribute per field. */
    bool separateAttributes = false;

    /**
     * Held from reading a state to writing its change: one attribute holds the
     * whole state, so a change made meanwhile on another thread (a hydration
     * ending) would otherwise be written over.
     */
    static QMutex &changeMutex();

    /** The attribute names, for the directory reader and for tests. */
    static QByteArray attributeName(const char *field);

    /** The state of the file a handle (also an O_PATH one) is open on; nothing for an ordinary file. */
    static Optional<PlaceholderState> read(HANDLE handle);
    static Optional<PlaceholderState> read(const QString &path);
    /** The pin state alone, for a placeholder's children; nothing for an ordinary file. */
    static Optional<CF_PIN_STATE> readPinState(const QString &path);
    /**
     * Makes the file at path a placeholder with this state, and gives a file the
     * mode that goes with it: none while its content is not on disk, the mode it
     * had before once the content is back.
     */
    Result<void, QString> write(const QString &path) const;
    /** The same through a descriptor open on the file (not an O_PATH one); path names it in messages. */
    Result<void, QString> write(int fd, const QString &path) const;
    /**
     * Whether a file of this state and size still stands for content that is
     * not here: its data is not on disk, or it is an empty placeholder. Nothing
     * here sees another program write, so an empty placeholder that has bytes
     * now holds that program's content, all of it on disk, as the platform's
     * hydration before a write would have left it: it counts as full.
     */
    bool isPartialAt(qint64 size) const { return !onDisk || (partial && size == 0); }
    /** Whether writing this state over `other` would change nothing. */
    bool holdsSameStateAs(const PlaceholderState &other) const;
    /** Brings a placeholder whose attributes hold `stored` to this state, writing only what differs. */
    Result<void, QString> writeChanges(const QString &path, const PlaceholderState &stored) const;
};

} // namespace VXS
