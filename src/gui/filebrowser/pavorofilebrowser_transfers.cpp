// Uploads, downloads and previews of the file browser page.

#include "pavorofilebrowser.h"

#include <QtCore/QTimer>
#include <QtWidgets/QLabel>

namespace VXS {

void PavoroFileBrowser::download()
{
}

void PavoroFileBrowser::saveFile(const QString &destination, bool openAfterDownload)
{
    Q_UNUSED(openAfterDownload)
    _downloadTarget = destination;
}

void PavoroFileBrowser::stopUploadProgress()
{
    _uploadProgressTimer->stop();
    _uploadDetailsLabel->hide();
}

} // namespace VXS
