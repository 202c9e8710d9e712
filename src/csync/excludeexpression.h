// ExcludeExpression: one compiled expression of the exclude engine, matched
// with a verdict that tells "no match" apart from a match the engine gave up on.
#pragma once

#include "common/tessaryncsynclib.h"

#include <QtCore/QString>
#include <QtCore/QStringView>

#include <memory>

struct pcre2_real_code_16;

namespace VXS {

/**
 * A regular expression of the exclude engine, compiled once (with the JIT where
 * it is available) and matched from any thread.
 *
 * The toolkit's expression class reports a match the engine abandoned (its
 * backtracking limit, its stack) as "no match"; for an expression that holds
 * many patterns that would silently switch all of them off, so this one says
 * so. Groups 1 to 3 are the expression's named groups, in order.
 */
class TESSARYN_CSYNC_EXPORT ExcludeExpression
{
public:
    struct Match
    {
        enum Status { NoMatch, Matched, Abandoned };
        Status status = NoMatch;
        qsizetype start = 0;
        /** The first of the groups 1 to 3 that took part in the match, or 0. */
        int group = 0;
    };

    ExcludeExpression() = default;
    /** Without the JIT for an expression matched so few times that compiling it would cost more. */
    enum class Compilation { Jit, Interpreted };
    ExcludeExpression(const QString &pattern, bool caseInsensitive, Compilation compilation = Compilation::Jit);

    bool isValid() const;
    QString errorString() const;
    qsizetype patternErrorOffset() const;

    /** The subject must be valid UTF-16: it is not checked again here. */
    Match match(QStringView subject) const;

private:
    std::shared_ptr<pcre2_real_code_16> _code;
    QString _error;
    qsizetype _errorOffset = -1;
};

} // namespace VXS
