#include "syncoptions.h"

#include "common/filesystembase.h"

#include <optional>

using namespace Qt::StringLiterals;

namespace VXS {

namespace {
    // Diagnosis override of the parallelism; the base follows the prefix (0x hexadecimal, 0 octal).
    std::optional<int> maxParallelFromEnvironment()
    {
        bool ok = false;
        const int number = qgetenv("TESSARYN_MAX_PARALLEL").toInt(&ok, 0);
        if (!ok || number <= 0) {
            return std::nullopt;
        }
        return number;
    }
} // namespace

SyncOptions::SyncOptions(QSharedPointer<Vfs> vfs)
    : _vfs(std::move(vfs))
    // An invalid expression: no filter until a pattern is set.
    , _fileRegex(u"("_s)
{
}

void SyncOptions::fillFromEnvironmentVariables()
{
    if (const auto maxParallel = maxParallelFromEnvironment()) {
        _parallelNetworkJobs = *maxParallel;
    }
}

void SyncOptions::setFilePattern(const QString &pattern)
{
    // Anchored at the start of the path or after either separator, and at its end.
    setPathPattern(uR"((^|/|\\))"_s + pattern + u"$"_s);
}

void SyncOptions::setPathPattern(const QString &pattern)
{
    _fileRegex.setPatternOptions(Utility::fsCasePreservingButCaseInsensitive() ? QRegularExpression::CaseInsensitiveOption
                                                                             : QRegularExpression::NoPatternOption);
    _fileRegex.setPattern(pattern);
}

} // namespace VXS
