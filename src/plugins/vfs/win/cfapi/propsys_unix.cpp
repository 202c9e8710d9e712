/*
 * Emulates the part of the shell's property system that serves one property, and keeps its value
 * as decimal text in a tag of the item. A caller turns the name into a key, opens a store on an
 * existing path and asks that store for the value. The store carries nothing but the path, so each
 * GetValue reads the tag afresh and sees what setStorageProviderState wrote since. Name lookup and
 * store opening first ask CfApiTestControl, whose failure code is returned before the arguments
 * are checked.
 */
#include "propsys.h"

#include "libsync/filesystem.h"

#include <QtCore/QFileInfo>

#include "cfapitestcontrol.h"
#include "fileapi.h"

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

namespace {
    const QString storageProviderStateTag = QStringLiteral("tessaryn.cf.storageproviderstate");
}

HRESULT PropertyStore::GetValue(const PROPERTYKEY &key, PROPVARIANT *value) const
{
    if (!value) {
        return E_INVALIDARG;
    }
    *value = PROPVARIANT();
    // An unknown key is not an error: the caller gets S_OK with the VT_EMPTY value set above.
    if (!(key == storageProviderStatePropertyKey())) {
        return S_OK;
    }
    const auto stored = FileSystem::Tags::get(path, storageProviderStateTag);
    bool ok = false;
    // A missing tag, or text that is no unsigned number such as "-1", leaves ok false and the
    // value VT_EMPTY.
    const ULONG number = stored ? stored->toUInt(&ok) : 0;
    if (ok) {
        value->vt = VT_UI4;
        value->ulVal = number;
    }
    return S_OK;
}

HRESULT SHGetPropertyStoreFromParsingName(PCWSTR path, void *, DWORD flags, PropertyStore *store)
{
    const QString text = pathFromWide(path);
    if (const auto failure = CfApiTestControl::enter(CfApiTestControl::Call::SHGetPropertyStoreFromParsingName,
            QStringLiteral("path=%1, flags=0x%2").arg(text, QString::number(flags, 16)))) {
        return failure->code;
    }
    if (!store || text.isEmpty()) {
        return E_INVALIDARG;
    }
    if (!QFileInfo::exists(text)) {
        return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    }
    store->path = text;
    return S_OK;
}

bool setStorageProviderState(const QString &path, std::optional<ULONG> value)
{
    if (!value) {
        FileSystem::Tags::remove(path, storageProviderStateTag);
        return true;
    }
    return bool(FileSystem::Tags::set(path, storageProviderStateTag, QByteArray::number(*value)));
}

} // namespace VXS
