/*
 * Turns bytes that arrive in pieces into lower-case hexadecimal checksum text. The constructor
 * picks the engine: a libcrypto digest, Qt's hash if that cannot be set up, or zlib's running
 * Adler-32. addData feeds whichever is present, and a failure sticks, so later pieces are refused.
 * The first call of result closes the calculation and keeps the text for further calls.
 */
#include "checksumaccumulator.h"

#include <QtCore/QCryptographicHash>

#include <algorithm>
#include <optional>

#include <openssl/evp.h>
#include <zlib.h>

namespace VXS {

using CheckSums::Algorithm;

namespace {
    // A null return also means "not a digest", which isHash relies on. A new digest must be added
    // here and in fetchedDigestOf.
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

    bool isHash(Algorithm algorithm)
    {
        return evpDigestOf(algorithm) != nullptr;
    }

    /**
     * The digest fetched from libcrypto's providers once per process: set up
     * by name, every hash of a small file would look the implementation up
     * again. Where the fetch fails (an algorithm its configuration leaves out)
     * the plain digest stays, and its set-up fails as before.
     */
    const EVP_MD *fetchedDigestOf(Algorithm algorithm)
    {
        // The fetched digest is kept for the life of the process, so it is not freed.
        static const auto fetch = [](const char *name, const EVP_MD *fallback) -> const EVP_MD * {
            const EVP_MD *fetched = EVP_MD_fetch(nullptr, name, nullptr);
            return fetched ? fetched : fallback;
        };
        switch (algorithm) {
        case Algorithm::MD5: {
            // A function-local static is initialized once even when pool threads arrive together,
            // and only algorithms really used are fetched.
            static const EVP_MD *md5 = fetch("MD5", EVP_md5());
            return md5;
        }
        case Algorithm::SHA1: {
            static const EVP_MD *sha1 = fetch("SHA1", EVP_sha1());
            return sha1;
        }
        case Algorithm::SHA256: {
            static const EVP_MD *sha256 = fetch("SHA2-256", EVP_sha256());
            return sha256;
        }
        case Algorithm::SHA3_256: {
            static const EVP_MD *sha3 = fetch("SHA3-256", EVP_sha3_256());
            return sha3;
        }
        default:
            return nullptr;
        }
    }

    struct EvpContextDeleter
    {
        void operator()(EVP_MD_CTX *context) const { EVP_MD_CTX_free(context); }
    };
}

// At most one of evp and toolkit is set. With neither, the algorithm alone decides what happens.
struct ChecksumAccumulator::Hash
{
    std::unique_ptr<EVP_MD_CTX, EvpContextDeleter> evp;
    // The toolkit's own hash: the answer wherever libcrypto will not hash (an
    // algorithm its configuration leaves out).
    std::optional<QCryptographicHash> toolkit;
    // With a null buffer zlib returns its starting value, 1.
    uLong adler = adler32(0L, Z_NULL, 0);
};

ChecksumAccumulator::ChecksumAccumulator(Algorithm algorithm)
    : _algorithm(algorithm)
    , _hash(std::make_unique<Hash>())
{
    if (!isHash(algorithm)) {
        return;
    }
    _hash->evp.reset(EVP_MD_CTX_new());
    if (!_hash->evp || EVP_DigestInit_ex(_hash->evp.get(), fetchedDigestOf(algorithm), nullptr) != 1) {
        _hash->evp.reset();
        // The cast holds because checksums.cpp asserts that the four digests have the same numbers
        // in both enums. With evp empty, addData and finish turn to this hash.
        _hash->toolkit.emplace(static_cast<QCryptographicHash::Algorithm>(algorithm));
    }
}

// Defaulted here because unique_ptr needs the complete Hash to delete it.
ChecksumAccumulator::~ChecksumAccumulator() = default;
// Moving takes _hash away; the source must be assigned to before it can hash again.
ChecksumAccumulator::ChecksumAccumulator(ChecksumAccumulator &&other) noexcept = default;
ChecksumAccumulator &ChecksumAccumulator::operator=(ChecksumAccumulator &&other) noexcept = default;

bool ChecksumAccumulator::addData(const char *data, qint64 size)
{
    if (_finished) {
        return false;
    }
    // An empty piece changes nothing and reports the state so far.
    if (_failed || size <= 0) {
        return !_failed;
    }
    _size += size;
    if (_hash->evp) {
        _failed = EVP_DigestUpdate(_hash->evp.get(), data, static_cast<size_t>(size)) != 1;
    } else if (_hash->toolkit) {
        _hash->toolkit->addData(QByteArrayView(data, size));
    } else if (_algorithm == Algorithm::ADLER32) {
        // zlib takes at most 4 GiB a call.
        while (size > 0) {
            // Pieces of at most 1 GiB fit zlib's 32-bit length: 2.5 GiB goes in as 1, 1 and 0.5,
            // each continuing from the previous value.
            const uInt piece = static_cast<uInt>(std::min<qint64>(size, 1 << 30));
            _hash->adler = adler32(_hash->adler, reinterpret_cast<const Bytef *>(data), piece);
            data += piece;
            size -= piece;
        }
    }
    return !_failed;
}

// Cached because a libcrypto context can be finalized only once per set-up.
QByteArray ChecksumAccumulator::result()
{
    if (!_finished) {
        _result = finish();
        _finished = true;
    }
    return _result;
}

QByteArray ChecksumAccumulator::finish()
{
    if (_failed) {
        return {};
    }
    if (_hash->evp) {
        // Room for the largest digest; length receives the real size, so SHA1's 20 bytes become 40
        // characters.
        unsigned char value[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        if (EVP_DigestFinal_ex(_hash->evp.get(), value, &length) != 1) {
            return {};
        }
        return QByteArray(reinterpret_cast<const char *>(value), length).toHex();
    }
    if (_hash->toolkit) {
        return _hash->toolkit->result().toHex();
    }
    switch (_algorithm) {
    case Algorithm::ADLER32:
        // Leading zeros are not written: the single byte "a" gives 0x00620062, hence "620062". No
        // bytes give empty text instead of the starting value "1", as adler32Of does for an empty
        // device.
        return _size == 0 ? QByteArray() : QByteArray::number(static_cast<quint32>(_hash->adler), 16);
    case Algorithm::DUMMY_FOR_TESTS:
        // The same fixed text as in computeNow, whatever was added.
        return QByteArrayLiteral("0x1");
    default:
        return {};
    }
}

} // namespace VXS
