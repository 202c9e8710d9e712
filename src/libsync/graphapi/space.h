#pragma once

#include "libsync/tessarynsynclib.h"
#include "libsync/openapi/oaidrive.h"
#include "spaceimage.h"

#include <QtCore/QObject>
#include <QtCore/QUrl>
#include <QtCore/QUuid>
#include <QtQml/qqmlregistration.h>

namespace VXS::GraphApi {

class SpacesManager;

/**
 * One drive of the account on the server (the personal drive, the drive of the
 * shares received, or a project drive) in the client's terms: its identity,
 * names, sort order, addresses, quota and image. Made, updated and removed by
 * the account's SpacesManager, which owns it.
 */
class TESSARYN_SYNC_EXPORT Space : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Spaces can only be created by the SpacesManager")
    Q_PROPERTY(VXS::GraphApi::SpaceImage *image READ image CONSTANT)

public:
    /** The fixed id under which the server lists the drive of the shares the user received. */
    static const QString sharesDriveId;

    /** The id of the root item. */
    QString id() const;
    /** The drive's own id: the key by which sync folders and the spaces manager know the space. */
    QString driveId() const;
    /**
     * Whether a sync folder's space key names this space: its drive id, or the
     * root item's id that settings written before the drive id was the key hold.
     */
    bool isKnownAs(const QString &key) const;
    QUuid accountId() const { return _accountUuid; }

    /** "Personal" and "Shares" translated for the user's two own drives, unless the server has many personal spaces. */
    QString displayName() const;
    /** The local folder name to propose: like displayName, but never translated. */
    QString defaultFolderName() const;
    QString description() const;
    QString eTag() const;
    /** 100 for the personal drive, 50 for the Shares drive, 0 for the rest. */
    uint32_t sortPriority() const;
    /** The root lies in the server's trash. */
    bool disabled() const;
    QUrl webDavUrl() const;
    QUrl webUrl() const;
    OpenAPI::OAIQuota quota() const;
    OpenAPI::OAIDrive drive() const { return _drive; }
    SpaceImage *image() const { return _spaceImage; }

Q_SIGNALS:
    void imageChanged();

protected:
    QList<OpenAPI::OAIDriveItem> getSpecialItems() const;

private:
    friend class SpacesManager;
    friend class SpaceImage;

    // Hidden, like every function that takes a Graph model: each library keeps its own copy of the models.
    Q_DECL_HIDDEN Space(SpacesManager *spaceManager, const OpenAPI::OAIDrive &drive, bool hasManySpaces);

    /** Takes a new record of the drive; whether it differs from the last. The image is looked at in either case. */
    Q_DECL_HIDDEN bool setDrive(const OpenAPI::OAIDrive &drive);
    /** One of the user's two own drives, with its fixed name, while the server has one personal space. */
    QString fixedName() const;
    bool isPersonal() const;
    bool isShares() const;

    SpacesManager *_spaceManager;
    QUuid _accountUuid;
    OpenAPI::OAIDrive _drive;
    SpaceImage *_spaceImage;
    bool _hasManySpaces;
};

} // namespace VXS::GraphApi
