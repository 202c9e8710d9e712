/*
 * Copies each file listed in a recall file to a marked, time-stamped name beside it. Each line is
 * resolved against the recall file's own directory, checked against that directory and the sync
 * root, and looked up in the journal before recallCopyName supplies the target. A line that fails
 * a check is logged and skipped, so the rest of the list still runs.
 */
#include "vornrecallfeature.h"

#include "theme.h"

#include "common/asserts.h"
#include "common/filesystembase.h"
#include "common/syncjournaldb.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QLoggingCategory>

namespace VXS {

namespace {
    Q_LOGGING_CATEGORY(lcRecall, "sync.propagator.download", QtInfoMsg)

    /** A path below dir, never dir itself nor a sibling that merely shares its name as a prefix. */
    bool isBelow(const QString &path, const QString &dir)
    {
        const QString withSeparator = dir.endsWith(QLatin1Char('/')) ? dir : dir + QLatin1Char('/');
        return path.startsWith(withSeparator);
    }
}

QString VornRecallFeature::recallCopyName(const QString &path)
{
    qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    // The last dot starts an extension only if it comes after the name's first character. In
    // /a.b/file the dot is at 2 and the name starts at 5; in /d/.conf both are at 3. Both get the
    // marker at the end.
    if (path.lastIndexOf(QLatin1Char('/')) + 1 >= dot) {
        dot = path.size();
    }
    QString copy = path;
    copy.insert(dot, QStringLiteral("_.sys.admin#recall#-") + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-hhmmss")));
    return copy;
}

void VornRecallFeature::handleRecallFile(const QString &filePath, const QString &folderPath, SyncJournalDb &journal)
{
    VX_ENFORCE(Theme::instance()->enableVornBranding());
    qCDebug(lcRecall) << "handleRecallFile: " << filePath;
    FileSystem::setFileHidden(filePath, true);

    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcRecall) << "Could not open recall file" << file.errorString();
        return;
    }
    const QDir baseDir = QFileInfo(filePath).dir();
    while (!file.atEnd()) {
        QByteArray line = file.readLine();
        if (line.endsWith('\n')) {
            line.chop(1);
        }
        const QString recalled = QDir::cleanPath(baseDir.filePath(QString::fromUtf8(line)));
        // cleanPath has already folded any "..", so a line cannot climb out by text. An empty line
        // resolves to the directory itself and is skipped here too.
        if (!recalled.startsWith(folderPath) || !isBelow(recalled, baseDir.path())) {
            qCWarning(lcRecall) << "Ignoring recall of " << recalled;
            continue;
        }
        const QString relative = recalled.mid(folderPath.size());
        SyncJournalFileRecord record;
        if (!journal.getFileRecord(relative, &record) || !record.isValid()) {
            qCWarning(lcRecall) << "No db entry for recall of" << relative;
            continue;
        }
        qCInfo(lcRecall) << "Recalling" << relative << "Checksum:" << record._checksumHeader;
        const QString target = recallCopyName(recalled);
        qCDebug(lcRecall) << "Copy recall file: " << recalled << " -> " << target;
        // QFile::copy does not overwrite, and two recalls within one second produce the same name.
        if (QFileInfo::exists(target)) {
            FileSystem::remove(target);
        }
        QFile::copy(recalled, target);
    }
}

} // namespace VXS
