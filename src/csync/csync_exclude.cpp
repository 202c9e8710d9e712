// ExcludedFiles: the exclude-list engine (patterns, their expressions, and the matching).
#include "csync_exclude.h"
#include "excludeglobmatcher.h"

#include "common/filesystembase.h"
#include "common/utility.h"
#include "common/version.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QLoggingCategory>
#include <QtCore/QRegularExpression>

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

/**
 * The position of the "]" that closes a bracket expression opened before from,
 * or -1. A backslash inside the class takes the next character with it, as in the
 * expression engine: a scan that disagreed would let the rest of the pattern
 * reach the combined expression as raw syntax.
 */
qsizetype findBracketEnd(QStringView pattern, qsizetype from)
{
    for (qsizetype i = from; i < pattern.size(); ++i) {
        if (pattern[i] == u'\\' && i + 1 < pattern.size()) {
            ++i;
            continue;
        }
        if (pattern[i] == u']') {
            return i;
        }
    }
    return -1;
}

/** One element of an exclude pattern. */
struct GlobToken
{
    enum Kind { Literal, Star, AnyCharacter, Class };
    Kind kind = Literal;
    QString text; // the characters of a literal, or a class as written, brackets included
};

/** The elements of a pattern; a run of "*" is one star, as it matches the same. */
QList<GlobToken> tokenize(QStringView pattern)
{
    QList<GlobToken> tokens;
    const auto appendLiteral = [&](QStringView text) {
        if (tokens.isEmpty() || tokens.last().kind != GlobToken::Literal) {
            tokens.append({GlobToken::Literal, QString()});
        }
        tokens.last().text += text;
    };

    const qsizetype len = pattern.size();
    for (qsizetype i = 0; i < len; ++i) {
        const QChar c = pattern[i];
        switch (c.unicode()) {
        case u'*':
            if (tokens.isEmpty() || tokens.last().kind != GlobToken::Star) {
                tokens.append({GlobToken::Star, QString()});
            }
            break;
        case u'?':
            tokens.append({GlobToken::AnyCharacter, QString()});
            break;
        case u'[': {
            const qsizetype end = findBracketEnd(pattern, i + 1);
            if (end < 0) {
                appendLiteral(pattern.mid(i, 1));
                break;
            }
            tokens.append({GlobToken::Class, pattern.mid(i, end - i + 1).toString()});
            i = end;
            break;
        }
        case u'\\':
            if (i + 1 == len) {
                appendLiteral(pattern.mid(i, 1));
                break;
            }
            switch (pattern[i + 1].unicode()) {
            case u'*':
            case u'?':
            case u'[':
            case u'\\':
                appendLiteral(pattern.mid(i + 1, 1));
                break;
            default:
                appendLiteral(pattern.mid(i, 2));
                break;
            }
            ++i;
            break;
        default:
            appendLiteral(pattern.mid(i, 1));
            break;
        }
    }
    return tokens;
}

/** How the elements of a pattern become expression syntax. */
enum class Conversion {
    WildcardsMatchSlash, // a path pattern or a trigger: "*" and "?" cross "/"
    WildcardsStopAtSlash, // a path pattern when wildcards must not match "/"
    OneComponent, // a name pattern: nothing of it matches "/"
};

QString classRegex(const QString &written, Conversion conversion)
{
    QString regex;
    // A name pattern's class must not take the "/" between two components.
    if (conversion == Conversion::OneComponent) {
        regex += QStringLiteral("(?!/)");
    }
    regex += u'[';
    qsizetype from = 1;
    if (from < written.size() - 1 && written[from] == u'!') {
        regex += u'^';
        ++from;
    }
    regex += QStringView(written).mid(from);
    return regex;
}

