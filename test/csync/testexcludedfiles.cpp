// Which paths the exclude engine leaves out of the sync, and why.

#include "csync/csync_exclude.h"

#include "common/filesystembase.h"

#include "support/logcapture.h"
#include "support/testfiles.h"
#include "support/testmain.h"

#include <array>
#include <QtCore/QLoggingCategory>
#include <QtCore/QRandomGenerator>
#include <QtCore/QTemporaryDir>

#include <atomic>
#include <memory>
#include <thread>

using namespace VXS;
using VXS::Test::writeFile;

Q_DECLARE_METATYPE(CSYNC_EXCLUDE_TYPE)

namespace {

const QString syncRoot = QStringLiteral("/sync/");

bool caseInsensitive()
{
    return Utility::fsCasePreservingButCaseInsensitive();
}

/** Loads one exclude file with this content, as the engine's owner does. */
bool loadExcludeFile(ExcludedFiles &excludes, const QTemporaryDir &dir, const QByteArray &content)
{
    excludes.addExcludeFilePath(writeFile(dir, QStringLiteral("sync-exclude.lst"), content));
    return excludes.reloadExcludeFiles();
}

CSYNC_EXCLUDE_TYPE match(const ExcludedFiles &excludes, const QString &relativePath, bool isDir = false)
{
    return excludes.traversalPatternMatch(relativePath, isDir ? ItemTypeDirectory : ItemTypeFile);
}

bool remoteExcluded(const ExcludedFiles &excludes, const QString &relativePath, bool isDir = false)
{
    return excludes.isExcludedRemote(QString(syncRoot + relativePath), syncRoot, false, isDir ? ItemTypeDirectory : ItemTypeFile);
}

/** The verdict of the tree walk, which meets every parent directory before the path. */
CSYNC_EXCLUDE_TYPE walk(const ExcludedFiles &excludes, const QString &relativePath, bool isDir)
{
    for (qsizetype slash = relativePath.indexOf(u'/'); slash >= 0; slash = relativePath.indexOf(u'/', slash + 1)) {
        const CSYNC_EXCLUDE_TYPE parent = match(excludes, relativePath.left(slash), true);
        if (parent != CSYNC_EXCLUDE_NONE) {
            return parent;
        }
    }
    return match(excludes, relativePath, isDir);
}

/** Lines as an exclude file would give them, loaded in one reload. */
void setPatterns(ExcludedFiles &excludes, const QStringList &patterns)
{
    excludes.clearManualExcludes();
    for (const QString &pattern : patterns) {
        excludes.addManualExclude(pattern);
    }
}

// Patterns that must keep working whatever else the exclude file holds.
const QByteArray workingPatterns = "*.tmp\nbuild/\ndocs/*.pdf\n]*.bak\n";

void verifyWorkingPatterns(const ExcludedFiles &excludes)
{
    QCOMPARE(match(excludes, QStringLiteral("x/a.tmp")), CSYNC_EXCLUDE_PATTERN);
    QCOMPARE(match(excludes, QStringLiteral("build"), true), CSYNC_EXCLUDE_PATTERN);
    QCOMPARE(match(excludes, QStringLiteral("docs/a/b.pdf")), CSYNC_EXCLUDE_PATTERN);
    QCOMPARE(match(excludes, QStringLiteral("a.bak")), CSYNC_EXCLUDE_REMOVABLE);
    QCOMPARE(match(excludes, QStringLiteral("a.txt")), CSYNC_EXCLUDE_NONE);
    QVERIFY(remoteExcluded(excludes, QStringLiteral("build/src/main.c")));
    QVERIFY(remoteExcluded(excludes, QStringLiteral("x/a.bak")));
    QVERIFY(!remoteExcluded(excludes, QStringLiteral("src/main.c")));
}

} // namespace

class TestExcludedFiles : public QObject
{
    Q_OBJECT

    /**
     * The three ways of matching a list: through the name index, by the expressions alone, and step
     * by step (the matcher for patterns the expression engine gives up on), each for every pattern.
     */
    struct EveryMatcher {
        ExcludedFiles indexed;
        ExcludedFiles expressionsOnly;
        ExcludedFiles stepByStep;
        EveryMatcher()
        {
            expressionsOnly._useNameIndex = false;
            stepByStep._useNameIndex = false;
            stepByStep._matchStepByStep = true;
        }
        std::array<ExcludedFiles *, 3> all() { return {&indexed, &expressionsOnly, &stepByStep}; }
    };

    /** What the patterns alone say of a file's name, past the built-in rules the walk applies first. */
    static CSYNC_EXCLUDE_TYPE patternVerdictOnName(const ExcludedFiles &excludes, const QString &name)
    {
        const auto rules = excludes.rules();
        ExcludedFiles::PatternMatch match = ExcludedFiles::nameIndexMatch(*rules, name, false);
        const ExcludedFiles::PatternMatch expressionMatch = excludes.firstMatch(rules->nameTriggerRegexFile, rules->caseInsensitive, name);
        if (expressionMatch.precedes(match)) {
            match = expressionMatch;
        }
        return match.reason();
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The case-insensitive registration must really run case-insensitively.
        QCOMPARE(caseInsensitive(), qEnvironmentVariableIntValue("TESSARYN_TEST_CASE_PRESERVING") != 0);
    }

    void builtInRules_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<CSYNC_EXCLUDE_TYPE>("expected");

