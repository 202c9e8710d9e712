// ExcludedFiles: the exclude-list engine, and its match results CSYNC_EXCLUDE_TYPE.
#pragma once

#include "csync.h"
#include "excludeexpression.h"
#include "excludenameindex.h"
#include "common/tessaryncsynclib.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QMutex>
#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QStringView>
#include <QtCore/QVersionNumber>

#include <memory>

/**
 * Why a path is left out of the sync. The exclude engine produces NONE to
 * NAME_TOO_LONG and CONFLICT_FILE; discovery uses the others for reasons it
 * finds itself, so the numbers are shared with it.
 */
enum CSYNC_EXCLUDE_TYPE {
    CSYNC_EXCLUDE_NONE = 0,
    CSYNC_EXCLUDE_SILENT = 1,
    CSYNC_EXCLUDE_REMOVABLE = 2,
    CSYNC_EXCLUDE_PATTERN = 3,
    CSYNC_EXCLUDE_INVALID_NAME = 4,
    CSYNC_EXCLUDE_TRAILING_SPACE = 5,
    CSYNC_EXCLUDE_NAME_TOO_LONG = 6,
    CSYNC_EXCLUDE_HIDDEN = 7,
    CSYNC_EXCLUDE_STAT_FAILED = 8,
    CSYNC_EXCLUDE_CONFLICT_FILE = 9,
    CSYNC_EXCLUDE_NOT_ENCODABLE = 10,
    CSYNC_EXCLUDE_SERVER_FORBIDDEN = 11,
    CSYNC_EXCLUDE_REPORTED = 12,
};

class TestExcludedFiles;

namespace VXS {

/** An active exclude pattern converted, with what decides the expressions it joins. */
struct ConvertedExcludePattern
{
    QString pattern;
    QString regex; // the whole pattern; for a name pattern it never matches "/"
    QString trigger; // path patterns only, empty when the name index holds it
    int dirOnly = 0;
    int remove = 0;
    bool isPath = false;
    bool nameIndexed = false; // a name pattern the name index answers
    bool rooted = false; // a path pattern whose first component is plain text
    bool wildcardsMatchSlash = true; // how a path pattern's wildcards were converted
};

/**
 * Decides which paths of a sync folder the client leaves alone: built-in rules
 * first, then the patterns of the exclude files and the manual patterns.
 *
 * Plain names and "prefix*suffix" patterns are answered from hash lookups;
 * all other patterns are compiled into a few alternations so that the walk over
 * a large tree mostly tests one name against one expression. A list too large
 * for one expression of a kind is spread over several, which together give the
 * same results. Matching is const and may run on any thread, also while a
 * reload or a setter runs on the owner's thread: it uses the compiled rules as
 * they were when it began, and a reload replaces them as a whole. Setters and
 * reloads come from one thread at a time.
 */
class TESSARYN_CSYNC_EXPORT ExcludedFiles : public QObject
{
    Q_OBJECT
public:
    ExcludedFiles();
    ~ExcludedFiles() override;

    /** The file is read at the next reloadExcludeFiles(); adding a path twice stores it once. */
    void addExcludeFilePath(const QString &path);

    /** A pattern given by code, used as it stands (no escapes, comments or directives). */
    void addManualExclude(const QString &pattern);
    void clearManualExcludes();

    /** Whether "*" and "?" also match "/"; true unless set otherwise. */
    void setWildcardsMatchSlash(bool onoff);

    /** The version "#!version" lines compare against; takes effect at the next reload. */
    void setClientVersion(const QVersionNumber &version);

    /**
     * The reason for excluding one entry met while walking the tree, whose parents
     * have all been tested already. Only the name is matched unless a path pattern
     * could apply to it.
     */
    CSYNC_EXCLUDE_TYPE traversalPatternMatch(QStringView relativePath, ItemType filetype) const;

    /**
     * True when a remote path is excluded. basePath is the sync folder's path and
     * ends with "/"; a path outside it is excluded. Every component is tested.
     */
    bool isExcludedRemote(QStringView filePath, QStringView basePath, bool excludeHidden, ItemType filetype) const;

