#pragma once

#include "gui/tessaryngui_export.h"

#include <QtCore/QStringList>
#include <QtWidgets/QDialog>

namespace VXS {

namespace Ui {
    class IgnoreListEditor;
}

/**
 * Edits the patterns of the user's exclude file. The built-in patterns and
 * those of the system's exclude file are shown above them, read-only, and are
 * never written to the user's file. OK writes the user's file and makes every
 * ready folder reload its exclude lists and discover both sides anew.
 *
 * The file keeps its comments: the comment lines before a pattern travel with
 * that pattern's row and are written back before it; those after the last
 * pattern are written back after the last row.
 */
class TESSARYN_GUI_EXPORT IgnoreListEditor : public QDialog
{
    Q_OBJECT

public:
    explicit IgnoreListEditor(QWidget *parent = nullptr);
    ~IgnoreListEditor() override;

    /** Item data of a pattern item: its comment lines, and whether it is a system entry. */
    static constexpr int commentLinesRole = Qt::UserRole;
    static constexpr int systemEntryRole = Qt::UserRole + 1;

private Q_SLOTS:
    void slotItemSelectionChanged();
    void slotRemoveCurrentItem();
    void slotUpdateLocalIgnoreList();
    void slotAddPattern();

private:
    int addPattern(const QString &pattern, bool deletable, bool readOnly, bool systemEntry, const QStringList &commentLines = {});
    void readIgnoreFile(const QString &file, bool readOnly);
    /** Writes the rows that are not system entries; false when the file cannot be opened. */
    bool writeUserPatterns(const QString &file) const;
    /** Every ready folder reloads its excludes and is queued for a full discovery of both sides. */
    static void refreshReadyFolders();

    Ui::IgnoreListEditor *_ui;
    QString _readOnlyTooltip;
    QStringList _trailingUserLines;
};

} // namespace VXS
