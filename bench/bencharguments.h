#pragma once

// The size of a bench's work: its first argument, else an environment variable,
// else the bench's own default, so that CI and a person at a terminal can both
// choose it without editing the bench.

#include <QtCore/QStringList>
#include <QtCore/QtGlobal>

namespace VXS::Bench {

inline qint64 sizeArgument(const QStringList &args, const char *environmentVariable, qint64 defaultSize)
{
    if (args.size() > 1) {
        return args.at(1).toLongLong();
    }
    bool ok = false;
    const qint64 fromEnvironment = qEnvironmentVariable(environmentVariable).toLongLong(&ok);
    return ok ? fromEnvironment : defaultSize;
}

} // namespace VXS::Bench