QString elementRegex(const GlobToken &token, Conversion conversion)
{
    switch (token.kind) {
    case GlobToken::Literal:
        return QRegularExpression::escape(token.text);
    case GlobToken::AnyCharacter:
        return conversion == Conversion::WildcardsMatchSlash ? QStringLiteral(".") : QStringLiteral("[^/]");
    case GlobToken::Class:
        return classRegex(token.text, conversion);
    case GlobToken::Star:
        break;
    }
    return conversion == Conversion::WildcardsMatchSlash ? QStringLiteral(".*") : QStringLiteral("[^/]*");
}

/**
 * Expression text for the elements of one pattern (without anchors).
 *
 * Every star but the last takes the text up to the first place where the part
 * after it fits, and never gives it back: the parts between stars have a fixed
 * length, so when any placement of them matches, the leftmost one does too.
 * Without that, a pattern such as "a*a*a*a*a*b" backtracks through every
 * split of a long name until the engine gives up. This needs stars that take
 * whatever the parts may match: where a star stops at "/" and the parts may
 * hold one, the leftmost placement can be cut off by it, so such a pattern keeps
 * the plain form.
 */
QString convertToRegexpSyntax(const QList<GlobToken> &tokens, Conversion conversion)
{
    qsizetype lastStar = -1;
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        if (tokens[i].kind == GlobToken::Star) {
            lastStar = i;
        }
    }
    const bool leftmostParts = conversion != Conversion::WildcardsStopAtSlash;

    QString regex;
    bool insideAtomic = false;
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        const GlobToken &token = tokens[i];
        if (token.kind == GlobToken::Star && leftmostParts && i != lastStar) {
            if (insideAtomic) {
                regex += u')';
            }
            regex += QStringLiteral("(?>") + elementRegex(token, conversion) + u'?';
            insideAtomic = true;
            continue;
        }
        if (token.kind == GlobToken::Star && insideAtomic) {
            regex += u')';
            insideAtomic = false;
        }
        regex += elementRegex(token, conversion);
    }
    if (insideAtomic) {
        regex += u')';
    }
    return regex;
}

