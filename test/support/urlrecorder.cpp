/*
 * Routes the given schemes to the open slot from construction to destruction, so QDesktopServices
 * keeps no handler pointing at a destroyed recorder.
 */
#include "urlrecorder.h"

#include <QtGui/QDesktopServices>

namespace VXS::Test {

UrlRecorder::UrlRecorder(const QStringList &schemes)
    : _schemes(schemes)
{
    for (const QString &scheme : _schemes) {
        QDesktopServices::setUrlHandler(scheme, this, "open");
    }
}

UrlRecorder::~UrlRecorder()
{
    for (const QString &scheme : std::as_const(_schemes)) {
        QDesktopServices::unsetUrlHandler(scheme);
    }
}

} // namespace VXS::Test
