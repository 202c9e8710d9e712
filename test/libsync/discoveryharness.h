/*
 * Runs a discovery against a server whose answers can come from real files or be scripted per
 * path, and collects what it reports. The constructor wires everything but starts nothing: a test
 * first fills the trees, the journal and the scripted PROPFIND replies, then calls run once. The
 * paths given to the harness are relative to the WebDAV root and to the local tree alike. Signals
 * fill items, fatal and finished, which are never reset here, so each run needs its own harness.
 * The defaults for size, time and ETag agree between the scripted listing and the journal record,
 * so a test spells out only the difference it is about.
 */
#pragma once

// A whole discovery run for tests: the loopback server, a real local tree and a
// real journal, with the items the run reports.

#include "libsync/account.h"
#include "libsync/discovery.h"
#include "libsync/discoveryphase.h"
#include "libsync/networkjobs/privatenamespace.h"

#include "common/asserts.h"
#include "common/syncjournaldb.h"
#include "common/utility.h"
#include "csync/csync_exclude.h"

#include "server/testserver.h"
#include "support/testcredentials.h"
#include "support/testfiles.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QMetaEnum>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

#include <sys/stat.h>

#include <memory>

namespace VXS::Test {

constexpr int discoveryWaitMs = 30000;

/** One child of a scripted listing; an empty ETag, a size of -1 or an empty (not null) id is left out. */
struct ServerEntry
{
    QByteArray name;
    bool isDirectory = false;
    // Null leaves the element out, while an empty but not null value sends an empty permissions
    // element.
    QByteArray permissions;
    QByteArray etag = "e1";
    // The length of the default content "abc" of both(), and ignored for a directory.
    qint64 size = 3;
    QByteArray checksums = {};
    /** Null: "id-" and the name. */
    QByteArray fileId = {};
};

/**
 * One discovery run: the server serves `remote` at the account's WebDAV path
 * (or at a space's path), the local tree is `local`, the journal lives beside.
 */
struct DiscoveryHarness
{
    // Must stay the first member, because the initialisers of the next two paths call it.
    QTemporaryDir dir;
    QString remote = dir.filePath(QStringLiteral("remote"));
    // Ends with a slash, unlike remote, so relative paths are appended to it directly.
    QString local = dir.filePath(QStringLiteral("local")) + QLatin1Char('/');
    TestServer server;
    std::unique_ptr<Account> account;
    std::unique_ptr<SyncJournalDb> journal;
    ExcludedFiles excludes;
    // Declared after the account, the journal and the excludes it points to, so it is destroyed
    // while they still exist.
    std::unique_ptr<DiscoveryPhase> phase;
    QString davPath;
    QList<SyncFileItemPtr> items;
    QStringList fatal;
    bool finished = false;

    explicit DiscoveryHarness(int parallel = 6, bool space = false, QSharedPointer<Vfs> vfs = {})
    {
        QDir().mkpath(remote);
        QDir().mkpath(local);
        const auto started = server.start();
        VX_ASSERT(started);
        account = std::make_unique<Account>(QUuid::createUuid(), QStringLiteral("alice"), server.url());
        account->setCredentials(new TestCredentials(account.get()));
        // The prefix for the served directory, the scripted replies and propfinds() alike, so the
        // same relative paths work for an account root and a space.
        davPath = space ? QStringLiteral("/dav/spaces/s1/") : account->davPath();
        server.serveDirectory(davPath, remote);
        journal = std::make_unique<SyncJournalDb>(local + QStringLiteral(".sync_journal.db"));
        // The journal file lies inside the local tree, so it has to be excluded or the run would
        // meet it as a local file. The wildcard also covers the files the database puts next to
        // it.
        excludes.addManualExclude(QStringLiteral(".sync_journal.db*"));
        SyncOptions options(vfs);
        options._parallelNetworkJobs = parallel;
        phase = std::make_unique<DiscoveryPhase>(account.get(), options, server.url(davPath));
        phase->_localDir = local;
        phase->_statedb = journal.get();
        phase->_excludes = &excludes;
        // The handlers capture this harness by address, so it has to stay where it was built.
        QObject::connect(phase.get(), &DiscoveryPhase::itemDiscovered, [this](const SyncFileItemPtr &item) { items.append(item); });
        QObject::connect(phase.get(), &DiscoveryPhase::fatalError, [this](const QString &error) { fatal.append(error); });
        QObject::connect(phase.get(), &DiscoveryPhase::finished, [this] { finished = true; });
    }

    // Writes the same bytes on both sides but sets no modification time. To agree with the default
    // record, the local file still needs setModtime with 1000.
    void both(const QString &path, const QByteArray &content = "abc")
    {
        VX_WRITE_FILE(remote + QLatin1Char('/') + path, content);
        VX_WRITE_FILE(local + path, content);
    }

