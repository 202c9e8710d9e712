// ExcludedFiles: the exclude-list engine (patterns, their expressions, and the matching).
#include "csync_exclude.h"

#include "common/filesystembase.h"
#include "common/utility.h"
#include "common/version.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QLoggingCategory>

#include <span>

Q_LOGGING_CATEGORY(lcExclude, "sync.csync.exclude", QtInfoMsg)

namespace {

QStringView fileNameOf(QStringView path)
{
    return path.mid(path.lastIndexOf(u'/') + 1);
}

bool isCharacterForbiddenInPaths(QChar c)
{
    switch (c.unicode()) {
    case u'\\':
    case u':':
    case u'?':
    case u'*':
    case u'"':
    case u'>':
    case u'<':
    case u'|':
        return true;
    default:
        return c.unicode() < 32;
    }
}

/**
 * The rules no exclude file can switch off: the client's own files, names the
 * Windows file system refuses, and conflict copies.
 */
CSYNC_EXCLUDE_TYPE builtInExclusion(QStringView path)
{
    const QStringView name = fileNameOf(path);

    if (name.size() >= 9 && name.startsWith(u'.')) {
        if (name.contains(u".db")
            && (name.startsWith(u"._sync_", Qt::CaseInsensitive) || name.startsWith(u".sync_", Qt::CaseInsensitive)
                || name.startsWith(u".csync_journal.db", Qt::CaseInsensitive))) {
            return CSYNC_EXCLUDE_SILENT;
        }
        if (name.startsWith(u".tessarynsync.log", Qt::CaseInsensitive)) {
            return CSYNC_EXCLUDE_SILENT;
        }
    }

    if (name.size() > 254) {
        return CSYNC_EXCLUDE_NAME_TOO_LONG;
    }

    // A lone "." or " " is left to the other rules: "." is a path component of its own.
    if (name.size() > 1) {
        if (name.endsWith(u' ')) {
            return CSYNC_EXCLUDE_TRAILING_SPACE;
        }
        if (name.endsWith(u'.')) {
            return CSYNC_EXCLUDE_INVALID_NAME;
        }
    }

    if (csync_is_windows_reserved_word(name)) {
        return CSYNC_EXCLUDE_INVALID_NAME;
    }

    // The whole path: a parent whose name Windows refuses cannot hold anything either.
    for (const QChar c : path) {
        if (isCharacterForbiddenInPaths(c)) {
            return CSYNC_EXCLUDE_INVALID_NAME;
        }
    }

    if (name.compare(u"desktop.ini", Qt::CaseInsensitive) == 0) {
        return CSYNC_EXCLUDE_SILENT;
    }

    if (VXS::Utility::isConflictFile(path)) {
        return CSYNC_EXCLUDE_CONFLICT_FILE;
    }

    return CSYNC_EXCLUDE_NONE;
}

/**
 * Whether the line after a "#!version" directive stays in. Anything that is not
 * exactly "#!version <op> a.b.c" leaves it in, so that a list written for a newer
 * client never loses a pattern to a directive this client misreads.
 */
bool versionDirectiveHolds(const QByteArray &directive, const QVersionNumber &clientVersion)
{
    const QList<QByteArray> parts = directive.split(' ');
    if (parts.size() != 3) {
        return true;
    }
    const QList<QByteArray> numbers = parts.at(2).split('.');
    if (numbers.size() != 3) {
        return true;
    }
    QList<int> segments;
    for (const QByteArray &number : numbers) {
        bool ok = false;
        const int value = number.toInt(&ok);
        segments.append(ok ? value : 0);
    }
    const int order = QVersionNumber::compare(clientVersion, QVersionNumber(segments));

    const QByteArray &op = parts.at(1);
    if (op == "<=") {
        return order <= 0;
    }
    if (op == "<") {
        return order < 0;
    }
    if (op == ">") {
        return order > 0;
    }
    if (op == ">=") {
        return order >= 0;
    }
    if (op == "==") {
        return order == 0;
    }
    return true;
}

/** The position of the "]" that closes a bracket expression opened before from, or -1. */
qsizetype findBracketEnd(QStringView pattern, qsizetype from)
{
    for (qsizetype i = from; i < pattern.size(); ++i) {
        if (pattern[i] == u'\\' && i + 1 < pattern.size() && pattern[i + 1] == u']') {
            ++i;
            continue;
        }
        if (pattern[i] == u']') {
            return i;
        }
    }
    return -1;
}

/** Regular-expression text for one exclude pattern (without anchors). */
QString convertToRegexpSyntax(QStringView pattern, bool wildcardsMatchSlash)
{
    QString regex;
    // Ordinary characters are collected and escaped together.
    QString literal;
    const auto flushLiteral = [&] {
        if (!literal.isEmpty()) {
            regex += QRegularExpression::escape(literal);
            literal.clear();
        }
    };

    const qsizetype len = pattern.size();
    for (qsizetype i = 0; i < len; ++i) {
        const QChar c = pattern[i];
        switch (c.unicode()) {
        case u'*':
            flushLiteral();
            regex += wildcardsMatchSlash ? QStringLiteral(".*") : QStringLiteral("[^/]*");
            break;
        case u'?':
            flushLiteral();
            regex += wildcardsMatchSlash ? QStringLiteral(".") : QStringLiteral("[^/]");
            break;
        case u'[': {
            const qsizetype end = findBracketEnd(pattern, i + 1);
            if (end < 0) {
                literal += c;
                break;
            }
            flushLiteral();
            regex += u'[';
            qsizetype from = i + 1;
            if (from < end && pattern[from] == u'!') {
                regex += u'^';
                ++from;
            }
            regex += pattern.mid(from, end - from + 1);
            i = end;
            break;
        }
        case u'\\':
            if (i + 1 == len) {
                literal += c;
                break;
            }
            switch (pattern[i + 1].unicode()) {
            case u'*':
            case u'?':
            case u'[':
            case u'\\':
                literal += pattern[i + 1];
                break;
            default:
                literal += c;
                literal += pattern[i + 1];
                break;
            }
            ++i;
            break;
        default:
            literal += c;
            break;
        }
    }
    flushLiteral();
    return regex;
}

/**
 * A pattern for the last path component that every name matched by the path
 * pattern also matches, so that the walk can skip the whole-path expression for
 * most names. "dir/foo*bar" gives "*bar".
 */
QString extractBnameTrigger(QStringView pattern, bool wildcardsMatchSlash)
{
    const QStringView lastPart = pattern.mid(pattern.lastIndexOf(u'/') + 1);
    if (!wildcardsMatchSlash) {
        return lastPart.toString();
    }
    const auto isWildcard = [](QChar c) { return c == u'*' || c == u'?'; };
    qsizetype i = lastPart.size() - 1;
    while (i >= 0 && isWildcard(lastPart[i])) {
        --i;
    }
    while (i >= 0 && !isWildcard(lastPart[i])) {
        --i;
    }
    if (i < 0) {
        return lastPart.toString();
    }
    return QStringLiteral("*") + lastPart.mid(i + 1);
}

/**
 * Where and why an expression of the patterns matched. Every expression lists its
 * groups in the same order: "exclude", "excluderemove", then the trigger.
 */
struct PatternMatch
{
    enum Group { Exclude, ExcludeRemove, Trigger };

