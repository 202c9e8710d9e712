#include "checksums.h"

#include "asserts.h"
#include "chronoelapsedtimer.h"

#include <QtConcurrent/QtConcurrentRun>
#include <QtCore/QCoreApplication>
#include <QtCore/QCryptographicHash>
#include <QtCore/QFile>
#include <QtCore/QScopeGuard>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <utility>

#include <openssl/evp.h>
#include <zlib.h>

namespace VXS {

Q_LOGGING_CATEGORY(lcChecksums, "sync.checksums", QtInfoMsg)
Q_LOGGING_CATEGORY(lcChecksumsHeader, "sync.checksums.header", QtInfoMsg)

namespace {
    using CheckSums::Algorithm;

    static_assert(int(Algorithm::MD5) == QCryptographicHash::Md5);
    static_assert(int(Algorithm::SHA1) == QCryptographicHash::Sha1);
    static_assert(int(Algorithm::SHA256) == QCryptographicHash::Sha256);
    static_assert(int(Algorithm::SHA3_256) == QCryptographicHash::RealSha3_256);

    // Strongest first: the order in which a server's list is searched.
    constexpr std::array<std::pair<Algorithm, const char *>, 6> algorithmNames{{
        {Algorithm::SHA3_256, "SHA3-256"},
        {Algorithm::SHA256, "SHA256"},
        {Algorithm::SHA1, "SHA1"},
        {Algorithm::MD5, "MD5"},
        {Algorithm::ADLER32, "ADLER32"},
        {Algorithm::DUMMY_FOR_TESTS, "DUMMY_FOR_TESTS"},
    }};

    constexpr qint64 adlerBufferSize = 512000;

    QByteArray adler32Of(QIODevice *device)
    {
        if (device->size() == 0) {
            return {};
        }
        QByteArray buffer(adlerBufferSize, Qt::Uninitialized);
        uLong value = adler32(0L, Z_NULL, 0);
        while (!device->atEnd()) {
            const qint64 got = device->read(buffer.data(), adlerBufferSize);
            if (got < 0) {
                // A device that keeps failing before its end would spin here forever.
                qCWarning(lcChecksums) << "Failed to compoute checksum" << Utility::enumToString(Algorithm::ADLER32);
                return {};
            }
            if (got > 0) {
                value = adler32(value, reinterpret_cast<const Bytef *>(buffer.constData()), static_cast<uInt>(got));
            }
        }
        return QByteArray::number(static_cast<quint32>(value), 16);
    }

    // Reads this large keep the hash, not the calls into the device, the limit,
    // and stay small enough to be hashed while still in the processor's cache.
    constexpr qint64 hashReadSize = 256 * 1024;
    constexpr qint64 smallestHashRead = 16 * 1024;

    const EVP_MD *evpDigestOf(Algorithm algorithm)
    {
        switch (algorithm) {
        case Algorithm::MD5:
            return EVP_md5();
        case Algorithm::SHA1:
            return EVP_sha1();
        case Algorithm::SHA256:
            return EVP_sha256();
        case Algorithm::SHA3_256:
            return EVP_sha3_256();
        default:
            return nullptr;
        }
    }

    struct EvpContextDeleter
    {
        void operator()(EVP_MD_CTX *context) const { EVP_MD_CTX_free(context); }
    };
    using EvpContext = std::unique_ptr<EVP_MD_CTX, EvpContextDeleter>;

    // A small file needs no large buffer; a device of unknown length gets the full size.
    qint64 hashBufferSizeFor(const QIODevice *device)
    {
        if (device->isSequential()) {
            return hashReadSize;
        }
        return std::clamp(device->size() - device->pos(), smallestHashRead, hashReadSize);
    }

    // The toolkit's own hash: the answer wherever libcrypto will not hash (an
    // algorithm its configuration leaves out).
    QByteArray toolkitHashOf(QIODevice *device, Algorithm algorithm)
    {
        QCryptographicHash hash(static_cast<QCryptographicHash::Algorithm>(algorithm));
        if (!hash.addData(device)) {
            qCWarning(lcChecksums) << "Failed to compoute checksum" << Utility::enumToString(algorithm);
            return {};
        }
        return hash.result().toHex();
    }