    /** A journal row as a finished sync leaves it: size, time and ETag of the server's copy. */
    static SyncJournalFileRecord makeRecord(const QString &path, ItemType type, qint64 size = 3, qint64 mtime = 1000, const QByteArray &etag = "e1")
    {
        SyncJournalFileRecord rec;
        rec._path = path.toUtf8();
        rec._type = type;
        rec._fileSize = size;
        rec._modtime = mtime;
        rec._etag = etag;
        // Built from the whole path, whereas a scripted entry defaults to its name alone. For
        // "a/b" the record has "id-a/b" and the listing "id-b", so a nested entry needs an
        // explicit fileId to match.
        rec._fileId = "id-" + path.toUtf8();
        rec._remotePerm = RemotePermissions::fromServerString(QStringLiteral("WDNVCK"));
        return rec;
    }

    void record(const QString &path, ItemType type, qint64 size = 3, qint64 mtime = 1000, const QByteArray &etag = "e1")
    {
        store(makeRecord(path, type, size, mtime, etag));
    }

    // Separate from record() so that a test can change fields of a makeRecord result before saving
    // it.
    void store(const SyncJournalFileRecord &rec) { QVERIFY(journal->setFileRecord(rec)); }

    /** The inode of a local file or folder, as the journal keeps it. */
    quint64 inodeOf(const QString &path) const
    {
        struct stat info;
        // lstat does not follow symbolic links, so a link gives its own inode. A missing path
        // gives 0.
        return ::lstat(QFile::encodeName(local + path).constData(), &info) == 0 ? quint64(info.st_ino) : 0;
    }

    /** The server's listing of a directory, scripted; the directory's own permissions first. */
    void scriptListing(const QString &path, const QByteArray &ownPermissions, const QList<ServerEntry> &children)
    {
        setPropfindReply(path, listingReply(path, ownPermissions, children));
    }

    // Only builds the reply without installing it, so it can also be passed to scriptByDepth.
    HttpResponse listingReply(const QString &path, const QByteArray &ownPermissions, const QList<ServerEntry> &children) const
    {
        const QByteArray base = QUrl(davPath + path).toEncoded(QUrl::FullyEncoded);
        // Every child gets this one time, 1000 seconds after the epoch, which is also the default
        // in makeRecord.
        const QByteArray date = Utility::formatRFC1123Date(QDateTime::fromSecsSinceEpoch(1000, Qt::UTC)).toUtf8();
        // The directory itself comes first, as in a real listing of depth 1, always with the ETag
        // "dir".
        QByteArray body = multistatusHead()
            + response(base, "<d:resourcetype><d:collection/></d:resourcetype><d:getetag>\"dir\"</d:getetag><vx:permissions>" + ownPermissions
                    + "</vx:permissions>");
        for (const auto &child : children) {
            QByteArray props = "<d:getlastmodified>" + date + "</d:getlastmodified>";
            if (!child.etag.isEmpty()) {
                // The quotes are added here; ServerEntry and the journal record both hold the bare
                // value.
                props += "<d:getetag>\"" + child.etag + "\"</d:getetag>";
            }
            const QByteArray fileId = child.fileId.isNull() ? "id-" + child.name : child.fileId;
            if (!fileId.isEmpty()) {
                props += "<vx:id>" + fileId + "</vx:id>";
            }
            if (child.isDirectory) {
                props += "<d:resourcetype><d:collection/></d:resourcetype>";
            } else {
                props += "<d:resourcetype/>";
                if (child.size != -1) {
                    props += "<d:getcontentlength>" + QByteArray::number(child.size) + "</d:getcontentlength>";
                }
            }
            if (!child.permissions.isNull()) {
                props += "<vx:permissions>" + child.permissions + "</vx:permissions>";
            }
            if (!child.checksums.isEmpty()) {
                props += "<vx:checksums><vx:checksum>" + child.checksums + "</vx:checksum></vx:checksums>";
            }
            // The root path already ends with a slash and a subfolder does not, so this avoids a
            // double one. In a space, path "a" with a child directory "x y" gives
            // "/dav/spaces/s1/a/x%20y/".
            const QByteArray folder = base.endsWith('/') ? base : base + '/';
            body += response(folder + QUrl::toPercentEncoding(QString::fromUtf8(child.name)) + (child.isDirectory ? "/" : ""), props);
        }
        body += "</d:multistatus>";
        return HttpResponse::make(207, body, "application/xml; charset=utf-8");
    }

    /** The answer to the ETag check of one path: a status, and with 207 that ETag. */
    void scriptEtag(const QString &path, int status, const QByteArray &etag = {}) { setPropfindReply(path, etagReply(path, status, etag)); }

