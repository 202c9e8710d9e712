#pragma once

#include "tessarynsynclib.h"

#include <QtNetwork/QNetworkCookieJar>

namespace VXS {

/** The cookies of an access manager, in memory only, for the life of the jar. */
class TESSARYN_SYNC_EXPORT CookieJar : public QNetworkCookieJar
{
    Q_OBJECT

public:
    explicit CookieJar(QObject *parent = nullptr);
    ~CookieJar() override;

    /** A new jar with copies of all cookies of this one; later changes reach only one of them. */
    CookieJar *clone(QObject *parent) const;
};

} // namespace VXS
