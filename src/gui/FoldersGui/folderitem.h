#pragma once

#include "gui/folders/folder.h"
#include "gui/tessaryngui_export.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtGui/QIcon>
#include <QtGui/QStandardItem>

#include <memory>

namespace VXS {

class FolderItemUpdater;
class ProgressInfo;

/**
 * The row of one sync folder in an account's folder list (column 0): its
 * name, picture, status text and icon, and the progress figures of a running
 * sync. The folder is not owned; once it is gone every role answers nothing.
 * Error rows of a failed run hang under it as children.
 */
class TESSARYN_GUI_EXPORT FolderItem : public QStandardItem
{
    Q_DECLARE_TR_FUNCTIONS(FolderItem)

public:
    enum Roles {
        StatusIconRole = Qt::UserRole + 1,
        StatusTextRole = Qt::UserRole + 2,
        // Qt::UserRole + 3 was given up; the number stays free.
        SortRole = Qt::UserRole + 4,
    };

    explicit FolderItem(Folder *folder);
    ~FolderItem() override;

    QVariant data(int role = Qt::UserRole + 1) const override;

    Folder *folder() const { return _folder; }

    /** Recomputes the status text and tells the views. */
    void refresh();
    /** Takes the space's picture, or the default one. */
    void updateIcon();
    /** Takes the byte figures and transfer rates of a progress report. */
    void updateProgress(const ProgressInfo &progress);
    /** Forgets the progress figures of the run that ended. */
    void resetProgress();

    /** The text the row would show now; empty where the last one should stay. */
    QString statusText() const;
    /** The core icon name of the folder's state; empty without folder or account. */
    QString statusIconName() const;
    /** Higher first: priority by hundreds, then the first letter of the name. */
    qint64 sortKey() const;

    /** completed / total in percent, rounded and kept within 0..100. */
    static int percentage(qint64 completed, qint64 total);

    qint64 totalSize() const { return _totalSize; }
    qint64 completedSize() const { return _completedSize; }
    qint64 uploadBandwidth() const { return _uploadBandwidth; }
    qint64 downloadBandwidth() const { return _downloadBandwidth; }
    int progressPercentage() const { return _percentage; }

private:
    /** Keeps the last text where the state has nothing to say. */
    void updateStatusText();
    QString progressText() const;

    QPointer<Folder> _folder;
    std::unique_ptr<FolderItemUpdater> _updater;
    qint64 _totalSize = 0;
    qint64 _completedSize = 0;
    qint64 _uploadBandwidth = 0;
    qint64 _downloadBandwidth = 0;
    int _percentage = 0;
    QString _statusText;
    QIcon _icon;
};

} // namespace VXS
