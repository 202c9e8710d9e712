#pragma once

#include "cfopdata.h"

#include <QtCore/QIODevice>

namespace VXS {

/**
 * The read-only device over a hydrated placeholder's data as the platform
 * holds it (RETRIEVE_DATA), for the checksums of a validation. Reads are whole
 * multiples of 4096 bytes except at the end of the data.
 */
class PlaceholderValidationDevice : public QIODevice
{
    Q_OBJECT

public:
    PlaceholderValidationDevice(const CfAPIUtil::CfOpdata &opdata, qint64 start, qint64 end);
    ~PlaceholderValidationDevice() override;

    bool isSequential() const override;
    qint64 pos() const override;
    qint64 size() const override;
    bool atEnd() const override;

protected:
    qint64 readData(char *data, qint64 maxlen) override;
    qint64 writeData(const char *data, qint64 len) override;

private:
    CfAPIUtil::CfOpdata _opdata;
    qint64 _pos;
    qint64 _end;
};

} // namespace VXS
