/*
 * Keeps the registered sync roots as an array of JSON objects in one LayerStore entry. Register
 * and Unregister change that array inside LayerStore::update, while the queries read it through
 * storedRoots and convert entries with infoFromJson. No registration is cached here, so each query
 * goes back to the store. Register keeps the paths of different ids from overlapping, and the
 * search by folder relies on that to find a single owner. Errors come back as hresult_error values
 * in the Result.
 */
#include "storageprovidersyncrootmanager.h"

#include "cfapitestcontrol.h"
#include "layerstore.h"

#include <QtCore/QJsonArray>

namespace VXS {

namespace {
    const QString storeName = QStringLiteral("syncroots");
    const QString rootsKey = QStringLiteral("roots");

    QString text(const hstring &value)
    {
        return QString::fromStdWString(value);
    }

    // The keys and number formats must match infoFromJson, which reads them back. InSyncPolicy is
    // written as qint64 because its highest flag, 0x80000000, is 2147483648 and would turn
    // negative as an int.
    QJsonObject toJson(const StorageProviderSyncRootInfo &info)
    {
        return QJsonObject{
            {QStringLiteral("Id"), text(info.Id())},
            {QStringLiteral("Path"), text(info.Path().Path())},
            {QStringLiteral("DisplayNameResource"), text(info.DisplayNameResource())},
            {QStringLiteral("IconResource"), text(info.IconResource())},
            {QStringLiteral("Version"), text(info.Version())},
            {QStringLiteral("Context"), QString::fromLatin1(info.Context().toBase64())},
            {QStringLiteral("HydrationPolicy"), static_cast<int>(info.HydrationPolicy())},
            {QStringLiteral("HydrationPolicyModifier"), static_cast<int>(info.HydrationPolicyModifier())},
            {QStringLiteral("PopulationPolicy"), static_cast<int>(info.PopulationPolicy())},
            {QStringLiteral("InSyncPolicy"), static_cast<qint64>(info.InSyncPolicy())},
            {QStringLiteral("HardlinkPolicy"), static_cast<int>(info.HardlinkPolicy())},
            {QStringLiteral("ProtectionMode"), static_cast<int>(info.ProtectionMode())},
            {QStringLiteral("AllowPinning"), info.AllowPinning()},
            {QStringLiteral("ShowSiblingsAsGroup"), info.ShowSiblingsAsGroup()},
        };
    }

    // A missing key or a value that is not a string gives an empty string.
    hstring wide(const QJsonObject &entry, const QString &key)
    {
        return entry.value(key).toString().toStdWString();
    }

