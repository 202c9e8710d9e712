#pragma once

#include "gui/tessaryngui_export.h"

#include <QtWidgets/QFrame>

class QLabel;

namespace VXS {

class ThemePreviewWidget;

/**
 * One choice of the appearance section: a painted card with a miniature
 * window, a badge, a title and a description. A click, Space, Return or Enter
 * reports clicked() every time, also on the selected card. The System card's
 * title names the scheme the system gives at the moment.
 */
class TESSARYN_GUI_EXPORT ThemeCardWidget : public QFrame
{
    Q_OBJECT

public:
    ThemeCardWidget(int mode, const QString &title, const QString &description, QWidget *parent = nullptr);

    int mode() const { return _mode; }
    bool isSelected() const { return _selected; }
    bool isDarkScheme() const { return _darkScheme; }

    void setTexts(const QString &title, const QString &description);
    void setSelected(bool selected);
    /** Whether the application palette is dark; re-writes the title. */
    void setDarkScheme(bool dark);
    /** Colours the labels for the card's scheme and repaints. */
    void applyColors();

Q_SIGNALS:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void updateTitle(bool dark);

    int _mode;
    QString _title;
    bool _selected = false;
    bool _hovered = false;
    bool _darkScheme = false;
    ThemePreviewWidget *_preview;
    QLabel *_titleLabel;
    QLabel *_descriptionLabel;
};

} // namespace VXS
