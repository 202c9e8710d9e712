/*
 * Works through a list of directories, listing each on the server and storing its ETag in the
 * journal when listing and journal agree. start() enters listNext(), which starts one job; the
 * job's result goes to takeListing(), which calls listNext() again until nothing is pending and
 * finished is emitted. _ownEtag carries the ETag from the job's etag signal to takeListing(), so
 * it belongs to the one job under way and that signal has to arrive before the job's finished.
 */
#include "directoryetagrefresh.h"

#include "discoverysingledirectoryjob.h"

#include "common/syncjournaldb.h"
#include "common/syncjournalfilerecord.h"

#include <QtCore/QHash>
#include <QtCore/QLoggingCategory>
#include <QtCore/QTimer>

#include <algorithm>

namespace VXS {

Q_LOGGING_CATEGORY(lcEtagRefresh, "sync.etagrefresh", QtInfoMsg)

DirectoryEtagRefresh::DirectoryEtagRefresh(
    Account *account, const QUrl &baseUrl, const QString &remoteFolder, SyncJournalDb *journal, QStringList directories, QObject *parent)
    : QObject(parent)
    , _account(account)
    , _baseUrl(baseUrl)
    , _remoteFolder(remoteFolder)
    , _journal(journal)
    , _pending(std::move(directories))
{
    // Deepest first: a parent's listing shows its children's ETags as stored here.
    std::sort(_pending.begin(), _pending.end(), [](const QString &a, const QString &b) {
        // Depth is the number of slashes: "a/b/c" (2) comes before "a/b" (1) and "a" (0). Ordering
        // equal depths by name puts duplicates side by side.
        const auto depthA = a.count(QLatin1Char('/'));
        const auto depthB = b.count(QLatin1Char('/'));
        return depthA != depthB ? depthA > depthB : a < b;
    });
    // std::unique drops only neighbouring duplicates, so this relies on the sort above.
    _pending.erase(std::unique(_pending.begin(), _pending.end()), _pending.end());
}

void DirectoryEtagRefresh::start()
{
    listNext();
}

void DirectoryEtagRefresh::abort()
{
    _pending.clear();
    if (_job) {
        // Disconnected before the abort, so that a result the abort reports cannot reach
        // takeListing() and store something or start the next listing.
        _job->disconnect(this);
        _job->abort();
    }
}

void DirectoryEtagRefresh::listNext()
{
    // An account deleted meanwhile ends the refresh early; directories still pending then keep
    // their stored ETags.
    if (_pending.isEmpty() || !_account) {
        // Reported later, never from within start: the owner may still be setting up.
        QTimer::singleShot(0, this, &DirectoryEtagRefresh::finished);
        return;
    }
    const QString directory = _pending.takeFirst();
    // Reset for each directory: if the new job reports no ETag, the previous directory's must not
    // be stored in its place.
    _ownEtag.clear();
    _job = new DiscoverySingleDirectoryJob(_account, _baseUrl, _remoteFolder + directory, this);
    connect(_job, &DiscoverySingleDirectoryJob::etag, this, [this](const QString &etag) { _ownEtag = etag; });
    connect(_job, &DiscoverySingleDirectoryJob::finished, this,
        [this, directory](const HttpResult<QVector<RemoteInfo>> &result) { takeListing(directory, result); });
    _job->start();
}

void DirectoryEtagRefresh::takeListing(const QString &directory, const HttpResult<QVector<RemoteInfo>> &result)
{
    SyncJournalFileRecord record;
    // The lookup's success is not enough, the record must also be valid and a directory. The
    // comparison comes last, as it reads all child rows.
    if (result && !_ownEtag.isEmpty() && _journal->getFileRecord(directory, &record) && record.isValid() && record.isDirectory()
        && listingMatchesJournal(directory, *result)) {
        // An ETag that is equal already causes no write and does not appear in stored().
        if (record._etag != _ownEtag.toUtf8()) {
            record._etag = _ownEtag.toUtf8();
            if (_journal->setFileRecord(record)) {
                qCDebug(lcEtagRefresh) << "Stored the server's ETag" << _ownEtag << "of" << directory;
                _stored.append(directory);
            }
        }
    } else {
        qCInfo(lcEtagRefresh) << "Not storing the server's ETag of" << directory << ": its listing differs from the journal or failed";
    }
    // Goes on whatever the outcome: one directory that fails or differs does not stop the others.
    listNext();
}

bool DirectoryEtagRefresh::listingMatchesJournal(const QString &directory, const QVector<RemoteInfo> &children) const
{
    QHash<QString, SyncJournalFileRecord> rows;
    // Cuts the row paths down to names, to match RemoteInfo: below "a/b" the prefix has 4
    // characters and "a/b/c.txt" becomes "c.txt".
    const QString prefix = directory + QLatin1Char('/');
    _journal->listFilesInPath(directory.toUtf8(), [&rows, &prefix](const SyncJournalFileRecord &row) {
        rows.insert(QString::fromUtf8(row._path).mid(prefix.size()), row);
    });
    // An empty listing passes this test; the leftover rows below then decide.
    const bool childrenMatch = std::all_of(children.cbegin(), children.cend(), [&rows](const RemoteInfo &child) {
        const auto row = rows.constFind(child.name);
        return row != rows.cend() && row->isDirectory() == child.isDirectory && row->_etag == child.etag.toUtf8() && row->_fileId == child.fileId
            && row->_remotePerm == child.remotePerm;
    });
    if (!childrenMatch) {
        return false;
    }
    // A row the listing lacks is tolerated only for a directory with an invalid
    // ETag (one the server removed and ignored files keep here): every run lists
    // the parent of such a directory whatever the parent's ETag says.
    for (const RemoteInfo &child : children) {
        rows.remove(child.name);
    }
    // With no rows left over the two sides match exactly and this is true. One leftover file, or a
    // directory with any other ETag, makes it false.
    return std::all_of(rows.cbegin(), rows.cend(), [](const SyncJournalFileRecord &row) { return row.isDirectory() && row._etag == "_invalid_"; });
}

} // namespace VXS
