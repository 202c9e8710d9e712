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
    /**
     * With NewOnly the file is created by this open or not opened at all; the
     * toolkit then learns the new file's size and kind without asking the system.
     */
    bool open(OpenMode mode) override;
    qint64 size() const override;
    bool isSequential() const override;
    bool seek(qint64 offset) override;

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
    // Set while an open with NewOnly runs: once the system has created the
    // file, it is an empty regular file, and the toolkit's own look at its
    // size and kind would only repeat what the creation told.
    bool _openingNewFile = false;
};

} // namespace VXS
