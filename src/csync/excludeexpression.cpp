// ExcludeExpression: one compiled expression of the exclude engine.
#include "excludeexpression.h"

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

namespace {

/**
 * Per thread, as neither may be shared by concurrent matches: the match data
 * and a JIT stack larger than the default one, so that long alternations on
 * long paths do not run out of it.
 */
class MatchResources
{
public:
    MatchResources()
        : _matchData(pcre2_match_data_create(4, nullptr))
        , _jitStack(pcre2_jit_stack_create(32 * 1024, 1024 * 1024, nullptr))
        , _context(pcre2_match_context_create(nullptr))
    {
        if (_context && _jitStack) {
            pcre2_jit_stack_assign(_context, nullptr, _jitStack);
        }
    }
    ~MatchResources()
    {
        pcre2_match_context_free(_context);
        pcre2_jit_stack_free(_jitStack);
        pcre2_match_data_free(_matchData);
    }
    MatchResources(const MatchResources &) = delete;
    MatchResources &operator=(const MatchResources &) = delete;

    pcre2_match_data *matchData() const { return _matchData; }
    pcre2_match_context *context() const { return _context; }

private:
    pcre2_match_data *_matchData;
    pcre2_jit_stack *_jitStack;
    pcre2_match_context *_context;
};

MatchResources &threadResources()
{
    thread_local MatchResources resources;
    return resources;
}

QString errorMessage(int code)
{
    PCRE2_UCHAR buffer[256];
    const int length = pcre2_get_error_message(code, buffer, sizeof(buffer) / sizeof(buffer[0]));
    return length < 0 ? QStringLiteral("error %1").arg(code)
                      : QString::fromUtf16(reinterpret_cast<const char16_t *>(buffer), length);
}

} // namespace

namespace VXS {

ExcludeExpression::ExcludeExpression(const QString &pattern, bool caseInsensitive, Compilation compilation)
{
    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    const uint32_t options = PCRE2_UTF | (caseInsensitive ? PCRE2_CASELESS : 0);
    pcre2_code *code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.utf16()), PCRE2_SIZE(pattern.size()), options,
        &errorCode, &errorOffset, nullptr);
    if (!code) {
        _error = errorMessage(errorCode);
        _errorOffset = qsizetype(errorOffset);
        return;
    }
    // Without the JIT the interpreter matches the same, only slower.
    if (compilation == Compilation::Jit) {
        pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
    }
    _code.reset(code, pcre2_code_free);
}

bool ExcludeExpression::isValid() const
{
    return _code != nullptr;
}

QString ExcludeExpression::errorString() const
{
    return _error;
}

qsizetype ExcludeExpression::patternErrorOffset() const
{
    return _errorOffset;
}

ExcludeExpression::Match ExcludeExpression::match(QStringView subject) const
{
    Match result;
    if (!_code) {
        return result;
    }
    const MatchResources &resources = threadResources();
    const int rc = pcre2_match(_code.get(), reinterpret_cast<PCRE2_SPTR>(subject.utf16()), PCRE2_SIZE(subject.size()), 0,
        PCRE2_NO_UTF_CHECK, resources.matchData(), resources.context());
    if (rc == PCRE2_ERROR_NOMATCH) {
        return result;
    }
    if (rc < 0) {
        result.status = Match::Abandoned;
        return result;
    }
    result.status = Match::Matched;
    const PCRE2_SIZE *ovector = pcre2_get_ovector_pointer(resources.matchData());
    result.start = qsizetype(ovector[0]);
    // rc is one more than the highest group set; the pairs after it are stale.
    for (int group = 1; group < rc && group <= 3; ++group) {
        if (ovector[2 * group] != PCRE2_UNSET) {
            result.group = group;
            break;
        }
    }
    return result;
}

} // namespace VXS
