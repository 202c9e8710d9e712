#pragma once

#include "gui/tessaryngui_export.h"

#include "csync/csync_exclude.h"

#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QUrl>
#include <QtWidgets/QWidget>

class QLabel;
class QTreeWidget;
class QTreeWidgetItem;

namespace VXS {

class Account;
class PropfindJob;

/**
 * The subfolders of a remote folder as a tree with check boxes and sizes, so
 * that the user can deselect what is not to be synced. Levels are listed
 * lazily with depth-1 PROPFINDs: the top level at setFolderInfo(), each deeper
 * level when its parent is expanded. The check states start from the block
 * list in force and turn back into one with createBlackList(); the widget
 * itself stores nothing.
 *
 * Block list entries are relative to the folder path: "/" separators, no
 * leading "/", one trailing "/" ("Photos/2019/"); the single entry "/" means
 * everything is deselected.
 */
class TESSARYN_GUI_EXPORT SelectiveSyncWidget : public QWidget
{
    Q_OBJECT

public:
    explicit SelectiveSyncWidget(Account *account, QWidget *parent = nullptr);
    ~SelectiveSyncWidget() override;

    /** The URL the folder path is relative to; set it before setFolderInfo(). */
    void setDavUrl(const QUrl &davUrl);
    QUrl davUrl() const { return _davUrl; }

    /** Clears the tree and lists the folder anew; choices made in the tree are lost. */
    void setFolderInfo(const QString &folderPath, const QString &rootName, const QSet<QString> &oldBlackList = {});

    /** The block list of the current check states below item (the root when null); empty for an empty tree. */
    QSet<QString> createBlackList(QTreeWidgetItem *root = nullptr) const;

    QSize sizeHint() const override;

    QTreeWidget *folderTree() const { return _folderTree; }
    QLabel *loadingLabel() const { return _loading; }

private Q_SLOTS:
    void slotUpdateDirectories(const QStringList &list);
    void slotItemExpanded(QTreeWidgetItem *item);
    void slotItemChanged(QTreeWidgetItem *item, int column);

private:
    PropfindJob *createListingJob(const QString &path);
    void startListing();
    void showLoadingMessage(const QString &text);
    void insertPath(QTreeWidgetItem *parent, QStringList pathTrail, QString path, qint64 size, bool hasChildren);
    QString listingPrefix() const;
    static QTreeWidgetItem *childNamed(QTreeWidgetItem *parent, const QString &name);

    QPointer<Account> _account;
    QString _folderPath;
    QString _rootName;
    QSet<QString> _oldBlackList;
    QUrl _davUrl;
    bool _inserting = false;
    QLabel *_loading;
    QTreeWidget *_folderTree;
    ExcludedFiles _excludedFiles;
};

} // namespace VXS