    bool matched = false;
    qsizetype start = 0;
    Group group = Trigger;

    bool precedes(const PatternMatch &other) const
    {
        return !other.matched || start < other.start || (start == other.start && group < other.group);
    }

    CSYNC_EXCLUDE_TYPE reason() const
    {
        if (!matched) {
            return CSYNC_EXCLUDE_NONE;
        }
        switch (group) {
        case Exclude:
            return CSYNC_EXCLUDE_PATTERN;
        case ExcludeRemove:
            return CSYNC_EXCLUDE_REMOVABLE;
        case Trigger:
            break;
        }
        return CSYNC_EXCLUDE_NONE;
    }
};

/**
 * The match that one expression holding all these expressions' patterns would
 * give: the leftmost one, and of those starting at the same place the one whose
 * group comes first, as alternatives are tried in order.
 */
PatternMatch firstMatch(const QList<QRegularExpression> &expressions, QStringView subject)
{
    PatternMatch best;
    for (const QRegularExpression &expression : expressions) {
        const QRegularExpressionMatch match = expression.match(subject);
        if (!match.hasMatch()) {
            continue;
        }
        PatternMatch candidate;
        candidate.matched = true;
        candidate.start = match.capturedStart();
        candidate.group = match.hasCaptured(u"exclude") ? PatternMatch::Exclude
            : match.hasCaptured(u"excluderemove")       ? PatternMatch::ExcludeRemove
                                                        : PatternMatch::Trigger;
        if (candidate.precedes(best)) {
            best = candidate;
        }
        if (best.start == 0 && best.group == PatternMatch::Exclude) {
            break; // nothing can win over it
        }
    }
    return best;
}

void warnIgnoredPattern(const QString &pattern, const QRegularExpression &failed)
{
    // Long enough to recognise the line, short enough not to flood the log.
    constexpr qsizetype shownLength = 200;
    const QString shown = pattern.size() > shownLength ? pattern.left(shownLength) + QStringLiteral("...") : pattern;
    qCWarning(lcExclude) << "Ignoring the exclude pattern" << shown << ":" << failed.errorString() << "at offset"
                         << failed.patternErrorOffset();
}

/**
 * One broken pattern must not take the others down with it: a regular expression
 * that fails to compile matches nothing, and all patterns share a few of them.
 */
bool isCompilable(const QString &regex, const QString &pattern)
{
    const QRegularExpression probe(QStringLiteral("^(?:%1)$").arg(regex));
    if (probe.isValid()) {
        return true;
    }
    warnIgnoredPattern(pattern, probe);
    return false;
}

/** An active pattern converted, with what decides the lists it joins. */
struct ConvertedPattern
{
    QString pattern;
    QString regex;
    QString trigger; // path patterns only
    int dirOnly = 0;
    int remove = 0;
    bool isPath = false;
};

/** The alternations all patterns are sorted into before they become the six expressions. */
struct PatternLists
{
    // Indexed [directory only][remove]
    QString path[2][2];
    QString name[2][2];
    // Indexed [directory only]
    QString trigger[2];

