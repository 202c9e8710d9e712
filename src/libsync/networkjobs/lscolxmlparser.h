#pragma once

#include "libsync/tessarynsynclib.h"

#include <QtCore/QHash>
#include <QtCore/QMap>
#include <QtCore/QObject>
#include <QtCore/QStringList>

namespace VXS {

/**
 * Reads one WebDAV multistatus document: one directoryListingIterated per
 * listed resource (its decoded href without trailing "/", and the properties of
 * its accepted propstats by local name), then the sub-collections and
 * finishedWithoutError. Create one per document.
 */
class TESSARYN_SYNC_EXPORT LsColXMLParser : public QObject
{
    Q_OBJECT

public:
    LsColXMLParser() = default;

    /**
     * True when the whole document was accepted. Entries read before a failure
     * stay delivered. Every href must be the expected path or lie below it.
     */
    bool parse(const QByteArray &xml, QHash<QString, qint64> *sizes, const QString &expectedPath);

Q_SIGNALS:
    void directoryListingSubfolders(const QStringList &items);
    void directoryListingIterated(const QString &name, const QMap<QString, QString> &properties);
    void finishedWithoutError();
};

} // namespace VXS
