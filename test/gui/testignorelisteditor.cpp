// The ignore-list editor over real exclude files: what it reads and shows, what
// it writes back on OK, and the refresh of real folders on a connected loopback
// account. The program lives beside a system exclude list of its own.

#include "gui/folders/folder.h"
#include "gui/folders/folderman.h"
#include "gui/scheduling/syncscheduler.h"
#include "gui/settings/ignorelisteditor.h"

#include "csync/csync_exclude.h"
#include "libsync/account.h"
#include "libsync/configfile.h"
#include "libsync/syncengine.h"

#include "foldermanfixture.h"
#include "support/logcapture.h"
#include "support/modalanswer.h"
#include "support/screenshot.h"
#include "support/testfiles.h"
#include "support/testmain.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QInputDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTableWidget>

#include <sys/stat.h>

using namespace VXS;
using namespace VXS::Test;

namespace {

// Drives the ignore-list editor through its own widgets and compares the rows it shows and the
// bytes it writes. Patterns are added by answering the real input dialog, and OK is a click on the
// button box. A fixture supplies the folder manager and is started and stopped around each test,
// with the user's exclude file removed first. Tests that refresh folders stop the scheduler, so
// that a queued folder stays in the queue and can be inspected. The unwritable file is tried in an
// unprivileged child process, which reports through its exit code and four lines of output.
constexpr int waitMs = 30000;
// Serves as evidence that folders were refreshed: cancelling must not log it, and OK must log it
// once for the one ready folder.
const QString forcedDiscovery = QStringLiteral("Forcing remote re-discovery by deleting folder Etags");

// A new ConfigFile is asked at each call, so the path is not remembered from an earlier
// configuration directory. The child scenario relies on this and calls it only after setConfDir.
QString userExcludeFile()
{
    return ConfigFile().excludeFile(ConfigFile::UserScope);
}

QTableWidget *tableOf(IgnoreListEditor *editor)
{
    // The lookup goes by object name. Renaming the widget in the form gives null here, and the
    // callers use the result without a check.
    return editor->findChild<QTableWidget *>(QStringLiteral("tableWidget"));
}

QPushButton *buttonOf(IgnoreListEditor *editor, const char *name)
{
    return editor->findChild<QPushButton *>(QLatin1String(name));
}

void pressOk(IgnoreListEditor *editor)
{
    editor->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Ok)->click();
}

/** The patterns in table order, as "pattern|deletable|enabled". */
QStringList rowsOf(IgnoreListEditor *editor)
{
    // Column 0 holds the pattern, column 1 the check box for deletable. Whether the row is enabled
    // is read from column 0, so a deletable pattern of the user reads "scratch/|1|1" and a
    // read-only one "locked*|0|0".
    QStringList rows;
    const QTableWidget *table = tableOf(editor);
    for (int row = 0; row < table->rowCount(); ++row) {
        rows.append(QStringLiteral("%1|%2|%3")
                        .arg(table->item(row, 0)->text())
                        .arg(table->item(row, 1)->checkState() == Qt::Checked ? 1 : 0)
                        .arg(table->item(row, 0)->flags().testFlag(Qt::ItemIsEnabled) ? 1 : 0));
    }
    return rows;
}

/** Answers the input dialog with the text, or cancels it. */
ModalAnswer::Answer typeIntoInputDialog(const std::optional<QString> &text)
{
    // The text is captured by value, because the answer runs later, when the dialog is already
    // open.
    return [text](QWidget *modal) {
        auto *dialog = qobject_cast<QInputDialog *>(modal);
        if (!dialog) {
            // Some other modal window is closed rather than left open, so its event loop ends and
            // the test can fail instead of hanging.
            modal->close();
            return;
        }
        if (text) {
            dialog->setTextValue(*text);
            dialog->accept();
        } else {
            dialog->reject();
        }
    };
}

/** Adds a pattern through the Add button and the input dialog, as a user would. */
bool addThroughDialog(IgnoreListEditor *editor, const std::optional<QString> &text)
{
    // Must exist before the click: the Add button opens a modal dialog, and click() does not
    // return until that has been answered.
    ModalAnswer answer(typeIntoInputDialog(text));
    buttonOf(editor, "addPushButton")->click();
    // True means that the expected dialog came up and was answered, not that a row was added.
    // Cancelling also gives true, so callers check the table themselves.
    return answer.wait() && answer.windowTitle() == QStringLiteral("Add Ignore Pattern");
}