    /**
     * True when a local absolute path is excluded. A path that does not exist is
     * excluded exactly when its parent is.
     */
    bool isExcluded(QStringView filePath, QStringView basePath, bool excludeHidden) const;

public Q_SLOTS:
    /** Reads all exclude files again; false when at least one could not be opened. */
    bool reloadExcludeFiles();

private:
    friend class ::TestExcludedFiles;

    /** One kind of expression: the patterns it takes and the parts they are compiled into. */
    struct ExpressionParts
    {
        int kind = 0;
        QList<ConvertedExcludePattern> patterns;
        QList<ExcludeExpression> expressions;
        // expressions[i] holds patterns[partBegins[i] .. partEnds[i]); a pattern too
        // large for any expression is in none
        QList<qsizetype> partBegins;
        QList<qsizetype> partEnds;
    };

    /** Where and why an expression matched: its start, and its group (0 exclude, 1 remove, 2 trigger). */
    struct PatternMatch
    {
        bool matched = false;
        qsizetype start = 0;
        int group = 2;
        bool precedes(const PatternMatch &other) const;
        CSYNC_EXCLUDE_TYPE reason() const;
    };

    /** What a match reads: built from the patterns by a reload or a setter, then never changed. */
    struct CompiledRules
    {
        bool hasPatterns = false;
        bool caseInsensitive = false;
        // Each holds one expression unless the patterns exceed the size one can have.
        ExpressionParts nameTriggerRegexFile;
        ExpressionParts nameTriggerRegexDir;
        ExpressionParts pathTraversalRegexFile;
        ExpressionParts pathTraversalRegexDir;
        ExpressionParts pathRegexFile;
        ExpressionParts pathRegexDir;
        ExcludeNameIndex nameIndex;
        // Path patterns with a plain first component, tested only on paths that start with one of them.
        ExpressionParts rootedPathRegexFile;
        ExpressionParts rootedPathRegexDir;
        ExcludeNameIndex rootComponents;
    };

    CSYNC_EXCLUDE_TYPE fullPatternMatch(QStringView relativePath, ItemType filetype) const;
    bool readExcludeFile(const QString &path, QStringList &patterns) const;
    void prepare();
    std::shared_ptr<const CompiledRules> rules() const;
    static ExpressionParts compile(int kind, const QList<ConvertedExcludePattern> &converted, bool caseInsensitive);
    PatternMatch firstMatch(const ExpressionParts &parts, bool caseInsensitive, QStringView subject) const;
    PatternMatch matchAbandoned(
        int kind, bool caseInsensitive, const ConvertedExcludePattern *begin, const ConvertedExcludePattern *end, QStringView subject) const;
    static PatternMatch matchStepByStep(int kind, const ConvertedExcludePattern &converted, bool caseInsensitive, QStringView subject);
    static PatternMatch nameIndexMatch(const CompiledRules &rules, QStringView name, bool isDirectory);
    static PatternMatch componentIndexMatch(const CompiledRules &rules, QStringView relativePath, bool isDirectory);

    QSet<QString> _excludeFilePaths;
    QStringList _manualPatterns;
    QStringList _allPatterns;

    // Replaced as a whole, so that a match on another thread keeps the rules it began with.
    mutable QMutex _rulesMutex;
    std::shared_ptr<const CompiledRules> _rules;

    bool _wildcardsMatchSlash = true;
    QVersionNumber _clientVersion;

    // Off only to compare the lookups with the expressions alone.
    bool _useNameIndex = true;

    // On only to compare the step-by-step matching with the expressions.
    bool _matchStepByStep = false;

    // A pattern the expression engine gave up on is reported once.
    mutable QMutex _abandonedMutex;
    mutable QSet<QString> _abandonedPatterns;
};

} // namespace VXS

/** Expands the backslash escapes of an exclude-file line in place. */
TESSARYN_CSYNC_EXPORT void csync_exclude_expand_escapes(QByteArray &input);

/** True for drive names ("C:"), device names ("con", "Com1.txt") and system folder names. */
TESSARYN_CSYNC_EXPORT bool csync_is_windows_reserved_word(QStringView filename);