    static void append(QString &list, const QString &regex)
    {
        if (!list.isEmpty()) {
            list += u'|';
        }
        list += regex;
    }

    /** An empty alternation must match nothing, not the empty string. */
    void fillEmpty()
    {
        for (auto *lists : {&path, &name}) {
            for (auto &row : *lists) {
                for (QString &list : row) {
                    if (list.isEmpty()) {
                        list = QStringLiteral("a^");
                    }
                }
            }
        }
        for (QString &list : trigger) {
            if (list.isEmpty()) {
                list = QStringLiteral("a^");
            }
        }
    }
};

constexpr int Any = 0;
constexpr int Dir = 1;
constexpr int Keep = 0;
constexpr int Remove = 1;

PatternLists listsOf(std::span<const ConvertedPattern> patterns)
{
    PatternLists lists;
    for (const ConvertedPattern &converted : patterns) {
        if (converted.isPath) {
            PatternLists::append(lists.path[converted.dirOnly][converted.remove], converted.regex);
            PatternLists::append(lists.trigger[converted.dirOnly], converted.trigger);
        } else {
            PatternLists::append(lists.name[converted.dirOnly][converted.remove], converted.regex);
        }
    }
    lists.fillEmpty();
    return lists;
}

/** One of the six expressions: the patterns it takes and how their lists fill it. */
struct ExpressionKind
{
    bool (*takes)(const ConvertedPattern &);
    QString (*text)(const PatternLists &);
};

bool takesAll(const ConvertedPattern &)
{
    return true;
}

bool takesForAnyType(const ConvertedPattern &converted)
{
    return converted.dirOnly == Any;
}

bool takesPath(const ConvertedPattern &converted)
{
    return converted.isPath;
}

bool takesPathForAnyType(const ConvertedPattern &converted)
{
    return converted.isPath && converted.dirOnly == Any;
}

QString nameTriggerFileText(const PatternLists &lists)
{
    return QStringLiteral("^(?P<exclude>%1)$|^(?P<excluderemove>%2)$|^(?P<trigger>%3)$")
        .arg(lists.name[Any][Keep], lists.name[Any][Remove], lists.trigger[Any]);
}

QString nameTriggerDirText(const PatternLists &lists)
{
    const auto &name = lists.name;
    return QStringLiteral("^(?P<exclude>%1|%2)$|^(?P<excluderemove>%3|%4)$|^(?P<trigger>%5|%6)$")
        .arg(name[Any][Keep], name[Dir][Keep], name[Any][Remove], name[Dir][Remove], lists.trigger[Any], lists.trigger[Dir]);
}

QString pathTraversalFileText(const PatternLists &lists)
{
    return QStringLiteral("^(?P<exclude>%1)(?:$|/)|^(?P<excluderemove>%2)(?:$|/)")
        .arg(lists.path[Any][Keep], lists.path[Any][Remove]);
}

QString pathTraversalDirText(const PatternLists &lists)
{
    const auto &path = lists.path;
    return QStringLiteral("^(?P<exclude>%1|%2)(?:$|/)|^(?P<excluderemove>%3|%4)(?:$|/)")
        .arg(path[Any][Keep], path[Dir][Keep], path[Any][Remove], path[Dir][Remove]);
}

/** Fills the placeholders %1 to %8 with every path list, then every name list. */
QString withPathAndNameLists(const QString &text, const PatternLists &lists)
{
    const auto &path = lists.path;
    const auto &name = lists.name;
    return text.arg(path[Any][Keep], path[Dir][Keep], name[Any][Keep], name[Dir][Keep], path[Any][Remove],
        path[Dir][Remove], name[Any][Remove], name[Dir][Remove]);
}

// A file below a directory that a directory-only pattern excludes is excluded
// too: "^(?:%2)/" for path patterns, "(?:^|/)(?:%4)/" for name patterns.
QString pathFileText(const PatternLists &lists)
{
    return withPathAndNameLists(QStringLiteral("(?P<exclude>^(?:%1)(?:$|/)|^(?:%2)/|(?:^|/)(?:%3)(?:$|/)|(?:^|/)(?:%4)/)"
                                               "|(?P<excluderemove>^(?:%5)(?:$|/)|^(?:%6)/|(?:^|/)(?:%7)(?:$|/)|(?:^|/)(?:%8)/)"),
        lists);
}

QString pathDirText(const PatternLists &lists)
{
    return withPathAndNameLists(QStringLiteral("(?P<exclude>^(?:%1|%2)(?:$|/)|(?:^|/)(?:%3|%4)(?:$|/))"
                                               "|(?P<excluderemove>^(?:%5|%6)(?:$|/)|(?:^|/)(?:%7|%8)(?:$|/))"),
        lists);
}

/**
 * Each pattern compiles on its own, so only the size of a whole list can make an
 * expression fail; such a list is halved until every part fits, so that no valid
 * pattern is lost however long the user's list grows.
 */
void compileInParts(const ExpressionKind &kind, std::span<const ConvertedPattern> patterns,
    QRegularExpression::PatternOptions options, QList<QRegularExpression> &expressions)
{
    QRegularExpression expression(kind.text(listsOf(patterns)), options);
    expression.optimize();
    if (expression.isValid()) {
        expressions.append(expression);
        return;
    }
    if (patterns.size() <= 1) {
        if (!patterns.empty()) {
            warnIgnoredPattern(patterns.front().pattern, expression);
        }
        return;
    }
    const std::size_t half = patterns.size() / 2;
    compileInParts(kind, patterns.first(half), options, expressions);
    compileInParts(kind, patterns.subspan(half), options, expressions);
}

QList<QRegularExpression> compile(
    const ExpressionKind &kind, const QList<ConvertedPattern> &patterns, QRegularExpression::PatternOptions options)
{
    QList<ConvertedPattern> taken;
    for (const ConvertedPattern &converted : patterns) {
        if (kind.takes(converted)) {
            taken.append(converted);
        }
    }
    QList<QRegularExpression> expressions;
    compileInParts(kind, std::span<const ConvertedPattern>(taken.constData(), taken.size()), options, expressions);
    return expressions;
}

} // namespace

