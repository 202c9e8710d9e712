#pragma once

#include "tessaryncsynclib.h"

#include <QtCore/QByteArray>
#include <QtCore/QFutureWatcher>
#include <QtCore/QLoggingCategory>
#include <QtCore/QObject>
#include <QtCore/QString>

#include <memory>

class QIODevice;

namespace VXS {

TESSARYN_CSYNC_EXPORT Q_DECLARE_LOGGING_CATEGORY(lcChecksums)
TESSARYN_CSYNC_EXPORT Q_DECLARE_LOGGING_CATEGORY(lcChecksumsHeader)

namespace CheckSums {
    Q_NAMESPACE_EXPORT(TESSARYN_CSYNC_EXPORT)

    // The hash numbers are the toolkit's own hash identifiers, so they go to
    // QCryptographicHash unchanged; journals store them, so they never change.
    enum class Algorithm {
        NONE = 0,
        SHA3_256 = 12,
        SHA256 = 4,
        SHA1 = 2,
        MD5 = 1,
        ADLER32 = 100,
        DUMMY_FOR_TESTS = 101,
        PARSE_ERROR = 102,
    };
    Q_ENUM_NS(Algorithm)

    /** The algorithm named (in any letter case); PARSE_ERROR for anything else, also "NONE". */
    TESSARYN_CSYNC_EXPORT Algorithm fromByteArray(const QByteArray &name);
} // namespace CheckSums

namespace Utility {
    /** The header name of the algorithm ("SHA3-256", "SHA1", ...); "ERROR" for NONE, PARSE_ERROR and unknown numbers. */
    TESSARYN_CSYNC_EXPORT QString enumToString(CheckSums::Algorithm algorithm);
}

/**
 * From a header value listing several "name:value" entries, the entry of the
 * strongest known algorithm (its text as given), or empty.
 */
TESSARYN_CSYNC_EXPORT QByteArray findBestChecksum(const QByteArray &checksums);

/** False when TESSARYN_DISABLE_CHECKSUM_UPLOAD holds a non-empty value (also "0"); read once per process. */
TESSARYN_CSYNC_EXPORT bool uploadChecksumEnabled();

/** An algorithm and its checksum text, as in "SHA1:<hex>". */
class TESSARYN_CSYNC_EXPORT ChecksumHeader
{
public:
    ChecksumHeader() = default;
    ChecksumHeader(CheckSums::Algorithm type, const QByteArray &checksum);

    static ChecksumHeader parseChecksumHeader(const QByteArray &header);

    /** "<name>:<checksum>", or empty when the header is not valid. */
    QByteArray makeChecksumHeader() const;

    bool isValid() const;
    CheckSums::Algorithm type() const { return _type; }
    QByteArray checksum() const { return _checksum; }
    /** Why parsing failed, translated; empty otherwise. */
    QString error() const { return _error; }

    /** The error text takes no part. */
    friend bool operator==(const ChecksumHeader &a, const ChecksumHeader &b)
    {
        return a._type == b._type && a._checksum == b._checksum;
    }
    friend bool operator!=(const ChecksumHeader &a, const ChecksumHeader &b) { return !(a == b); }

private:
    CheckSums::Algorithm _type = CheckSums::Algorithm::NONE;
    QByteArray _checksum;
    QString _error;
};

/**
 * Computes the checksum of a file or device on the global thread pool and
 * reports it with done() on this object's thread.
 */
class TESSARYN_CSYNC_EXPORT ComputeChecksum : public QObject
{
    Q_OBJECT

public:
    explicit ComputeChecksum(QObject *parent = nullptr);
    ~ComputeChecksum() override;

    void setChecksumType(CheckSums::Algorithm type) { _checksumType = type; }
    CheckSums::Algorithm checksumType() const { return _checksumType; }

    /** A new start supersedes an unfinished one, whose result is dropped. */
    void start(const QString &filePath);
    /**
     * The device is opened, read and closed on a pool thread and deleted there,
     * so it must not have a parent; a device that has one is left to its owner
     * and reported as a failed computation.
     */
    void start(std::unique_ptr<QIODevice> device);

    /** On the calling thread, over an open readable device that it neither opens nor closes. */
    static QByteArray computeNow(QIODevice *device, CheckSums::Algorithm algorithm);
    static QByteArray computeNowOnFile(const QString &filePath, CheckSums::Algorithm algorithm);

Q_SIGNALS:
    /** PARSE_ERROR and an empty checksum when nothing could be computed. */
    void done(CheckSums::Algorithm checksumType, const QByteArray &checksum);

private Q_SLOTS:
    void slotCalculationDone();

private:
    void startImpl(std::unique_ptr<QIODevice> device);
    void reportFailureLater();

    CheckSums::Algorithm _checksumType = CheckSums::Algorithm::NONE;
    QFutureWatcher<QByteArray> _watcher;
};

/**
 * Checks a file or device against an expected checksum header; reports exactly
 * once per start, with validated() or validationFailed().
 */
class TESSARYN_CSYNC_EXPORT ValidateChecksumHeader : public QObject
{
    Q_OBJECT

public:
    explicit ValidateChecksumHeader(QObject *parent = nullptr);
    ~ValidateChecksumHeader() override;

    void start(const QString &filePath, const QByteArray &checksumHeader);
    void start(std::unique_ptr<QIODevice> device, const QByteArray &checksumHeader);
    /** Like start(), with the checksum of the contents (of the header's algorithm) already computed. */
    void validateComputed(const QByteArray &checksumHeader, const QByteArray &computed);

Q_SIGNALS:
    void validated(CheckSums::Algorithm checksumType, const QByteArray &checksum);
    void validationFailed(const QString &errMsg);

private Q_SLOTS:
    void slotChecksumCalculated(CheckSums::Algorithm checksumType, const QByteArray &checksum);

private:
    /** Parses the expected header; false when the outcome is already reported. */
    bool takeExpected(const QByteArray &checksumHeader);
    /** The calculator to start, or nullptr when the outcome is already reported. */
    ComputeChecksum *prepareStart(const QByteArray &checksumHeader);

    ChecksumHeader _expected;
};

} // namespace VXS
