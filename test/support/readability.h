#pragma once

// What a person can read on the screen: how far a text stands out from what
// lies under it, and what a tooltip window draws on its own.

#include "gui/widgets/readablecolours.h"

#include <QtCore/QHash>
#include <QtCore/QTextBoundaryFinder>
#include <QtCore/QtMath>
#include <QtGui/QFontMetrics>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtTest/QTest>
#include <QtGui/QTextBlock>
#include <QtGui/QTextDocument>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QAbstractSpinBox>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStyleOptionComboBox>
#include <QtWidgets/QStyleOptionSpinBox>
#include <QtWidgets/QTextEdit>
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

/**
 * The grapheme drawn alone in the font on a clear image of the pixel ratio,
 * with the pen's colour, cropped to what it covers (null when it covers
 * nothing).
 */
inline QImage glyphImage(const QString &grapheme, const QFont &font, const QColor &pen, qreal ratio)
{
    const QFontMetrics metrics(font);
    const QSize size(metrics.horizontalAdvance(grapheme) + 2 * metrics.height(), 2 * metrics.height());
    QImage image(size * ratio, QImage::Format_ARGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setFont(font);
        painter.setPen(pen);
        painter.drawText(QPoint(metrics.height(), metrics.height() + metrics.ascent() / 2), grapheme);
    }
    QRect covered;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) != 0) {
                covered |= QRect(x, y, 1, 1);
            }
        }
    }
    return covered.isEmpty() ? QImage() : image.copy(covered);
}

/**
 * Whether the grapheme is a picture of its own colours (a colour emoji) in
 * the font: it looks the same whatever the pen, where text takes the pen's
 * colour. A glyph the font lacks is drawn as a box in the pen's colour, so it
 * is text.
 */
inline bool isColourGlyph(const QString &grapheme, const QFont &font)
{
    static QHash<QString, bool> known;
    const QString key = font.key() + QLatin1Char('|') + grapheme;
    if (const auto it = known.constFind(key); it != known.cend()) {
        return it.value();
    }
    const QImage red = glyphImage(grapheme, font, QColor(0xFF, 0x00, 0x00), 1.0);
    const bool colour = !red.isNull() && red == glyphImage(grapheme, font, QColor(0x00, 0x00, 0xFF), 1.0);
    known.insert(key, colour);
    return colour;
}

/** The graphemes of the text, spaces left out. */
inline QStringList graphemesOf(const QString &text)
{
    QStringList graphemes;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype start = 0, end = finder.toNextBoundary(); end != -1; start = end, end = finder.toNextBoundary()) {
        const QString grapheme = text.mid(start, end - start);
        if (!grapheme.trimmed().isEmpty()) {
            graphemes.append(grapheme);
        }
    }
    return graphemes;
}

/** The text's graphemes that the font draws as colour pictures (emoji), each once. */
inline QStringList colourGlyphsOf(const QString &text, const QFont &font)
{
    QStringList glyphs;
    for (const QString &grapheme : graphemesOf(text)) {
        if (!glyphs.contains(grapheme) && isColourGlyph(grapheme, font)) {
            glyphs.append(grapheme);
        }
    }
    return glyphs;
}

/**
 * Whether every grapheme of the text is an emoji picture: drawn in colour, or
 * asking to be with the emoji presentation selector (U+FE0F), which a font
 * without the colour picture draws as a thin outline. Such a text is a
 * picture, with nothing to read.
 */
inline bool isPictureText(const QString &text, const QFont &font)
{
    const QStringList graphemes = graphemesOf(text);
    return !graphemes.isEmpty() && std::all_of(graphemes.cbegin(), graphemes.cend(), [&font](const QString &grapheme) {
        return grapheme.contains(QChar(0xFE0F)) || isColourGlyph(grapheme, font);
    });
}

/**
 * The places where the colour glyph is drawn over the area (it may reach past
 * the area's edges): where its opaque pixels match the image (a few channel
 * steps apart at most, for resampling at another sub-pixel offset), as
 * rectangles of the glyph's size.
 */
