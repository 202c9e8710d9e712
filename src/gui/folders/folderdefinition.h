#pragma once

#include "gui/tessaryngui_export.h"

#include "common/vfs.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QUrl>

class QSettings;

namespace VXS {

/**
 * The stored description of one sync folder: which remote folder of which
 * space pairs with which local directory, under which id and journal, in which
 * virtual-files mode, and whether the user paused it. The folder manager keeps
 * one settings group per definition, named by its id.
 *
 * The setters keep localPath ending in "/" and targetPath beginning with "/".
 */
class TESSARYN_GUI_EXPORT FolderDefinition
{
public:
    FolderDefinition(const QByteArray &id, const QUrl &davUrl, const QString &spaceId, const QString &displayName);
    /** The same with a new random id. */
    FolderDefinition(const QUrl &davUrl, const QString &spaceId, const QString &displayName);

    /** Reads the definition from the settings' current group, which is named by id. */
    static FolderDefinition load(QSettings &settings, const QByteArray &id);
    /** Writes the definition into the settings' current group. */
    static void save(QSettings &settings, const FolderDefinition &definition);

    QString journalPath() const { return _journalPath; }
    /**
     * Takes a journal's own file name (".sync_<name>.db") in the folder, or
     * nothing; any other path (a user's file, one outside the folder) is logged
     * and the default ".sync_journal.db" taken instead.
     */
    void setJournalPath(const QString &path);
    /** The journal path resolved against the local path: always a file in the folder. */
    QString absoluteJournalPath() const;

    bool paused() const { return _paused; }
    void setPaused(bool paused) { _paused = paused; }

    Vfs::Mode virtualFilesMode() const { return _virtualFilesMode; }
    void setVirtualFilesMode(Vfs::Mode mode) { _virtualFilesMode = mode; }

    QUrl webDavUrl() const { return _webDavUrl; }
    void setWebDavUrl(const QUrl &url) { _webDavUrl = url; }

    QString spaceId() const { return _spaceId; }
    void setSpaceId(const QString &spaceId) { _spaceId = spaceId; }

    QByteArray id() const { return _id; }
    bool isDeployed() const { return _deployed; }

    uint32_t priority() const { return _priority; }
    void setPriority(uint32_t priority) { _priority = priority; }

    QString localPath() const { return _localPath; }
    /** "/" separators and one trailing "/". */
    void setLocalPath(const QString &path);

    QString targetPath() const { return _targetPath; }
    /** One trailing "/" dropped and a leading "/" added; the root stays "/". */
    void setTargetPath(const QString &path);

    /** The stored name, else the last part of the target path, else the application's name. */
    QString displayName() const;

private:
    QString _journalPath;
    bool _paused = false;
    Vfs::Mode _virtualFilesMode = Vfs::Off;
    QUrl _webDavUrl;
    QString _spaceId;
    QByteArray _id;
    QString _displayName;
    QString _localPath;
    QString _targetPath;
    bool _deployed = false;
    uint32_t _priority = 0;
};

} // namespace VXS
