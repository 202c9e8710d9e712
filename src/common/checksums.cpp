#include "checksums.h"

#include "asserts.h"
#include "checksumaccumulator.h"
#include "chronoelapsedtimer.h"
#include "filesystembase.h"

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

    /**
     * Where the name (written in capitals) first occurs in the text, whatever the
     * case of its letters there; -1 when nowhere. A server lists a few checksums
     * with every file: no upper-case copy of the list is made for the search.
     */
    qsizetype indexIgnoringCase(QByteArrayView text, QByteArrayView capitalName)
    {
        const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
        // Every name begins with a letter, which a byte is in either case exactly when it matches with the lower-case bit set.
        const int first = capitalName.front() | 0x20;
        const qsizetype last = text.size() - capitalName.size();
        for (qsizetype start = 0; start <= last; ++start) {
            if ((text[start] | 0x20) != first) {
                continue;
            }
            qsizetype matched = 1;
            while (matched < capitalName.size() && upper(text[start + matched]) == capitalName[matched]) {
                ++matched;
            }
            if (matched == capitalName.size()) {
                return start;
            }
        }
        return -1;
    }

    /** A checksum in a list ends at a blank (line feeds included), at the markup after it, or at a NUL. */
    bool endsChecksum(char c)
    {
        switch (c) {
        case '<':
        case ' ':
        case '\t':
        case '\n':
        case '\r':
        case '\f':
        case '\v':
        case '\0':
            return true;
        default:
            return false;
        }
    }

    constexpr qint64 adlerBufferSize = 512000;

    QByteArray adler32Of(QIODevice *device)
    {
        if (device->size() == 0) {
            return {};
        }
        QByteArray buffer(adlerBufferSize, Qt::Uninitialized);
        ChecksumAccumulator checksum(Algorithm::ADLER32);
        while (!device->atEnd()) {
            const qint64 got = device->read(buffer.data(), adlerBufferSize);
            if (got < 0) {
                // A device that keeps failing before its end would spin here forever.
                qCWarning(lcChecksums) << "Failed to compoute checksum" << Utility::enumToString(Algorithm::ADLER32);
                return {};
            }
            checksum.addData(buffer.constData(), got);
        }
        return checksum.result();
    }

    // Reads this large keep the hash, not the calls into the device, the limit,
    // and stay small enough to be hashed while still in the processor's cache.
    constexpr qint64 hashReadSize = 256 * 1024;
    constexpr qint64 smallestHashRead = 16 * 1024;

    // A small file needs no large buffer; a device of unknown length gets the full size.
    qint64 hashBufferSizeFor(const QIODevice *device)
    {
        if (device->isSequential()) {
            return hashReadSize;
        }
        return std::clamp(device->size() - device->pos(), smallestHashRead, hashReadSize);
    }

    // An unreadable device fails at once; the device is read until a read
    // brings nothing, and only a device at its end counts as read whole.
    QByteArray hashOf(QIODevice *device, Algorithm algorithm)
    {
        const auto fail = [algorithm] {
            qCWarning(lcChecksums) << "Failed to compoute checksum" << Utility::enumToString(algorithm);
            return QByteArray();
        };
        if (!device->isReadable() || !device->isOpen()) {
            return fail();
        }
        ChecksumAccumulator checksum(algorithm);
        QByteArray buffer(hashBufferSizeFor(device), Qt::Uninitialized);
        qint64 got;
        while ((got = device->read(buffer.data(), buffer.size())) > 0) {
            if (!checksum.addData(buffer.constData(), got)) {
                return fail();
            }
        }
        const QByteArray result = device->atEnd() ? checksum.result() : QByteArray();
        return result.isEmpty() ? fail() : result;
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
        if (const auto *file = qobject_cast<QFile *>(device.get())) {
            FileSystem::adviseSequentialRead(*file, 0, 0);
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
    for (const auto &entry : algorithmNames) {
        const qsizetype start = indexIgnoringCase(checksums, entry.second);
        if (start < 0) {
            continue;
        }
        // A server may pretty-print the property: the entry ends at whichever
        // comes first, a blank (line feeds included) or the markup after it.
        const auto end = std::find_if(checksums.cbegin() + start, checksums.cend(), endsChecksum);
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
    FileSystem::adviseSequentialRead(file, 0, 0);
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

void ValidateChecksumHeader::validateComputed(const QByteArray &checksumHeader, const QByteArray &computed)
{
    if (takeExpected(checksumHeader)) {
        // The outcome a calculator reports for the same checksum.
        slotChecksumCalculated(computed.isEmpty() ? Algorithm::PARSE_ERROR : _expected.type(), computed);
    }
}

bool ValidateChecksumHeader::takeExpected(const QByteArray &checksumHeader)
{
    if (checksumHeader.isEmpty()) {
        Q_EMIT validated(Algorithm::PARSE_ERROR, QByteArray());
        return false;
    }
    _expected = ChecksumHeader::parseChecksumHeader(checksumHeader);
    if (!_expected.isValid()) {
        qCWarning(lcChecksums) << "Checksum header malformed:" << checksumHeader;
        Q_EMIT validationFailed(_expected.error());
        return false;
    }
    return true;
}

ComputeChecksum *ValidateChecksumHeader::prepareStart(const QByteArray &checksumHeader)
{
    if (!takeExpected(checksumHeader)) {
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