namespace VXS {

ExcludedFiles::ExcludedFiles()
    : _clientVersion(Version::version())
{
}

ExcludedFiles::~ExcludedFiles() = default;

void ExcludedFiles::addExcludeFilePath(const QString &path)
{
    _excludeFilePaths.insert(path);
}

void ExcludedFiles::addManualExclude(const QString &pattern)
{
    _manualPatterns.append(pattern);
    _allPatterns.append(pattern);
    prepare();
}

void ExcludedFiles::clearManualExcludes()
{
    _manualPatterns.clear();
    reloadExcludeFiles();
}

void ExcludedFiles::setWildcardsMatchSlash(bool onoff)
{
    _wildcardsMatchSlash = onoff;
    prepare();
}

void ExcludedFiles::setClientVersion(const QVersionNumber &version)
{
    _clientVersion = version;
}

bool ExcludedFiles::reloadExcludeFiles()
{
    _allPatterns.clear();
    bool success = true;
    for (const QString &path : std::as_const(_excludeFilePaths)) {
        if (!readExcludeFile(path)) {
            success = false;
        }
    }
    _allPatterns.append(_manualPatterns);
    prepare();
    return success;
}

bool ExcludedFiles::readExcludeFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    while (!file.atEnd()) {
        QByteArray line = file.readLine().trimmed();
        if (line.startsWith("#!version")) {
            if (!versionDirectiveHolds(line, _clientVersion)) {
                file.readLine();
            }
        }
        if (line.isEmpty() || line.startsWith('#')) {
            continue;
        }
        csync_exclude_expand_escapes(line);
        _allPatterns.append(QString::fromUtf8(line));
    }
    return true;
}

