// The access list: who has access to the item and its public links.

#include "pavorosharedialog.h"

#include "gui/accountstate.h"

#include "libsync/networkjobs/jsonapijob.h"

#include <QtCore/QJsonArray>

namespace VXS {

void PavoroShareDialog::fetchShares()
{
    if (_mode == MembersMode) {
        fetchWorkspaceMembers();
        return;
    }
    if (!canRequest()) {
        return;
    }
    const QString path = requestPath();
    SimpleNetworkJob::UrlQuery arguments{{QStringLiteral("path"), path}, {QStringLiteral("reshares"), QStringLiteral("true")}};
    if (!_spaceId.isEmpty()) {
        arguments.append({QStringLiteral("space_ref"), _spaceId + path});
    }
    auto *job = new JsonApiJob(_accountState->account(), QLatin1String(sharesApiPath), arguments, QNetworkRequest(), this);
    connect(job, &AbstractNetworkJob::finishedSignal, this, [this, job] { onSharesReply(job); });
    job->start();
}

void PavoroShareDialog::onSharesReply(JsonApiJob *job)
{
    if (!canRequest() || !job->ocsSuccess()) {
        return;
    }
    QStringList people;
    int links = 0;
    const QJsonArray entries = job->data().value(QLatin1String("ocs")).toObject().value(QLatin1String("data")).toArray();
    for (const auto &value : entries) {
        const QJsonObject entry = value.toObject();
        if (entry.value(QLatin1String("share_type")).toInt(-1) == 3) {
            ++links;
            continue;
        }
        const QString name = entry.value(QLatin1String("share_with_displayname")).toString();
        people.append(name.isEmpty() ? entry.value(QLatin1String("share_with")).toString() : name);
    }
    Q_EMIT accessListLoaded(people, links);
}

} // namespace VXS
