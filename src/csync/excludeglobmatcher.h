// ExcludeGlobMatcher: one exclude pattern matched without backtracking.
#pragma once

#include "excludeexpression.h"
#include "common/tessaryncsynclib.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringView>

#include <functional>

namespace VXS {

/**
 * An exclude pattern as a row of elements, each taking one character or, for a
 * star, any number of them, matched by following every place in the pattern
 * at once. The time grows with the subject's length times the pattern's and
 * nothing can make the matcher give up, so it answers the patterns the
 * expression engine abandons (its backtracking limit, its stack).
 *
 * Each element tests a character with a one-character expression of its own,
 * written as the element is in the combined expressions, so that caseless
 * pairs and bracket classes match here exactly as they do there.
 */
class TESSARYN_CSYNC_EXPORT ExcludeGlobMatcher
{
public:
    struct Element
    {
        QString characterExpression; // matches exactly one character
        bool repeated = false; // a star: any number of such characters
    };

    ExcludeGlobMatcher(const QList<Element> &elements, bool caseInsensitive);

    /** False when an element's expression does not compile on its own. */
    bool isValid() const;

    /**
     * Whether the pattern matches the subject from begin up to some end that
     * acceptsEnd takes; the subject must be valid UTF-16.
     */
    bool matchesFrom(QStringView subject, qsizetype begin, const std::function<bool(qsizetype end)> &acceptsEnd) const;

private:
    struct Step
    {
        qsizetype test = 0; // index into _tests
        bool repeated = false;
    };

    QList<ExcludeExpression> _tests;
    QList<Step> _steps;
};

} // namespace VXS