void ExcludedFiles::prepare()
{
    QList<ConvertedPattern> converted;
    converted.reserve(_allPatterns.size());
    for (const QString &pattern : std::as_const(_allPatterns)) {
        if (pattern.startsWith(u'\n') || pattern.startsWith(u'\r')) {
            continue;
        }
        ConvertedPattern entry;
        entry.pattern = pattern;
        QStringView rest = pattern;
        entry.dirOnly = rest.endsWith(u'/') ? Dir : Any;
        if (entry.dirOnly == Dir) {
            rest.chop(1);
        }
        entry.remove = rest.startsWith(u']') ? Remove : Keep;
        if (entry.remove == Remove) {
            rest = rest.mid(1);
        }

        entry.regex = convertToRegexpSyntax(rest, _wildcardsMatchSlash);
        if (!isCompilable(entry.regex, pattern)) {
            continue;
        }
        entry.isPath = rest.contains(u'/');
        if (entry.isPath) {
            entry.trigger = convertToRegexpSyntax(extractBnameTrigger(rest, _wildcardsMatchSlash), true);
            if (!isCompilable(entry.trigger, pattern)) {
                continue;
            }
        }
        converted.append(entry);
    }

    const QRegularExpression::PatternOptions options = Utility::fsCasePreservingButCaseInsensitive()
        ? QRegularExpression::CaseInsensitiveOption
        : QRegularExpression::NoPatternOption;
    _nameTriggerRegexFile = compile({takesForAnyType, nameTriggerFileText}, converted, options);
    _nameTriggerRegexDir = compile({takesAll, nameTriggerDirText}, converted, options);
    _pathTraversalRegexFile = compile({takesPathForAnyType, pathTraversalFileText}, converted, options);
    _pathTraversalRegexDir = compile({takesPath, pathTraversalDirText}, converted, options);
    _pathRegexFile = compile({takesAll, pathFileText}, converted, options);
    _pathRegexDir = compile({takesAll, pathDirText}, converted, options);

    const qsizetype parts = _nameTriggerRegexFile.size() + _nameTriggerRegexDir.size() + _pathTraversalRegexFile.size()
        + _pathTraversalRegexDir.size() + _pathRegexFile.size() + _pathRegexDir.size();
    if (parts > 6) {
        qCDebug(lcExclude) << "The" << converted.size() << "exclude patterns are too many for one expression of each kind,"
                           << "split into" << parts << "expressions";
    }
}

CSYNC_EXCLUDE_TYPE ExcludedFiles::traversalPatternMatch(QStringView relativePath, ItemType filetype) const
{
    const CSYNC_EXCLUDE_TYPE builtIn = builtInExclusion(relativePath);
    if (builtIn != CSYNC_EXCLUDE_NONE || _allPatterns.isEmpty()) {
        return builtIn;
    }

    const bool isDirectory = filetype == ItemTypeDirectory;
    const PatternMatch nameMatch = firstMatch(isDirectory ? _nameTriggerRegexDir : _nameTriggerRegexFile, fileNameOf(relativePath));
    if (!nameMatch.matched || nameMatch.group != PatternMatch::Trigger) {
        return nameMatch.reason();
    }
    // Only a path pattern's trigger fired: now the whole path has to match.
    return firstMatch(isDirectory ? _pathTraversalRegexDir : _pathTraversalRegexFile, relativePath).reason();
}

CSYNC_EXCLUDE_TYPE ExcludedFiles::fullPatternMatch(QStringView relativePath, ItemType filetype) const
{
    const CSYNC_EXCLUDE_TYPE builtIn = builtInExclusion(relativePath);
    if (builtIn != CSYNC_EXCLUDE_NONE || _allPatterns.isEmpty()) {
        return builtIn;
    }
    const bool isDirectory = filetype == ItemTypeDirectory;
    return firstMatch(isDirectory ? _pathRegexDir : _pathRegexFile, relativePath).reason();
}

