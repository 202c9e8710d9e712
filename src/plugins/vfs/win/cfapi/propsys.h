#pragma once

#include "cfapiexport.h"
#include "winerror.h"
#include "wintypes.h"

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

} // namespace VXS
