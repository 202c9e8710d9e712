// The drives' trashes and the favourite marks of the served trees.

#include "davtree.h"
#include "drivetrash.h"
#include "testserver.h"

namespace VXS::Test {

bool TestServer::enableTrash(const QString &driveId, const QString &treeUrlPath)
{
    DavTree *tree = treeFor(treeUrlPath);
    if (!tree || driveId.isEmpty() || driveId.contains(QLatin1Char('/'))) {
        return false;
    }
    if (!tree->trash()) {
        _trashes.push_back(std::make_unique<DriveTrash>(driveId));
        tree->setTrash(_trashes.back().get());
    }
    return true;
}

const DriveTrash *TestServer::trash(const QString &driveId) const
{
    for (const auto &trash : _trashes) {
        if (trash->driveId() == driveId) {
            return trash.get();
        }
    }
    return nullptr;
}

const DriveTrash *TestServer::trashFor(const QString &path) const
{
    for (const auto &trash : _trashes) {
        if (trash->serves(path)) {
            return trash.get();
        }
    }
    return nullptr;
}

bool TestServer::setFavorite(const QString &urlPath, bool favorite)
{
    DavTree *tree = treeFor(urlPath);
    return tree && tree->setFavorite(urlPath, favorite);
}

} // namespace VXS::Test
