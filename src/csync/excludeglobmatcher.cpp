// ExcludeGlobMatcher: one exclude pattern matched without backtracking.
#include "excludeglobmatcher.h"

#include <QtCore/QHash>

#include <algorithm>
#include <vector>

namespace VXS {

ExcludeGlobMatcher::ExcludeGlobMatcher(const QList<Element> &elements, bool caseInsensitive)
{
    // A pattern repeats few distinct elements ("a*a*a*..."): each is compiled once.
    QHash<QString, qsizetype> testOf;
    for (const Element &element : elements) {
        auto known = testOf.constFind(element.characterExpression);
        if (known == testOf.constEnd()) {
            known = testOf.insert(element.characterExpression, _tests.size());
            // Each test sees one character at a time: the JIT would cost more than it saves.
            _tests.append(ExcludeExpression(
                QStringLiteral("^(?:%1)").arg(element.characterExpression), caseInsensitive, ExcludeExpression::Compilation::Interpreted));
        }
        _steps.append({known.value(), element.repeated});
    }
}

bool ExcludeGlobMatcher::isValid() const
{
    return std::all_of(_tests.cbegin(), _tests.cend(), [](const ExcludeExpression &test) { return test.isValid(); });
}

bool ExcludeGlobMatcher::matchesFrom(QStringView subject, qsizetype begin, const std::function<bool(qsizetype end)> &acceptsEnd) const
{
    const qsizetype count = _steps.size();
    // reached[i]: the characters so far can be taken by the first i elements.
    std::vector<char> reached(count + 1, 0);
    std::vector<char> next(count + 1, 0);
    const auto passStars = [&](std::vector<char> &states) {
        for (qsizetype i = 0; i < count; ++i) {
            if (states[i] && _steps[i].repeated) {
                states[i + 1] = 1;
            }
        }
    };
    reached[0] = 1;
    passStars(reached);

    // Per character: -1 untested, else whether the test takes it.
    std::vector<signed char> verdicts(_tests.size());
    qsizetype position = begin;
    while (true) {
        if (reached[count] && acceptsEnd(position)) {
            return true;
        }
        if (position >= subject.size()) {
            return false;
        }
        // An element takes a whole character, a surrogate pair included.
        const qsizetype width =
            subject[position].isHighSurrogate() && position + 1 < subject.size() && subject[position + 1].isLowSurrogate() ? 2 : 1;
        const QStringView character = subject.mid(position, width);
        std::fill(verdicts.begin(), verdicts.end(), -1);
        std::fill(next.begin(), next.end(), 0);
        bool alive = false;
        for (qsizetype i = 0; i < count; ++i) {
            if (!reached[i]) {
                continue;
            }
            const Step &step = _steps[i];
            signed char &verdict = verdicts[step.test];
            if (verdict < 0) {
                verdict = _tests[step.test].match(character).status == ExcludeExpression::Match::Matched ? 1 : 0;
            }
            if (verdict) {
                next[step.repeated ? i : i + 1] = 1;
                alive = true;
            }
        }
        if (!alive) {
            return false;
        }
        passStars(next);
        reached.swap(next);
        position += width;
    }
}

} // namespace VXS