inline QList<QRect> placesOfGlyph(const QImage &image, const QRect &area, const QImage &glyph)
{
    QList<QPoint> opaque;
    for (int y = 0; y < glyph.height(); ++y) {
        for (int x = 0; x < glyph.width(); ++x) {
            if (qAlpha(glyph.pixel(x, y)) == 255) {
                opaque.append(QPoint(x, y));
            }
        }
    }
    QList<QRect> places;
    if (opaque.size() < 8) {
        return places;
    }
    const auto near = [](QRgb a, QRgb b) {
        return std::abs(qRed(a) - qRed(b)) <= 40 && std::abs(qGreen(a) - qGreen(b)) <= 40 && std::abs(qBlue(a) - qBlue(b)) <= 40;
    };
    const qsizetype allowed = opaque.size() / 5;
    const QRect around = area.adjusted(-glyph.width(), -glyph.height(), glyph.width(), glyph.height()) & image.rect();
    for (int top = around.top(); top + glyph.height() <= around.bottom() + 1; ++top) {
        for (int left = around.left(); left + glyph.width() <= around.right() + 1; ++left) {
            const QRect place(left, top, glyph.width(), glyph.height());
            if (!image.rect().contains(place) || std::any_of(places.cbegin(), places.cend(), [&place](const QRect &r) { return r.intersects(place); })) {
                continue;
            }
            qsizetype misses = 0;
            for (const QPoint &point : std::as_const(opaque)) {
                if (!near(glyph.pixel(point), image.pixel(place.topLeft() + point)) && ++misses > allowed) {
                    break;
                }
            }
            if (misses <= allowed) {
                places.append(place);
            }
        }
    }
    return places;
}

/**
 * The image with the colour glyphs (emoji) of the text drawn in the area
 * painted over in the area's background: a picture is no text, and its
 * colours must neither fail a text nor lend it a contrast of their own.
 */
