// Arbitrary bytes as a multistatus body in the file browser: through its own
// reader of file lists and through the listing parser into the row builder,
// in a folder and in Deleted files. Nothing may crash, and no row may carry an
// item path that could not stand in a server URL.

#include "gui/filebrowser/browsernames.h"
#include "gui/filebrowser/browserroles.h"
#include "gui/filebrowser/pavorofilebrowser.h"
#include "gui/networkadapters/serverchecks.h"

#include "libsync/networkjobs/lscolxmlparser.h"

#include "pagesystemleaks.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QSortFilterProxyModel>
#include <QtGui/QStandardItemModel>
#include <QtWidgets/QApplication>
#include <QtWidgets/QTreeView>

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

struct Browser
{
    Browser()
        : page(std::make_unique<VXS::PavoroFileBrowser>(nullptr))
    {
        auto *table = page->findChild<QTreeView *>(VXS::BrowserNames::files);
        auto *proxy = table ? qobject_cast<QSortFilterProxyModel *>(table->model()) : nullptr;
        rows = proxy ? qobject_cast<QStandardItemModel *>(proxy->sourceModel()) : nullptr;
        if (!rows) {
            std::abort();
        }
    }

    std::unique_ptr<VXS::PavoroFileBrowser> page;
    QStandardItemModel *rows = nullptr;
};

Browser &browser()
{
    static Browser instance;
    return instance;
}

}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_LOGGING_RULES", "*=false");
    static QApplication app(*argc, *argv);
    // The page sets up fonts and media once; that must not count as a leak of the first input.
    browser();
    QCoreApplication::processEvents();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    // The first byte picks the section; the rest is the body.
    const bool inTrash = data[0] & 1;
    const QByteArray body(reinterpret_cast<const char *>(data) + 1, static_cast<qsizetype>(size - 1));

    const QUrl requestUrl(QStringLiteral("https://127.0.0.1:8443/dav/meta/f1/v"));
    for (const auto &item : VXS::PavoroFileBrowser::parseListing(body, requestUrl)) {
        if (item.url.host() != requestUrl.host() || item.href.isEmpty()) {
            std::abort();
        }
    }

    Browser &b = browser();
    if (inTrash) {
        b.page->showTrash();
    } else {
        b.page->showPersonal();
    }
    b.rows->removeRows(0, b.rows->rowCount());
    VXS::LsColXMLParser parser;
    QObject::connect(&parser, &VXS::LsColXMLParser::directoryListingIterated,
        [&b](const QString &href, const QMap<QString, QString> &properties) { b.page->appendEntry(href, properties, QUrl(), QString(), false); });
    parser.parse(body, nullptr, QStringLiteral("/"));
    for (int row = 0; row < b.rows->rowCount(); ++row) {
        if (!VXS::validPath(b.rows->index(row, 0).data(VXS::ItemPathRole).toString())) {
            std::abort();
        }
    }
    return 0;
}
