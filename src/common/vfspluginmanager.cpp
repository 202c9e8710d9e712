/*
 * Decides from a plug-in's embedded metadata, and then by a trial load, whether a mode can be
 * used, and creates backends from the plug-ins that pass. The queries go through answerFor(),
 * which runs checkPlugin() on a mode's first use and serves the cached answer afterwards.
 * createVfsFromPlugin() consults that same answer before it asks the plug-in's factory for an
 * object. The cache is filled from const methods without a lock.
 */
#include "vfspluginmanager.h"

#include "plugin.h"
#include "version.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QJsonObject>
#include <QtCore/QLoggingCategory>
#include <QtCore/QPluginLoader>

namespace VXS {

Q_LOGGING_CATEGORY(lcPlugin, "sync.plugins", QtInfoMsg)

namespace {
    QString vfsPluginFileName(Vfs::Mode mode)
    {
        return pluginFileName(QStringLiteral("vfs"), Utility::enumToString(mode));
    }
}

const VfsPluginManager &VfsPluginManager::instance()
{
    static const auto *manager = new VfsPluginManager;
    return *manager;
}

bool VfsPluginManager::isVfsPluginAvailable(Vfs::Mode mode) const
{
    return answerFor(mode).available;
}

bool VfsPluginManager::hydratesOnOpen(Vfs::Mode mode) const
{
    const PluginAnswer &answer = answerFor(mode);
    return answer.available && answer.hydratesOnOpen;
}

bool VfsPluginManager::virtualFilesByDefault() const
{
    const Vfs::Mode best = bestAvailableVfsMode();
    // Off is ruled out first, so that no plug-in is looked up for it.
    return best != Vfs::Off && hydratesOnOpen(best);
}

const VfsPluginManager::PluginAnswer &VfsPluginManager::answerFor(Vfs::Mode mode) const
{
    auto cached = _pluginCache.find(mode);
    if (cached == _pluginCache.end()) {
        // A failure is stored like a success, so the key's presence, not its value, tells that the
        // check has run.
        cached = _pluginCache.insert(mode, checkPlugin(vfsPluginFileName(mode)));
    }
    return *cached;
}

VfsPluginManager::PluginAnswer VfsPluginManager::checkPlugin(const QString &name)
{
    QPluginLoader loader(name);
    // Reading the metadata does not load the library, so none of a mismatched plug-in's code runs
    // before the checks below have passed.
    const QJsonObject metadata = loader.metaData();
    if (metadata.isEmpty() || !metadata.contains(QLatin1String("IID"))) {
        qCDebug(lcPlugin) << "Plugin doesn't exist:" << name << "LibraryPath:" << QCoreApplication::libraryPaths();
        return {};
    }
    // The loader has found the file by now: name it in full, so that a wrong
    // file in one of the library paths can be told from the right one.
    const QString fileName = loader.fileName();
    const QString iid = metadata.value(QLatin1String("IID")).toString();
    if (iid != QLatin1String(TESSARYN_PLUGINFACTORY_IID)) {
        qCWarning(lcPlugin) << "Plugin has wrong IID" << fileName << iid;
        return {};
    }
    const QJsonObject pluginMetadata = metadata.value(QLatin1String("MetaData")).toObject();
    const QString type = pluginMetadata.value(QLatin1String("type")).toString();
    if (type != QLatin1String("vfs")) {
        qCWarning(lcPlugin) << "Plugin has wrong type" << fileName << type;
        return {};
    }
    const QString version = pluginMetadata.value(QLatin1String("version")).toString();
    // The texts must be equal: a plug-in that says "5.1" does not match a client at "5.1.0".
    if (version != Version::version().toString()) {
        qCWarning(lcPlugin) << "Plugin has wrong version" << fileName << version;
        return {};
    }
    // The library stays loaded when the loader goes out of scope, as nothing here calls unload().
    if (!loader.load()) {
        qCWarning(lcPlugin) << "Plugin failed to load:" << loader.errorString();
        return {};
    }
    // Only a JSON boolean false turns this off; the string "false" is no boolean and yields the
    // default, true.
    const bool hydratesOnOpen = pluginMetadata.value(QLatin1String("hydratesOnOpen")).toBool(true);
    if (!hydratesOnOpen) {
        qCInfo(lcPlugin) << "Plugin" << fileName << "fills placeholders only on the client's own request: other programs cannot open them";
    }
    return {true, hydratesOnOpen};
}

Vfs::Mode VfsPluginManager::bestAvailableVfsMode() const
{
    if (isVfsPluginAvailable(Vfs::WindowsCfApi)) {
        return Vfs::WindowsCfApi;
    }
    return Vfs::Off;
}

std::unique_ptr<Vfs> VfsPluginManager::createVfsFromPlugin(Vfs::Mode mode) const
{
    const QString name = vfsPluginFileName(mode);
    if (!isVfsPluginAvailable(mode)) {
        qCCritical(lcPlugin) << "Could not load plugin: not existent or bad metadata" << name;
        return nullptr;
    }
    // This loader shares the library that the check loaded. The root object belongs to the plug-in
    // and must not be deleted here.
    QPluginLoader loader(name);
    QObject *root = loader.instance();
    if (!root) {
        qCCritical(lcPlugin) << "Could not load plugin" << name << loader.errorString();
        return nullptr;
    }
    auto *factory = qobject_cast<PluginFactory *>(root);
    if (!factory) {
        qCCritical(lcPlugin) << "Plugin" << loader.fileName() << "does not implement PluginFactory";
        return nullptr;
    }
    QObject *created = factory->create(nullptr);
    // Without a parent, the new object has the returned pointer as its only owner. A failed cast
    // leaves vfs empty, so created is still needed to free the object.
    std::unique_ptr<Vfs> vfs(qobject_cast<Vfs *>(created));
    if (!vfs) {
        // Not ours to keep: the plug-in made something other than a backend.
        delete created;
        qCCritical(lcPlugin) << "Plugin" << loader.fileName() << "does not create a Vfs instance";
        return nullptr;
    }
    qCInfo(lcPlugin) << "Created VFS instance from plugin" << loader.fileName();
    return vfs;
}

} // namespace VXS