bool ExcludedFiles::isExcludedRemote(QStringView filePath, QStringView basePath, bool excludeHidden, ItemType filetype) const
{
    if (!FileSystem::isChildPathOf(filePath, basePath)) {
        return true;
    }
    QStringView relativePath = filePath.mid(std::min(basePath.size(), filePath.size()));
    if (relativePath.endsWith(u'/')) {
        relativePath.chop(1);
    }
    if (excludeHidden && (relativePath.startsWith(u'.') || relativePath.contains(u"/."))) {
        return true;
    }
    return fullPatternMatch(relativePath, filetype) != CSYNC_EXCLUDE_NONE;
}

bool ExcludedFiles::isExcluded(QStringView filePath, QStringView basePath, bool excludeHidden) const
{
    if (!FileSystem::isChildPathOf(filePath, basePath)) {
        return true;
    }

    // A path that is gone (a deletion being reported) is excluded exactly when its parent is.
    QString path = filePath.toString();
    QFileInfo info(path);
    while (!FileSystem::fileExists(path, info)) {
        if (excludeHidden && info.fileName().startsWith(u'.')) {
            return true;
        }
        const QString parent = info.absolutePath();
        if (parent == path || !FileSystem::isChildPathOf(parent, basePath)) {
            return true;
        }
        path = parent;
        info = QFileInfo(path);
    }

    if (excludeHidden) {
        QString walked = path;
        while (walked.size() > basePath.size()) {
            const QFileInfo walkedInfo(walked);
            if (walkedInfo.isHidden()) {
                return true;
            }
            walked = walkedInfo.absolutePath();
        }
    }

    return isExcludedRemote(path, basePath, excludeHidden, info.isDir() ? ItemTypeDirectory : ItemTypeFile);
}

} // namespace VXS

void csync_exclude_expand_escapes(QByteArray &input)
{
    char *line = input.data();
    const qsizetype len = input.size();
    qsizetype out = 0;
    for (qsizetype i = 0; i < len; ++i) {
        if (line[i] != '\\' || i + 1 == len) {
            line[out++] = line[i];
            continue;
        }
        char expanded = 0;
        switch (line[i + 1]) {
        case '"':
        case '#':
        case '\'':
        case '?':
            expanded = line[i + 1];
            break;
        case 'a':
            expanded = '\a';
            break;
        case 'b':
            expanded = '\b';
            break;
        case 'f':
            expanded = '\f';
            break;
        case 'n':
            expanded = '\n';
            break;
        case 'r':
            expanded = '\r';
            break;
        case 't':
            expanded = '\t';
            break;
        case 'v':
            expanded = '\v';
            break;
        default:
            // Left for the pattern conversion, which gives "\*", "\[" and "\\" their meaning.
            line[out++] = line[i];
            line[out++] = line[i + 1];
            ++i;
            continue;
        }
        line[out++] = expanded;
        ++i;
    }
    input.truncate(out);
}

bool csync_is_windows_reserved_word(QStringView filename)
{
    const qsizetype len = filename.size();

    // Drive names such as "C:".
    if (len == 2 && filename[1] == u':') {
        const char16_t drive = filename[0].unicode();
        if ((drive >= u'a' && drive <= u'z') || (drive >= u'A' && drive <= u'Z')) {
            return true;
        }
    }

    // Device names, also with any extension: "con" and "Com1.txt", but not "CONSOLE" or "COM10".
    static const QLatin1String deviceNames[] = {
        QLatin1String("CON"), QLatin1String("PRN"), QLatin1String("AUX"), QLatin1String("NUL"),
        QLatin1String("COM1"), QLatin1String("COM2"), QLatin1String("COM3"), QLatin1String("COM4"),
        QLatin1String("COM5"), QLatin1String("COM6"), QLatin1String("COM7"), QLatin1String("COM8"),
        QLatin1String("COM9"), QLatin1String("LPT1"), QLatin1String("LPT2"), QLatin1String("LPT3"),
        QLatin1String("LPT4"), QLatin1String("LPT5"), QLatin1String("LPT6"), QLatin1String("LPT7"),
        QLatin1String("LPT8"), QLatin1String("LPT9"), QLatin1String("CLOCK$"),
    };
    for (const QLatin1String &device : deviceNames) {
        if (device.size() <= len && filename.startsWith(device, Qt::CaseInsensitive)
            && (len == device.size() || filename[device.size()] == u'.')) {
            return true;
        }
    }

    return filename.compare(u"$Recycle.Bin", Qt::CaseInsensitive) == 0
        || filename.compare(u"System Volume Information", Qt::CaseInsensitive) == 0;
}