/** The elements of a pattern for the step-by-step matcher, each as elementRegex() writes it. */
QList<VXS::ExcludeGlobMatcher::Element> matcherElements(const QList<GlobToken> &tokens, Conversion conversion)
{
    QList<VXS::ExcludeGlobMatcher::Element> elements;
    const GlobToken anyCharacter{GlobToken::AnyCharacter, QString()};
    for (const GlobToken &token : tokens) {
        switch (token.kind) {
        case GlobToken::Literal:
            for (qsizetype i = 0; i < token.text.size(); ++i) {
                const qsizetype width = token.text[i].isHighSurrogate() && i + 1 < token.text.size() ? 2 : 1;
                elements.append({QRegularExpression::escape(QStringView(token.text).mid(i, width)), false});
                i += width - 1;
            }
            break;
        case GlobToken::Star:
            // A star repeats what "?" takes.
            elements.append({elementRegex(anyCharacter, conversion), true});
            break;
        case GlobToken::AnyCharacter:
        case GlobToken::Class:
            elements.append({elementRegex(token, conversion), false});
            break;
        }
    }
    return elements;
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
 * Adds a pattern that is a plain name or "prefix*suffix" to the index and says
 * so; any other pattern is left to the expressions.
 */
bool addToIndex(VXS::ExcludeNameIndex &index, const QList<GlobToken> &tokens, uint flags)
{
    const auto literalAt = [&](qsizetype i) {
        return i < tokens.size() && tokens[i].kind == GlobToken::Literal ? tokens[i].text : QString();
    };
    qsizetype i = 0;
    const QString prefix = literalAt(i);
    if (!prefix.isEmpty()) {
        ++i;
    }
    if (i == tokens.size()) {
        index.addName(prefix, flags);
        return true;
    }
    if (tokens[i].kind != GlobToken::Star) {
        return false;
    }
    ++i;
    const QString suffix = literalAt(i);
    if (!suffix.isEmpty()) {
        ++i;
    }
    if (i != tokens.size()) {
        return false;
    }
    index.addWildcard(prefix, suffix, flags);
    return true;
}

// Flags of the name index.
enum IndexFlag : uint {
    AnyKeep = 1,
    DirKeep = 2,
    AnyRemove = 4,
    DirRemove = 8,
    AnyTrigger = 16,
    DirTrigger = 32,
};

constexpr uint anyTypeFlags = AnyKeep | AnyRemove | AnyTrigger;

void warnIgnoredPattern(const QString &pattern, const QString &error, qsizetype offset)
{
    // Long enough to recognise the line, short enough not to flood the log.
    constexpr qsizetype shownLength = 200;
    const QString shown = pattern.size() > shownLength ? pattern.left(shownLength) + QStringLiteral("...") : pattern;
    qCWarning(lcExclude) << "Ignoring the exclude pattern" << shown << ":" << error << "at offset" << offset;
}

/**
 * One broken pattern must not take the others down with it: a regular expression
 * that fails to compile matches nothing, and all patterns share a few of them.
 */
bool isCompilable(const QString &regex, const QString &pattern)
{
    const VXS::ExcludeExpression probe(QStringLiteral("^(?:%1)$").arg(regex), false);
    if (probe.isValid()) {
        return true;
    }
    warnIgnoredPattern(pattern, probe.errorString(), probe.patternErrorOffset());
    return false;
}

using ConvertedPattern = VXS::ConvertedExcludePattern;

/** A pattern without its "]" mark and its trailing "/". */
QStringView patternBody(const ConvertedPattern &converted)
{
    QStringView body = converted.pattern;
    if (converted.dirOnly) {
        body.chop(1);
    }
    if (converted.remove) {
        body = body.mid(1);
    }
    return body;
}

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
            if (!converted.trigger.isEmpty()) {
                PatternLists::append(lists.trigger[converted.dirOnly], converted.trigger);
            }
        } else if (!converted.nameIndexed) {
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

// What the name expressions hold of a pattern: a name pattern, or a path pattern's trigger.
bool takesForName(const ConvertedPattern &converted)
{
    return converted.isPath ? !converted.trigger.isEmpty() : !converted.nameIndexed;
}

bool takesForNameOfAnyType(const ConvertedPattern &converted)
{
    return converted.dirOnly == Any && takesForName(converted);
}

bool takesPath(const ConvertedPattern &converted)
{
    return converted.isPath;
}

bool takesPathForAnyType(const ConvertedPattern &converted)
{
    return converted.isPath && converted.dirOnly == Any;
}

bool takesForWholePath(const ConvertedPattern &converted)
{
    return converted.isPath ? !converted.rooted : !converted.nameIndexed;
}

bool takesRooted(const ConvertedPattern &converted)
{
    return converted.rooted;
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

enum Kind { NameTriggerFile, NameTriggerDir, PathTraversalFile, PathTraversalDir, PathFile, PathDir, RootedPathFile, RootedPathDir };

const ExpressionKind expressionKinds[] = {
    {takesForNameOfAnyType, nameTriggerFileText},
    {takesForName, nameTriggerDirText},
    {takesPathForAnyType, pathTraversalFileText},
    {takesPath, pathTraversalDirText},
    {takesForWholePath, pathFileText},
    {takesForWholePath, pathDirText},
    {takesRooted, pathFileText},
    {takesRooted, pathDirText},
};

VXS::ExcludeExpression compileKind(int kind, std::span<const ConvertedPattern> patterns, bool caseInsensitive)
{
    return VXS::ExcludeExpression(expressionKinds[kind].text(listsOf(patterns)), caseInsensitive);
}

/**
 * Each pattern compiles on its own, so only the size of a whole list can make an
 * expression fail; such a list is halved until every part fits, so that no valid
 * pattern is lost however long the user's list grows.
 */
void compileInParts(int kind, std::span<const ConvertedPattern> patterns, qsizetype offset, bool caseInsensitive,
    QList<VXS::ExcludeExpression> &expressions, QList<qsizetype> &partBegins, QList<qsizetype> &partEnds)
{
    const VXS::ExcludeExpression expression = compileKind(kind, patterns, caseInsensitive);
    if (expression.isValid()) {
        expressions.append(expression);
        partBegins.append(offset);
        partEnds.append(offset + qsizetype(patterns.size()));
        return;
    }
    if (patterns.size() <= 1) {
        if (!patterns.empty()) {
            warnIgnoredPattern(patterns.front().pattern, expression.errorString(), expression.patternErrorOffset());
        }
        return;
    }
    const std::size_t half = patterns.size() / 2;
    compileInParts(kind, patterns.first(half), offset, caseInsensitive, expressions, partBegins, partEnds);
    compileInParts(kind, patterns.subspan(half), offset + qsizetype(half), caseInsensitive, expressions, partBegins, partEnds);
}

} // namespace

namespace VXS {

ExcludedFiles::ExcludedFiles()
    : _rules(std::make_shared<const CompiledRules>())
    , _clientVersion(Version::version())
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
    QStringList patterns;
    bool success = true;
    for (const QString &path : std::as_const(_excludeFilePaths)) {
        if (!readExcludeFile(path, patterns)) {
            success = false;
        }
    }
    patterns.append(_manualPatterns);
    _allPatterns = patterns;
    prepare();
    return success;
}

bool ExcludedFiles::readExcludeFile(const QString &path, QStringList &patterns) const
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    bool firstLine = true;
    while (!file.atEnd()) {
        QByteArray line = file.readLine();
        // A byte-order mark is no part of the first line, be it a directive or a pattern.
        if (firstLine && line.startsWith("\xEF\xBB\xBF")) {
            line.remove(0, 3);
        }
        firstLine = false;
        line = line.trimmed();
        if (line.startsWith("#!version")) {
            if (!versionDirectiveHolds(line, _clientVersion)) {
                file.readLine();
            }
        }
        if (line.isEmpty() || line.startsWith('#')) {
            continue;
        }
        csync_exclude_expand_escapes(line);
        patterns.append(QString::fromUtf8(line));
    }
    return true;
}

