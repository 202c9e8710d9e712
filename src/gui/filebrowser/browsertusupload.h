#pragma once

#include "gui/tessaryngui_export.h"

#include <QtCore/QString>
#include <QtCore/QUrl>

class QObject;

namespace VXS {

class AbstractNetworkJob;
class Account;
class SimpleNetworkJob;
struct TusSupport;

/**
 * One resumable (TUS) upload of the file browser: a creation POST to the
 * space's WebDAV root, carrying the first chunk when the server takes one, then
 * PATCH requests of one chunk each at the upload address the server named.
 * It builds the requests and reads the server's answers; the browser sends
 * them one at a time, shows the progress and reports the result. Nothing is
 * kept beyond the running upload and nothing resumes after a failure.
 */
class TESSARYN_GUI_EXPORT BrowserTusUpload
{
public:
    static constexpr qint64 largestChunk = 10 * 1024 * 1024;

    /** What an answer of the server lets the upload do. */
    enum class Answer {
        GoOn, // send from offset next
        Failed, // no reply, a network error or a status outside 2xx
        UnsafeAddress, // the upload address is no https address of the space's own server
        InvalidOffset, // an offset the upload cannot go on from
    };
    struct Reply
    {
        Answer answer = Answer::Failed;
        qint64 offset = -1;
    };

    /**
     * An upload of size bytes of the local file to the space at spaceUrl;
     * folderPath and section are where the browser stood when it started.
     */
    BrowserTusUpload(const QString &localPath, qint64 size, const TusSupport &tus, const QUrl &spaceUrl, const QString &folderPath, int section);

    QString localPath() const { return _localPath; }
    qint64 size() const { return _size; }
    qint64 chunkSize() const { return _chunk; }
    QUrl spaceUrl() const { return _spaceUrl; }
    QString folderPath() const { return _folderPath; }
    int section() const { return _section; }
    QUrl uploadUrl() const { return _uploadUrl; }

    /** The bytes the creation request carries: the first chunk when the server takes data with it, else none. */
    qint64 firstLength() const;
    /** The bytes of the chunk that starts at offset. */
    qint64 chunkLength(qint64 offset) const;

    /**
     * The creation POST for the file at remotePath of the space, not started;
     * null, with the reason in error, when the first chunk cannot be read.
     */
    SimpleNetworkJob *creationJob(Account *account, const QString &remotePath, QObject *parent, QString *error) const;
    /** The PATCH of the chunk at offset, not started; null, with the reason in error, when it cannot be read. */
    SimpleNetworkJob *chunkJob(Account *account, qint64 offset, QObject *parent, QString *error) const;

    /**
     * The creation's answer: the upload address it names (kept for the chunks)
     * must be an https address on the space's own origin, without user
     * information or fragment; the offset must lie within the file.
     */
    Reply readCreationReply(const AbstractNetworkJob *job, qint64 first, const QUrl &serverUrl);
    /** A chunk's answer: only an offset that moved forward within the chunk lets the upload go on. */
    Reply readChunkReply(const AbstractNetworkJob *job, qint64 offset, qint64 length) const;

private:
    QString _localPath;
    qint64 _size = 0;
    qint64 _chunk = largestChunk;
    bool _dataWithCreation = false;
    QUrl _spaceUrl;
    QString _folderPath;
    int _section = 0;
    QUrl _uploadUrl;
};

} // namespace VXS
