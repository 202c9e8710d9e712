#pragma once

#include "tessaryncsynclib.h"

#include <QtCore/QByteArray>

namespace VXS {

/**
 * A conflict copy and the file it was made from, as that file was when the
 * conflict arose. Lets the client find the base again after it was renamed.
 */
class TESSARYN_CSYNC_EXPORT ConflictRecord
{
public:
    bool isValid() const { return !_path.isEmpty(); }

    /** UTF-8 path of the conflict copy. */
    QByteArray _path;
    /** The base file's server file id. */
    QByteArray _baseFileId;
    /** -1 when none was recorded. */
    qint64 _baseModtime = -1;
    QByteArray _baseEtag;
    /** UTF-8 path of the base file when the conflict arose; it may have moved since. */
    QByteArray _initialBasePath;
};

} // namespace VXS
