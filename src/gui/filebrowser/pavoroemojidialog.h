#pragma once

#include "gui/tessaryngui_export.h"

#include <QtWidgets/QDialog>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace VXS {

/**
 * The modal picker of a workspace's icon: nine sections of emoji buttons (the
 * user's recent choices first), a search over their English names and a hint
 * line. A choice, or any single short grapheme typed and confirmed with Return,
 * moves to the front of the stored recent list (at most 16).
 */
class TESSARYN_GUI_EXPORT PavoroEmojiDialog : public QDialog
{
    Q_OBJECT
public:
    /** One emoji button of the grid. */
    struct EmojiEntry
    {
        QString emoji;
        QString name;
        int section = 0;
        QPushButton *button = nullptr;
    };

    static constexpr int maxRecentEmojis = 16;

    explicit PavoroEmojiDialog(const QString &itemName, QWidget *parent = nullptr);
    ~PavoroEmojiDialog() override;

    /** Runs the picker modally; the chosen emoji when accepted, else an empty string. ok may be null. */
    static QString getEmoji(QWidget *parent, const QString &itemName, bool *ok = nullptr);

    QString selectedEmoji() const;

    /** Records emoji as the most recent choice, keeps it as the result and accepts. */
    void selectEmoji(const QString &emoji);
    /** Shows the entries matching query; a blank query shows everything. */
    void filterEmojis(const QString &query);
    /** Marks the category button at index and scrolls to its section unless a search hides it. */
    void scrollToCategory(int index);

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void applyLook();
    QString styleSheetFor(bool light) const;
    void addCategoryButtons(QHBoxLayout *row, const QStringList &glyphs, const QStringList &titles);
    void addSection(QVBoxLayout *content, QWidget *contentWidget, int section, const QString &title,
        const QList<QPair<QString, QString>> &emojis);
    void acceptSearchText();
    QString prompt() const;

    QString _selectedEmoji;
    QLineEdit *_searchField = nullptr;
    QLabel *_previewLabel = nullptr;
    QScrollArea *_scrollArea = nullptr;
    QList<QLabel *> _sectionHeaders;
    QList<QPushButton *> _categoryButtons;
    QList<EmojiEntry> _entries;
    QLabel *_noResultsLabel = nullptr;
};

} // namespace VXS
