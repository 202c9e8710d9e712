#include "propsys.h"

#include "cfapitestcontrol.h"

#include <QtCore/QString>

namespace VXS {

PROPERTYKEY storageProviderStatePropertyKey()
{
    return PROPERTYKEY{GUID{0xE77E90DF, 0x6271, 0x4F5B, {0x83, 0x4F, 0x2D, 0xD1, 0xF2, 0x45, 0xDD, 0xA4}}, 3};
}

HRESULT PSGetPropertyKeyFromName(PCWSTR name, PROPERTYKEY *key)
{
    const QString text = name ? QString::fromWCharArray(name) : QString();
    if (const auto failure = CfApiTestControl::enter(CfApiTestControl::Call::PSGetPropertyKeyFromName, QStringLiteral("name=%1").arg(text))) {
        return failure->code;
    }
    if (!key) {
        return E_INVALIDARG;
    }
    if (text != QLatin1String("System.StorageProviderState")) {
        return TYPE_E_ELEMENTNOTFOUND;
    }
    *key = storageProviderStatePropertyKey();
    return S_OK;
}

} // namespace VXS