// These three come first in the table and the two system rows follow, so the user's own patterns
// start at row 5. The row numbers and the mid(5) calls in the tests rest on that.
const QStringList builtInRows = {QStringLiteral(".csync_journal.db*|0|0"), QStringLiteral("._sync_*.db*|0|0"), QStringLiteral(".sync_*.db*|0|0")};

} // namespace

// The user's exclude file cannot be written (this child runs unprivileged): the
// box is shown and the ready folder is queued all the same. Prints the box's
// title and text, then the queued priority of the folder.
VX_CHILD_SCENARIO(unwritableExcludeFile)
{
    // Each step that can fail returns a code of its own, from 2 to 7, so the parent's test can
    // tell where the scenario stopped. Zero means that it ran through and the file kept its
    // content.
    QApplication app(argc, argv);
    QTemporaryDir config;
    if (!ConfigFile::setConfDir(config.path())) {
        return 2;
    }
    FolderManFixture fixture;
    if (!fixture.start() || !fixture.connectAccount()) {
        return 3;
    }
    Folder *folder = fixture.addFolder(QStringLiteral("docs"), QStringLiteral("docs-space"));
    if (!QTest::qWaitFor([folder] { return folder->isReady(); }, waitMs)) {
        return 4;
    }
    // Stopped before OK is pressed, so that the queued folder is not taken up before its priority
    // is read.
    fixture.folderMan()->scheduler()->stop();
    const QString userFile = userExcludeFile();
    // Mode 0444 does not hold back root, which is why this runs in an unprivileged child. The
    // content is written first, while the file can still be opened for writing.
    if (!writeFile(userFile, "kept\n") || ::chmod(QFile::encodeName(userFile).constData(), 0444) != 0) {
        return 5;
    }
    IgnoreListEditor editor;
    editor.show();
    QString boxText;
    // Prepared before OK, as the box blocks inside that click. The text is read first, because the
    // box is gone once its button has been pressed.
    ModalAnswer answer(ModalAnswer::lookThen(
        [&boxText](QWidget *modal) {
            if (auto *box = qobject_cast<QMessageBox *>(modal)) {
                boxText = box->text();
            }
        },
        ModalAnswer::clickButton(QDialogButtonBox::Ok)));
    pressOk(&editor);
    if (!answer.wait()) {
        return 6;
    }
    // Empty when the folder is not queued; the output then shows -1, which the parent's check
    // rejects.
    const auto priority = fixture.folderMan()->scheduler()->queuedPriority(folder);
    // The parent expects exactly these four lines. The path is printed separately because it lies
    // in a temporary directory, and the parent needs it to build the expected box text.
    printf("%s\n%s\n%s\n%d\n", qPrintable(answer.windowTitle()), qPrintable(boxText), qPrintable(userFile),
        priority ? int(*priority) : -1);
    fflush(stdout);
    const bool unchanged = readFile(userFile) == "kept\n";
    fixture.stop();
    return unchanged ? 0 : 7;
}

class TestIgnoreListEditor : public QObject
{
    Q_OBJECT

    FolderManFixture _fixture;

    /** The system list beside the program, written by the build: two patterns, one deletable. */
    static QStringList systemRows() { return {QStringLiteral("system-pattern|0|0"), QStringLiteral("system-deletable|1|0")}; }

    /** OK on an editor over the user file of that content; what it wrote. */
    QByteArray saveUnchanged(const QByteArray &userContent)
    {
        // Empty content means that no file is made at all, which is the "no user file" row. If
        // writing fails, the odd return value makes the comparison fail visibly.
        if (!userContent.isEmpty() && !writeFile(userExcludeFile(), userContent)) {
            return "<not written>";
        }
        IgnoreListEditor editor;
        pressOk(&editor);
        return readFile(userExcludeFile());
    }

private Q_SLOTS:
    void init()
    {
        // Removed before the fixture starts, so nothing a previous test or data row saved is read
        // into this one.
        QFile::remove(userExcludeFile());
        QVERIFY(_fixture.start());
    }

    void cleanup() { _fixture.stop(); }

