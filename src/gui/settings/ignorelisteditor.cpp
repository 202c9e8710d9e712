/*
 * Turns exclude files into table rows and rows back into lines. Rows are appended in a fixed
 * order: the built-in patterns, the system's file, the user's file, then what the user adds.
 * Changes stay in the table until the dialog is accepted; slotUpdateLocalIgnoreList() then
 * rewrites the user's file from the rows and has the folders refreshed. readIgnoreFile() and
 * patternLine() must agree on the line syntax, since what one writes the other reads when the
 * dialog is next created.
 */
#include "ignorelisteditor.h"
#include "ui_ignorelisteditor.h"

#include "gui/folders/folder.h"
#include "gui/folders/folderman.h"
#include "gui/scheduling/syncscheduler.h"
#include "gui/widgets/visiblewindowarea.h"

#include "libsync/configfile.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtWidgets/QInputDialog>
#include <QtWidgets/QMessageBox>

namespace VXS {

namespace {
    // Applies to the next pattern line alone. It is kept among that pattern's comment lines, so it
    // is written back and the row is read-only again next time.
    const QString readOnlyMarker = QStringLiteral("#!readonly");
    // The first character of a line, not part of the pattern: "]*.tmp" is shown as "*.tmp" with
    // the second column checked.
    constexpr QChar deletablePrefix = QLatin1Char(']');
    constexpr QChar escapePrefix = QLatin1Char('\\');
    constexpr QChar commentStart = QLatin1Char('#');
    // A class that holds only "]": the exclude engine reads a backslash-escaped "]" inside brackets.
    constexpr QLatin1String literalClosingBracket("[\\]]");

    /** The line as read, without its ending line feed. */
    QString withoutLineFeed(const QByteArray &line)
    {
        return QString::fromUtf8(line.endsWith('\n') ? line.chopped(1) : line);
    }

    void writeLines(QFile &file, const QStringList &lines)
    {
        for (const QString &line : lines) {
            file.write(line.toUtf8() + '\n');
        }
    }

