// Arbitrary bytes through the drive list and the drive item, as a server reply
// would reach them: reading must never crash, whatever it makes of the input,
// and what a model writes must read back into the same object.

#include "libsync/openapi/oaicollection_of_drives.h"

#include <cstdint>
#include <cstdlib>

namespace {
template <typename Model>
void readWriteAndReread(const QString &text)
{
    Model model(text);
    const QJsonObject written = model.asJsonObject();
    (void)model.asJson();
    (void)model.isSet();
    (void)model.isValid();
    Model again;
    again.fromJsonObject(written);
    if (again.asJsonObject() != written) {
        std::abort();
    }
}

void readDrives(const QString &text)
{
    OpenAPI::OAICollection_of_drives list(text);
    for (const OpenAPI::OAIDrive &drive : list.getValue()) {
        (void)drive.getQuota().getTotal();
        (void)drive.getRoot().getDeleted().getState();
        for (const OpenAPI::OAIDriveItem &item : drive.getSpecial()) {
            (void)item.getSpecialFolder().getName();
        }
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    readWriteAndReread<OpenAPI::OAICollection_of_drives>(text);
    readWriteAndReread<OpenAPI::OAIDriveItem>(text);
    readDrives(text);
    return 0;
}
