#pragma once

#include "tessarynsynclib.h"

#include "common/checksumaccumulator.h"

#include <QtCore/QFile>

#include <optional>
#include <vector>

namespace VXS {

/**
 * A file that computes checksums of what is written to it, as it is written,
 * so that a download needs no second pass over the file. The checksums cover
 * the file only when it was written from its first byte on: a file opened
 * with bytes already in it (a resumed download) has none.
 */
class TESSARYN_SYNC_EXPORT ChecksummingFile : public QFile
{
    Q_OBJECT

public:
    explicit ChecksummingFile(QObject *parent = nullptr);

    /** Computes this checksum too, from the next open on. */
    void addChecksumType(CheckSums::Algorithm algorithm);

    using QFile::open;
    bool open(OpenMode mode) override;

    /**
     * The checksum of the whole file, as `ComputeChecksum` gives it, when
     * every byte the file holds passed through this object since it was
     * opened empty; nothing otherwise. Call once the file is closed, with
     * the size the file has on disk now: a file changed behind this object's
     * back no longer has the size of what passed through it.
     */
    std::optional<QByteArray> checksumOfContents(CheckSums::Algorithm algorithm, qint64 sizeOnDisk);

protected:
    qint64 writeData(const char *data, qint64 length) override;

private:
    std::vector<CheckSums::Algorithm> _types;
    std::vector<ChecksumAccumulator> _checksums;
    // False when the file held bytes that were not written through this object.
    bool _fromFirstByte = false;
};

} // namespace VXS