    void showsBuiltInSystemAndUserPatterns()
    {
        VX_WRITE_FILE(userExcludeFile(), "# mine\n]scratch/\n#!readonly\nlocked*\nplain\n");
        IgnoreListEditor editor;
        QCOMPARE(editor.objectName(), QStringLiteral("VXS__IgnoreListEditor"));
        QCOMPARE(editor.windowTitle(), QStringLiteral("Ignored Files Editor"));
        // The file's five lines give three rows. The leading ] becomes the deletable mark,
        // "#!readonly" disables the pattern after it, and "# mine" gets no row but is kept with
        // "scratch/".
        const QStringList userRows{QStringLiteral("scratch/|1|1"), QStringLiteral("locked*|0|0"), QStringLiteral("plain|0|1")};
        QCOMPARE(rowsOf(&editor), builtInRows + systemRows() + userRows);

        const QTableWidget *table = tableOf(&editor);
        const QString tooltip = QStringLiteral("This entry is provided by the system at '%1' and cannot be modified in this view.")
                                    .arg(QDir::toNativeSeparators(ConfigFile().excludeFile(ConfigFile::SystemScope)));
        // One row of each read-only kind: 0 is built in, 3 comes from the system file, 6 is the
        // user's "locked*". All three show the same tooltip, although only row 3 is checked below
        // as a system entry.
        for (int row : {0, 3, 6}) {
            QCOMPARE(table->item(row, 0)->toolTip(), tooltip);
            QVERIFY(!table->item(row, 1)->flags().testFlag(Qt::ItemIsEnabled));
        }
        // The "#!readonly" row belongs to the user: it is no system entry.
        QCOMPARE(table->item(6, 0)->data(IgnoreListEditor::systemEntryRole).toBool(), false);
        QCOMPARE(table->item(3, 0)->data(IgnoreListEditor::systemEntryRole).toBool(), true);
        QCOMPARE(table->item(5, 0)->data(IgnoreListEditor::commentLinesRole).toStringList(), QStringList{QStringLiteral("# mine")});
        QVERIFY(table->item(7, 0)->toolTip().isEmpty());
        QVERIFY(table->item(7, 0)->flags().testFlag(Qt::ItemIsEditable));
        QCOMPARE(table->item(7, 1)->flags(), Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);

        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        QVERIFY(!saveScreenshot(&editor, QStringLiteral("editor")).isEmpty());

        // Remove follows the row the user clicks: never for read-only rows.
        QPushButton *remove = buttonOf(&editor, "removePushButton");
        // Clicks the middle of the cell in the viewport's coordinates. The window has to be shown
        // first, so that the rows are laid out.
        const auto clickRow = [table = tableOf(&editor)](int row) {
            QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualItemRect(table->item(row, 0)).center());
        };
        QVERIFY(!remove->isEnabled());
        for (int readOnlyRow : {0, 3, 6}) {
            clickRow(readOnlyRow);
            QVERIFY(!remove->isEnabled());
        }
        clickRow(7);
        QVERIFY(remove->isEnabled());
        clickRow(5);
        // click() does nothing on a disabled button, so the shorter list below also proves that
        // row 5 had enabled it.
        remove->click();
        QCOMPARE(rowsOf(&editor).mid(5), (QStringList{QStringLiteral("locked*|0|0"), QStringLiteral("plain|0|1")}));
    }

    void roundTrip_data()
    {
        QTest::addColumn<QByteArray>("userContent");
        QTest::addColumn<QByteArray>("written");
        // Every line is the user's: comments travel with their pattern, those after the last one stay last.
        QTest::newRow("comments travel with their pattern")
            << QByteArray("#!version < 3.0\n\n# old builds\n]*.bak\n#!readonly\nfixed.txt\n\\#literal\nplain\n# after the last\n\n")
            << QByteArray("#!version < 3.0\n\n# old builds\n]*.bak\n#!readonly\nfixed.txt\n\\#literal\nplain\n# after the last\n\n");
        // Only a ] at the very start of a line marks a pattern as deletable. "[\]]kept" starts
        // with [ and is not marked, "]]gone" is the deletable pattern "]gone", and the ] inside
        // "a\]b" has no special role.
        QTest::newRow("] in a class, deletable ], backslash and ]")
            << QByteArray("[\\]]kept\n]]gone\na\\]b\n") << QByteArray("[\\]]kept\n]]gone\na\\]b\n");
        // The one row whose bytes change: the editor ends the last line with a line feed.
        QTest::newRow("last line without line feed") << QByteArray("a\n]b c") << QByteArray("a\n]b c\n");
        QTest::newRow("carriage return stays in the line") << QByteArray("dos\r\n") << QByteArray("dos\r\n");
        QTest::newRow("only comments") << QByteArray("# nothing\n\n") << QByteArray("# nothing\n\n");
        QTest::newRow("no user file") << QByteArray() << QByteArray();
        QTest::newRow("utf-8") << QByteArray("\xc3\xa4nderung*\n") << QByteArray("\xc3\xa4nderung*\n");
    }
    void roundTrip()
    {
        QFETCH(QByteArray, userContent);
        QFETCH(QByteArray, written);
        QCOMPARE(saveUnchanged(userContent), written);
    }

    void addedPatternsAreWrittenAndReadBack()
    {
        IgnoreListEditor editor;
        QVERIFY(addThroughDialog(&editor, QStringLiteral("#hashed")));
        QVERIFY(addThroughDialog(&editor, QStringLiteral(" spaced ")));
        // Meant to be deletable. Its line then starts with ], so the # is no longer first and
        // needs no escape, unlike "#hashed", which would be read back as a comment without one.
        QVERIFY(addThroughDialog(&editor, QStringLiteral("#deletable")));
        // Nothing for an empty text or a cancelled dialog.
        QVERIFY(addThroughDialog(&editor, QString()));
        QVERIFY(addThroughDialog(&editor, std::nullopt));
        QTableWidget *table = tableOf(&editor);
        QCOMPARE(table->rowCount(), 5 + 3);
        table->item(7, 1)->setCheckState(Qt::Checked);
        pressOk(&editor);
        QCOMPARE(readFile(userExcludeFile()), QByteArray("\\#hashed\n spaced \n]#deletable\n"));

        // The escaped pattern reads back with its escape, and is written the same way again.
        IgnoreListEditor again;
        QCOMPARE(rowsOf(&again).mid(5), (QStringList{QStringLiteral("\\#hashed|0|1"), QStringLiteral(" spaced |0|1"), QStringLiteral("#deletable|1|1")}));
        pressOk(&again);
        // The backslash is already part of the pattern when it is read, so saving must not add a
        // second one.
        QCOMPARE(readFile(userExcludeFile()), QByteArray("\\#hashed\n spaced \n]#deletable\n"));
    }

    void patternStartingWithBracketKeepsItsMeaning()
    {
        VX_WRITE_FILE(userExcludeFile(), "# trailing notes follow\nfirst\n# the end\n");
        IgnoreListEditor editor;
        QVERIFY(addThroughDialog(&editor, QStringLiteral("]draft")));
        QVERIFY(addThroughDialog(&editor, QStringLiteral("]scratch")));
        // Row 5 is "first" from the file and row 6 "]draft", so this marks "]scratch" and leaves
        // "]draft" as a pattern that is not deletable.
        tableOf(&editor)->item(7, 1)->setCheckState(Qt::Checked);
        pressOk(&editor);
        // Written as it was typed, "]draft" would come back as a deletable "draft". The class [\]]
        // matches a single ], which keeps the meaning and moves the ] from the start of the line.
        // "]scratch" gets the mark in front of its own bracket. Both go before the closing
        // comment, which stays last.
        QCOMPARE(readFile(userExcludeFile()), QByteArray("# trailing notes follow\nfirst\n[\\]]draft\n]]scratch\n# the end\n"));

        // The exclude engine reads the file as the user typed it: "]draft" kept out, "]scratch" deletable.
        ExcludedFiles excludes;
        excludes.addExcludeFilePath(userExcludeFile());
        QVERIFY(excludes.reloadExcludeFiles());
        QCOMPARE(excludes.traversalPatternMatch(u"]draft", ItemTypeFile), CSYNC_EXCLUDE_PATTERN);
        // The names without the bracket must not match. They would if the engine took the
        // pattern's own ] for the deletable mark.
        QCOMPARE(excludes.traversalPatternMatch(u"draft", ItemTypeFile), CSYNC_EXCLUDE_NONE);
        QCOMPARE(excludes.traversalPatternMatch(u"]scratch", ItemTypeFile), CSYNC_EXCLUDE_REMOVABLE);
        QCOMPARE(excludes.traversalPatternMatch(u"scratch", ItemTypeFile), CSYNC_EXCLUDE_NONE);

        // The editor reads the same rows back and writes the same file again.
        IgnoreListEditor again;
        QCOMPARE(rowsOf(&again).mid(5), (QStringList{QStringLiteral("first|0|1"), QStringLiteral("[\\]]draft|0|1"), QStringLiteral("]scratch|1|1")}));
        pressOk(&again);
        QCOMPARE(readFile(userExcludeFile()), QByteArray("# trailing notes follow\nfirst\n[\\]]draft\n]]scratch\n# the end\n"));
    }

    void cancelWritesNothing()
    {
        VX_WRITE_FILE(userExcludeFile(), "kept\n");
        LogCapture log;
        IgnoreListEditor editor;
        // The pattern is in the editor's table by now, so the unchanged file shows that Cancel
        // drops it.
        QVERIFY(addThroughDialog(&editor, QStringLiteral("added")));
        editor.findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Cancel)->click();
        QCOMPARE(readFile(userExcludeFile()), QByteArray("kept\n"));
        QVERIFY(!log.contains(forcedDiscovery));
    }

    void okRefreshesOnlyReadyFolders()
    {
        // The engine takes up the user's list when it exists as the folder is made.
        VX_WRITE_FILE(userExcludeFile(), "placeholder\n");
        QVERIFY(_fixture.connectAccount());
        Folder *ready = _fixture.addFolder(QStringLiteral("ready"), QStringLiteral("ready-space"));
        QVERIFY(QTest::qWaitFor([ready] { return ready->isReady(); }, waitMs));
        SyncScheduler *scheduler = _fixture.folderMan()->scheduler();
        // The folder's first run empties the queue; later ones wait.
        scheduler->start();
        // An empty queue alone is not enough, since the folder may have left it and still be
        // syncing. Both conditions must hold before the scheduler is stopped, or the folder's own
        // run would blur the counts below.
        QVERIFY(QTest::qWaitFor([&] { return scheduler->queueSize() == 0 && !ready->isSyncRunning(); }, waitMs));
        scheduler->stop();
        // The same question is asked again after OK and must then be answered with yes, which
        // shows that the running engine took up the new pattern without being made anew.
        QVERIFY(!ready->syncEngine()->wouldBeExcluded(QString(ready->path() + QStringLiteral("newly.ignored")), ItemTypeFile));
        const qsizetype queuedBefore = scheduler->queueSize();
        QVERIFY(!scheduler->queuedPriority(ready));

        IgnoreListEditor editor;
        QVERIFY(addThroughDialog(&editor, QStringLiteral("newly.ignored")));
        // A folder whose virtual-files layer has not reported its start yet.
        Folder *starting = _fixture.addFolder(QStringLiteral("starting"), QStringLiteral("starting-space"));
        QVERIFY(starting && !starting->isReady());
        // Capturing starts after the second folder was added, so the single message counted below
        // can only come from pressing OK.
        LogCapture log;
        pressOk(&editor);
        QCOMPARE(scheduler->queuedPriority(ready), SyncScheduler::Priority::Low);
        QVERIFY(!scheduler->queuedPriority(starting));
        // The queue grows by exactly one: the ready folder is queued and the one still starting is
        // left out.
        QCOMPARE(scheduler->queueSize(), queuedBefore + 1);
        QCOMPARE(log.count(forcedDiscovery), 1);
        QVERIFY(!ready->sinceFullLocalDiscovery());
        QVERIFY(ready->syncEngine()->wouldBeExcluded(QString(ready->path() + QStringLiteral("newly.ignored")), ItemTypeFile));
    }

    void unwritableFileShowsTheBoxAndStillRefreshes()
    {
        // The name must match the VX_CHILD_SCENARIO above. A failure shows the child's error
        // output, and the exit code tells which step gave up.
        const auto outcome = ChildProcess::runUnprivileged(QStringLiteral("unwritableExcludeFile"));
        QVERIFY2(outcome.started && !outcome.crashed && outcome.exitCode == 0, outcome.standardError.constData());
        const QList<QByteArray> lines = outcome.standardOutput.trimmed().split('\n');
        QCOMPARE(lines.size(), 4);
        QCOMPARE(lines.at(0), QByteArray("Could not open file"));
        // The third line is the path as the child saw it, so the message can be compared in full
        // although the directory differs on each run.
        QCOMPARE(lines.at(1), QStringLiteral("Cannot write changes to '%1'.").arg(QString::fromUtf8(lines.at(2))).toUtf8());
        // The priority printed as a number. An unqueued folder would give -1, so the 0 shows that
        // the refresh went on after the file could not be written.
        QCOMPARE(lines.at(3), QByteArray("0"));
    }
};

VX_TEST_MAIN(TestIgnoreListEditor)
#include "testignorelisteditor.moc"