    HttpResponse etagReply(const QString &path, int status, const QByteArray &etag) const
    {
        // Any other status is sent without a body and the ETag is ignored.
        if (status != 207) {
            return HttpResponse::make(status);
        }
        const QByteArray href = QUrl(davPath + path).toEncoded(QUrl::FullyEncoded);
        return HttpResponse::make(
            207, multistatusHead() + response(href, "<d:getetag>\"" + etag + "\"</d:getetag>") + "</d:multistatus>", "application/xml; charset=utf-8");
    }

    /** Answers PROPFIND of the path by its depth: the ETag check asks for 0, a listing for 1. */
    void scriptByDepth(const QString &path, const HttpResponse &depthZero, const HttpResponse &depthOne)
    {
        const auto handler = [depthZero, depthOne](const RecordedRequest &request) {
            // A request without a Depth header, or with any value but 0, gets the listing.
            return request.header("Depth") == "0" ? depthZero : depthOne;
        };
        server.setHandler("PROPFIND", davPath + path, handler);
        server.setHandler("PROPFIND", davPath + path + QLatin1Char('/'), handler);
    }

    // Fails every PROPFIND of the path, the ETag check included. The header carries a text a test
    // can look for: status 503 gives "refused: 503".
    void failListing(const QString &path, int status)
    {
        auto reply = HttpResponse::make(status);
        reply.setHeader("VX-ErrorString", "refused: " + QByteArray::number(status));
        setPropfindReply(path, reply);
    }

    // Answers the path with and without a trailing slash, whichever the client asks for, and
    // whatever the depth; scriptByDepth is for answers that differ. The root needs only one entry.
    void setPropfindReply(const QString &path, const HttpResponse &reply)
    {
        server.setReply("PROPFIND", davPath + path, reply);
        if (!path.isEmpty()) {
            server.setReply("PROPFIND", davPath + path + QLatin1Char('/'), reply);
        }
    }

    /** The paths below the WebDAV root that PROPFIND asked for with that depth, in order. */
    QStringList propfinds(const QByteArray &depth) const
    {
        QStringList result;
        for (const auto &request : server.requests()) {
            if (request.method == "PROPFIND" && request.header("Depth") == depth) {
                // Cuts by length without comparing the prefix, which relies on every PROPFIND
                // being below davPath. "/dav/spaces/s1/a/" becomes "a" and the root becomes an
                // empty string.
                QString path = request.path.mid(davPath.size());
                if (path.endsWith(QLatin1Char('/'))) {
                    path.chop(1);
                }
                result.append(path);
            }
        }
        return result;
    }

    /** Runs the discovery to its end or its first fatal error. */
    bool run(PinStateEnums::PinState basePinState = PinStateEnums::PinState::AlwaysLocal)
    {
        phase->startJob(new ProcessDirectoryJob(phase.get(), basePinState, phase.get()));
        // True means only that the run ended, and a fatal error counts as an end too, so a test
        // looks at finished or fatal as well. False means the time ran out.
        return QTest::qWaitFor([this] { return finished || !fatal.isEmpty(); }, discoveryWaitMs);
    }

    // Compares the full relative path and returns the first match, or a null pointer when nothing
    // was reported for it.
    SyncFileItemPtr item(const QString &file) const
    {
        for (const auto &i : items) {
            if (i->_file == file) {
                return i;
            }
        }
        return {};
    }

    // Keeps the order of discovery and any duplicates, so a path reported twice shows up twice.
    QStringList files() const
    {
        QStringList result;
        for (const auto &i : items) {
            result.append(i->_file);
        }
        return result;
    }

private:
    // Leaves the multistatus element open, so the caller has to append the closing tag. The vx
    // prefix is bound to the client's own namespace constant, so both sides agree on the private
    // properties.
    static QByteArray multistatusHead()
    {
        return "<?xml version=\"1.0\"?><d:multistatus xmlns:d=\"DAV:\" xmlns:vx=\"" + QByteArray(privateNamespace) + "\">";
    }

    // Both arguments go into the XML as they are, so they must already be valid there, with href
    // percent-encoded.
    static QByteArray response(const QByteArray &href, const QByteArray &props)
    {
        return "<d:response><d:href>" + href + "</d:href><d:propstat><d:prop>" + props
            + "</d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response>";
    }
};

// Takes a full path, not one relative to the harness. Call it after the content is written, since
// a later write moves the time again.
inline void setModtime(const QString &path, qint64 mtime)
{
    QFile file(path);
    // setFileTime needs an open file, and ReadWrite opens it without truncating the content.
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(QDateTime::fromSecsSinceEpoch(mtime), QFileDevice::FileModificationTime));
}

// Gives a null pointer for a value that is not a single named enumerator.
inline const char *instructionName(SyncInstruction instruction)
{
    return QMetaEnum::fromType<SyncInstruction>().valueToKey(instruction);
}

} // namespace VXS::Test
