/*
 * Presents one drive record in the client's terms. The getters for names, addresses and quota read
 * the stored record, so their answers change once setDrive has replaced it. Both display and
 * folder names build on fixedName and fall back to the server's name when it returns nothing.
 */
#include "space.h"

#include "spaceimage.h"
#include "spacesmanager.h"

#include "libsync/account.h"

#include <QtCore/QJsonObject>

namespace VXS::GraphApi {

const QString Space::sharesDriveId = QStringLiteral("a0ca6a90-a365-4782-871e-d44447bbc668$a0ca6a90-a365-4782-871e-d44447bbc668");

Space::Space(SpacesManager *spaceManager, const OpenAPI::OAIDrive &drive, bool hasManySpaces)
    : QObject(spaceManager)
    , _spaceManager(spaceManager)
    , _spaceImage(new SpaceImage(this))
    , _hasManySpaces(hasManySpaces)
{
    // Without an account the id stays a null QUuid; it is not looked up again later.
    if (Account *account = spaceManager->account()) {
        _accountUuid = account->uuid();
    }
    setDrive(drive);
    // Connected after the first setDrive, so a signal emitted directly during that call is not
    // forwarded.
    connect(_spaceImage, &SpaceImage::imageChanged, this, &Space::imageChanged);
}

bool Space::setDrive(const OpenAPI::OAIDrive &drive)
{
    // Compares the JSON forms, so a difference in any field written there counts, not just a new
    // name.
    const bool changed = drive.asJsonObject() != _drive.asJsonObject();
    if (changed) {
        _drive = drive;
    }
    _spaceImage->update();
    return changed;
}

QString Space::id() const
{
    return _drive.getRoot().getId();
}

QString Space::driveId() const
{
    return _drive.getId();
}

bool Space::isKnownAs(const QString &key) const
{
    // Without the empty check, a drive lacking an id would match an empty key.
    return !key.isEmpty() && (key == driveId() || key == id());
}

bool Space::isPersonal() const
{
    return _drive.getDriveType() == QLatin1String("personal");
}

bool Space::isShares() const
{
    return _drive.getId() == sharesDriveId;
}

QString Space::fixedName() const
{
    if (_hasManySpaces) {
        return {};
    }
    if (isPersonal()) {
        return QStringLiteral("Personal");
    }
    if (isShares()) {
        return QStringLiteral("Shares");
    }
    return {};
}

QString Space::displayName() const
{
    // These literals must match the ones fixedName returns; otherwise the untranslated server name
    // is shown.
    const QString fixed = fixedName();
    if (fixed == QLatin1String("Personal")) {
        return tr("Personal");
    }
    if (fixed == QLatin1String("Shares")) {
        return tr("Shares");
    }
    return _drive.getName();
}

QString Space::defaultFolderName() const
{
    const QString fixed = fixedName();
    // A personal drive the server calls "Home" gives "Personal", or "Home" when _hasManySpaces is
    // set.
    return fixed.isEmpty() ? _drive.getName() : fixed;
}

QString Space::description() const
{
    return _drive.getDescription();
}

QString Space::eTag() const
{
    return _drive.getETag();
}

uint32_t Space::sortPriority() const
{
    // Unlike the names, the order ignores _hasManySpaces: each personal drive gets 100.
    if (isPersonal()) {
        return 100;
    }
    if (isShares()) {
        return 50;
    }
    return 0;
}

bool Space::disabled() const
{
    return _drive.getRoot().getDeleted().getState() == QLatin1String("trashed");
}

QUrl Space::webDavUrl() const
{
    return QUrl(_drive.getRoot().getWebDavUrl());
}

QUrl Space::webUrl() const
{
    return QUrl(_drive.getRoot().getWebUrl());
}

OpenAPI::OAIQuota Space::quota() const
{
    return _drive.getQuota();
}

QList<OpenAPI::OAIDriveItem> Space::getSpecialItems() const
{
    return _drive.getSpecial();
}

} // namespace VXS::GraphApi
