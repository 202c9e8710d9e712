#pragma once

#include <QtCore/QStringList>

namespace VXS::Test {

/**
 * The names with each run of one name kept once. A page announces what may be
 * created on every update of its actions, so tests of signal order count a run
 * of those announcements as one.
 */
inline QStringList withoutRepeats(const QStringList &names)
{
    QStringList kept;
    for (const QString &name : names) {
        if (kept.isEmpty() || kept.constLast() != name) {
            kept.append(name);
        }
    }
    return kept;
}

} // namespace VXS::Test