void ExcludedFiles::prepare()
{
    auto rules = std::make_shared<CompiledRules>();
    rules->hasPatterns = !_allPatterns.isEmpty();
    rules->caseInsensitive = Utility::fsCasePreservingButCaseInsensitive();
    rules->nameIndex = ExcludeNameIndex(rules->caseInsensitive);
    rules->rootComponents = ExcludeNameIndex(rules->caseInsensitive);
    QList<ConvertedExcludePattern> converted;
    converted.reserve(_allPatterns.size());
    for (const QString &pattern : std::as_const(_allPatterns)) {
        if (pattern.startsWith(u'\n') || pattern.startsWith(u'\r')) {
            continue;
        }
        ConvertedExcludePattern entry;
        entry.pattern = pattern;
        entry.dirOnly = pattern.endsWith(u'/') ? Dir : Any;
        entry.remove = QStringView(pattern).left(pattern.size() - entry.dirOnly).startsWith(u']') ? Remove : Keep;
        entry.wildcardsMatchSlash = _wildcardsMatchSlash;
        const QStringView rest = patternBody(entry);
        entry.isPath = rest.contains(u'/');

        const QList<GlobToken> tokens = tokenize(rest);
        if (!entry.isPath) {
            const uint flags = (entry.remove == Remove ? AnyRemove : AnyKeep) << entry.dirOnly;
            entry.nameIndexed = _useNameIndex && addToIndex(rules->nameIndex, tokens, flags);
            if (entry.nameIndexed) {
                converted.append(entry);
                continue;
            }
            entry.regex = convertToRegexpSyntax(tokens, Conversion::OneComponent);
            if (isCompilable(entry.regex, pattern)) {
                converted.append(entry);
            }
            continue;
        }

        entry.regex = convertToRegexpSyntax(
            tokens, _wildcardsMatchSlash ? Conversion::WildcardsMatchSlash : Conversion::WildcardsStopAtSlash);
        if (!isCompilable(entry.regex, pattern)) {
            continue;
        }
        // Such a pattern can only match below its own first component.
        const QString &head = tokens.constFirst().text;
        entry.rooted = _useNameIndex && tokens.constFirst().kind == GlobToken::Literal && head.contains(u'/');
        if (entry.rooted) {
            rules->rootComponents.addName(QStringView(head).left(head.indexOf(u'/')), 1);
        }
        const QList<GlobToken> triggerTokens = tokenize(extractBnameTrigger(rest, _wildcardsMatchSlash));
        if (!_useNameIndex || !addToIndex(rules->nameIndex, triggerTokens, AnyTrigger << entry.dirOnly)) {
            entry.trigger = convertToRegexpSyntax(triggerTokens, Conversion::WildcardsMatchSlash);
            if (!isCompilable(entry.trigger, pattern)) {
                continue;
            }
        }
        converted.append(entry);
    }

    rules->nameTriggerRegexFile = compile(NameTriggerFile, converted, rules->caseInsensitive);
    rules->nameTriggerRegexDir = compile(NameTriggerDir, converted, rules->caseInsensitive);
    rules->pathTraversalRegexFile = compile(PathTraversalFile, converted, rules->caseInsensitive);
    rules->pathTraversalRegexDir = compile(PathTraversalDir, converted, rules->caseInsensitive);
    rules->pathRegexFile = compile(PathFile, converted, rules->caseInsensitive);
    rules->pathRegexDir = compile(PathDir, converted, rules->caseInsensitive);
    rules->rootedPathRegexFile = compile(RootedPathFile, converted, rules->caseInsensitive);
    rules->rootedPathRegexDir = compile(RootedPathDir, converted, rules->caseInsensitive);

    const qsizetype parts = rules->nameTriggerRegexFile.expressions.size() + rules->nameTriggerRegexDir.expressions.size()
        + rules->pathTraversalRegexFile.expressions.size() + rules->pathTraversalRegexDir.expressions.size()
        + rules->pathRegexFile.expressions.size() + rules->pathRegexDir.expressions.size()
        + rules->rootedPathRegexFile.expressions.size() + rules->rootedPathRegexDir.expressions.size();
    if (parts > 6) {
        qCDebug(lcExclude) << "The" << converted.size() << "exclude patterns are too many for one expression of each kind,"
                           << "split into" << parts << "expressions";
    }

    const QMutexLocker lock(&_rulesMutex);
    _rules = std::move(rules);
}

