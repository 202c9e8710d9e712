#pragma once

// What a person can read on the screen: how far a text stands out from what
// lies under it, and what a tooltip window draws on its own.

#include "gui/widgets/readablecolours.h"

#include <QtCore/QHash>
#include <QtCore/QtMath>
#include <QtGui/QImage>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolTip>

#include <algorithm>

namespace VXS::Test {

/**
 * How far the label of a button stands out from what is drawn behind it:
 * the contrast of its most distant pixel against the colour at the button's
 * left edge, inside its padding.
 */
inline double buttonLabelContrast(QPushButton &button)
{
    const QImage image = button.window()->grab().toImage();
    const QRect area(button.mapTo(button.window(), QPoint(0, 0)) * image.devicePixelRatio(), button.size() * image.devicePixelRatio());
    const QColor background = image.pixelColor(area.left() + 2, area.center().y());
    double best = 1.0;
    // The bottom rows hold a tab's underline, and the left half its icon; the right half holds only label.
    for (int y = area.top(); y < area.bottom() - 4; ++y) {
        for (int x = area.center().x(); x <= area.right() - 2; ++x) {
            best = std::max(best, ReadableColours::contrastRatio(image.pixelColor(x, y), background));
        }
    }
    return best;
}

/** The colour most pixels of the area have: for a text, what lies under it. */
inline QColor dominantColour(const QImage &image, const QRect &area)
{
    QHash<QRgb, int> counts;
    const QRect inside = area & image.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            ++counts[image.pixel(x, y)];
        }
    }
    QRgb best = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            best = it.key();
            most = it.value();
        }
    }
    return QColor::fromRgba(best);
}

/** How far the text in the area stands out: the contrast of its most distant pixel against the area's dominant colour. */
inline double textContrast(const QImage &image, const QRect &area)
{
    const QColor background = dominantColour(image, area);
    const QRect inside = area & image.rect();
    double best = 1.0;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            best = std::max(best, ReadableColours::contrastRatio(image.pixelColor(x, y), background));
        }
    }
    return best;
}

/** textContrast of a widget's area in its window's image, the window's own background under it. */
inline double textContrastInWindow(const QImage &windowImage, const QWidget &widget)
{
    const qreal ratio = windowImage.devicePixelRatio();
    const QRect area(widget.mapTo(widget.window(), QPoint(0, 0)) * ratio, widget.size() * ratio);
    return textContrast(windowImage, area);
}

/** Whether every pixel of the image is fully opaque. */
inline bool isOpaque(const QImage &image)
{
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        for (int x = 0; x < argb.width(); ++x) {
            if (qAlpha(argb.pixel(x, y)) != 255) {
                return false;
            }
        }
    }
    return true;
}

/** The tooltip windows that are open now. */
inline QList<QWidget *> tooltipWindows()
{
    QList<QWidget *> tips;
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        if (window->inherits("QTipLabel")) {
            tips.append(window);
        }
    }
    return tips;
}

/**
 * Shows a tooltip over the widget as the toolkit does when the mouse rests on
 * it, and returns the image the tooltip window draws itself (its style
 * sheets taken from the widget and the widget's ancestors). Null when no
 * tooltip window showed. The tooltip is closed again.
 */
inline QImage tooltipImageOver(QWidget *widget, const QString &text = QStringLiteral("Tooltip text, 12 May 2025 10:30"))
{
    // A tooltip still open would be reused with the style of the widget it was shown for.
    qDeleteAll(tooltipWindows());
    {
        // The offscreen platform says for every tooltip that it cannot raise it; once is enough to know.
        static QtMessageHandler previous = nullptr;
        previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context, const QString &message) {
            if (!message.contains(QLatin1String("does not support raise()"))) {
                previous(type, context, message);
            }
        });
        QToolTip::showText(widget->mapToGlobal(widget->rect().center()), text, widget);
        qInstallMessageHandler(previous);
    }
    const auto tips = tooltipWindows();
    if (tips.size() != 1 || !tips.first()->isVisible()) {
        return QImage();
    }
    const QImage image = tips.first()->grab().toImage();
    qDeleteAll(tooltipWindows());
    return image;
}

/**
 * Why a tooltip over the widget is not readable: empty when its window is
 * opaque and its text stands out from its background by at least 4.5:1 (the
 * window's one-pixel frame left out); else what is wrong, naming the widget.
 */
inline QString tooltipFault(QWidget *widget)
{
    const QString who = QStringLiteral("%1 (%2)").arg(widget->objectName(), QString::fromLatin1(widget->metaObject()->className()));
    const QImage image = tooltipImageOver(widget);
    if (image.isNull()) {
        return who + QStringLiteral(": no tooltip window");
    }
    if (!isOpaque(image)) {
        return who + QStringLiteral(": tooltip window not opaque");
    }
    const qreal ratio = image.devicePixelRatio();
    const QRect inner = image.rect().adjusted(qCeil(ratio), qCeil(ratio), -qCeil(ratio), -qCeil(ratio));
    const double contrast = textContrast(image, inner);
    if (contrast < 4.5) {
        return who + QStringLiteral(": tooltip text contrast %1 < 4.5 (background %2)").arg(contrast).arg(dominantColour(image, inner).name());
    }
    return QString();
}

/** tooltipFault for the widget and each widget inside it that is shown, one line each. */
inline QStringList tooltipFaultsWithin(QWidget *root)
{
    if (!root->isVisible()) {
        return {root->objectName() + QStringLiteral(": not shown, so no tooltip to look at")};
    }
    QStringList faults;
    QList<QWidget *> widgets{root};
    widgets += root->findChildren<QWidget *>();
    for (QWidget *widget : std::as_const(widgets)) {
        if (!widget->isVisible() || (widget != root && widget->isWindow())) {
            continue;
        }
        if (const QString fault = tooltipFault(widget); !fault.isEmpty()) {
            faults.append(fault);
        }
    }
    return faults;
}

} // namespace VXS::Test