    // Reads like the toolkit's hash does (an unreadable device fails at once; the
    // device is read until a read brings nothing, and only a device at its end
    // counts as read whole), so results and failures stay the same.
    QByteArray hashOf(QIODevice *device, Algorithm algorithm)
    {
        const EVP_MD *digest = evpDigestOf(algorithm);
        EvpContext context(EVP_MD_CTX_new());
        if (!digest || !context || EVP_DigestInit_ex(context.get(), digest, nullptr) != 1) {
            return toolkitHashOf(device, algorithm);
        }
        const auto fail = [algorithm] {
            qCWarning(lcChecksums) << "Failed to compoute checksum" << Utility::enumToString(algorithm);
            return QByteArray();
        };
        if (!device->isReadable() || !device->isOpen()) {
            return fail();
        }
        QByteArray buffer(hashBufferSizeFor(device), Qt::Uninitialized);
        qint64 got;
        while ((got = device->read(buffer.data(), buffer.size())) > 0) {
            if (EVP_DigestUpdate(context.get(), buffer.constData(), static_cast<size_t>(got)) != 1) {
                return fail();
            }
        }
        unsigned char value[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        if (!device->atEnd() || EVP_DigestFinal_ex(context.get(), value, &length) != 1) {
            return fail();
        }
        return QByteArray(reinterpret_cast<const char *>(value), length).toHex();
    }

    QByteArray computeOnPoolThread(const std::shared_ptr<QIODevice> &device, Algorithm algorithm)
    {
        if (!device->open(QIODevice::ReadOnly)) {
            if (const auto *file = qobject_cast<QFile *>(device.get())) {
                qCWarning(lcChecksums) << "Could not open file" << file->fileName() << "for reading to compute a checksum"
                                       << file->errorString();
            } else {
                qCWarning(lcChecksums) << "Could not open device" << device.get() << "for reading to compute a checksum"
                                       << device->errorString();
            }
            return {};
        }
        const QByteArray result = ComputeChecksum::computeNow(device.get(), algorithm);
        device->close();
        return result;
    }
}

namespace CheckSums {
    Algorithm fromByteArray(const QByteArray &name)
    {
        const QByteArray upper = name.toUpper();
        for (const auto &[algorithm, algorithmName] : algorithmNames) {
            if (upper == algorithmName) {
                return algorithm;
            }
        }
        return Algorithm::PARSE_ERROR;
    }
}

QString Utility::enumToString(CheckSums::Algorithm algorithm)
{
    for (const auto &[known, name] : algorithmNames) {
        if (known == algorithm) {
            return QString::fromLatin1(name);
        }
    }
    return QStringLiteral("ERROR");
}

QByteArray findBestChecksum(const QByteArray &checksums)
{
    if (checksums.isEmpty()) {
        return {};
    }
    const QByteArray upper = checksums.toUpper();
    for (const auto &entry : algorithmNames) {
        const qsizetype start = upper.indexOf(entry.second);
        if (start < 0) {
            continue;
        }
        // A server may pretty-print the property: the entry ends at whichever
        // comes first, a blank (line feeds included) or the markup after it.
        const auto end = std::find_if(checksums.cbegin() + start, checksums.cend(), [](char c) { return c == '<' || std::strchr(" \t\n\r\f\v", c); });
        return checksums.mid(start, end - (checksums.cbegin() + start));
    }
    qCWarning(lcChecksums) << "Failed to parse" << checksums;
    return {};
}

bool uploadChecksumEnabled()
{
    static const bool enabled = qEnvironmentVariableIsEmpty("TESSARYN_DISABLE_CHECKSUM_UPLOAD");
    return enabled;
}

// ---- ChecksumHeader ----

ChecksumHeader::ChecksumHeader(CheckSums::Algorithm type, const QByteArray &checksum)
    : _type(type)
    , _checksum(checksum)
{
}

ChecksumHeader ChecksumHeader::parseChecksumHeader(const QByteArray &header)
{
    ChecksumHeader result;
    if (header.isEmpty()) {
        return result;
    }
    const qsizetype colon = header.indexOf(':');
    if (colon < 0) {
        result._error = QCoreApplication::translate("ChecksumHeader", "The checksum header is malformed: %1").arg(QString::fromUtf8(header));
    } else {
        const QByteArray name = header.left(colon);
        result._type = CheckSums::fromByteArray(name);
        result._checksum = header.mid(colon + 1);
        if (result._type == Algorithm::PARSE_ERROR) {
            result._error = QCoreApplication::translate("ChecksumHeader", "The checksum header contained an unknown checksum type '%1'")
                                .arg(QString::fromUtf8(name));
        }
    }
    if (!result.isValid()) {
        qCDebug(lcChecksumsHeader) << "Failed to parse" << header << result._error;
    }
    return result;
}

QByteArray ChecksumHeader::makeChecksumHeader() const
{
    if (!isValid()) {
        return {};
    }
    return Utility::enumToString(_type).toUtf8() + ':' + _checksum;
}

bool ChecksumHeader::isValid() const
{
    return _type != Algorithm::NONE && _type != Algorithm::PARSE_ERROR && !_checksum.isEmpty();
}

// ---- ComputeChecksum ----

ComputeChecksum::ComputeChecksum(QObject *parent)
    : QObject(parent)
    , _watcher(this)
{
    connect(&_watcher, &QFutureWatcherBase::finished, this, &ComputeChecksum::slotCalculationDone, Qt::UniqueConnection);
}

ComputeChecksum::~ComputeChecksum() = default;

void ComputeChecksum::start(const QString &filePath)
{
    qCInfo(lcChecksums) << "Computing" << _checksumType << "checksum of" << filePath << "in a thread";
    startImpl(std::make_unique<QFile>(filePath));
}

void ComputeChecksum::start(std::unique_ptr<QIODevice> device)
{
    VX_ENFORCE(device);
    qCInfo(lcChecksums) << "Computing" << _checksumType << "checksum of device" << device.get() << "in a thread";
    VX_ASSERT(!device->parent());
    if (device->parent()) {
        // Its parent deletes it; reading and deleting it on a pool thread would
        // pull it out from under a live owner.
        (void)device.release();
        reportFailureLater();
        return;
    }
    startImpl(std::move(device));
}

void ComputeChecksum::startImpl(std::unique_ptr<QIODevice> device)
{
    // The task may be the last owner: then the device goes away on the pool
    // thread, before the result is reported.
    std::shared_ptr<QIODevice> shared(std::move(device));
    auto task = [device = shared, algorithm = _checksumType]() mutable {
        QByteArray result = computeOnPoolThread(device, algorithm);
        device.reset();
        return result;
    };
    _watcher.setFuture(QtConcurrent::run(std::move(task)));
}

void ComputeChecksum::reportFailureLater()
{
    _watcher.setFuture(QtFuture::makeReadyFuture(QByteArray()));
}

void ComputeChecksum::slotCalculationDone()
{
    const QByteArray checksum = _watcher.future().result();
    if (checksum.isEmpty()) {
        Q_EMIT done(Algorithm::PARSE_ERROR, QByteArray());
    } else {
        Q_EMIT done(_checksumType, checksum);
    }
}

QByteArray ComputeChecksum::computeNow(QIODevice *device, CheckSums::Algorithm algorithm)
{
    const Utility::ChronoElapsedTimer timer;
    const auto logTime = qScopeGuard([&] {
        if (const auto *file = qobject_cast<QFile *>(device)) {
            qCDebug(lcChecksums) << "Finished" << algorithm << "computation for" << file->fileName() << timer.duration();
        } else {
            qCDebug(lcChecksums) << "Finished" << algorithm << "computation for" << device << timer.duration();
        }
    });

    switch (algorithm) {
    case Algorithm::MD5:
    case Algorithm::SHA1:
    case Algorithm::SHA256:
    case Algorithm::SHA3_256:
        return hashOf(device, algorithm);
    case Algorithm::ADLER32:
        return adler32Of(device);
    case Algorithm::DUMMY_FOR_TESTS:
        return QByteArrayLiteral("0x1");
    case Algorithm::NONE:
    case Algorithm::PARSE_ERROR:
        break;
    }
    return {};
}

QByteArray ComputeChecksum::computeNowOnFile(const QString &filePath, CheckSums::Algorithm algorithm)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcChecksums) << "Could not open file" << filePath << "for reading and computing checksum" << file.errorString();
        return {};
    }
    return computeNow(&file, algorithm);
}