    // The added slash makes the match end at a path component: "/data/sync/a" is below
    // "/data/sync", but "/data/sync2" is not. A folder that already ends in a slash, such as "/",
    // is used as it is. The comparison is purely textual, so both paths must be spelled the same
    // way.
    bool isSameOrBelow(const QString &path, const QString &folder)
    {
        return path == folder || path.startsWith(folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/'));
    }

    // A store without the "roots" array yields an empty list, so callers need no special case
    // before the first registration.
    QList<QJsonObject> storedRoots()
    {
        QList<QJsonObject> roots;
        const auto array = LayerStore::read(storeName).value(rootsKey).toArray();
        for (const auto &value : array) {
            roots.append(value.toObject());
        }
        return roots;
    }
}

namespace {
    // Reverses toJson. A missing number reads as 0 and a missing flag as false, not as the
    // defaults of StorageProviderSyncRootInfo.
    StorageProviderSyncRootInfo infoFromJson(const QJsonObject &entry)
    {
        StorageProviderSyncRootInfo info;
        info.Id(wide(entry, QStringLiteral("Id")));
        info.Path(StorageFolder(wide(entry, QStringLiteral("Path"))));
        info.DisplayNameResource(wide(entry, QStringLiteral("DisplayNameResource")));
        info.IconResource(wide(entry, QStringLiteral("IconResource")));
        info.Version(wide(entry, QStringLiteral("Version")));
        info.Context(QByteArray::fromBase64(entry.value(QStringLiteral("Context")).toString().toLatin1()));
        info.HydrationPolicy(static_cast<StorageProviderHydrationPolicy>(entry.value(QStringLiteral("HydrationPolicy")).toInt()));
        info.HydrationPolicyModifier(
            static_cast<StorageProviderHydrationPolicyModifier>(entry.value(QStringLiteral("HydrationPolicyModifier")).toInt()));
        info.PopulationPolicy(static_cast<StorageProviderPopulationPolicy>(entry.value(QStringLiteral("PopulationPolicy")).toInt()));
        // Read as a 64-bit integer, since toInt() would give 0 for a value with the highest flag
        // set.
        info.InSyncPolicy(static_cast<StorageProviderInSyncPolicy>(entry.value(QStringLiteral("InSyncPolicy")).toInteger()));
        info.HardlinkPolicy(static_cast<StorageProviderHardlinkPolicy>(entry.value(QStringLiteral("HardlinkPolicy")).toInt()));
        info.ProtectionMode(static_cast<StorageProviderProtectionMode>(entry.value(QStringLiteral("ProtectionMode")).toInt()));
        info.AllowPinning(entry.value(QStringLiteral("AllowPinning")).toBool());
        info.ShowSiblingsAsGroup(entry.value(QStringLiteral("ShowSiblingsAsGroup")).toBool());
        return info;
    }
}

Result<void, hresult_error> StorageProviderSyncRootManager::Register(const StorageProviderSyncRootInfo &info)
{
    const QString id = text(info.Id());
    const QString path = text(info.Path().Path());
    if (const auto failure = CfApiTestControl::enter(CfApiTestControl::Call::Register, QStringLiteral("id=%1, path=%2").arg(id, path))) {
        return hresult_error(failure->code, failure->message.toStdWString());
    }
    if (id.isEmpty() || path.isEmpty() || !QFileInfo(path).isDir()) {
        return hresult_error(E_INVALIDARG);
    }
    // Set by the lambda below through its reference capture, because a conflict is found only
    // while the stored array is being walked.
    HRESULT outcome = S_OK;
    const bool stored = LayerStore::update(storeName, [&](QJsonObject &store) {
        QJsonArray roots = store.value(rootsKey).toArray();
        QJsonArray kept;
        for (const auto &value : std::as_const(roots)) {
            const auto entry = value.toObject();
            const QString otherPath = entry.value(QStringLiteral("Path")).toString();
            if (entry.value(QStringLiteral("Id")).toString() == id) {
                // Dropping the old entry of this id makes the call a replacement, and its old path
                // cannot conflict with the new one.
                continue;
            }
            // Tested in both directions: with "/a" registered, "/a/b" fails the first test; with
            // "/a/b" registered, "/a" fails the second.
            if (isSameOrBelow(path, otherPath) || isSameOrBelow(otherPath, path)) {
                outcome = HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS);
            }
            kept.append(entry);
        }
        // On a conflict the store object is left untouched, so the replaced entry of the same id
        // survives too.
        if (outcome == S_OK) {
            kept.append(toJson(info));
            store.insert(rootsKey, kept);
        }
    });
    // A failed write is reported ahead of a conflict.
    if (!stored) {
        return hresult_error(E_FAIL, L"The sync-root store could not be written.");
    }
    if (FAILED(outcome)) {
        return hresult_error(outcome);
    }
    return {};
}

Result<void, hresult_error> StorageProviderSyncRootManager::Unregister(const hstring &id)
{
    if (const auto failure = CfApiTestControl::enter(CfApiTestControl::Call::Unregister, QStringLiteral("id=%1").arg(text(id)))) {
        return hresult_error(failure->code, failure->message.toStdWString());
    }
    bool found = false;
    const bool stored = LayerStore::update(storeName, [&](QJsonObject &store) {
        QJsonArray roots = store.value(rootsKey).toArray();
        // Runs backwards because removeAt shifts the later entries down; a forward loop would skip
        // the one after each removal.
        for (qsizetype i = roots.size() - 1; i >= 0; --i) {
            if (roots.at(i).toObject().value(QStringLiteral("Id")).toString() == text(id)) {
                roots.removeAt(i);
                found = true;
            }
        }
        // The array is a copy taken out of the store object, so the removal takes effect only once
        // it is put back.
        store.insert(rootsKey, roots);
    });
    if (!stored) {
        return hresult_error(E_FAIL, L"The sync-root store could not be written.");
    }
    if (!found) {
        return hresult_error(HRESULT_FROM_WIN32(ERROR_NOT_FOUND));
    }
    return {};
}

Result<StorageProviderSyncRootInfo, hresult_error> StorageProviderSyncRootManager::GetSyncRootInformationForFolder(const StorageFolder &folder)
{
    const QString path = text(folder.Path());
    if (const auto failure = CfApiTestControl::enter(CfApiTestControl::Call::GetSyncRootInformationForFolder, QStringLiteral("path=%1").arg(path))) {
        return hresult_error(failure->code, failure->message.toStdWString());
    }
    for (const auto &entry : storedRoots()) {
        // An empty path matches nothing. The first match is enough, since Register lets no two ids
        // have nested paths.
        if (!path.isEmpty() && isSameOrBelow(path, entry.value(QStringLiteral("Path")).toString())) {
            return infoFromJson(entry);
        }
    }
    return hresult_error(HRESULT_FROM_WIN32(ERROR_NOT_FOUND));
}

// Compares the id exactly and, unlike the search by folder, does not consult CfApiTestControl.
Result<StorageProviderSyncRootInfo, hresult_error> StorageProviderSyncRootManager::GetSyncRootInformationForId(const hstring &id)
{
    for (const auto &entry : storedRoots()) {
        if (entry.value(QStringLiteral("Id")).toString() == text(id)) {
            return infoFromJson(entry);
        }
    }
    return hresult_error(HRESULT_FROM_WIN32(ERROR_NOT_FOUND));
}

// Takes the path straight from each JSON entry and so skips the Base64 decoding and policy
// conversion of infoFromJson.
QStringList registeredSyncRootPaths()
{
    QStringList paths;
    for (const auto &entry : storedRoots()) {
        paths.append(entry.value(QStringLiteral("Path")).toString());
    }
    return paths;
}

// Follows the stored order; re-registering an id moves it to the end, because Register appends the
// new entry.
QList<StorageProviderSyncRootInfo> StorageProviderSyncRootManager::GetCurrentSyncRoots()
{
    QList<StorageProviderSyncRootInfo> roots;
    for (const auto &entry : storedRoots()) {
        roots.append(infoFromJson(entry));
    }
    return roots;
}

} // namespace VXS
