// Arbitrary JSON as a reply of the shared-with-me list (first byte even) or of
// the shared-by-me list (first byte odd; bit 1 chooses "Shared via link") fed
// into the file browser's list readers. Reading must never crash, never list
// more than 1,000 rows, and every row must have a safe name and path.

#include "gui/accounts/accountstate.h"
#include "gui/filebrowser/browserroles.h"
#include "gui/filebrowser/pavorofilebrowser.h"
#include "gui/networkadapters/serverchecks.h"

#include "libsync/account.h"

#include "pagesystemleaks.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QSortFilterProxyModel>
#include <QtCore/QUuid>
#include <QtGui/QStandardItemModel>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QApplication>

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

struct Page
{
    Page()
        : account(new VXS::Account(QUuid::createUuid(), QStringLiteral("fuzz"), QUrl(QStringLiteral("https://127.0.0.1:9/"))))
        , state(account.get())
        , browser(&state)
    {
    }

    QStandardItemModel *rows() const
    {
        auto *proxy = static_cast<QSortFilterProxyModel *>(browser.activeView()->model());
        return static_cast<QStandardItemModel *>(proxy->sourceModel());
    }

    std::unique_ptr<VXS::Account> account;
    VXS::AccountState state;
    VXS::PavoroFileBrowser browser;
};

Page &page()
{
    static Page instance;
    return instance;
}

}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_LOGGING_RULES", "*=false");
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(*argc, *argv);
    // The page sets up fonts and media once; that must not count as a leak of the first input.
    page();
    QCoreApplication::processEvents();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(reinterpret_cast<const char *>(data) + 1, static_cast<qsizetype>(size - 1)));
    const QJsonArray value = document.isArray() ? document.array() : document.object().value(QLatin1String("value")).toArray();
    QStandardItemModel *rows = page().rows();
    rows->removeRows(0, rows->rowCount());
    if (data[0] % 2 == 0) {
        page().browser.setSharesView(0);
        page().browser.listIncomingShares(value);
    } else {
        page().browser.setSharesView(data[0] & 2 ? 2 : 1);
        page().browser.listOutgoingShares(value);
    }
    if (rows->rowCount() > 1000) {
        std::abort();
    }
    for (int row = 0; row < rows->rowCount(); ++row) {
        const QStandardItem *item = rows->item(row, 0);
        if (!VXS::validName(item->text()) || !VXS::validPath(item->data(VXS::ItemPathRole).toString())) {
            std::abort();
        }
    }
    return 0;
}