        const auto row = [](const char *tag, const QString &path, CSYNC_EXCLUDE_TYPE expected) {
            QTest::newRow(tag) << path << expected;
        };
        // The client's own files.
        row("journal, 9 characters", QStringLiteral(".sync_.db"), CSYNC_EXCLUDE_SILENT);
        row("journal wal", QStringLiteral("sub/.sync_a1b2.db-wal"), CSYNC_EXCLUDE_SILENT);
        row("journal prefix without .db", QStringLiteral(".sync_abc"), CSYNC_EXCLUDE_NONE);
        row("journal prefix, _db", QStringLiteral(".sync_xx_db"), CSYNC_EXCLUDE_NONE);
        row("old journal, other case", QStringLiteral("._SYNC_x.db"), CSYNC_EXCLUDE_SILENT);
        row("csync journal", QStringLiteral(".csync_journal.db"), CSYNC_EXCLUDE_SILENT);
        row("sync-run log", QStringLiteral(".tessarynsync.log.1"), CSYNC_EXCLUDE_SILENT);
        row("sync-run log, other case", QStringLiteral(".TessarynSync.LOG"), CSYNC_EXCLUDE_SILENT);
        row("desktop.ini", QStringLiteral("a/b/DESKTOP.INI"), CSYNC_EXCLUDE_SILENT);
        row("desktop.ini as a directory name", QStringLiteral("desktop.ini/a"), CSYNC_EXCLUDE_NONE);
        // Length of the name only.
        row("254 characters", QString(254, u'x'), CSYNC_EXCLUDE_NONE);
        row("255 characters", QString(255, u'x'), CSYNC_EXCLUDE_NAME_TOO_LONG);
        row("long parent, short name", QString(300, u'x') + QStringLiteral("/a"), CSYNC_EXCLUDE_NONE);
        // Trailing characters.
        row("trailing space", QStringLiteral("a "), CSYNC_EXCLUDE_TRAILING_SPACE);
        row("trailing dot", QStringLiteral("a."), CSYNC_EXCLUDE_INVALID_NAME);
        row("dot dot", QStringLiteral(".."), CSYNC_EXCLUDE_INVALID_NAME);
        row("a single space", QStringLiteral("d/ "), CSYNC_EXCLUDE_NONE);
        row("a single dot", QStringLiteral("d/."), CSYNC_EXCLUDE_NONE);
        row("parent with trailing space", QStringLiteral("a /b"), CSYNC_EXCLUDE_NONE);
        // Reserved names.
        row("con", QStringLiteral("con"), CSYNC_EXCLUDE_INVALID_NAME);
        row("CON.txt", QStringLiteral("x/CON.txt"), CSYNC_EXCLUDE_INVALID_NAME);
        row("lpt9.tar.gz", QStringLiteral("lpt9.tar.gz"), CSYNC_EXCLUDE_INVALID_NAME);
        row("Com1.txt", QStringLiteral("Com1.txt"), CSYNC_EXCLUDE_INVALID_NAME);
        row("Clock$", QStringLiteral("Clock$"), CSYNC_EXCLUDE_INVALID_NAME);
        row("drive C:", QStringLiteral("C:"), CSYNC_EXCLUDE_INVALID_NAME);
        row("$RECYCLE.BIN", QStringLiteral("$RECYCLE.BIN"), CSYNC_EXCLUDE_INVALID_NAME);
        row("System Volume Information", QStringLiteral("system volume information"), CSYNC_EXCLUDE_INVALID_NAME);
        row("CONSOLE", QStringLiteral("CONSOLE"), CSYNC_EXCLUDE_NONE);
        row("COM10", QStringLiteral("COM10"), CSYNC_EXCLUDE_NONE);
        row("nul_x", QStringLiteral("nul_x"), CSYNC_EXCLUDE_NONE);
        row("C:x, by its colon", QStringLiteral("C:x"), CSYNC_EXCLUDE_INVALID_NAME);
        row("1:", QStringLiteral("1:"), CSYNC_EXCLUDE_INVALID_NAME);
        // Characters Windows refuses, anywhere in the path.
        row("colon", QStringLiteral("dir/a:b"), CSYNC_EXCLUDE_INVALID_NAME);
        row("tab in a parent", QStringLiteral("a\tb/c"), CSYNC_EXCLUDE_INVALID_NAME);
        row("backslash", QStringLiteral("a\\b"), CSYNC_EXCLUDE_INVALID_NAME);
        row("pipe", QStringLiteral("a|b"), CSYNC_EXCLUDE_INVALID_NAME);
        row("question mark", QStringLiteral("what?"), CSYNC_EXCLUDE_INVALID_NAME);
        row("NUL character", QStringLiteral("a") + QChar(0) + QStringLiteral("b"), CSYNC_EXCLUDE_INVALID_NAME);
        row("character 31", QStringLiteral("a\x1f"), CSYNC_EXCLUDE_INVALID_NAME);
        row("unicode", QStringLiteral("Äpfel/中文 😀.txt"), CSYNC_EXCLUDE_NONE);
        // Conflict copies.
        row("conflict copy", QStringLiteral("d/report (conflicted copy 2024-03-05 140709).txt"), CSYNC_EXCLUDE_CONFLICT_FILE);
        row("other client's conflict", QStringLiteral("report_conflict-20240305-140709.txt"), CSYNC_EXCLUDE_CONFLICT_FILE);
        row("conflict marker in a parent", QStringLiteral("a (conflicted copy 2024-03-05 140709)/b.txt"), CSYNC_EXCLUDE_NONE);
        row("conflict copy with trailing space", QStringLiteral("r (conflicted copy 2024-03-05 140709).txt "),
            CSYNC_EXCLUDE_TRAILING_SPACE);
    }

    void builtInRules()
    {
        QFETCH(QString, path);
        QFETCH(CSYNC_EXCLUDE_TYPE, expected);

        ExcludedFiles excludes;
        QCOMPARE(match(excludes, path), expected);
        QCOMPARE(match(excludes, path, true), expected);
        QCOMPARE(remoteExcluded(excludes, path), expected != CSYNC_EXCLUDE_NONE);

        // The built-in rules come before any pattern and cannot be switched off.
        excludes.addManualExclude(QStringLiteral("*"));
        if (expected != CSYNC_EXCLUDE_NONE) {
            QCOMPARE(match(excludes, path), expected);
        }
    }

    void reservedWords_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("reserved");
        QTest::newRow("z:") << QStringLiteral("z:") << true;
        QTest::newRow("AUX.") << QStringLiteral("AUX.") << true;
        QTest::newRow("prn.txt") << QStringLiteral("prn.txt") << true;
        QTest::newRow("clock") << QStringLiteral("clock") << false;
        QTest::newRow("ab:") << QStringLiteral("ab:") << false;
        QTest::newRow("ä:") << QStringLiteral("ä:") << false;
        QTest::newRow("LPT") << QStringLiteral("LPT") << false;
        QTest::newRow("conx.txt") << QStringLiteral("conx.txt") << false;
        QTest::newRow("$Recycle.Bin.old") << QStringLiteral("$Recycle.Bin.old") << false;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("Com9") << QStringLiteral("Com9") << true;
        QTest::newRow("COM10") << QStringLiteral("COM10") << false;
        QTest::newRow("clock$.tar.gz") << QStringLiteral("clock$.tar.gz") << true;
        QTest::newRow("notes.con") << QStringLiteral("notes.con") << false;
        QTest::newRow(".nul") << QStringLiteral(".nul") << false;
        QTest::newRow("$recycle.bin") << QStringLiteral("$recycle.bin") << true;
        QTest::newRow("system volume information") << QStringLiteral("system volume information") << true;
    }

    void reservedWords()
    {
        QFETCH(QString, name);
        QFETCH(bool, reserved);
        QCOMPARE(csync_is_windows_reserved_word(name), reserved);
    }

    void escapes_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QByteArray>("expanded");
        QTest::newRow("quotes and hash") << QByteArray("\\\"a\\'b\\#c") << QByteArray("\"a'b#c");
        QTest::newRow("question mark") << QByteArray("a\\?") << QByteArray("a?");
        QTest::newRow("control characters") << QByteArray("\\a\\b\\f\\n\\r\\t\\v") << QByteArray("\a\b\f\n\r\t\v");
        QTest::newRow("two backslashes stay") << QByteArray("a\\\\b") << QByteArray("a\\\\b");
        QTest::newRow("pair is not read again") << QByteArray("\\\\n") << QByteArray("\\\\n");
        QTest::newRow("wildcard escapes stay") << QByteArray("\\*\\[\\]") << QByteArray("\\*\\[\\]");
        QTest::newRow("unknown escape stays") << QByteArray("\\x\\0") << QByteArray("\\x\\0");
        QTest::newRow("trailing backslash") << QByteArray("ab\\") << QByteArray("ab\\");
        QTest::newRow("empty") << QByteArray() << QByteArray();
    }

    void escapes()
    {
        QFETCH(QByteArray, line);
        QFETCH(QByteArray, expanded);
        csync_exclude_expand_escapes(line);
        QCOMPARE(line, expanded);
    }

    void patterns_data()
    {
        QTest::addColumn<QByteArray>("excludeFile");
        QTest::addColumn<bool>("wildcardsMatchSlash");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("isDir");
        QTest::addColumn<CSYNC_EXCLUDE_TYPE>("traversal");
        QTest::addColumn<bool>("wholePathExcluded");

        const auto row = [](const char *tag, const QByteArray &excludeFile, const QString &path, bool isDir,
                             CSYNC_EXCLUDE_TYPE traversal, bool wholePath, bool wildcardsMatchSlash = true) {
            QTest::newRow(tag) << excludeFile << wildcardsMatchSlash << path << isDir << traversal << wholePath;
        };
        const auto P = CSYNC_EXCLUDE_PATTERN;
        const auto R = CSYNC_EXCLUDE_REMOVABLE;
        const auto N = CSYNC_EXCLUDE_NONE;
        const bool dir = true;
        const bool file = false;

        // Name patterns match one component at any depth.
        row("*.tmp top", "*.tmp", QStringLiteral("a.tmp"), file, P, true);
        row("*.tmp deep", "*.tmp", QStringLiteral("x/y/a.tmp"), file, P, true);
        row("*.tmp directory", "*.tmp", QStringLiteral("x/a.tmp"), dir, P, true);
        row("*.tmp other extension", "*.tmp", QStringLiteral("a.tmpx"), file, N, false);
        row("*.tmp below a match", "*.tmp", QStringLiteral("a.tmp/b"), file, N, true);
        row("? is one character", "a?c", QStringLiteral("abc"), file, P, true);
        row("? is not two", "a?c", QStringLiteral("abbc"), file, N, false);
        row("bracket class", "[ab]x", QStringLiteral("bx"), file, P, true);
        row("bracket class miss", "[ab]x", QStringLiteral("cx"), file, N, false);
        row("negated class", "[!ab]x", QStringLiteral("cx"), file, P, true);
        row("negated class miss", "[!ab]x", QStringLiteral("ax"), file, N, false);
        row("escaped ] inside a class", "[\\]]x", QStringLiteral("]x"), file, P, true);
        row("unclosed [ is literal", "a[b", QStringLiteral("a[b"), file, P, true);
        row("regex syntax is literal", "a+b(c){2}$^x", QStringLiteral("a+b(c){2}$^x"), file, P, true);
        row("regex syntax is not regex", "a+b(c){2}$^x", QStringLiteral("aab(c)(c)"), file, N, false);
        row("percent signs are literal", "%2\n]%1", QStringLiteral("%2"), file, P, true);
        row("unicode", "äpfel*", QStringLiteral("d/äpfelmus"), file, P, true);
        row("white space around a line", " \t*.log \r\n", QStringLiteral("a.log"), file, P, true);
        row("byte-order mark before the first line", "\xEF\xBB\xBF*.log", QStringLiteral("a.log"), file, P, true);
        // Directory-only patterns.
        row("build/ directory", "build/", QStringLiteral("x/build"), dir, P, true);
        row("build/ file", "build/", QStringLiteral("build"), file, N, false);
        row("build/ file below", "build/", QStringLiteral("x/build/a.c"), file, N, true);
        row("build/ directory below", "build/", QStringLiteral("build/src"), dir, N, true);
        row("path dir pattern, directory", "docs/private/", QStringLiteral("docs/private"), dir, P, true);
        row("path dir pattern, file", "docs/private/", QStringLiteral("docs/private"), file, N, false);
        row("path dir pattern, file below", "docs/private/", QStringLiteral("docs/private/x.txt"), file, N, true);
        // Deletable matches.
        row("]*.bak", "]*.bak", QStringLiteral("a.bak"), file, R, true);
        row("]cache/ directory", "]cache/", QStringLiteral("cache"), dir, R, true);
        row("]cache/ file", "]cache/", QStringLiteral("cache"), file, N, false);
        row("keep wins over remove", "]*.bak\n*.bak", QStringLiteral("a.bak"), file, P, true);
        row("]docs/*.pdf", "]docs/*.pdf", QStringLiteral("docs/a.pdf"), file, R, true);
        // Path patterns are anchored at the start of the relative path.
        row("docs/*.pdf", "docs/*.pdf", QStringLiteral("docs/b.pdf"), file, P, true);
        row("docs/*.pdf across /", "docs/*.pdf", QStringLiteral("docs/a/b.pdf"), file, P, true);
        row("docs/*.pdf elsewhere", "docs/*.pdf", QStringLiteral("a/docs/b.pdf"), file, N, false);
        row("docs/*.pdf prefix", "docs/*.pdf", QStringLiteral("xdocs/b.pdf"), file, N, false);
        row("docs/*.pdf other name", "docs/*.pdf", QStringLiteral("docs/b.txt"), file, N, false);
        row("docs/*.pdf, no slash match", "docs/*.pdf", QStringLiteral("docs/b.pdf"), file, P, true, false);
        row("docs/*.pdf, no slash match, deep", "docs/*.pdf", QStringLiteral("docs/a/b.pdf"), file, N, false, false);
        row("name pattern, no slash match", "a*b", QStringLiteral("x/aXb"), file, P, true, false);
        row("? and no slash match", "docs?x", QStringLiteral("docs/x"), file, N, false, false);
        row("trigger of dir/foo*bar", "dir/foo*bar", QStringLiteral("dir/foo1/sub/2bar"), file, P, true);
        row("dir/foo*bar needs its prefix", "dir/foo*bar", QStringLiteral("dir/sub/fooYbar"), file, N, false);
        row("trigger fires, path misses", "dir/foo*bar", QStringLiteral("dir/bar"), file, N, false);
        row("plain path pattern", "docs/secret", QStringLiteral("docs/secret"), file, P, true);
        row("plain path pattern, below", "docs/secret", QStringLiteral("docs/secret/x"), file, N, true);
        row("trailing wildcard in path", "logs/run*", QStringLiteral("logs/run-1"), dir, P, true);
        row("trailing wildcard in path, below", "logs/run*", QStringLiteral("logs/run-1/x"), file, N, true);
        // Comments, escapes and the empty line.
        row("comment", "# notes\n\n", QStringLiteral("# notes"), file, N, false);
        row("escaped #", "\\#notes", QStringLiteral("#notes"), file, P, true);
        row("escaped * is literal", "\\*star", QStringLiteral("*star"), file, CSYNC_EXCLUDE_INVALID_NAME, true);
        row("escaped * is not a wildcard", "\\*star", QStringLiteral("xstar"), file, N, false);
        row("escaped [ is literal", "\\[ab]", QStringLiteral("[ab]"), file, P, true);
        row("escaped ? is a wildcard", "\\?x", QStringLiteral("ax"), file, P, true);
        row("escaped quote", "it\\'s", QStringLiteral("it's"), file, P, true);
        // A backslash before "]" escapes nothing outside a class: both stay.
        row("backslash and ] stay", "a\\]b", QStringLiteral("a]b"), file, N, false);
        row("leading ] marks a deletable pattern", "]x", QStringLiteral("x"), file, R, true);
        row("leading ] is no character of the pattern", "]x", QStringLiteral("]x"), file, N, false);
        row("deletable pattern starting with ]", "]]draft", QStringLiteral("]draft"), file, R, true);
        // Case follows the file system.
        row("case", "*.TMP", QStringLiteral("a.tmp"), file, caseInsensitive() ? P : N, caseInsensitive());
        row("case of a path pattern", "Docs/*.pdf", QStringLiteral("docs/a.PDF"), file, caseInsensitive() ? P : N,
            caseInsensitive());
        // A class ends where the expression engine ends it; what follows stays text of this pattern.
        const QByteArray escaping = "\n[\\\\])|(]\n";
        row("bracket text, plain name, longer name", "abc" + escaping, QStringLiteral("abcdef.txt"), file, N, false);
        row("bracket text, plain name", "abc" + escaping, QStringLiteral("d/abc"), file, P, true);
        row("bracket text, wildcard, longer name", "ab?" + escaping, QStringLiteral("abcdef.txt"), file, N, false);
        row("bracket text, wildcard", "ab?" + escaping, QStringLiteral("abc"), file, P, true);
        row("class of a backslash, then text", "[\\\\]x]", QStringLiteral("x]"), file, N, false);
        // No pattern may stop the others from matching, however slow it is to match.
        const QString longName = QString(40, u'a') + QStringLiteral(".tmp");
        const QByteArray manyStars = QByteArray(29, '*') + "/" + QByteArray(44, '*');
        row("stars before a plain suffix", "a*a*a*a*a*a*a*a*b\n*.tmp", longName, file, P, true);
        row("stars after a plain suffix", "*.tmp\na*a*a*a*a*a*a*a*b", longName, file, P, true);
        row("stars beside a wildcard pattern", "a*a*a*a*a*a*a*a*b\n*.t?p", longName, file, P, true);
        row("stars, as a directory", "a*a*a*a*a*a*a*a*b\n*.t?p", longName, dir, P, true);
        row("runs of stars, a directory", "*~\n" + manyStars, QStringLiteral("~a.tmp/dir"), dir, P, true);
        row("runs of stars, below it", "*~\n" + manyStars, QStringLiteral("~a.tmp/dir/.x.swp"), file, P, true);
        // Stars that stop at "/" keep the plain form, which the engine gives up on for a long name.
        const QString longerName = QString(60, u'a') + QStringLiteral(".tmp");
        row("given up, the others still match", "a*a*a*a*a*a*a*a*b/x\n*.t?p", longerName, file, P, true, false);
        row("given up, the others still do not match", "a*a*a*a*a*a*a*a*b/x\n*.t?q", longerName, file, N, false, false);
    }

    void patterns()
    {
        QFETCH(QByteArray, excludeFile);
        QFETCH(bool, wildcardsMatchSlash);
        QFETCH(QString, path);
        QFETCH(bool, isDir);
        QFETCH(CSYNC_EXCLUDE_TYPE, traversal);
        QFETCH(bool, wholePathExcluded);

        QTemporaryDir dir;
        ExcludedFiles excludes;
        QVERIFY(loadExcludeFile(excludes, dir, excludeFile));
        excludes.setWildcardsMatchSlash(wildcardsMatchSlash);

        QCOMPARE(match(excludes, path, isDir), traversal);
        QCOMPARE(remoteExcluded(excludes, path, isDir), wholePathExcluded);

        // A manual pattern behaves as the same line of a file.
        if (!excludeFile.contains('\\') && !excludeFile.contains('\n') && !excludeFile.contains(' ')
            && !excludeFile.startsWith("\xEF\xBB\xBF")) {
            ExcludedFiles manual;
            manual.addManualExclude(QString::fromUtf8(excludeFile));
            manual.setWildcardsMatchSlash(wildcardsMatchSlash);
            QCOMPARE(match(manual, path, isDir), traversal);
        }
    }

    // How a line reads a backslash and a "]", seen on the names themselves. A name
    // holding a backslash is one Windows refuses, which the built-in rules answer
    // before any pattern, so the patterns' own verdict is asked for here, from the
    // name lookups, the expressions and the step-by-step matcher alike.
    void backslashAndClosingBracket_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("name");
        QTest::addColumn<CSYNC_EXCLUDE_TYPE>("verdict");
        const auto P = CSYNC_EXCLUDE_PATTERN;
        const auto R = CSYNC_EXCLUDE_REMOVABLE;
        const auto N = CSYNC_EXCLUDE_NONE;
        QTest::newRow("a\\]b, itself") << QByteArray("a\\]b") << QStringLiteral("a\\]b") << P;
        QTest::newRow("a\\]b, without the backslash") << QByteArray("a\\]b") << QStringLiteral("a]b") << N;
        QTest::newRow("a\\]*, itself and more") << QByteArray("a\\]*") << QStringLiteral("a\\]bc") << P;
        QTest::newRow("a\\qb, any other character") << QByteArray("a\\qb") << QStringLiteral("a\\qb") << P;
        QTest::newRow("[\\]]x, kept") << QByteArray("[\\]]x") << QStringLiteral("]x") << P;
        QTest::newRow("[\\]]x, not x") << QByteArray("[\\]]x") << QStringLiteral("x") << N;
        QTest::newRow("]x, deletable") << QByteArray("]x") << QStringLiteral("x") << R;
        QTest::newRow("]x, not ]x") << QByteArray("]x") << QStringLiteral("]x") << N;
        QTest::newRow("\\]x, not ]x") << QByteArray("\\]x") << QStringLiteral("]x") << N;
        QTest::newRow("\\]x, itself") << QByteArray("\\]x") << QStringLiteral("\\]x") << P;
    }

    void backslashAndClosingBracket()
    {
        QFETCH(QByteArray, line);
        QFETCH(QString, name);
        QFETCH(CSYNC_EXCLUDE_TYPE, verdict);

        QTemporaryDir dir;
        EveryMatcher matchers;
        for (ExcludedFiles *excludes : matchers.all()) {
            QVERIFY(loadExcludeFile(*excludes, dir, line));
            QCOMPARE(patternVerdictOnName(*excludes, name), verdict);
        }
    }

    void versionDirectives_data()
    {
        QTest::addColumn<QByteArray>("directive");
        QTest::addColumn<bool>("nextLineKept");
        QTest::newRow("< older") << QByteArray("#!version < 7.0.0") << false;
        QTest::newRow(">= older") << QByteArray("#!version >= 7.0.0") << true;
        QTest::newRow("== same") << QByteArray("#!version == 7.1.1") << true;
        QTest::newRow("<= same") << QByteArray("#!version <= 7.1.1") << true;
        QTest::newRow("> same") << QByteArray("#!version > 7.1.1") << false;
        QTest::newRow("< newer") << QByteArray("#!version < 7.2.0") << true;
        QTest::newRow("> older, two digits") << QByteArray("#!version > 7.1.0") << true;
        QTest::newRow("== newer") << QByteArray("#!version == 10.0.0") << false;
        QTest::newRow("a part that is no number is 0") << QByteArray("#!version == 7.1.x") << false;
        QTest::newRow("> 7.x.1 reads 7.0.1") << QByteArray("#!version > 7.x.1") << true;
        QTest::newRow("two version parts") << QByteArray("#!version < 7.1") << true;
        QTest::newRow("four version parts") << QByteArray("#!version < 1.0.0.0") << true;
        QTest::newRow("other operator") << QByteArray("#!version ~= 1.0.0") << true;
        QTest::newRow("!= is not an operator") << QByteArray("#!version != 7.1.1") << true;
        QTest::newRow("two spaces") << QByteArray("#!version  < 7.0.0") << true;
        QTest::newRow("no spaces") << QByteArray("#!version<7.0.0") << true;
        QTest::newRow("four parts") << QByteArray("#!version < 7.0.0 x") << true;
        QTest::newRow("trimmed") << QByteArray("  #!version < 7.0.0\t\r") << false;
        QTest::newRow("after a byte-order mark") << QByteArray("\xEF\xBB\xBF#!version < 7.0.0") << false;
        // The skipped line is not read: a directive there drops nothing, an empty line is skipped too.
        QTest::newRow("skipped directive") << QByteArray("#!version < 1.0.0\n#!version < 1.0.0") << true;
        QTest::newRow("skipped empty line") << QByteArray("#!version < 1.0.0\n") << true;
    }

    void versionDirectives()
    {
        QFETCH(QByteArray, directive);
        QFETCH(bool, nextLineKept);

        QTemporaryDir dir;
        ExcludedFiles excludes;
        QVERIFY(loadExcludeFile(excludes, dir, directive + "\nnext\nafter\n"));
        QCOMPARE(match(excludes, QStringLiteral("next")), nextLineKept ? CSYNC_EXCLUDE_PATTERN : CSYNC_EXCLUDE_NONE);
        QCOMPARE(match(excludes, QStringLiteral("after")), CSYNC_EXCLUDE_PATTERN);
    }

    void clientVersionTakesEffectAtTheNextReload()
    {
        QTemporaryDir dir;
        ExcludedFiles excludes;
        QVERIFY(loadExcludeFile(excludes, dir, "#!version < 8.0.0\nold\n"));
        QCOMPARE(match(excludes, QStringLiteral("old")), CSYNC_EXCLUDE_PATTERN);

        excludes.setClientVersion(QVersionNumber(8, 0, 0));
        QCOMPARE(match(excludes, QStringLiteral("old")), CSYNC_EXCLUDE_PATTERN);
        QVERIFY(excludes.reloadExcludeFiles());
        QCOMPARE(match(excludes, QStringLiteral("old")), CSYNC_EXCLUDE_NONE);
    }

    void filesAndManualPatterns()
    {
        QTemporaryDir dir;
        ExcludedFiles excludes;
        const QString first = writeFile(dir, QStringLiteral("first.lst"), "*.one\n");
        const QString second = writeFile(dir, QStringLiteral("second.lst"), "*.two\n");
        excludes.addExcludeFilePath(first);
        excludes.addExcludeFilePath(second);
        excludes.addExcludeFilePath(first);

        // Nothing is read before the first reload: only the built-in rules apply.
        QCOMPARE(match(excludes, QStringLiteral("a.one")), CSYNC_EXCLUDE_NONE);
        QCOMPARE(match(excludes, QStringLiteral("desktop.ini")), CSYNC_EXCLUDE_SILENT);

        QVERIFY(excludes.reloadExcludeFiles());
        QCOMPARE(match(excludes, QStringLiteral("a.one")), CSYNC_EXCLUDE_PATTERN);
        QCOMPARE(match(excludes, QStringLiteral("a.two")), CSYNC_EXCLUDE_PATTERN);

        // Manual patterns are used exactly as given: no trimming, no comments, no escapes.
        excludes.addManualExclude(QStringLiteral("#manual"));
        excludes.addManualExclude(QStringLiteral(" spaced"));
        excludes.addManualExclude(QStringLiteral("\\?q"));
        QCOMPARE(match(excludes, QStringLiteral("#manual")), CSYNC_EXCLUDE_PATTERN);
        QCOMPARE(match(excludes, QStringLiteral(" spaced")), CSYNC_EXCLUDE_PATTERN);
        QCOMPARE(match(excludes, QStringLiteral("spaced")), CSYNC_EXCLUDE_NONE);
        QCOMPARE(match(excludes, QStringLiteral("xq")), CSYNC_EXCLUDE_NONE);

        // A reload reads the files as they are now and keeps the manual patterns.
        writeFile(dir, QStringLiteral("first.lst"), "*.three\n");
        QVERIFY(excludes.reloadExcludeFiles());
        QCOMPARE(match(excludes, QStringLiteral("a.one")), CSYNC_EXCLUDE_NONE);
        QCOMPARE(match(excludes, QStringLiteral("a.three")), CSYNC_EXCLUDE_PATTERN);
        QCOMPARE(match(excludes, QStringLiteral("#manual")), CSYNC_EXCLUDE_PATTERN);

        // A file that cannot be read fails the reload; everything else still applies.
        QVERIFY(QFile::remove(second));
        QVERIFY(!excludes.reloadExcludeFiles());
        QCOMPARE(match(excludes, QStringLiteral("a.two")), CSYNC_EXCLUDE_NONE);
        QCOMPARE(match(excludes, QStringLiteral("a.three")), CSYNC_EXCLUDE_PATTERN);
        QCOMPARE(match(excludes, QStringLiteral("#manual")), CSYNC_EXCLUDE_PATTERN);

        excludes.clearManualExcludes();
        QCOMPARE(match(excludes, QStringLiteral("#manual")), CSYNC_EXCLUDE_NONE);
        QCOMPARE(match(excludes, QStringLiteral("a.three")), CSYNC_EXCLUDE_PATTERN);
    }

    void unreadableExcludeFiles_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("missing") << QStringLiteral("missing");
        QTest::newRow("directory") << QStringLiteral("directory");
    }

    void unreadableExcludeFiles()
    {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        ExcludedFiles excludes;
        excludes.addExcludeFilePath(writeFile(dir, QStringLiteral("good.lst"), workingPatterns));
        const QString bad = dir.filePath(kind);
        if (kind == u"directory") {
            QVERIFY(QDir(dir.path()).mkdir(kind));
        }
        excludes.addExcludeFilePath(bad);
        QVERIFY(!excludes.reloadExcludeFiles());
        verifyWorkingPatterns(excludes);
    }

    // One invalid pattern must not switch off the others (they share expressions).
    void invalidPatternIsDroppedAlone_data()
    {
        QTest::addColumn<QByteArray>("invalid");
        QTest::newRow("reversed range") << QByteArray("[z-a]");
        QTest::newRow("reversed range, deletable directory") << QByteArray("][z-a]/");
        QTest::newRow("reversed range in a path pattern") << QByteArray("dir/x[z-a]");
        QTest::newRow("empty class") << QByteArray("[]");
        QTest::newRow("empty negated class") << QByteArray("a[!]");
        QTest::newRow("quoting inside a class") << QByteArray("[\\Qa]\\E]");
    }

    void invalidPatternIsDroppedAlone()
    {
        QFETCH(QByteArray, invalid);

        QTemporaryDir dir;
        ExcludedFiles excludes;
        Test::LogCapture log;
        QVERIFY(loadExcludeFile(excludes, dir, workingPatterns + invalid + "\n"));
        verifyWorkingPatterns(excludes);
        QVERIFY2(log.count(QStringLiteral("Ignoring the exclude pattern")) == 1, qPrintable(log.dump()));

        ExcludedFiles manual;
        manual.addManualExclude(QString::fromUtf8(invalid));
        for (const QByteArray &line : workingPatterns.split('\n')) {
            if (!line.isEmpty()) {
                manual.addManualExclude(QString::fromUtf8(line));
            }
        }
        verifyWorkingPatterns(manual);
    }

    void hostileExcludeFiles()
    {
        QTemporaryDir dir;
        ExcludedFiles excludes;
        QByteArray content = workingPatterns;
        content += QByteArray("\xff\xfe\x00\x01garbage\x00\n", 13); // invalid UTF-8 and NUL bytes
        content += QByteArray(100000, 'x') + "\n"; // one very long line
        content += "(?P<exclude>.*)\n"; // expression syntax is text here
        content += "\\\n"; // a lone backslash
        for (int i = 0; i < 2000; ++i) {
            content += "pattern" + QByteArray::number(i) + "/*.x\n";
        }
        content += "\n\r\n\n";
        QVERIFY(loadExcludeFile(excludes, dir, content));
        verifyWorkingPatterns(excludes);
        QCOMPARE(match(excludes, QStringLiteral("pattern1999/a/b.x")), CSYNC_EXCLUDE_PATTERN);
        QCOMPARE(match(excludes, QString(100000, u'x')), CSYNC_EXCLUDE_NAME_TOO_LONG);
    }

    // A user's list too long for one expression still excludes by every pattern,
    // with the results one expression of the whole list would give.
    void largePatternList_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("isDir");
        QTest::addColumn<CSYNC_EXCLUDE_TYPE>("expected");
        QTest::addColumn<bool>("remote");

        const CSYNC_EXCLUDE_TYPE byCase = caseInsensitive() ? CSYNC_EXCLUDE_PATTERN : CSYNC_EXCLUDE_NONE;
        // The whole-path test gives the walk's verdict, unless noted.
        const auto row = [](const char *tag, const char *path, bool isDir, CSYNC_EXCLUDE_TYPE expected) {
            QTest::newRow(tag) << QString::fromUtf8(path) << isDir << expected << (expected != CSYNC_EXCLUDE_NONE);
        };
        // Patterns at the start of the list.
        row("name, first line", "a/b.tmp", false, CSYNC_EXCLUDE_PATTERN);
        row("deletable name, start", "a/b.swp", false, CSYNC_EXCLUDE_REMOVABLE);
        // Patterns in the middle.
        row("directory name, middle", "x/build", true, CSYNC_EXCLUDE_PATTERN);
        row("directory name, middle, a file", "x/build", false, CSYNC_EXCLUDE_NONE);
        QTest::newRow("below a directory name, middle") << QStringLiteral("x/build/y.c") << false << CSYNC_EXCLUDE_NONE << true;
        row("path pattern, middle", "docs/a/b.pdf", false, CSYNC_EXCLUDE_PATTERN);
        row("path pattern, middle, elsewhere", "x/docs/b.pdf", false, CSYNC_EXCLUDE_NONE);
        row("deletable directory, middle", "cache", true, CSYNC_EXCLUDE_REMOVABLE);
        // Patterns at the end.
        row("name, last lines", "Secret1.key", false, CSYNC_EXCLUDE_PATTERN);
        row("name, last lines, other case", "secret1.key", false, byCase);
        row("deletable path pattern, last line", "logs/x.log", false, CSYNC_EXCLUDE_REMOVABLE);
        // A deletable pattern at the start and a kept one at the end: kept wins, as in one expression.
        row("kept wins over deletable", "a.bak", false, CSYNC_EXCLUDE_PATTERN);
        row("kept wins over deletable, directory", "a.bak", true, CSYNC_EXCLUDE_PATTERN);
        // Near the generated patterns but not matched by any.
        row("plain file", "src/main.c", false, CSYNC_EXCLUDE_NONE);
        row("generated name, other number", "x.gen99999", false, CSYNC_EXCLUDE_NONE);
        row("generated directory as a file", "generated1", false, CSYNC_EXCLUDE_NONE);
        row("generated path, other parent", "other/out/x", false, CSYNC_EXCLUDE_NONE);
        row("generated name", "x/y.gen5996", false, CSYNC_EXCLUDE_PATTERN);
        row("generated path", "generated1/out", true, CSYNC_EXCLUDE_PATTERN);
        row("generated directory", "y/gen7-a.log", true, CSYNC_EXCLUDE_PATTERN);
    }

    void largePatternList()
    {
        QFETCH(QString, path);
        QFETCH(bool, isDir);
        QFETCH(CSYNC_EXCLUDE_TYPE, expected);
        QFETCH(bool, remote);

        if (!_largeList) {
            loadLargeList();
        }
        QVERIFY2(_largeListProblem.isEmpty(), qPrintable(_largeListProblem));
        for (const ExcludedFiles *engine : {_largeList.get(), _largeListIndexed.get()}) {
            const ExcludedFiles &large = *engine;
            QCOMPARE(match(large, path, isDir), expected);
            QCOMPARE(remoteExcluded(large, path, isDir), remote);

            // The same answers as the known patterns alone give.
            if (!path.contains(QStringLiteral("gen"))) {
                QCOMPARE(match(large, path, isDir), match(*_knownOnly, path, isDir));
                QCOMPARE(remoteExcluded(large, path, isDir), remoteExcluded(*_knownOnly, path, isDir));
            }
        }
    }

    // Patterns the expression engine gives up on on these paths (its backtracking
    // limit) still exclude exactly what they describe, and nothing is reported
    // as ignored.
    void abandonedPatternsStillMatch_data()
    {
        QTest::addColumn<QByteArray>("list");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("isDir");
        QTest::addColumn<CSYNC_EXCLUDE_TYPE>("expected");

        const QString as20(20, u'a');
        const QString as40(40, u'a');
        const QByteArray stars = "a*a*a*a*a*a*a*a*ab*";
        QTest::newRow("matches") << stars + "/x\n" << as20 + QStringLiteral("b") + as40 + QStringLiteral("/x") << false << CSYNC_EXCLUDE_PATTERN;
        QTest::newRow("matches a parent") << stars + "/x\n" << as20 + QStringLiteral("b") + as40 + QStringLiteral("/x/y") << false
                                          << CSYNC_EXCLUDE_PATTERN;
        QTest::newRow("no match") << stars + "/x\n" << as20 + QStringLiteral("c") + as40 + QStringLiteral("/x") << false << CSYNC_EXCLUDE_NONE;
        QTest::newRow("deletable") << QByteArray("]" + stars + "/x\n") << as20 + QStringLiteral("b") + as40 + QStringLiteral("/x") << false
                                   << CSYNC_EXCLUDE_REMOVABLE;
        QTest::newRow("directory only, a directory") << stars + "/x/\n" << as20 + QStringLiteral("b") + as40 + QStringLiteral("/x") << true
                                                     << CSYNC_EXCLUDE_PATTERN;
        QTest::newRow("directory only, a file") << stars + "/x/\n" << as20 + QStringLiteral("b") + as40 + QStringLiteral("/x") << false
                                                << CSYNC_EXCLUDE_NONE;
        QTest::newRow("directory only, below it") << stars + "/x/\n" << as20 + QStringLiteral("b") + as40 + QStringLiteral("/x/y") << false
                                                  << CSYNC_EXCLUDE_PATTERN;
        // The other patterns of the same expression keep working.
        const QByteArray beside = "a*a*a*a*a*a*a*a*b/x\n*.t?p\n";
        QTest::newRow("beside others") << beside << QString(60, u'a') + QStringLiteral(".tmp") << false
                                       << CSYNC_EXCLUDE_PATTERN;
        QTest::newRow("beside others, no match") << beside << QString(61, u'a') + QStringLiteral(".txt")
                                                 << false << CSYNC_EXCLUDE_NONE;
    }

    void abandonedPatternsStillMatch()
    {
        QFETCH(QByteArray, list);
        QFETCH(QString, path);
        QFETCH(bool, isDir);
        QFETCH(CSYNC_EXCLUDE_TYPE, expected);

        QTemporaryDir dir;
        ExcludedFiles excludes;
        QVERIFY(loadExcludeFile(excludes, dir, list));
        // Wildcards that stop at "/" keep the plain expressions the engine backtracks in.
        excludes.setWildcardsMatchSlash(false);
        Test::LogCapture log;
        QCOMPARE(walk(excludes, path, isDir), expected);
        QCOMPARE(excludes.fullPatternMatch(path, isDir ? ItemTypeDirectory : ItemTypeFile), expected);
        QCOMPARE(remoteExcluded(excludes, path, isDir), expected != CSYNC_EXCLUDE_NONE);
        QVERIFY2(log.count(QStringLiteral("Ignoring the exclude pattern")) == 0, qPrintable(log.dump()));
    }

    // A name pattern matches one path component, in the walk and in the whole-path test alike.
    void wholePathAgreesWithTheWalk_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("isDir");
        QTest::addColumn<bool>("excluded");
        const auto row = [](const char *path, bool isDir, bool excluded) {
            QTest::newRow(path) << QString::fromUtf8(path) << isDir << excluded;
        };
        row(".config/app.swf", false, false);
        row("~drafts/notes.tmp", false, false);
        row("~drafts/notes.tmp", true, false);
        row("~notes.tmp", false, true);
        row("a/.x.swp", false, true);
        row(".a/.b/c.swp", false, false);
        row("notes~/a", false, true);
        row("c~d/e", false, false);
        row("x/~$y/z", false, true);
        row("a/b", false, false); // "a[!x]b" must not take the "/"
        row("a/axb", false, false);
        row("d/ayb", false, true);
        row("w/x", true, false); // "w[!.]*x" neither
        row("wyx", true, true);
        // A directory-only name pattern: the directory and everything below it, never a file.
        row("x/build", false, false);
        row("x/build", true, true);
        row("x/build/y.c", false, true);
        row("build.c/x", false, false);
    }

    void wholePathAgreesWithTheWalk()
    {
        QFETCH(QString, path);
        QFETCH(bool, isDir);
        QFETCH(bool, excluded);

        QTemporaryDir dir;
        ExcludedFiles excludes;
        const QByteArray list = "*~\n~$*\n~*.tmp\n]*.~*\n.*.sw?\n.*.*sw?\na[!x]b\nw[!.]*x\nbuild/\n";
        QVERIFY(loadExcludeFile(excludes, dir, list));
        QCOMPARE(walk(excludes, path, isDir) != CSYNC_EXCLUDE_NONE, excluded);
        QCOMPARE(remoteExcluded(excludes, path, isDir), excluded);

        // The matcher for patterns the expression engine gives up on agrees.
        ExcludedFiles stepByStep;
        stepByStep._useNameIndex = false;
        stepByStep._matchStepByStep = true;
        QVERIFY(loadExcludeFile(stepByStep, dir, list));
        QCOMPARE(walk(stepByStep, path, isDir), walk(excludes, path, isDir));
        QCOMPARE(remoteExcluded(stepByStep, path, isDir), excluded);
    }

    // The name lookups give every answer the expressions alone give, and the
    // whole-path test gives the walk's verdict, on random lists and paths.
    void nameIndexMatchesTheExpressions_data()
    {
        QTest::addColumn<quint32>("seed");
        QTest::addColumn<bool>("wildcardsMatchSlash");
        for (quint32 seed = 1; seed <= 4; ++seed) {
            QTest::addRow("seed %u", seed) << seed << true;
            QTest::addRow("seed %u, wildcards stop at /", seed) << seed << false;
        }
    }

    void nameIndexMatchesTheExpressions()
    {
        QFETCH(quint32, seed);
        QFETCH(bool, wildcardsMatchSlash);

        QRandomGenerator random(seed);
        // Few characters, so that names and patterns meet often; with pairs that differ only in case.
        const QStringList characters = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("A"), QStringLiteral("x"),
            QStringLiteral("."), QStringLiteral("~"), QStringLiteral("k"), QStringLiteral("\u212A"), QStringLiteral("ä"),
            QStringLiteral("Ä"), QStringLiteral("😀")};
        const QStringList elements = {QStringLiteral("*"), QStringLiteral("**"), QStringLiteral("?"), QStringLiteral("[ab]"),
            QStringLiteral("[!a]"), QStringLiteral("[a-c]"), QStringLiteral("[!.]"), QStringLiteral("\\*"), QStringLiteral("\\["),
            QStringLiteral("\\\\"), QStringLiteral("[\\]a]"), QStringLiteral("["), QStringLiteral("/"), QStringLiteral("**/")};
        const auto text = [&](int maxLength) {
            QString result;
            for (int n = random.bounded(maxLength + 1); n > 0; --n) {
                result += characters[random.bounded(characters.size())];
            }
            return result;
        };
        const auto randomPattern = [&] {
            QString pattern = random.bounded(4) == 0 ? QStringLiteral("]") : QString();
            // Mostly the simple forms the lookups answer, some with anything else in them.
            switch (random.bounded(5)) {
            case 0:
                pattern += text(3);
                break;
            case 1:
                pattern += QStringLiteral("*") + text(3);
                break;
            case 2:
                pattern += text(3) + QStringLiteral("*") + text(2);
                break;
            default:
                for (int n = 1 + random.bounded(4); n > 0; --n) {
                    pattern += random.bounded(2) ? text(2) : elements[random.bounded(elements.size())];
                }
                break;
            }
            if (random.bounded(4) == 0) {
                pattern += u'/';
            }
            return pattern;
        };
        const auto randomPath = [&] {
            QString path;
            for (int n = 1 + random.bounded(4); n > 0; --n) {
                QString component = text(4);
                if (component.isEmpty() || component.endsWith(u'.')) {
                    component += u'b';
                }
                path += (path.isEmpty() ? QString() : QStringLiteral("/")) + component;
            }
            return path;
        };

        int excludedCount = 0;
        int comparisons = 0;
        for (int round = 0; round < 40; ++round) {
            QStringList patterns;
            for (int n = 1 + random.bounded(30); n > 0; --n) {
                patterns.append(randomPattern());
            }
            EveryMatcher matchers;
            ExcludedFiles &indexed = matchers.indexed;
            ExcludedFiles &expressionsOnly = matchers.expressionsOnly;
            ExcludedFiles &stepByStep = matchers.stepByStep;
            for (ExcludedFiles *excludes : matchers.all()) {
                excludes->setWildcardsMatchSlash(wildcardsMatchSlash);
                setPatterns(*excludes, patterns);
            }
            for (int n = 0; n < 150; ++n) {
                const QString path = randomPath();
                for (const ItemType type : {ItemTypeFile, ItemTypeDirectory}) {
                    const CSYNC_EXCLUDE_TYPE walked = expressionsOnly.traversalPatternMatch(path, type);
                    const CSYNC_EXCLUDE_TYPE whole = expressionsOnly.fullPatternMatch(path, type);
                    const QString context = QStringLiteral("path %1, type %2, patterns %3")
                                                .arg(path, QString::number(type), patterns.join(QStringLiteral(" ")));
                    QVERIFY2(indexed.traversalPatternMatch(path, type) == walked, qPrintable(context));
                    QVERIFY2(indexed.fullPatternMatch(path, type) == whole, qPrintable(context));
                    QVERIFY2(stepByStep.traversalPatternMatch(path, type) == walked, qPrintable(context));
                    QVERIFY2(stepByStep.fullPatternMatch(path, type) == whole, qPrintable(context));
                    QVERIFY2((walk(expressionsOnly, path, type == ItemTypeDirectory) != CSYNC_EXCLUDE_NONE)
                            == (whole != CSYNC_EXCLUDE_NONE),
                        qPrintable(context));
                    excludedCount += whole != CSYNC_EXCLUDE_NONE;
                    ++comparisons;
                }
            }
        }
        // Both answers must come up often enough for the comparison to mean something.
        QVERIFY2(excludedCount > comparisons / 10 && excludedCount < comparisons * 9 / 10,
            qPrintable(QStringLiteral("%1 of %2 excluded").arg(excludedCount).arg(comparisons)));
    }

    void hostilePaths_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("empty") << QString();
        QTest::newRow("slash only") << QStringLiteral("/");
        QTest::newRow("doubled slashes") << QStringLiteral("a//b");
        QTest::newRow("dot components") << QStringLiteral("a/./../b");
        QTest::newRow("group syntax") << QStringLiteral("(P=exclude)+[a]{2}");
        QTest::newRow("very deep") << QStringLiteral("d/").repeated(5000) + QStringLiteral("f");
        QTest::newRow("lone surrogate") << QString(QChar(0xD800));
    }

    void hostilePaths()
    {
        QFETCH(QString, path);
        QTemporaryDir dir;
        ExcludedFiles excludes;
        QVERIFY(loadExcludeFile(excludes, dir, workingPatterns));
        // Nothing here is a pattern match; none of it may crash or be mistaken for one.
        QCOMPARE(match(excludes, path), CSYNC_EXCLUDE_NONE);
        QCOMPARE(match(excludes, path, true), CSYNC_EXCLUDE_NONE);
        QVERIFY(!remoteExcluded(excludes, path));
    }

    void remotePaths_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("excludeHidden");
        QTest::addColumn<bool>("isDir");
        QTest::addColumn<bool>("excluded");
        QTest::newRow(".git, hidden excluded") << QStringLiteral("/sync/.git") << true << true << true;
        QTest::newRow(".git, hidden synced") << QStringLiteral("/sync/.git") << false << true << false;
        QTest::newRow("hidden parent") << QStringLiteral("/sync/a/.cache/b") << true << false << true;
        QTest::newRow("dot inside a name") << QStringLiteral("/sync/a/b.c") << true << false << false;
        QTest::newRow("outside the folder") << QStringLiteral("/other/a") << false << false << true;
        QTest::newRow("name prefix of the folder") << QStringLiteral("/syncx/a") << false << false << true;
        QTest::newRow("the folder itself") << QStringLiteral("/sync") << true << true << false;
        QTest::newRow("trailing slash") << QStringLiteral("/sync/build/") << false << true << true;
        QTest::newRow("below a directory pattern") << QStringLiteral("/sync/x/build/y/z") << false << false << true;
        QTest::newRow("file named like a directory pattern") << QStringLiteral("/sync/x/build") << false << false << false;
        QTest::newRow("other case of the folder") << QStringLiteral("/SYNC/a") << false << false << !caseInsensitive();
        QTest::newRow("other case of a pattern") << QStringLiteral("/sync/a.TMP") << false << false << caseInsensitive();
    }

    void remotePaths()
    {
        QFETCH(QString, path);
        QFETCH(bool, excludeHidden);
        QFETCH(bool, isDir);
        QFETCH(bool, excluded);

        QTemporaryDir dir;
        ExcludedFiles excludes;
        QVERIFY(loadExcludeFile(excludes, dir, workingPatterns));
        QCOMPARE(excludes.isExcludedRemote(path, syncRoot, excludeHidden, isDir ? ItemTypeDirectory : ItemTypeFile), excluded);
    }

    void localPaths_data()
    {
        QTest::addColumn<QString>("relativePath");
        QTest::addColumn<bool>("excludeHidden");
        QTest::addColumn<bool>("excluded");
        // The tree: build/ (directory), build/obj/x.o, buildfile named "build.d/build" (a file),
        // .hidden/inner.txt, keep/a.txt, keep/b.tmp
        QTest::newRow("plain file") << QStringLiteral("keep/a.txt") << true << false;
        QTest::newRow("excluded file") << QStringLiteral("keep/b.tmp") << false << true;
        QTest::newRow("excluded directory") << QStringLiteral("build") << false << true;
        QTest::newRow("inside an excluded directory") << QStringLiteral("build/obj/x.o") << false << true;
        QTest::newRow("file named like a directory pattern") << QStringLiteral("build.d/build") << false << false;
        QTest::newRow("hidden directory, hidden excluded") << QStringLiteral(".hidden") << true << true;
        QTest::newRow("inside a hidden directory") << QStringLiteral(".hidden/inner.txt") << true << true;
        QTest::newRow("inside a hidden directory, synced") << QStringLiteral(".hidden/inner.txt") << false << false;
        // A path that is gone answers like its parent.
        QTest::newRow("gone, parent synced") << QStringLiteral("keep/gone.tmp") << false << false;
        QTest::newRow("gone, parent excluded") << QStringLiteral("build/gone/deeper.c") << false << true;
        QTest::newRow("gone, hidden name") << QStringLiteral("keep/.gone") << true << true;
        QTest::newRow("gone, hidden name, synced") << QStringLiteral("keep/.gone") << false << false;
        QTest::newRow("gone, below a hidden directory") << QStringLiteral(".hidden/gone") << true << true;
        QTest::newRow("gone, whole branch") << QStringLiteral("no/such/branch") << false << false;
    }

    void localPaths()
    {
        QFETCH(QString, relativePath);
        QFETCH(bool, excludeHidden);
        QFETCH(bool, excluded);

        QTemporaryDir listDir;
        QTemporaryDir tree;
        const QString root = tree.path() + u'/';
        for (const auto *dirPath : {"build/obj", "build.d", ".hidden", "keep"}) {
            QVERIFY(QDir(root).mkpath(QString::fromUtf8(dirPath)));
        }
        for (const auto *filePath : {"build/obj/x.o", "build.d/build", ".hidden/inner.txt", "keep/a.txt", "keep/b.tmp"}) {
            writeFile(tree, QString::fromUtf8(filePath), "data");
        }

        ExcludedFiles excludes;
        QVERIFY(loadExcludeFile(excludes, listDir, workingPatterns));
        QCOMPARE(excludes.isExcluded(QString(root + relativePath), root, excludeHidden), excluded);
        QVERIFY(excludes.isExcluded(QDir::cleanPath(root + QStringLiteral("../elsewhere")), root, excludeHidden));
    }

    // The virtual-files rename check asks from another thread while the folder's
    // thread reloads the rules at the start of every run, or changes them.
    void matchesRaceReloadsAndSetters()
    {
        QTemporaryDir listDir;
        QTemporaryDir tree;
        const QString root = tree.path() + u'/';
        writeFile(tree, QStringLiteral("report.tmp"), "data");
        writeFile(tree, QStringLiteral("report.txt"), "data");

        // Every version of the rules excludes *.tmp and build/, none excludes report.txt.
        ExcludedFiles excludes;
        QVERIFY(loadExcludeFile(excludes, listDir, workingPatterns));
        const QString listPath = listDir.filePath(QStringLiteral("sync-exclude.lst"));
        QByteArray longerList = workingPatterns;
        for (int i = 0; i < 300; ++i) {
            longerList += "gen" + QByteArray::number(i) + "*[0-9]?.x\n" + "dir" + QByteArray::number(i) + "/**/y\n";
        }

        std::atomic<bool> stop = false;
        std::atomic<int> wrong = 0;
        std::atomic<int> matches = 0;
        std::thread matcher([&] {
            while (!stop) {
                const bool ok = excludes.isExcluded(QString(root + QStringLiteral("report.tmp")), root, false)
                    && !excludes.isExcluded(QString(root + QStringLiteral("report.txt")), root, false)
                    && match(excludes, QStringLiteral("a/build"), true) == CSYNC_EXCLUDE_PATTERN
                    && !remoteExcluded(excludes, QStringLiteral("docs/report.txt"));
                if (!ok) {
                    ++wrong;
                }
                ++matches;
            }
        });
        for (int round = 0; round < 60; ++round) {
            QVERIFY(VXS::Test::writeFile(listPath, round % 2 ? longerList : workingPatterns));
            QVERIFY(excludes.reloadExcludeFiles());
            excludes.addManualExclude(QStringLiteral("manual%1*.y").arg(round));
            excludes.setWildcardsMatchSlash(round % 3 != 0);
            if (round % 5 == 0) {
                excludes.clearManualExcludes();
            }
        }
        // Let the matcher run at least once against the last rules as well.
        const int seen = matches;
        while (matches < seen + 2) {
            std::this_thread::yield();
        }
        stop = true;
        matcher.join();
        QCOMPARE(wrong.load(), 0);
    }

