#pragma once

#include "cfapiexport.h"
#include "winerror.h"
#include "wintypes.h"

#include <QtCore/QString>

#include <optional>

// The shell's property system: property keys by canonical name.
namespace VXS {

struct PROPERTYKEY
{
    GUID fmtid;
    DWORD pid = 0;

    friend bool operator==(const PROPERTYKEY &, const PROPERTYKEY &) = default;
};

/** The key of "System.StorageProviderState", the one property this layer knows. */
TESSARYN_CFAPI_EXPORT PROPERTYKEY storageProviderStatePropertyKey();

/** TYPE_E_ELEMENTNOTFOUND for a name the layer does not know. */
TESSARYN_CFAPI_EXPORT HRESULT PSGetPropertyKeyFromName(PCWSTR name, PROPERTYKEY *key);

constexpr quint16 VT_EMPTY = 0;
constexpr quint16 VT_UI4 = 19;
constexpr DWORD GPS_DELAYCREATION = 0x20;
constexpr DWORD GPS_BESTEFFORT = 0x40;

struct PROPVARIANT
{
    quint16 vt = VT_EMPTY;
    ULONG ulVal = 0;
};

/** The property store of one item: here only "System.StorageProviderState". */
class TESSARYN_CFAPI_EXPORT PropertyStore
{
public:
    HRESULT GetValue(const PROPERTYKEY &key, PROPVARIANT *value) const;

    QString path;
};

/** The store of the item at path; the file must exist. */
TESSARYN_CFAPI_EXPORT HRESULT SHGetPropertyStoreFromParsingName(PCWSTR path, void *bindContext, DWORD flags, PropertyStore *store);

/** For tests: sets the item's "System.StorageProviderState" (an empty value removes it). */
TESSARYN_CFAPI_EXPORT bool setStorageProviderState(const QString &path, std::optional<ULONG> value);

} // namespace VXS
