#pragma once

#include "tessaryncsynclib.h"

#include <QtCore/QtGlobal>

namespace VXS {

/**
 * The attribute changes (modes, extended attributes) the client makes to its
 * own placeholders, so that a folder's watcher can tell them from another
 * program's: the system reports both alike, and each would otherwise start a
 * sync run that finds nothing to do, whose own reads of the placeholders cause
 * the next report. Files are named by device and inode, which every path to
 * them shares. A change counts as the client's for a short while after it was
 * noted, long enough for the watcher's thread to read its report.
 *
 * Thread-safe: the placeholder layer notes from any thread, the watchers ask
 * from theirs.
 */
class TESSARYN_CSYNC_EXPORT OwnAttributeChanges
{
public:
    OwnAttributeChanges() = delete;

    static void note(quint64 device, quint64 inode);
    static bool isOwn(quint64 device, quint64 inode);
    /**
     * How many files the table holds: each file noted within the window before
     * the latest note; a note forgets every file noted earlier than that.
     */
    static qsizetype filesRemembered();
};

} // namespace VXS
