#pragma once

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QStringList>
#include <QtCore/QUrl>

namespace VXS::Test {

/**
 * Stands in for the system's browser and mail program: records the URLs the
 * desktop was asked to open. Given schemes, it is their handler while it lives:
 *
 *     Test::UrlRecorder recorder({"https", "mailto"});
 *     Utility::openBrowser(url);            // recorder.urls == {url}
 */
class UrlRecorder : public QObject
{
    Q_OBJECT

public:
    explicit UrlRecorder(const QStringList &schemes = {});
    ~UrlRecorder() override;

    QList<QUrl> urls;

public Q_SLOTS:
    void open(const QUrl &url) { urls.append(url); }

private:
    QStringList _schemes;
};

} // namespace VXS::Test