    /** The pattern's line in the user's file. */
    QByteArray patternLine(const QString &pattern, bool deletable)
    {
        // Examples: "*.tmp" with the box checked becomes "]*.tmp"; unchecked, "#a" becomes "\#a"
        // and "]a" becomes "[\]]a". The deletable case is tested first because its prefix already
        // keeps a leading "#" or "]" from being the line's first character.
        QString line = pattern;
        if (deletable) {
            line.prepend(deletablePrefix);
        } else if (pattern.startsWith(commentStart)) {
            // Read back unescaped it would be a comment.
            line.prepend(escapePrefix);
        } else if (pattern.startsWith(deletablePrefix)) {
            // Read back as it stands it would be a deletable pattern without its first character. A
            // backslash before "]" stays a backslash of the pattern, so the "]" goes into a class of its own.
            line.remove(0, 1).prepend(literalClosingBracket);
        }
        return line.toUtf8() + '\n';
    }
}

IgnoreListEditor::IgnoreListEditor(QWidget *parent)
    : QDialog(parent)
    , _ui(new Ui::IgnoreListEditor)
{
    _ui->setupUi(this);
    const ConfigFile config;
    const QString systemFile = config.excludeFile(ConfigFile::SystemScope);
    // Must be set before the first row is added, as addPattern() copies the text into every
    // read-only item.
    _readOnlyTooltip = tr("This entry is provided by the system at '%1' and cannot be modified in this view.")
                           .arg(QDir::toNativeSeparators(systemFile));

    // The journal databases are never synchronised, whatever any file says.
    for (const auto &pattern : {QStringLiteral(".csync_journal.db*"), QStringLiteral("._sync_*.db*"), QStringLiteral(".sync_*.db*")}) {
        addPattern(pattern, false, true, true);
    }
    readIgnoreFile(systemFile, true);
    readIgnoreFile(config.excludeFile(ConfigFile::UserScope), false);

    connect(this, &QDialog::accepted, this, &IgnoreListEditor::slotUpdateLocalIgnoreList);
    connect(_ui->tableWidget, &QTableWidget::itemSelectionChanged, this, &IgnoreListEditor::slotItemSelectionChanged);
    connect(_ui->removePushButton, &QAbstractButton::clicked, this, &IgnoreListEditor::slotRemoveCurrentItem);
    connect(_ui->addPushButton, &QAbstractButton::clicked, this, &IgnoreListEditor::slotAddPattern);
    _ui->removePushButton->setEnabled(false);

    _ui->tableWidget->resizeColumnsToContents();
    // The pattern column takes the spare width, while the second column keeps the width fitted to
    // its content just above.
    _ui->tableWidget->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    _ui->tableWidget->verticalHeader()->setVisible(false);
    // Narrower, the description would wrap into more lines than a window of sensible height holds.
    setMinimumWidth(440);
    keepContentWhole(this);
}

IgnoreListEditor::~IgnoreListEditor()
{
    delete _ui;
}

int IgnoreListEditor::addPattern(const QString &pattern, bool deletable, bool readOnly, bool systemEntry, const QStringList &commentLines)
{
    QTableWidget *table = _ui->tableWidget;
    const int row = table->rowCount();
    table->setRowCount(row + 1);

    auto *patternItem = new QTableWidgetItem(pattern);
    // Hidden data on the first column's item, which writeUserPatterns() uses to rebuild the file.
    // Removing the row therefore removes the pattern's comments with it.
    patternItem->setData(commentLinesRole, commentLines);
    patternItem->setData(systemEntryRole, systemEntry);
    table->setItem(row, 0, patternItem);

    auto *deletableItem = new QTableWidgetItem;
    deletableItem->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
    deletableItem->setCheckState(deletable ? Qt::Checked : Qt::Unchecked);
    table->setItem(row, 1, deletableItem);

    // Read-only and system entry are separate: a marked pattern in the user's file is locked here
    // but still written back, whereas a system entry is skipped on writing.
    if (readOnly) {
        patternItem->setFlags(patternItem->flags() & ~(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable));
        patternItem->setToolTip(_readOnlyTooltip);
        deletableItem->setFlags(deletableItem->flags() & ~Qt::ItemIsEnabled);
    }
    return row;
}

void IgnoreListEditor::readIgnoreFile(const QString &file, bool readOnly)
{
    QFile ignoreFile(file);
    // A file that cannot be opened simply adds no rows.
    if (!ignoreFile.open(QIODevice::ReadOnly)) {
        return;
    }
    QStringList pendingComments;
    bool nextIsReadOnly = readOnly;
    while (!ignoreFile.atEnd()) {
        const QString line = withoutLineFeed(ignoreFile.readLine());
        // Empty lines are collected like comments, so the spacing of the user's file survives a
        // rewrite.
        if (line.isEmpty() || line.startsWith(commentStart)) {
            pendingComments.append(line);
            if (line == readOnlyMarker) {
                nextIsReadOnly = true;
            }
            continue;
        }
        const bool deletable = line.startsWith(deletablePrefix);
        addPattern(deletable ? line.mid(1) : line, deletable, nextIsReadOnly, readOnly, pendingComments);
        pendingComments.clear();
        // Back to the file's default, so that a marker does not carry over to later patterns.
        nextIsReadOnly = readOnly;
    }
    // Kept for the user's file alone, the one that is written again.
    if (!readOnly) {
        _trailingUserLines = pendingComments;
    }
}

void IgnoreListEditor::slotItemSelectionChanged()
{
    const QTableWidgetItem *current = _ui->tableWidget->currentItem();
    // Rows locked by addPattern() have lost the enabled flag, which keeps the button off for them.
    // This is what protects them, as slotRemoveCurrentItem() makes no check of its own.
    _ui->removePushButton->setEnabled(current && (current->flags() & Qt::ItemIsEnabled));
}

void IgnoreListEditor::slotRemoveCurrentItem()
{
    _ui->tableWidget->removeRow(_ui->tableWidget->currentRow());
}

bool IgnoreListEditor::writeUserPatterns(const QString &file) const
{
    QFile userFile(file);
    // Opening empties the file, so from here on its content comes solely from the rows and
    // _trailingUserLines.
    if (!userFile.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return false;
    }
    const QTableWidget *table = _ui->tableWidget;
    for (int row = 0; row < table->rowCount(); ++row) {
        const QTableWidgetItem *patternItem = table->item(row, 0);
        if (patternItem->data(systemEntryRole).toBool()) {
            continue;
        }
        writeLines(userFile, patternItem->data(commentLinesRole).toStringList());
        userFile.write(patternLine(patternItem->text(), table->item(row, 1)->checkState() == Qt::Checked));
    }
    // The lines after the last pattern belong to no row: they are the user's all the same.
    writeLines(userFile, _trailingUserLines);
    userFile.close();
    return true;
}

void IgnoreListEditor::refreshReadyFolders()
{
    FolderMan *folderMan = FolderMan::instance();
    const QList<Folder *> folders = folderMan->folders();
    for (Folder *folder : folders) {
        if (!folder->isReady()) {
            continue;
        }
        // A changed pattern can affect files that did not change themselves. A discovery limited
        // to changes would miss them, so both sides are discovered in full. The folder is queued
        // last, when its journal, excludes and local discovery are prepared.
        folder->journalDb()->forceRemoteDiscoveryNextSync();
        // The engine reports a failed reload in the log; the next run still rediscovers.
        folder->reloadExcludes();
        folder->slotNextSyncFullLocalDiscovery();
        folderMan->scheduler()->enqueueFolder(folder, SyncScheduler::Priority::Low);
    }
}

void IgnoreListEditor::slotUpdateLocalIgnoreList()
{
    const QString userFile = ConfigFile().excludeFile(ConfigFile::UserScope);
    if (!writeUserPatterns(userFile)) {
        QMessageBox::warning(this, tr("Could not open file"), tr("Cannot write changes to '%1'.").arg(userFile), QMessageBox::Ok);
    }
    refreshReadyFolders();
}

void IgnoreListEditor::slotAddPattern()
{
    bool okClicked = false;
    const QString pattern = QInputDialog::getText(this, tr("Add Ignore Pattern"), tr("Add a new ignore pattern:"), QLineEdit::Normal, {}, &okClicked);
    if (!okClicked || pattern.isEmpty()) {
        return;
    }
    // Added at the end, not deletable and editable. In the file it lands after the last pattern
    // and before the trailing comment lines, and cancelling the dialog discards it.
    addPattern(pattern, false, false, false);
    _ui->tableWidget->scrollToBottom();
}

} // namespace VXS
