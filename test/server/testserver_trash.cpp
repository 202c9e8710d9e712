// The drives' trashes and the favourite marks of the served trees.

#include "davtree.h"
#include "testserver.h"

namespace VXS::Test {

// Resolves a URL path to the tree that serves it, then attaches a drive's trash to that tree or
// marks a favourite in it.
bool TestServer::enableTrash(const QString &driveId, const QString &treeUrlPath)
{
    DavTree *tree = treeFor(treeUrlPath);
    if (!tree || driveId.isEmpty() || driveId.contains(QLatin1Char('/'))) {
        return false;
    }
    // A tree keeps the first trash it was given, so a later call with another drive id still
    // returns true.
    if (!tree->trash()) {
        tree->setTrash(&_trashBin.trashOf(driveId));
    }
    return true;
}

const DriveTrash *TestServer::trash(const QString &driveId) const
{
    return _trashBin.find(driveId);
}

bool TestServer::setFavorite(const QString &urlPath, bool favorite)
{
    DavTree *tree = treeFor(urlPath);
    return tree && tree->setFavorite(urlPath, favorite);
}

} // namespace VXS::Test
