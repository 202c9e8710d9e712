// Plain forms of page members whose full behaviour lives with other concerns of
// the page (status line, item properties, confirmations). They are weak
// definitions: when the full members are linked into the library they replace
// these, and until then the details panel stays usable.

#include "pavorofilebrowser.h"

#include "gui/pavoroicons.h"

#include "common/utility.h"

#include <QtWidgets/QDialog>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace VXS {

// The success flag has no effect in this form: good and bad results look alike, and only the text
// tells them apart.
__attribute__((weak)) void PavoroFileBrowser::showResult(const QString &text, bool success)
{
    Q_UNUSED(success)
    _statusText = text;
    _statusIsMessage = true;
    _statusPinned = true;
    _statusLabel->setText(text);
}

// Sends no request, so the selected row keeps the values its listing gave. The definition in
// pavorofilebrowser_listing.cpp takes precedence when both are linked.
__attribute__((weak)) void PavoroFileBrowser::loadItemProperties()
{
}

// Asks before a version replaces the current file. The call returns while the dialog is still
// open; only the Restore button leads to onRestoreVersionConfirmed, and Cancel or closing changes
// nothing.
__attribute__((weak)) void PavoroFileBrowser::confirmRestoreVersion(const FileVersionItem &version, const QString &fileName, const QString &path, const QUrl &spaceUrl)
{
    // Lightness runs from 0 to 255, so a window colour of #F0F0F0 (240) selects the light colours
    // and #202020 (32) the dark ones.
    const bool light = palette().color(QPalette::Window).lightness() >= 128;
    auto *dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("restoreConfirmDialog"));
    dialog->setWindowTitle(tr("Restore version"));
    dialog->setModal(true);
    dialog->setMinimumWidth(400);
    // The dialog frees itself and its child widgets once it is finished, so no pointer to it may
    // be kept.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setStyleSheet(QStringLiteral("QDialog#restoreConfirmDialog { background-color: %1; border-radius: 12px; }QLabel { background: transparent; }")
                              .arg(light ? QStringLiteral("#FFFFFF") : QStringLiteral("#23272B")));
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(24, 24, 24, 20);
    layout->setSpacing(16);
    auto *title = new QLabel(tr("Restore “%1”?").arg(fileName), dialog);
    title->setObjectName(QStringLiteral("restoreConfirmTitle"));
    // File names are shown literally: a name such as "<b>a</b>.txt" must not be read as rich text.
    title->setTextFormat(Qt::PlainText);
    title->setWordWrap(true);
    title->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: 600; color: %1;").arg(light ? QStringLiteral("#1F2328") : QStringLiteral("#EDEEF0")));
    layout->addWidget(title);
    auto *description = new QLabel(tr("The current file will be replaced with the version from %1.").arg(Utility::timeAgoInWords(version.lastModified)), dialog);
    description->setObjectName(QStringLiteral("restoreConfirmDesc"));
    description->setTextFormat(Qt::PlainText);
    description->setWordWrap(true);
    description->setStyleSheet(QStringLiteral("font-size: 13px; color: %1;").arg(light ? QStringLiteral("#656D76") : QStringLiteral("#939D97")));
    layout->addWidget(description);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, dialog);
    auto *restore = buttons->addButton(tr("Restore"), QDialogButtonBox::AcceptRole);
    restore->setIcon(PavoroIcons::icon(13));
    restore->setStyleSheet(QStringLiteral("QPushButton { background: #00856B; color: white; border: none; border-radius: 6px; padding: 6px 16px; font-weight: 600;"
                                          " font-size: 13px; }QPushButton:hover { background: #00705A; }"));
    connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);
    // The arguments are references that may be gone when the user answers, so the handler holds
    // copies.
    connect(dialog, &QDialog::accepted, this, [this, version, fileName, path, spaceUrl] { onRestoreVersionConfirmed(version, fileName, path, spaceUrl); });
    // Unlike exec(), open() starts no nested event loop, so the page goes on handling network
    // replies.
    dialog->open();
}

} // namespace VXS