std::shared_ptr<const ExcludedFiles::CompiledRules> ExcludedFiles::rules() const
{
    const QMutexLocker lock(&_rulesMutex);
    return _rules;
}

ExcludedFiles::ExpressionParts ExcludedFiles::compile(int kind, const QList<ConvertedExcludePattern> &converted, bool caseInsensitive)
{
    ExpressionParts parts;
    parts.kind = kind;
    for (const ConvertedExcludePattern &entry : converted) {
        if (expressionKinds[kind].takes(entry)) {
            parts.patterns.append(entry);
        }
    }
    // No expression at all when the kind takes no pattern: it could match nothing.
    if (!parts.patterns.isEmpty()) {
        compileInParts(kind, std::span<const ConvertedExcludePattern>(parts.patterns.constData(), parts.patterns.size()), 0,
            caseInsensitive, parts.expressions, parts.partBegins, parts.partEnds);
    }
    return parts;
}

bool ExcludedFiles::PatternMatch::precedes(const PatternMatch &other) const
{
    return matched && (!other.matched || start < other.start || (start == other.start && group < other.group));
}

CSYNC_EXCLUDE_TYPE ExcludedFiles::PatternMatch::reason() const
{
    if (!matched) {
        return CSYNC_EXCLUDE_NONE;
    }
    switch (group) {
    case 0:
        return CSYNC_EXCLUDE_PATTERN;
    case 1:
        return CSYNC_EXCLUDE_REMOVABLE;
    default:
        return CSYNC_EXCLUDE_NONE;
    }
}

