/*
 * Measures contrast between colours, supplies the colours of the dark and light looks, and keeps a
 * field's placeholder colours in force. Luminance feeds the contrast ratio, which decides between
 * two candidate colours. For placeholders, one event filter object lives as a child of each field,
 * is found again by its name, and reapplies its two stored colours when the field is polished or
 * its palette changes.
 */
#include "readablecolours.h"

#include <QtCore/QEvent>
#include <QtGui/QPalette>
#include <QtWidgets/QWidget>

#include <cmath>

namespace VXS::ReadableColours {

namespace {
    // Undoes the sRGB curve of a channel between 0 and 1, because luminance weights apply to
    // linear light: 0.5 becomes about 0.214.
    double linearChannel(double value)
    {
        return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    }
}

double relativeLuminance(const QColor &colour)
{
    const QColor rgb = colour.toRgb();
    return 0.2126 * linearChannel(rgb.redF()) + 0.7152 * linearChannel(rgb.greenF()) + 0.0722 * linearChannel(rgb.blueF());
}

double contrastRatio(const QColor &a, const QColor &b)
{
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    // Taking the larger luminance first makes the argument order irrelevant. White and black give
    // 1.05 / 0.05 = 21, equal colours give 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor betterOn(const QColor &background, const QColor &first, const QColor &second)
{
    // On a tie the first colour wins.
    return contrastRatio(background, first) >= contrastRatio(background, second) ? first : second;
}

QColor errorOn(const QColor &background)
{
    // Both pass 4.5:1 on the edition's pages: the dark teal, the dark greys, white and the light greys.
    static const QColor onDark(QStringLiteral("#FFB4AB"));
    static const QColor onLight(QStringLiteral("#B3261E"));
    return betterOn(background, onDark, onLight);
}

QColor selectedRow(bool dark)
{
    return QColor(dark ? QStringLiteral("#1D3E27") : QStringLiteral("#E0F5E8"));
}

QColor hintText(bool dark)
{
    return QColor(dark ? QStringLiteral("#939D97") : QStringLiteral("#636D67"));
}

QColor disabledHintText(bool dark)
{
    return QColor(dark ? QStringLiteral("#707873") : QStringLiteral("#7D8781"));
}

namespace {
    const QLatin1String hintKeeperName("readableHintColours");

    /**
     * Holds a field's hint colours. A style sheet set again on the field or on
     * an ancestor gives the field its palette anew, the hint at half the
     * text's strength: the colours are set again after each change.
     */
    class HintKeeper : public QObject
    {
    public:
        explicit HintKeeper(QWidget *field)
            : QObject(field)
        {
            // The name is how setHintColours finds this object again; the field, as its parent,
            // deletes it.
            setObjectName(hintKeeperName);
            field->installEventFilter(this);
        }

        void keep(QWidget *field, const QColor &hint, const QColor &disabledHint)
        {
            // Both colours are stored before applying, since apply compares the palette with them.
            _hint = hint;
            _disabledHint = disabledHint;
            apply(field);
        }

        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (event->type() == QEvent::PaletteChange || event->type() == QEvent::Polish) {
                // The cast holds because the filter is installed on the field alone, in the
                // constructor.
                apply(static_cast<QWidget *>(watched));
            }
            return QObject::eventFilter(watched, event);
        }

    private:
        void apply(QWidget *field) const
        {
            QPalette palette = field->palette();
            // setPalette below raises another PaletteChange, which leads back here through the
            // filter; this early return is what ends the recursion.
            if (palette.color(QPalette::Active, QPalette::PlaceholderText) == _hint && palette.color(QPalette::Inactive, QPalette::PlaceholderText) == _hint
                && palette.color(QPalette::Disabled, QPalette::PlaceholderText) == _disabledHint) {
                return;
            }
            palette.setColor(QPalette::Active, QPalette::PlaceholderText, _hint);
            palette.setColor(QPalette::Inactive, QPalette::PlaceholderText, _hint);
            palette.setColor(QPalette::Disabled, QPalette::PlaceholderText, _disabledHint);
            field->setPalette(palette);
        }

        QColor _hint;
        QColor _disabledHint;
    };
}

void setHintColours(QWidget *field, const QColor &hint, const QColor &disabledHint)
{
    // The search is by name and the cast unchecked, so no other direct child of a field may carry
    // this name.
    auto *keeper = static_cast<HintKeeper *>(field->findChild<QObject *>(hintKeeperName, Qt::FindDirectChildrenOnly));
    if (!keeper) {
        keeper = new HintKeeper(field);
    }
    keeper->keep(field, hint, disabledHint);
}

bool isDark(const QPalette &palette)
{
    // Lightness runs from 0 to 255: a base of 127 is dark, one of 128 is not.
    return palette.color(QPalette::Base).lightness() < 128;
}

} // namespace VXS::ReadableColours
