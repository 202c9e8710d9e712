#include "checksummingfile.h"

#include <algorithm>

namespace VXS {

ChecksummingFile::ChecksummingFile(QObject *parent)
    : QFile(parent)
{
}

void ChecksummingFile::addChecksumType(CheckSums::Algorithm algorithm)
{
    const bool computable = algorithm != CheckSums::Algorithm::NONE && algorithm != CheckSums::Algorithm::PARSE_ERROR;
    if (computable && std::find(_types.cbegin(), _types.cend(), algorithm) == _types.cend()) {
        _types.push_back(algorithm);
    }
}

bool ChecksummingFile::open(OpenMode mode)
{
    _checksums.clear();
    _openingNewFile = mode.testFlag(QIODevice::NewOnly);
    const bool opened = QFile::open(mode);
    _openingNewFile = false;
    if (!opened) {
        _fromFirstByte = false;
        return false;
    }
    // Opened for appending, the file stands at its end already: the position
    // is the size it held, without asking the system once more. Were it ever
    // not, the size comparison in checksumOfContents would refuse the checksums.
    const qint64 heldBefore = mode.testFlag(QIODevice::Append) ? pos() : size();
    _fromFirstByte = heldBefore == 0;
    if (_fromFirstByte) {
        for (const auto type : _types) {
            _checksums.emplace_back(type);
        }
    }
    return true;
}

qint64 ChecksummingFile::size() const
{
    // Only an open file is the one the exclusive creation made; before that the name may be another's.
    if (_openingNewFile && isOpen()) {
        return 0;
    }
    return QFile::size();
}

bool ChecksummingFile::isSequential() const
{
    if (_openingNewFile && isOpen()) {
        return false;
    }
    return QFile::isSequential();
}

bool ChecksummingFile::seek(qint64 offset)
{
    // A descriptor the system has just opened on a new file stands at its start already.
    if (_openingNewFile && isOpen() && offset == 0) {
        return QIODevice::seek(0);
    }
    return QFile::seek(offset);
}

qint64 ChecksummingFile::writeData(const char *data, qint64 length)
{
    const qint64 written = QFile::writeData(data, length);
    if (written > 0) {
        for (auto &checksum : _checksums) {
            checksum.addData(data, written);
        }
    }
    return written;
}

std::optional<QByteArray> ChecksummingFile::checksumOfContents(CheckSums::Algorithm algorithm, qint64 sizeOnDisk)
{
    if (!_fromFirstByte || isOpen()) {
        return std::nullopt;
    }
    const auto found = std::find_if(_checksums.begin(), _checksums.end(), [algorithm](const auto &checksum) { return checksum.algorithm() == algorithm; });
    if (found == _checksums.end() || found->size() != sizeOnDisk) {
        return std::nullopt;
    }
    return found->result();
}

} // namespace VXS