/**
 * The match that one expression holding all these expressions' patterns would
 * give: the leftmost one, and of those starting at the same place the one whose
 * group comes first, as alternatives are tried in order.
 */
ExcludedFiles::PatternMatch ExcludedFiles::firstMatch(const ExpressionParts &parts, bool caseInsensitive, QStringView subject) const
{
    PatternMatch best;
    for (qsizetype i = 0; i < parts.expressions.size(); ++i) {
        const ExcludeExpression::Match match = parts.expressions[i].match(subject);
        PatternMatch candidate;
        if (match.status == ExcludeExpression::Match::Abandoned || _matchStepByStep) {
            const ConvertedExcludePattern *patterns = parts.patterns.constData();
            candidate = matchAbandoned(parts.kind, caseInsensitive, patterns + parts.partBegins[i], patterns + parts.partEnds[i], subject);
        } else if (match.status == ExcludeExpression::Match::Matched) {
            candidate.matched = true;
            candidate.start = match.start;
            candidate.group = match.group - 1;
        }
        if (candidate.precedes(best)) {
            best = candidate;
        }
        if (best.matched && best.start == 0 && best.group == 0) {
            break; // nothing can win over it
        }
    }
    return best;
}

/**
 * The engine gave up on an expression: rather than taking that for "no match"
 * for all of its patterns, match them in halves, until the patterns the engine
 * gives up on alone are left, and match those step by step.
 */
ExcludedFiles::PatternMatch ExcludedFiles::matchAbandoned(
    int kind, bool caseInsensitive, const ConvertedExcludePattern *begin, const ConvertedExcludePattern *end, QStringView subject) const
{
    const std::span<const ConvertedExcludePattern> patterns(begin, end);
    if (patterns.size() == 1) {
        {
            const QMutexLocker lock(&_abandonedMutex);
            if (!_abandonedPatterns.contains(begin->pattern) && !_matchStepByStep) {
                _abandonedPatterns.insert(begin->pattern);
                qCInfo(lcExclude) << "The expression engine gave up on the exclude pattern" << begin->pattern
                                  << ", it is matched step by step";
            }
        }
        return matchStepByStep(kind, *begin, caseInsensitive, subject);
    }
    const std::size_t half = patterns.size() / 2;
    PatternMatch best;
    for (const auto &part : {patterns.first(half), patterns.subspan(half)}) {
        PatternMatch candidate;
        const ExcludeExpression expression = _matchStepByStep ? ExcludeExpression() : compileKind(kind, part, caseInsensitive);
        const ExcludeExpression::Match match = expression.match(subject);
        if (match.status == ExcludeExpression::Match::Abandoned || !expression.isValid()) {
            candidate = matchAbandoned(kind, caseInsensitive, part.data(), part.data() + part.size(), subject);
        } else if (match.status == ExcludeExpression::Match::Matched) {
            candidate = {true, match.start, match.group - 1};
        }
        if (candidate.precedes(best)) {
            best = candidate;
        }
    }
    return best;
}

namespace {

/** Where "$" of the expressions matches: at the end, or before a line feed that ends the subject. */
bool isSubjectEnd(QStringView subject, qsizetype position)
{
    return position == subject.size() || (position == subject.size() - 1 && subject[position] == u'\n');
}

} // namespace

/**
 * What an expression of the kind holding only this pattern would match, found
 * without the expression engine: the same start and group.
 */
