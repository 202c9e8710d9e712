#pragma once

#include "gui/tessaryngui_export.h"

#include <QtGui/QColor>
#include <QtGui/QIcon>
#include <QtGui/QIconEngine>

namespace VXS::PavoroIcons {

/**
 * Paints one of the edition's 54 line pictures (kinds 0 to 53) at any size and
 * pixel ratio. The colour follows the icon mode and the application palette at
 * each paint, so icons recolour when the palette switches between light and dark.
 * Nothing is cached: every paint draws the vector picture again.
 */
class TESSARYN_GUI_EXPORT Engine : public QIconEngine
{
public:
    static constexpr int kindCount = 54;

    /** An invalid `colour` lets the mode, the accent flag and the palette choose. */
    Engine(int kind, bool accent, const QColor &colour);
    ~Engine() override;

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override;
    QIconEngine *clone() const override;
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override;

    int kind() const { return _kind; }
    bool accent() const { return _accent; }
    QColor colour() const { return _colour; }

private:
    QColor colourFor(QIcon::Mode mode) const;

    int _kind;
    bool _accent;
    QColor _colour;
};

/** An icon that owns a new engine with these values; pass an invalid colour for automatic colouring. */
TESSARYN_GUI_EXPORT QIcon icon(int kind, bool accent = false, const QColor &colour = QColor());

/**
 * The list icon of a file or folder name: a folder for a directory, else by the
 * name's suffix (the whole name when it has no "."), compared in lower case.
 */
TESSARYN_GUI_EXPORT QIcon fileTypeIcon(const QString &fileName, bool isDirectory);

} // namespace VXS::PavoroIcons
