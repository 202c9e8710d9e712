/*
 * Turns the stored settings of one sync folder into an object and back, and brings its paths into
 * one form on the way in. Loading goes through the path setters, so text from the settings file
 * meets the same rules as a path from a caller, and saving can write the fields as they stand.
 * Both work in whichever settings group is open, so the caller opens the folder's group first and
 * closes it afterwards. The id is the name of that group and is not among the values written.
 */
#include "folderdefinition.h"

#include "common/syncjournaldb.h"
#include "libsync/configfile.h"
#include "libsync/theme.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QLoggingCategory>
#include <QtCore/QSettings>
#include <QtCore/QUuid>

namespace VXS {

namespace {

    const QString localPathKey = QStringLiteral("localPath");
    const QString journalPathKey = QStringLiteral("journalPath");
    const QString targetPathKey = QStringLiteral("targetPath");
    const QString spaceIdKey = QStringLiteral("spaceId");
    const QString davUrlKey = QStringLiteral("davUrl");
    const QString displayStringKey = QStringLiteral("displayString");
    const QString pausedKey = QStringLiteral("paused");
    const QString deployedKey = QStringLiteral("deployed");
    const QString priorityKey = QStringLiteral("priority");
    const QString virtualFilesModeKey = QStringLiteral("virtualFilesMode");
    const QString legacyVersionKey = QStringLiteral("version");

    Q_LOGGING_CATEGORY(lcFolderDefinition, "gui.folder", QtInfoMsg)

    const QString defaultJournalName = QStringLiteral("journal");

    /**
     * Opening a journal replaces a file that is no database, so a journal path
     * from the settings file that named a user's file, in the folder or beside
     * it, would cost that file: only a journal's own file name in the folder
     * is taken, anything else gives way to the default one.
     */
    QString journalPathInFolder(const QString &path)
    {
        // An empty path passes through without the fallback; FolderMan::validateFolderDefinition
        // later refuses a definition that has none.
        if (path.isEmpty() || SyncJournalDb::isDbName(path)) {
            return path;
        }
        const QString fallback = SyncJournalDb::dbName(defaultJournalName);
        qCWarning(lcFolderDefinition) << "The journal path" << path << "names no journal file in the folder, using" << fallback;
        return fallback;
    }

    /** Only the cloud-files mode has a name of its own; everything else is stored as off. */
    QString modeText(Vfs::Mode mode)
    {
        return mode == Vfs::WindowsCfApi ? QStringLiteral("wincfapi") : QStringLiteral("off");
    }

} // namespace

FolderDefinition::FolderDefinition(const QByteArray &id, const QUrl &davUrl, const QString &spaceId, const QString &displayName)
    : _webDavUrl(davUrl)
    , _spaceId(spaceId)
    , _id(id)
    , _displayName(displayName)
{
}

// The id also serves as the name of a settings group, so the UUID is written without its usual
// braces.
FolderDefinition::FolderDefinition(const QUrl &davUrl, const QString &spaceId, const QString &displayName)
    : FolderDefinition(QUuid::createUuid().toByteArray(QUuid::WithoutBraces), davUrl, spaceId, displayName)
{
}

FolderDefinition FolderDefinition::load(QSettings &settings, const QByteArray &id)
{
    FolderDefinition definition(id, settings.value(davUrlKey).toUrl(), settings.value(spaceIdKey).toString(),
        settings.value(displayStringKey).toString());
    // The setters are used instead of plain assignment: a stored "/home/u/Sync" becomes
    // "/home/u/Sync/", and an unfit journal path is replaced before anyone can open it.
    definition.setLocalPath(settings.value(localPathKey).toString());
    definition.setTargetPath(settings.value(targetPathKey).toString());
    definition.setJournalPath(settings.value(journalPathKey).toString());
    definition._paused = settings.value(pausedKey).toBool();
    definition._deployed = settings.value(deployedKey, false).toBool();
    definition._priority = settings.value(priorityKey, 0).toUInt();
    const QString mode = settings.value(virtualFilesModeKey).toString();
    // Without a stored mode the member keeps its initial value, Vfs::Off.
    if (!mode.isEmpty()) {
        definition._virtualFilesMode = Vfs::modeFromString(mode);
    }
    // Loading can therefore change the settings: the old key is dropped without being read, and it
    // stays where ConfigFile::mayWrite refuses.
    if (settings.contains(legacyVersionKey) && ConfigFile::mayWrite(settings, legacyVersionKey)) {
        settings.remove(legacyVersionKey);
    }
    return definition;
}

void FolderDefinition::save(QSettings &settings, const FolderDefinition &definition)
{
    settings.setValue(localPathKey, definition._localPath);
    settings.setValue(journalPathKey, definition._journalPath);
    settings.setValue(targetPathKey, definition._targetPath);
    // An empty space id is left out, so it does not overwrite one already stored in the group.
    if (!definition._spaceId.isEmpty()) {
        settings.setValue(spaceIdKey, definition._spaceId);
    }
    settings.setValue(davUrlKey, definition._webDavUrl);
    // The derived name is stored, so that it stays the folder's name after a reload.
    settings.setValue(displayStringKey, definition.displayName());
    settings.setValue(pausedKey, definition._paused);
    settings.setValue(deployedKey, definition._deployed);
    settings.setValue(priorityKey, definition._priority);
    settings.setValue(virtualFilesModeKey, modeText(definition._virtualFilesMode));
}

void FolderDefinition::setJournalPath(const QString &path)
{
    const QString inFolder = journalPathInFolder(path);
    if (_journalPath != inFolder) {
        _journalPath = inFolder;
    }
}

QString FolderDefinition::absoluteJournalPath() const
{
    // Worked out anew on each call, so a later setLocalPath moves the journal along:
    // "/home/u/Sync/" with ".sync_journal.db" gives "/home/u/Sync/.sync_journal.db".
    return QDir(_localPath).filePath(_journalPath);
}

void FolderDefinition::setLocalPath(const QString &path)
{
    _localPath = QDir::fromNativeSeparators(path);
    if (!_localPath.endsWith(QLatin1Char('/'))) {
        _localPath.append(QLatin1Char('/'));
    }
}

void FolderDefinition::setTargetPath(const QString &path)
{
    _targetPath = path;
    // The slash at the end goes before the one in front is added, which is what keeps the root
    // intact: "/" becomes empty and then "/" again, while "Documents/" becomes "/Documents".
    if (_targetPath.endsWith(QLatin1Char('/'))) {
        _targetPath.chop(1);
    }
    if (!_targetPath.startsWith(QLatin1Char('/'))) {
        _targetPath.prepend(QLatin1Char('/'));
    }
}

QString FolderDefinition::displayName() const
{
    if (!_displayName.isEmpty()) {
        return _displayName;
    }
    // The root has no last part to serve as a name, so it falls through to the application's name;
    // "/Projects/Plans" gives "Plans".
    if (!_targetPath.isEmpty() && _targetPath != QLatin1String("/")) {
        QString name = QFileInfo(_targetPath).fileName();
        if (name.startsWith(QLatin1Char('/'))) {
            name.remove(0, 1);
        }
        return name;
    }
    return Theme::instance()->appNameGUI();
}

} // namespace VXS
