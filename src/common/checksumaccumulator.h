#pragma once

#include "tessaryncsynclib.h"

#include "checksums.h"

#include <QtCore/QByteArray>

#include <memory>

namespace VXS {

/**
 * The checksum of bytes handed over piece by piece, as they pass by (a
 * download while it is written, a file while it is read). The result is the
 * text `ComputeChecksum` gives for the same bytes.
 */
class TESSARYN_CSYNC_EXPORT ChecksumAccumulator
{
public:
    explicit ChecksumAccumulator(CheckSums::Algorithm algorithm);
    ~ChecksumAccumulator();
    ChecksumAccumulator(ChecksumAccumulator &&other) noexcept;
    ChecksumAccumulator &operator=(ChecksumAccumulator &&other) noexcept;

    CheckSums::Algorithm algorithm() const { return _algorithm; }
    /** The bytes added so far. */
    qint64 size() const { return _size; }

    /** False once the hash failed; the result is then empty. */
    bool addData(const char *data, qint64 size);
    /** The checksum text; empty when it could not be computed (also ADLER32 of nothing). Nothing can be added after it. */
    QByteArray result();

private:
    struct Hash;
    QByteArray finish();

    CheckSums::Algorithm _algorithm;
    std::unique_ptr<Hash> _hash;
    qint64 _size = 0;
    bool _failed = false;
    bool _finished = false;
    QByteArray _result;
};

} // namespace VXS
