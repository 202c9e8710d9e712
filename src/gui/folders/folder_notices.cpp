// What a sync folder tells the user on its own: a summary of each run, a new
// item where the user had deselected a folder, and a watcher that cannot be
// relied on.

#include "folder.h"

#include "gui/userprompt.h"

#include "libsync/theme.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QLoggingCategory>

namespace VXS {

namespace {
    Q_LOGGING_CATEGORY(lcFolderNotices, "gui.folder", QtInfoMsg)
}

// Each kind of change gets its own notice, so one run can show several. The first item of a kind
// lends its name and the count covers all of that kind, the named one included.
void Folder::showSyncResultPopup()
{
    if (const auto &item = _syncResult.firstItemNew()) {
        createGuiLog(item->destination(), LogStatus::Added, _syncResult.numNewItems());
    }
    if (const auto &item = _syncResult.firstItemDeleted()) {
        createGuiLog(item->destination(), LogStatus::Removed, _syncResult.numRemovedItems());
    }
    if (const auto &item = _syncResult.firstItemUpdated()) {
        createGuiLog(item->destination(), LogStatus::Updated, _syncResult.numUpdatedItems());
    }
    if (const auto &item = _syncResult.firstItemRenamed()) {
        // Comparing the parent directories tells the two apart: "a/x.txt" to "a/y.txt" is a
        // rename, "a/x.txt" to "b/x.txt" a move. If both name and directory change, it counts as a
        // move. The first item decides the wording for the whole group.
        const bool sameDirectory = QFileInfo(item->_file).path() == QFileInfo(item->_renameTarget).path();
        createGuiLog(item->_file, sameDirectory ? LogStatus::Renamed : LogStatus::Moved, _syncResult.numRenamedItems(), item->_renameTarget);
    }
    if (const auto &item = _syncResult.firstNewConflictItem()) {
        createGuiLog(item->destination(), LogStatus::Conflicted, _syncResult.numNewConflictItems());
    }
    // Both an item to name and a non-zero count are needed, since the text is built from the two
    // together.
    if (const auto &item = _syncResult.firstItemError(); item && _syncResult.numErrorItems() != 0) {
        createGuiLog(item->_file, LogStatus::Failed, _syncResult.numErrorItems());
    }
    qCInfo(lcFolderNotices) << "Folder" << path() << "sync result: " << _syncResult.status();
}

void Folder::createGuiLog(const QString &filePath, LogStatus status, int count, const QString &renameTarget)
{
    // Also keeps the number of other items below from becoming negative.
    if (count <= 0) {
        return;
    }
    const QString file = QDir::toNativeSeparators(filePath);
    // A single item needs its own sentence, because the plural form would speak of 0 others.
    const bool one = count == 1;
    // %n counts the other items, files and folders alike: all but the one named.
    const int others = count - 1;
    QString text;
    switch (status) {
    // In the plural texts tr() fills in %n first, and arg() then puts the file name in place of
    // %1.
    case LogStatus::Removed:
        //: %1 names a file.
        text = one ? tr("%1 has been removed.").arg(file) : tr("%1 and %n other item(s) have been removed.", "", others).arg(file);
        break;
    // Both names go into one arg() call, which replaces them in a single pass; with chained calls,
    // a file name containing "%2" would be taken for a placeholder.
    case LogStatus::Renamed:
        //: %1 and %2 name files.
        text = one ? tr("%1 has been renamed to %2.").arg(file, renameTarget)
                   : tr("%1 has been renamed to %2 and %n other item(s) have been renamed.", "", others).arg(file, renameTarget);
        break;
    case LogStatus::Moved:
        text = one ? tr("%1 has been moved to %2.").arg(file, renameTarget)
                   : tr("%1 has been moved to %2 and %n other item(s) have been moved.", "", others).arg(file, renameTarget);
        break;
    case LogStatus::Added:
        //: %1 names a file.
        text = one ? tr("%1 has been added.").arg(file) : tr("%1 and %n other item(s) have been added.", "", others).arg(file);
        break;
    case LogStatus::Failed:
        text = one ? tr("%1 could not be synced due to an error. See the log for details.").arg(file)
                   : tr("%1 and %n other item(s) could not be synced due to errors. See the log for details.", "", others).arg(file);
        break;
    case LogStatus::Conflicted:
        text = one ? tr("%1 has a sync conflict. Please check the conflict file!").arg(file)
                   : tr("%1 and %n other file(s) have sync conflicts.", "", others).arg(file);
        break;
    case LogStatus::Updated:
        //: %1 names a file.
        text = one ? tr("%1 has been updated.").arg(file) : tr("%1 and %n other item(s) have been updated.", "", others).arg(file);
        break;
    }
    // The text stays empty if the status matches no case above, and then nothing is shown.
    if (!text.isEmpty()) {
        UserPrompt::current().showOptionalTrayMessage(tr("Sync Activity"), text);
    }
}

void Folder::warnOnNewExcludedItem(const SyncJournalFileRecord &record, QStringView path)
{
    // A valid record means the journal already knows the item, so it is not new. The caller looks
    // the record up and passes it in, which saves a second query.
    if (record.isValid()) {
        return;
    }
    const QFileInfo item(_canonicalPath + path);
    // A watcher also reports deletions, and for a path that is gone there is nothing to warn
    // about.
    if (!item.exists()) {
        return;
    }
    bool ok = false;
    const QSet<QString> blockList = _journal.getSelectiveSyncList(SyncJournalDb::SelectiveSyncBlackList, ok);
    // The lookup appends "/" to match the form of the list's entries: a new "Photos" is found as
    // "Photos/". The match is exact, so an item further down, such as "Photos/a.jpg", gives no
    // notice through its parent's entry. A failed read of the list ends here as well, without a
    // notice.
    if (!ok || !blockList.contains(path + QLatin1Char('/'))) {
        return;
    }
    // A file can take the name of a deselected folder and match the same entry, hence the two
    // texts.
    const QString message = item.isDir()
        ? tr("The folder %1 was created but was excluded from synchronization previously. Data inside it will not be synchronized.").arg(item.filePath())
        : tr("The file %1 was created but was excluded from synchronization previously. It will not be synchronized.").arg(item.filePath());
    UserPrompt::current().showOptionalTrayMessage(Theme::instance()->appNameGUI(), message);
}

// Tells the user and changes no state here: hasReliableWatcher() asks the watcher itself, so the
// choice of local discovery does not depend on this slot.
void Folder::slotWatcherUnreliable(const QString &message)
{
    qCWarning(lcFolderNotices) << "Folder watcher for" << path() << "became unreliable:" << message;
    // Shown through showNotice rather than as an optional tray message like the others here, since
    // it concerns how the folder works from now on and not a single item.
    UserPrompt::current().showNotice(Theme::instance()->appNameGUI(),
        tr("Changes in synchronized folders could not be tracked reliably.\n\n"
           "This means that the synchronization client might not upload local changes immediately and will instead only scan for "
           "local changes and upload them occasionally (every two hours by default).\n\n"
           "%1")
            .arg(message));
}

} // namespace VXS