ExcludedFiles::PatternMatch ExcludedFiles::matchStepByStep(int kind, const ConvertedExcludePattern &converted, bool caseInsensitive, QStringView subject)
{
    const QStringView body = patternBody(converted);
    const bool nameKind = kind == NameTriggerFile || kind == NameTriggerDir;
    PatternMatch result;
    result.group = nameKind && converted.isPath ? 2 : converted.remove;

    Conversion conversion = Conversion::OneComponent;
    QList<GlobToken> tokens;
    if (nameKind && converted.isPath) {
        tokens = tokenize(extractBnameTrigger(body, converted.wildcardsMatchSlash));
        conversion = Conversion::WildcardsMatchSlash;
    } else {
        tokens = tokenize(body);
        if (converted.isPath) {
            conversion = converted.wildcardsMatchSlash ? Conversion::WildcardsMatchSlash : Conversion::WildcardsStopAtSlash;
        }
    }
    const ExcludeGlobMatcher matcher(matcherElements(tokens, conversion), caseInsensitive);
    if (!matcher.isValid()) {
        warnIgnoredPattern(converted.pattern, QStringLiteral("a bracket expression that does not stand on its own"), 0);
        return {};
    }

    if (nameKind) {
        result.matched = matcher.matchesFrom(subject, 0, [subject](qsizetype end) { return isSubjectEnd(subject, end); });
        return result;
    }
    // A directory-only pattern takes a file only as one of its parents.
    const bool parentOnly = converted.dirOnly && (kind == PathFile || kind == RootedPathFile);
    const auto acceptsEnd = [subject, parentOnly](qsizetype end) {
        return (end < subject.size() && subject[end] == u'/') || (!parentOnly && isSubjectEnd(subject, end));
    };
    if (converted.isPath) {
        result.matched = matcher.matchesFrom(subject, 0, acceptsEnd);
        return result;
    }
    // A name pattern matches a component; its match starts at the "/" before it.
    for (qsizetype componentStart = 0; componentStart >= 0;) {
        if (matcher.matchesFrom(subject, componentStart, acceptsEnd)) {
            result.matched = true;
            result.start = componentStart == 0 ? 0 : componentStart - 1;
            return result;
        }
        const qsizetype slash = subject.indexOf(u'/', componentStart);
        componentStart = slash < 0 ? -1 : slash + 1;
    }
    return result;
}

/** What the name index says of one name met in the walk. */
ExcludedFiles::PatternMatch ExcludedFiles::nameIndexMatch(const CompiledRules &rules, QStringView name, bool isDirectory)
{
    uint flags = rules.nameIndex.lookup(name);
    if (!isDirectory) {
        flags &= anyTypeFlags;
    }
    PatternMatch match;
    if (flags != 0) {
        match.matched = true;
        match.group = (flags & (AnyKeep | DirKeep)) ? 0 : (flags & (AnyRemove | DirRemove)) ? 1 : 2;
    }
    return match;
}

/**
 * What the name index says of a whole path: the first component it excludes,
 * found where the whole-path expression would find it (a component's match
 * starts at the "/" before it). The parents of a file are directories.
 */
ExcludedFiles::PatternMatch ExcludedFiles::componentIndexMatch(const CompiledRules &rules, QStringView relativePath, bool isDirectory)
{
    PatternMatch best;
    qsizetype componentStart = 0;
    while (true) {
        qsizetype componentEnd = relativePath.indexOf(u'/', componentStart);
        const bool last = componentEnd < 0;
        if (last) {
            componentEnd = relativePath.size();
        }
        const qsizetype matchStart = componentStart == 0 ? 0 : componentStart - 1;
        if (best.matched && best.start < matchStart) {
            break;
        }
        PatternMatch candidate = nameIndexMatch(rules, relativePath.mid(componentStart, componentEnd - componentStart), isDirectory || !last);
        if (candidate.matched && candidate.group != 2) {
            candidate.start = matchStart;
            if (candidate.precedes(best)) {
                best = candidate;
            }
        }
        if (last) {
            break;
        }
        componentStart = componentEnd + 1;
    }
    return best;
}

