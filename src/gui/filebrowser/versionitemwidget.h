#pragma once

#include "pavorofilebrowser.h"

#include "gui/tessaryngui_export.h"

#include <QtWidgets/QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace VXS {

/**
 * One earlier version of a file in the details panel's timeline: its age and
 * size, a Restore and a Download button, and the line and dot that join it to
 * the rows above and below.
 */
class TESSARYN_GUI_EXPORT VersionItemWidget : public QWidget
{
    Q_OBJECT

public:
    using Action = std::function<void()>;

    VersionItemWidget(const PavoroFileBrowser::FileVersionItem &version, bool isLast, bool canRestore, const Action &onRestore,
        const Action &onDownload, QWidget *parent = nullptr);

    const PavoroFileBrowser::FileVersionItem &version() const { return _version; }
    bool isLast() const { return _isLast; }

    /** Colours the row for the light or the dark look. */
    void applyLook(bool light);

    /** The text of the age line: the escaped age, and the escaped size when it is known. */
    static QString labelText(const PavoroFileBrowser::FileVersionItem &version, const QString &textColour, const QString &mutedColour);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPushButton *createButton(int iconKind, const QString &text, const Action &action);

    PavoroFileBrowser::FileVersionItem _version;
    bool _isLast = false;
    QLabel *_label = nullptr;
    QPushButton *_restoreButton = nullptr;
    QPushButton *_downloadButton = nullptr;
};

} // namespace VXS
