#pragma once

#include "httpresponse.h"
#include "recordedrequest.h"

#include <QtCore/QByteArray>
#include <QtCore/QDateTime>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QString>

#include <functional>
#include <memory>

class QTemporaryDir;

namespace VXS::Test {

/**
 * The earlier versions of the files of the served trees, by file id: a PUT or a
 * completed TUS upload that replaces a file keeps the replaced content here
 * (DavTree calls keep), and a test may plant versions of its own.
 *
 * Served below "/remote.php/dav/meta/<fileid>/v/" and "/dav/meta/<fileid>/v/":
 * PROPFIND lists the collection itself first, then one entry per version with
 * "getcontentlength", "getlastmodified" and "getetag"; GET of an entry answers
 * its bytes; MOVE of an entry onto the file's URL ("Overwrite" not "F")
 * restores it, the current content becoming a version in its place. An id
 * that names no file and has no versions answers 404.
 */
class FileVersions
{
public:
    /** The local path of the file with that id in a served tree; empty when none has it. */
    using FileWithId = std::function<QString(const QByteArray &fileId)>;
    /** The local path of the file at that URL path of a served tree, and its id; empty when there is none. */
    using FileAtPath = std::function<QString(const QString &urlPath, QByteArray *fileId)>;

    FileVersions();
    ~FileVersions();
    FileVersions(const FileVersions &) = delete;
    FileVersions &operator=(const FileVersions &) = delete;

    /** Long runs replace files over and over; only the newest versions of a file are kept. */
    static constexpr int maxVersionsPerFile = 16;

    /**
     * Keeps what the file at `local` holds now as an earlier version of `fileId`;
     * the file must be replaced by a rename afterwards, never rewritten in place.
     */
    bool keep(const QByteArray &fileId, const QString &local);
    /** An earlier version of that content and time; returns its name in the listing, empty when it could not be stored. */
    QString plant(const QByteArray &fileId, const QByteArray &content, const QDateTime &modified);
    int count(const QByteArray &fileId) const { return static_cast<int>(_versions.value(fileId).size()); }

    static bool serves(const QString &path);
    HttpResponse respond(const RecordedRequest &request, const FileWithId &fileWithId, const FileAtPath &fileAtPath);

private:
    struct Version
    {
        QString name;
        QString local;
        QDateTime modified;
    };
    struct Address
    {
        QString prefix; // up to and including "meta/"
        QByteArray fileId;
        QString versionName; // empty for the collection
    };

    static bool parse(const QString &path, Address *address);
    QString store(const QByteArray &content, bool *ok);
    QString storeCopyOf(const QString &local, bool mayLink);
    bool keepAs(const QByteArray &fileId, const QString &local, bool mayLink);
    void add(const QByteArray &fileId, const Version &version);
    HttpResponse propfind(const RecordedRequest &request, const Address &address) const;
    HttpResponse restore(const RecordedRequest &request, const Address &address, const FileAtPath &fileAtPath);
    const Version *find(const Address &address) const;

    std::unique_ptr<QTemporaryDir> _storage;
    QHash<QByteArray, QList<Version>> _versions;
    int _stored = 0;
};

} // namespace VXS::Test
