#pragma once

#include "gui/tessaryngui_export.h"

#include <QtCore/QList>
#include <QtCore/QPair>
#include <QtCore/QString>

class QObject;

namespace VXS {

class Account;
class JsonApiJob;

/**
 * The OCS share requests of one item's space: the share list, new shares,
 * changes and removals of one share, and the sharee search. Every request is
 * a JsonApiJob of the account, parented to the given object and not yet
 * started, so that the caller connects its reply first.
 *
 * Requests about an item name it by its path with a leading "/"; inside a
 * space the server also needs the space's reference ("space_ref": the space
 * id immediately followed by that path), which is added last.
 */
class TESSARYN_GUI_EXPORT ShareRequests
{
public:
    using Fields = QList<QPair<QString, QString>>;

    static constexpr auto sharesPath = "ocs/v1.php/apps/files_sharing/api/v1/shares";
    static constexpr auto shareesPath = "ocs/v1.php/apps/files_sharing/api/v1/sharees";

    ShareRequests(Account *account, const QString &spaceId);

    /** The shares of the item, its reshares included. */
    JsonApiJob *list(const QString &itemPath, QObject *parent) const;
    /** A new share of the item with these fields, sent after the item's path. */
    JsonApiJob *create(const QString &itemPath, const Fields &fields, QObject *parent) const;
    /** Changes the fields of one share; the id must already be a safe path segment. */
    JsonApiJob *update(const QString &shareId, const Fields &fields, QObject *parent) const;
    /** Withdraws one share; the id must already be a safe path segment. */
    JsonApiJob *remove(const QString &shareId, QObject *parent) const;
    /** Users (0) and groups (1) that match the text, at most perPage of them, for a file or a folder. */
    JsonApiJob *searchSharees(const QString &text, bool folder, int perPage, QObject *parent) const;

private:
    Fields itemFields(const QString &itemPath, const Fields &fields) const;
    static QString sharePath(const QString &shareId);

    Account *_account = nullptr;
    QString _spaceId;
};

} // namespace VXS