CSYNC_EXCLUDE_TYPE ExcludedFiles::traversalPatternMatch(QStringView relativePath, ItemType filetype) const
{
    const CSYNC_EXCLUDE_TYPE builtIn = builtInExclusion(relativePath);
    if (builtIn != CSYNC_EXCLUDE_NONE || !relativePath.isValidUtf16()) {
        return builtIn;
    }
    const std::shared_ptr<const CompiledRules> rules = this->rules();
    if (!rules->hasPatterns) {
        return builtIn;
    }

    const bool isDirectory = filetype == ItemTypeDirectory;
    const QStringView name = fileNameOf(relativePath);
    PatternMatch nameMatch = nameIndexMatch(*rules, name, isDirectory);
    if (!nameMatch.matched || nameMatch.group != 0) {
        const PatternMatch expressionMatch =
            firstMatch(isDirectory ? rules->nameTriggerRegexDir : rules->nameTriggerRegexFile, rules->caseInsensitive, name);
        if (expressionMatch.precedes(nameMatch)) {
            nameMatch = expressionMatch;
        }
    }
    if (!nameMatch.matched || nameMatch.group != 2) {
        return nameMatch.reason();
    }
    // Only a path pattern's trigger fired: now the whole path has to match.
    return firstMatch(isDirectory ? rules->pathTraversalRegexDir : rules->pathTraversalRegexFile, rules->caseInsensitive, relativePath).reason();
}

CSYNC_EXCLUDE_TYPE ExcludedFiles::fullPatternMatch(QStringView relativePath, ItemType filetype) const
{
    const CSYNC_EXCLUDE_TYPE builtIn = builtInExclusion(relativePath);
    if (builtIn != CSYNC_EXCLUDE_NONE || !relativePath.isValidUtf16()) {
        return builtIn;
    }
    const std::shared_ptr<const CompiledRules> rules = this->rules();
    if (!rules->hasPatterns) {
        return builtIn;
    }
    const bool isDirectory = filetype == ItemTypeDirectory;
    PatternMatch match = componentIndexMatch(*rules, relativePath, isDirectory);
    const auto consider = [&](const ExpressionParts &parts) {
        if (match.matched && match.start == 0 && match.group == 0) {
            return; // nothing can win over it
        }
        const PatternMatch expressionMatch = firstMatch(parts, rules->caseInsensitive, relativePath);
        if (expressionMatch.precedes(match)) {
            match = expressionMatch;
        }
    };
    consider(isDirectory ? rules->pathRegexDir : rules->pathRegexFile);
    if (rules->rootComponents.lookup(relativePath.left(relativePath.indexOf(u'/'))) != 0) {
        consider(isDirectory ? rules->rootedPathRegexDir : rules->rootedPathRegexFile);
    }
    return match.reason();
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
    // No device name holds a ".", so the name up to its first "." must be the device name itself.
    static const QLatin1String deviceNames[] = {
        QLatin1String("CON"), QLatin1String("PRN"), QLatin1String("AUX"), QLatin1String("NUL"),
        QLatin1String("COM1"), QLatin1String("COM2"), QLatin1String("COM3"), QLatin1String("COM4"),
        QLatin1String("COM5"), QLatin1String("COM6"), QLatin1String("COM7"), QLatin1String("COM8"),
        QLatin1String("COM9"), QLatin1String("LPT1"), QLatin1String("LPT2"), QLatin1String("LPT3"),
        QLatin1String("LPT4"), QLatin1String("LPT5"), QLatin1String("LPT6"), QLatin1String("LPT7"),
        QLatin1String("LPT8"), QLatin1String("LPT9"), QLatin1String("CLOCK$"),
    };
    const qsizetype dot = filename.indexOf(u'.');
    const QStringView stem = dot < 0 ? filename : filename.first(dot);
    // Every device name is three, four or six characters long: most names need no comparison at all.
    if (stem.size() == 3 || stem.size() == 4 || stem.size() == 6) {
        for (const QLatin1String &device : deviceNames) {
            if (device.size() == stem.size() && stem.compare(device, Qt::CaseInsensitive) == 0) {
                return true;
            }
        }
    }

    static const QLatin1String recycleBin("$Recycle.Bin");
    static const QLatin1String volumeInformation("System Volume Information");
    return (len == recycleBin.size() && filename.compare(recycleBin, Qt::CaseInsensitive) == 0)
        || (len == volumeInformation.size() && filename.compare(volumeInformation, Qt::CaseInsensitive) == 0);
}