inline QImage withoutColourGlyphs(const QImage &image, const QRect &area, const QString &text, const QFont &font)
{
    const QStringList glyphs = colourGlyphsOf(text, font);
    if (glyphs.isEmpty()) {
        return image;
    }
    QImage masked = image;
    // In device pixels: the glyph is looked for pixel by pixel.
    masked.setDevicePixelRatio(1.0);
    const QColor background = dominantColour(image, area);
    QPainter painter(&masked);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    for (const QString &grapheme : glyphs) {
        const QImage glyph = glyphImage(grapheme, font, Qt::black, image.devicePixelRatio());
        for (const QRect &place : placesOfGlyph(image, area, glyph)) {
            painter.fillRect(place.adjusted(-1, -1, 1, 1), background);
        }
    }
    painter.end();
    masked.setDevicePixelRatio(image.devicePixelRatio());
    return masked;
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

/**
 * Reads what a person sees in windows, pages, dialogs and menus, and notes
 * every text, icon or arrow that does not stand out from what lies under it
 * (texts 4.5:1, icons and arrows 3:1), every disabled control that is not
 * readable (3:1) or looks like its enabled self, strips of another colour
 * along a window's bottom edge, and controls cut at a window's smallest size.
 * Each fault is a line naming the look, the window and the widget.
 */
class ReadabilitySweep
{
public:
    static constexpr double textRatio = 4.5;
    static constexpr double iconRatio = 3.0;
    static constexpr double disabledRatio = 3.0;

    explicit ReadabilitySweep(const QString &look)
        : _look(look)
    {
    }

    QStringList faults() const { return _faults; }
    int checkedWidgets() const { return _checked; }
    QStringList windowNames() const { return _windows; }

    /** Checks every shown widget of the window, the whole of each scrolled area paged through, and the window's bottom edge. */
    void checkWindow(QWidget *window, const QString &name)
    {
        _windows.append(name);
        waitUntilStill(window);
        checkShown(window, name);
        const auto areas = window->findChildren<QScrollArea *>();
        for (QScrollArea *area : areas) {
            QScrollBar *bar = area->verticalScrollBar();
            if (!area->isVisible() || bar->maximum() == 0) {
                continue;
            }
            const int start = bar->value();
            // Half a page at a time: what one page cuts at its edge shows whole on the next.
            const int step = std::max(1, bar->pageStep() / 2);
            for (int value = bar->minimum() + step; value < bar->maximum() + step; value += step) {
                bar->setValue(std::min(value, bar->maximum()));
                QCoreApplication::processEvents();
                checkShown(window, name);
            }
            bar->setValue(start);
        }
        checkBottomEdge(window->grab().toImage(), name);
    }

    /** Checks each entry of an open menu: its text, or its icon when it has none. */
    void checkMenu(QMenu *menu, const QString &name)
    {
        _windows.append(name);
        const QImage image = menu->grab().toImage();
        const qreal ratio = image.devicePixelRatio();
        const auto actions = menu->actions();
        for (QAction *action : actions) {
            if (action->isSeparator() || !action->isVisible()) {
                continue;
            }
            ++_checked;
            const QRect area = pixels(menu->actionGeometry(action), ratio);
            const double needed = !action->isEnabled() ? disabledRatio : action->text().isEmpty() ? iconRatio : textRatio;
            note(name, QStringLiteral("menu entry \"%1\"").arg(action->text()), image, area, needed);
        }
    }

    /**
     * Checks the texts an item view draws itself: each shown cell with a text
     * (and, of a tree or table, each header section with one), against the
     * colour most of the cell has.
     */
    void checkItems(QAbstractItemView *view, const QString &name)
    {
        QWidget *window = view->window();
        const QImage image = window->grab().toImage();
        const qreal ratio = image.devicePixelRatio();
        const QRect viewport = shownRect(view->viewport());
        QAbstractItemModel *model = view->model();
        for (int row = 0; model && row < model->rowCount(view->rootIndex()); ++row) {
            for (int column = 0; column < model->columnCount(view->rootIndex()); ++column) {
                const QModelIndex index = model->index(row, column, view->rootIndex());
                const QString text = index.data(Qt::DisplayRole).toString().simplified();
                const QRect cell(view->viewport()->mapTo(window, view->visualRect(index).topLeft()), view->visualRect(index).size());
                if (text.isEmpty() || (cell & viewport).height() < cell.height() || cell.width() < 4) {
                    continue;
                }
                ++_checked;
                const double needed = (index.flags() & Qt::ItemIsEnabled) ? textRatio : disabledRatio;
                note(name, QStringLiteral("%1#%2 cell \"%3\"").arg(QString::fromLatin1(view->metaObject()->className()), view->objectName(), text.left(40)), image,
                    pixels(cell & viewport, ratio), needed);
            }
        }
        auto *header = view->findChild<QHeaderView *>();
        if (!header || !header->isVisible() || header->orientation() != Qt::Horizontal || !model) {
            return;
        }
        for (int section = 0; section < header->count(); ++section) {
            const QString text = model->headerData(section, Qt::Horizontal).toString().simplified();
            if (text.isEmpty() || header->isSectionHidden(section)) {
                continue;
            }
            ++_checked;
            const QRect area(header->viewport()->mapTo(window, QPoint(header->sectionViewportPosition(section), 0)),
                QSize(header->sectionSize(section), header->height()));
            note(name, QStringLiteral("%1#%2 header \"%3\"").arg(QString::fromLatin1(view->metaObject()->className()), view->objectName(), text), image,
                pixels(area & shownRect(header->viewport()), ratio), textRatio);
        }
    }

    /**
     * Shrinks the window to its smallest size and notes each shown control or
     * text cut by the window, by a parent (other than a scrolled area) or by
     * a size below the one its content needs. The window's size is put back.
     */
    void checkWholeAtMinimum(QWidget *window, const QString &name)
    {
        const QSize before = window->size();
        window->resize(window->minimumSize().isEmpty() ? window->minimumSizeHint() : window->minimumSize());
        QCoreApplication::processEvents();
        const QString where = QStringLiteral("%1 at its minimum %2x%3").arg(name).arg(window->width()).arg(window->height());
        const auto widgets = window->findChildren<QWidget *>();
        for (QWidget *widget : widgets) {
            if (!widget->isVisible() || widget->isWindow() || !showsContent(widget) || insideScrolledContent(widget)) {
                continue;
            }
            ++_checked;
            const QRect whole(widget->mapTo(window, QPoint(0, 0)), widget->size());
            if (shownRect(widget) != whole) {
                addFault(where, widget, QStringLiteral("cut off: shown %1 of %2").arg(describe(shownRect(widget)), describe(whole)));
                continue;
            }
            const QSize needed = neededSize(widget);
            if (widget->width() < needed.width() || widget->height() < needed.height()) {
                addFault(where, widget, QStringLiteral("%1x%2, smaller than the %3x%4 its content needs")
                                             .arg(widget->width()).arg(widget->height()).arg(needed.width()).arg(needed.height()));
            }
        }
        window->resize(before);
        QCoreApplication::processEvents();
    }

    /** The part of the widget inside each of its parents up to its window, in the window's coordinates. */
    static QRect shownRect(const QWidget *widget)
    {
        QWidget *window = widget->window();
        QRect rect(widget->mapTo(window, QPoint(0, 0)), widget->size());
        for (const QWidget *parent = widget->parentWidget(); parent && !parent->isWindow(); parent = parent->parentWidget()) {
            rect &= QRect(parent->mapTo(window, QPoint(0, 0)), parent->size());
        }
        return rect & window->rect();
    }

private:
    /** Waits, a second at most, until the window draws the same picture twice: a page that is still filling is read once it has come to rest. */
    static void waitUntilStill(QWidget *window)
    {
        QImage previous;
        for (int attempt = 0; attempt < 20; ++attempt) {
            QTest::qWait(50);
            const QImage current = window->grab().toImage();
            if (current == previous) {
                return;
            }
            previous = current;
        }
    }

    static QRect pixels(const QRect &rect, qreal ratio) { return QRect(rect.topLeft() * ratio, rect.size() * ratio); }

    static QString describe(const QRect &rect) { return QStringLiteral("%1,%2 %3x%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height()); }

    static QString textOf(const QWidget *widget)
    {
        if (auto *label = qobject_cast<const QLabel *>(widget)) {
            return label->text();
        }
        if (auto *button = qobject_cast<const QAbstractButton *>(widget)) {
            return button->text();
        }
        if (auto *edit = qobject_cast<const QLineEdit *>(widget)) {
            return edit->text().isEmpty() ? edit->placeholderText() : edit->text();
        }
        if (auto *combo = qobject_cast<const QComboBox *>(widget)) {
            return combo->currentText();
        }
        return QString();
    }

    static bool hasIcon(const QWidget *widget)
    {
        if (auto *label = qobject_cast<const QLabel *>(widget)) {
            return !label->pixmap().isNull();
        }
        if (auto *button = qobject_cast<const QAbstractButton *>(widget)) {
            return !button->icon().isNull();
        }
        return false;
    }

    /** The product's name drawn as its logo, which keeps the brand's colours (logotypes need no contrast). */
    static bool isWordmark(const QWidget *widget)
    {
        for (const QWidget *parent = widget; parent; parent = parent->parentWidget()) {
            if (parent->objectName() == QLatin1String("pavoroBrand")) {
                return true;
            }
        }
        return false;
    }

    /** Texts, pictures and controls: what a person reads or uses, as against the frames that hold them. */
    static bool showsContent(const QWidget *widget)
    {
        return !textOf(widget).trimmed().isEmpty() || hasIcon(widget) || qobject_cast<const QAbstractSpinBox *>(widget)
            || qobject_cast<const QComboBox *>(widget);
    }

    /** The viewport of the scrolled area (a list, a text, a scrolled page) whose content holds the widget; null when none does. */
    static const QWidget *scrolledViewportOf(const QWidget *widget)
    {
        for (const QWidget *parent = widget->parentWidget(); parent && !parent->isWindow(); parent = parent->parentWidget()) {
            if (auto *area = qobject_cast<const QAbstractScrollArea *>(parent->parentWidget()); area && area->viewport() == parent) {
                return parent;
            }
        }
        return nullptr;
    }

    /** Inside the scrolled content of an area, which shows the rest when scrolled to. */
    static bool insideScrolledContent(const QWidget *widget) { return scrolledViewportOf(widget) != nullptr; }

    /**
     * Cut by the edge of the scrolled area it lies in, and small enough to
     * show whole when the area is scrolled on by half a page: it is read then.
     */
    static bool partlyScrolledOut(const QWidget *widget)
    {
        const QWidget *viewport = scrolledViewportOf(widget);
        return viewport && shownRect(widget).height() != widget->height() && widget->height() <= viewport->height() / 2;
    }

    /** The size the widget's content needs: the whole text of a label or button on one line, or the lines a wrapped label takes. */
    static QSize neededSize(const QWidget *widget)
    {
        if (auto *label = qobject_cast<const QLabel *>(widget)) {
            if (label->wordWrap()) {
                return QSize(0, label->heightForWidth(label->width()));
            }
            return label->minimumSizeHint();
        }
        if (auto *button = qobject_cast<const QAbstractButton *>(widget); button && !button->text().isEmpty()) {
            return widget->minimumSizeHint();
        }
        return QSize(0, 0);
    }

    static QString nameOf(const QWidget *widget)
    {
        QString text = textOf(widget).simplified();
        if (text.size() > 40) {
            text = text.left(39) + QChar(0x2026);
        }
        return QStringLiteral("%1#%2 \"%3\"").arg(QString::fromLatin1(widget->metaObject()->className()), widget->objectName(), text);
    }

    void addFault(const QString &where, const QWidget *widget, const QString &what)
    {
        _faults.append(QStringLiteral("%1, %2: %3: %4").arg(_look, where, nameOf(widget), what));
    }

    /** Notes the area's ink when it stands out less than needed from the area's own background. */
    bool note(const QString &where, const QString &who, const QImage &image, const QRect &area, double needed)
    {
        const double contrast = textContrast(image, area);
        if (contrast + 0.005 >= needed) {
            return true;
        }
        _faults.append(QStringLiteral("%1, %2: %3: contrast %4 < %5 on %6")
                           .arg(_look, where, who)
                           .arg(contrast, 0, 'f', 2)
                           .arg(needed)
                           .arg(dominantColour(image, area).name()));
        return false;
    }

    bool noteWidget(const QString &where, const QWidget *widget, const QImage &image, const QRect &area, double needed)
    {
        const double contrast = textContrast(image, area);
        if (contrast + 0.005 >= needed) {
            return true;
        }
        addFault(where, widget, QStringLiteral("contrast %1 < %2 on %3").arg(contrast, 0, 'f', 2).arg(needed).arg(dominantColour(image, area).name()));
        return false;
    }

    /** The colours a rich text gives its own runs, each against the background. */
    void checkRichText(const QString &where, const QWidget *widget, const QTextDocument &document, const QColor &background, double needed)
    {
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextFragment fragment = it.fragment();
                const QTextCharFormat format = fragment.charFormat();
                if (fragment.text().trimmed().isEmpty() || format.foreground().style() == Qt::NoBrush) {
                    continue;
                }
                const QColor ink = format.foreground().color();
                const double contrast = ReadableColours::contrastRatio(ink, background);
                if (contrast + 0.005 < needed) {
                    addFault(where, widget, QStringLiteral("text \"%1\" in %2 on %3: contrast %4 < %5")
                                                .arg(fragment.text().simplified().left(30), ink.name(), background.name())
                                                .arg(contrast, 0, 'f', 2)
                                                .arg(needed));
                }
            }
        }
    }

    static QColor colourBeside(const QImage &image, const QRect &area)
    {
        const int y = qBound(0, area.center().y(), image.height() - 1);
        const int x = area.left() >= 3 ? area.left() - 3 : std::min(area.right() + 3, image.width() - 1);
        return image.pixelColor(x, y);
    }

    /** A disabled control is readable and unlike its enabled self: a filled control loses its fill, a plain one its ink's strength. */
    void checkDisabled(const QString &where, QWidget *widget, const QImage &image, const QRect &whole, const QRect &area)
    {
        noteWidget(where, widget, image, area, disabledRatio);
        widget->setEnabled(true);
        QCoreApplication::processEvents();
        // A control its window disables again at once (a page still busy) shows no enabled self to compare with.
        if (!widget->isEnabled()) {
            return;
        }
        const QImage enabledImage = widget->window()->grab().toImage();
        widget->setEnabled(false);
        QCoreApplication::processEvents();
        const QColor around = colourBeside(image, whole);
        const QColor enabledFill = dominantColour(enabledImage, area);
        const QColor disabledFill = dominantColour(image, area);
        const bool filled = ReadableColours::contrastRatio(enabledFill, around) >= 1.2
            || std::abs(enabledFill.hsvSaturation() - around.hsvSaturation()) >= 80;
        const bool inkWeakened = textContrast(image, area) <= 0.8 * textContrast(enabledImage, area);
        if (filled) {
            const double fillChange = ReadableColours::contrastRatio(enabledFill, disabledFill);
            // A face that only loses a light tint looks disabled by a weaker ink as well, as a plain one does.
            const bool fillChanged = fillChange >= 1.2 || std::abs(enabledFill.hsvSaturation() - disabledFill.hsvSaturation()) >= 80
                || (fillChange >= 1.1 && inkWeakened);
            if (!fillChanged) {
                addFault(where, widget, QStringLiteral("looks enabled: disabled on %1 as enabled on %2").arg(disabledFill.name(), enabledFill.name()));
            }
        } else if (!inkWeakened) {
            addFault(where, widget, QStringLiteral("looks enabled: ink %1 disabled, %2 enabled")
                                        .arg(textContrast(image, area), 0, 'f', 2)
                                        .arg(textContrast(enabledImage, area), 0, 'f', 2));
        }
    }

    void checkShown(QWidget *window, const QString &name)
    {
        const QImage image = window->grab().toImage();
        const qreal ratio = image.devicePixelRatio();
        const auto widgets = window->findChildren<QWidget *>();
        for (QWidget *widget : widgets) {
            if (!widget->isVisible() || widget->isWindow() || isWordmark(widget)) {
                continue;
            }
            const QRect shown = shownRect(widget);
            if (shown.width() < 4 || shown.height() < 4 || partlyScrolledOut(widget)) {
                continue;
            }
            // Controls with a frame are read inside it, clear of their border and rounded corners.
            const bool framed = qobject_cast<QAbstractButton *>(widget) || qobject_cast<QLineEdit *>(widget) || qobject_cast<QComboBox *>(widget);
            const QRect area = pixels(framed && shown.height() > 12 ? shown.adjusted(3, 3, -3, -3) : shown, ratio);
            const QString text = textOf(widget).trimmed();
            // A text of colour pictures only (an emoji button) has nothing to read: its colours are the picture's own.
            if (!text.isEmpty() && !hasIcon(widget) && isPictureText(text, widget->font())) {
                continue;
            }
            const bool disabled = !widget->isEnabled();
            if (disabled && widget->parentWidget() && widget->parentWidget()->isEnabled() && (!text.isEmpty() || hasIcon(widget))) {
                ++_checked;
                checkDisabled(name, widget, image, pixels(shown, ratio), area);
                continue;
            }
            if (disabled) {
                continue;
            }
            if (!text.isEmpty()) {
                ++_checked;
                noteWidget(name, widget, withoutColourGlyphs(image, area, text, widget->font()), area, textRatio);
            } else if (hasIcon(widget)) {
                ++_checked;
                noteWidget(name, widget, image, area, iconRatio);
            }
            if (auto *label = qobject_cast<QLabel *>(widget);
                label && (label->textFormat() == Qt::RichText || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text())))) {
                QTextDocument document;
                document.setDefaultFont(label->font());
                document.setHtml(label->text());
                checkRichText(name, widget, document, dominantColour(image, area), textRatio);
            }
            if (auto *edit = qobject_cast<QTextEdit *>(widget)) {
                ++_checked;
                const QRect viewport = pixels(shownRect(edit->viewport()), ratio);
                checkRichText(name, widget, *edit->document(), dominantColour(image, viewport), textRatio);
            }
            if (auto *spin = qobject_cast<QAbstractSpinBox *>(widget); spin && spin->buttonSymbols() != QAbstractSpinBox::NoButtons) {
                QStyleOptionSpinBox option;
                option.initFrom(spin);
                option.buttonSymbols = spin->buttonSymbols();
                option.frame = spin->hasFrame();
                option.subControls = QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown | QStyle::SC_SpinBoxFrame | QStyle::SC_SpinBoxEditField;
                option.stepEnabled = QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled;
                for (const auto control : {QStyle::SC_SpinBoxUp, QStyle::SC_SpinBoxDown}) {
                    ++_checked;
                    const QRect arrow = spin->style()->subControlRect(QStyle::CC_SpinBox, &option, control, spin);
                    const QRect inWindow(spin->mapTo(window, arrow.topLeft()), arrow.size());
                    note(name, nameOf(spin) + (control == QStyle::SC_SpinBoxUp ? QStringLiteral(" up arrow") : QStringLiteral(" down arrow")), image,
                        pixels(inWindow & shown, ratio), iconRatio);
                }
            }
            if (auto *combo = qobject_cast<QComboBox *>(widget)) {
                QStyleOptionComboBox option;
                option.initFrom(combo);
                option.editable = combo->isEditable();
                option.currentText = combo->currentText();
                option.subControls = QStyle::SC_All;
                ++_checked;
                const QRect arrow = combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, combo);
                const QRect inWindow(combo->mapTo(window, arrow.topLeft()), arrow.size());
                note(name, nameOf(combo) + QStringLiteral(" arrow"), image, pixels(inWindow & shown, ratio), iconRatio);
            }
        }
    }

    /** The last rows of the window are of its background's colour, not a strip of another. */
    void checkBottomEdge(const QImage &image, const QString &name)
    {
        const int height = image.height();
        if (height < 24) {
            return;
        }
        const QColor background = dominantColour(image, QRect(0, height - 16, image.width(), 10));
        // An outline drawn all round (a popup's) is a frame, not a strip.
        const QColor top = dominantColour(image, QRect(0, 0, image.width(), 1));
        for (int row = height - 4; row < height; ++row) {
            const QColor edge = dominantColour(image, QRect(0, row, image.width(), 1));
            if (ReadableColours::contrastRatio(edge, background) >= 1.15 && ReadableColours::contrastRatio(edge, top) >= 1.15) {
                _faults.append(QStringLiteral("%1, %2: a strip of %3 along the bottom on the %4 background (row %5 of %6)")
                                   .arg(_look, name, edge.name(), background.name())
                                   .arg(row)
                                   .arg(height));
                return;
            }
        }
    }

    QString _look;
    QStringList _faults;
    QStringList _windows;
    int _checked = 0;
};

} // namespace VXS::Test
