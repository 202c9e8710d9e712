#pragma once

#include "oaidrive.h"
#include "oaimodel.h"

namespace OpenAPI {

#define OAI_COLLECTION_OF_DRIVES_MEMBERS(X) \
    X(QList<OAIDrive>, Value, "value")      \
    X(QString, OdataNextLink, "@odata.nextLink")

struct OAICollection_of_drivesPrivate;

/**
 * The user's drives as the server lists them, page by page.
 */
class OAICollection_of_drives : public OAIObject
{
    OAI_MODEL(OAICollection_of_drives, OAI_COLLECTION_OF_DRIVES_MEMBERS)
};

} // namespace OpenAPI
