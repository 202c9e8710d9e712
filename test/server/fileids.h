#pragma once

#include "treecounter.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

namespace VXS::Test {

/**
 * The file ids of a served tree, kept with the files themselves in the extended
 * attribute "user.vxts.id". A file or folder gets the next number of the
 * tree's counter (kept on the tree's root) when it is first seen, and keeps it
 * through moves and rewrites in place, as on a real server. Inode numbers would
 * not do: the kernel hands a deleted file's number to the next new file, and a
 * client that detects renames by id would see a rename no server reports.
 */
class FileIds
{
public:
    explicit FileIds(const QString &root);

    /** The id of the file or folder, given now when it has none yet. */
    QByteArray idOf(const QString &local) const;
    /** The id the file or folder has, empty when it has none yet; never gives one. */
    QByteArray storedIdOf(const QString &local) const;
    /** Gives the file that is about to replace `replaced` the id of the file it replaces. */
    bool carry(const QString &replaced, const QString &replacement) const;

private:
    QByteArray nextId() const;

    TreeCounter _counter;
};

} // namespace VXS::Test
