#pragma once

#include "gui/tessaryngui_export.h"

#include <QtCore/QList>
#include <QtWidgets/QWidget>

class QAction;
class QItemSelectionModel;
class QLabel;
class QMenu;
class QStandardItemModel;
class QTreeView;

namespace VXS {

class ButtonDelegate;

/**
 * The folder list of an account page: a title, a short explanation, the tree
 * of folder rows (error rows under them) with the options button of the
 * current row, and a count line. Models and actions come from the page's
 * controller; the view knows nothing of folders.
 */
class TESSARYN_GUI_EXPORT AccountFoldersView : public QWidget
{
    Q_OBJECT

public:
    explicit AccountFoldersView(QWidget *parent = nullptr);

    void setModels(QStandardItemModel *model, QItemSelectionModel *selectionModel);
    void setFolderActions(const QList<QAction *> &actions);
    void updateFolderCount(int synced, int total);
    /** Folder definitions of the settings that were not loaded, one message each; none hides the notice. */
    void showRefusedDefinitions(const QStringList &messages);

    QTreeView *treeView() const { return _tree; }
    QMenu *menu() const { return _menu; }
    ButtonDelegate *buttonDelegate() const { return _buttonDelegate; }

    bool eventFilter(QObject *watched, QEvent *event) override;

Q_SIGNALS:
    /** The options menu is about to show: its actions should match the current folder. */
    void requestActionsUpdate();

public Q_SLOTS:
    void showContextMenu(const QPoint &position);

private:
    void setupView();
    void setupTree();
    /** On the first show with rows: nothing selected, nothing current. */
    bool selectFirstFolder();
    /** Shows the current index and opens its button where it has one. */
    void revealCurrent(const QModelIndex &current);
    bool openEditor(const QModelIndex &current);

    QTreeView *_tree = nullptr;
    QLabel *_countLabel = nullptr;
    QLabel *_refusalLabel = nullptr;
    QMenu *_menu = nullptr;
    ButtonDelegate *_buttonDelegate = nullptr;
    bool _firstShowPending = true;
};

} // namespace VXS