private:
    /**
     * Known patterns at the start, in the middle and at the end of 6,000 generated
     * ones; loaded once, as it takes a while.
     */
    void loadLargeList()
    {
        const QByteArray first = "*.tmp\n]*.bak\n]*.swp\n";
        const QByteArray middle = "build/\ndocs/*.pdf\n]cache/\n";
        const QByteArray last = "Secret*.key\n*.bak\n]logs/*.log\n";
        QByteArray generated[2];
        for (int i = 0; i < 6000; ++i) {
            const QByteArray n = QByteArray::number(i);
            const QByteArray lines[] = {"*.gen" + n, "generated" + n + "/out*", "]scratch" + n, "gen" + n + "-*.log/"};
            generated[i / 3000] += lines[i % 4] + "\n";
        }

        // The expressions alone hold all of it, which is too much for one of each kind;
        // with the name lookups the rest must still load without warnings.
        const QByteArray content = first + generated[0] + middle + generated[1] + last;
        auto large = std::make_unique<ExcludedFiles>();
        large->_useNameIndex = false;
        QLoggingCategory::setFilterRules(QStringLiteral("sync.csync.exclude.debug=true"));
        Test::LogCapture log;
        const bool loaded = loadExcludeFile(*large, _largeListDir, content);
        QLoggingCategory::setFilterRules(QString());
        if (!loaded || !log.contains(QStringLiteral("split into")) || log.contains(QtWarningMsg, QString())) {
            _largeListProblem = QStringLiteral("the list must load, without warnings, and be too long for one expression:\n")
                + log.dump().left(2000);
        }
        _largeListIndexed = std::make_unique<ExcludedFiles>();
        Test::LogCapture indexedLog;
        if (!loadExcludeFile(*_largeListIndexed, _largeListDir, content) || indexedLog.contains(QtWarningMsg, QString())) {
            _largeListProblem += QStringLiteral("the list must load without warnings:\n") + indexedLog.dump().left(2000);
        }

        _knownOnly = std::make_unique<ExcludedFiles>();
        for (const QByteArray &line : QByteArray(first + middle + last).split('\n')) {
            if (!line.isEmpty()) {
                _knownOnly->addManualExclude(QString::fromUtf8(line));
            }
        }
        _largeList = std::move(large);
    }

    QTemporaryDir _largeListDir;
    std::unique_ptr<ExcludedFiles> _largeList; // the expressions alone
    std::unique_ptr<ExcludedFiles> _largeListIndexed;
    std::unique_ptr<ExcludedFiles> _knownOnly;
    QString _largeListProblem;
};

VX_TEST_MAIN(TestExcludedFiles)
#include "testexcludedfiles.moc"