// ---- ValidateChecksumHeader ----

ValidateChecksumHeader::ValidateChecksumHeader(QObject *parent)
    : QObject(parent)
{
}

ValidateChecksumHeader::~ValidateChecksumHeader() = default;

void ValidateChecksumHeader::start(const QString &filePath, const QByteArray &checksumHeader)
{
    if (auto *calculator = prepareStart(checksumHeader)) {
        calculator->start(filePath);
    }
}

void ValidateChecksumHeader::start(std::unique_ptr<QIODevice> device, const QByteArray &checksumHeader)
{
    if (auto *calculator = prepareStart(checksumHeader)) {
        calculator->start(std::move(device));
    } else if (device && device->parent()) {
        // Not ours to delete: its parent owns it.
        (void)device.release();
    }
}

ComputeChecksum *ValidateChecksumHeader::prepareStart(const QByteArray &checksumHeader)
{
    if (checksumHeader.isEmpty()) {
        Q_EMIT validated(Algorithm::PARSE_ERROR, QByteArray());
        return nullptr;
    }
    _expected = ChecksumHeader::parseChecksumHeader(checksumHeader);
    if (!_expected.isValid()) {
        qCWarning(lcChecksums) << "Checksum header malformed:" << checksumHeader;
        Q_EMIT validationFailed(_expected.error());
        return nullptr;
    }
    auto *calculator = new ComputeChecksum(this);
    calculator->setChecksumType(_expected.type());
    connect(calculator, &ComputeChecksum::done, this, &ValidateChecksumHeader::slotChecksumCalculated);
    return calculator;
}

void ValidateChecksumHeader::slotChecksumCalculated(CheckSums::Algorithm checksumType, const QByteArray &checksum)
{
    if (checksum != _expected.checksum()) {
        Q_EMIT validationFailed(
            QCoreApplication::translate("ValidateChecksumHeader", "The downloaded file does not match the checksum, it will be resumed. '%1' != '%2'")
                .arg(QString::fromUtf8(_expected.checksum()), QString::fromUtf8(checksum)));
        return;
    }
    Q_EMIT validated(checksumType, checksum);
}

} // namespace VXS
