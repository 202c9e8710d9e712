#pragma once

#include "common/result.h"

#include <QtCore/QString>

namespace VXS::Test {

/**
 * A number that only ever goes up, kept in an extended attribute of a served
 * tree's root, so that what it numbers (file ids, directory ETags) is never
 * handed out twice, not even by a server started again over the same tree.
 */
class TreeCounter
{
public:
    TreeCounter(const QString &root, const char *attribute);

    /** The next number; none when the root keeps no extended attributes. */
    Optional<quint64> next() const;

private:
    QString _root;
    const char *_attribute;
};

} // namespace VXS::Test
