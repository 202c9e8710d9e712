#include "syncengine.h"

#include "libsync/account.h"

#include "common/asserts.h"
#include "common/syncjournaldb.h"

namespace VXS {

namespace {
    // A listed path A/X covers A/X/..., and also A/X.txt or "A/X Y": every code
    // unit up to "/" counts as a separator here.
    bool continuesLikeChild(const QString &path, qsizetype at)
    {
        return path.size() > at && path.at(at).unicode() <= u'/';
    }
}

SyncEngine::SyncEngine(
    Account *account, const QUrl &baseUrl, const QString &localPath, const QString &remotePath, SyncJournalDb *journal, QObject *parent)
    : QObject(parent)
    , _account(account)
    , _baseUrl(baseUrl)
    , _localPath(localPath)
    , _remotePath(remotePath)
    , _journal(journal)
{
    VX_ASSERT(localPath.endsWith(QLatin1Char('/')));
}

void SyncEngine::setLocalDiscoveryOptions(LocalDiscoveryStyle style, std::set<QString> paths)
{
    _localDiscoveryStyle = style;
    _localDiscoveryPaths = std::move(paths);
    if (_journal) {
        for (const auto &upload : _journal->getUploadInfos()) {
            _localDiscoveryPaths.insert(upload._path);
        }
    }
    removeCoveredDiscoveryPaths();
}

void SyncEngine::removeCoveredDiscoveryPaths()
{
    const QString *prev = nullptr;
    for (auto it = _localDiscoveryPaths.begin(); it != _localDiscoveryPaths.end();) {
        const QString &entry = *it;
        const bool covered = prev && entry.startsWith(*prev)
            && (prev->endsWith(QLatin1Char('/')) || entry == *prev || continuesLikeChild(entry, prev->size()));
        if (covered) {
            it = _localDiscoveryPaths.erase(it);
        } else {
            prev = &entry;
            ++it;
        }
    }
}

bool SyncEngine::shouldDiscoverLocally(const QString &path) const
{
    if (_localDiscoveryStyle == LocalDiscoveryStyle::ReadFilesystem) {
        return true;
    }

    auto it = _localDiscoveryPaths.lower_bound(path);
    if (it != _localDiscoveryPaths.end() && it->startsWith(path)) {
        if (it->size() == path.size() || path.isEmpty()) {
            return true;
        }
        // An ancestor of a listed path is listed too, so that the path is reached.
        for (; it != _localDiscoveryPaths.end() && it->startsWith(path); ++it) {
            if (it->size() > path.size() && it->at(path.size()) == QLatin1Char('/')) {
                return true;
            }
        }
        return false;
    }

    if (it == _localDiscoveryPaths.begin()) {
        return false;
    }
    const QString &prev = *std::prev(it);
    if (!path.startsWith(prev)) {
        return false;
    }
    return prev.endsWith(QLatin1Char('/')) || continuesLikeChild(path, prev.size());
}

} // namespace VXS
