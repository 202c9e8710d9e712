#pragma once

#include <QtCore/QJsonObject>
#include <QtCore/QString>

#include <functional>

namespace VXS {

/**
 * The per-user files of the layer (registered sync roots, search scope rules):
 * one JSON object per name in the store directory of CfApiTestControl.
 * Changes are read, modified and written under a lock that holds across
 * threads and processes, and replace the file atomically.
 */
class LayerStore
{
public:
    /** The object stored under name; empty when there is none or it does not parse. */
    static QJsonObject read(const QString &name);
    /** Gives the stored object to change and stores what it becomes; false when it could not be written. */
    static bool update(const QString &name, const std::function<void(QJsonObject &)> &change);
};

} // namespace VXS
