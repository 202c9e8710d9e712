// Small widgets of the file browser on real widgets: the search field's
// buttons and margins in both directions, the select-all box's clicks, the
// eliding breadcrumb label, tooltips that show server text literally and the
// filter row that goes on onto further lines.

#include "gui/filebrowser/breadcrumblabel.h"
#include "gui/filebrowser/browsernames.h"
#include "gui/filebrowser/searchfield.h"
#include "gui/filebrowser/selectallcheckbox.h"
#include "gui/filebrowser/shareavatar.h"
#include "gui/networkadapters/serverchecks.h"
#include "gui/widgets/flowlayout.h"
#include "gui/widgets/plaintooltip.h"

#include "support/screenshot.h"
#include "support/testmain.h"

#include <QtGui/QTextDocument>
#include <QtWidgets/QToolButton>

using namespace VXS;

namespace {

// Builds small browser widgets and checks their exact positions, texts, colours and reactions to
// clicks and keys. The two lookups find the search field's inner buttons by object name, and
// shownToolTip() turns a tooltip back into the text a user would read, so the label and tooltip
// tests can compare it with the original. Slots ending in _data supply rows to the slot of the
// same name. No widgets are shared between tests; pixel values assume the sizes set in the test
// itself.
QToolButton *searchButtonOf(QWidget *field)
{
    return field->findChild<QToolButton *>(BrowserNames::searchIcon);
}

QToolButton *clearButtonOf(QWidget *field)
{
    return field->findChild<QToolButton *>(BrowserNames::clearSearch);
}

/** What a tooltip of that text shows: rich text when the toolkit takes it for markup. */
QString shownToolTip(const QString &toolTip)
{
    // Qt makes the same guess when it shows a tooltip. Text taken for markup goes through a
    // document, which resolves tags and entities; other text is shown as it stands, so needless
    // escaping would be visible in the comparison.
    if (!Qt::mightBeRichText(toolTip)) {
        return toolTip;
    }
    QTextDocument document;
    document.setHtml(toolTip);
    return document.toPlainText();
}

} // namespace

class TestBrowserWidgets : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void searchFieldButtons()
    {
        // The window is declared before the field, so the field, its child on the stack, is
        // destroyed first and the parent does not try to delete it.
        QWidget window;
        SearchField field(QStringLiteral("Search"), QStringLiteral("Clear search"), &window);
        field.setGeometry(0, 0, 300, 44);
        window.resize(320, 60);
        window.show();
        // The focus check after the click on the clear button needs an active window, not merely a
        // visible one.
        QVERIFY(QTest::qWaitForWindowActive(&window));

        QCOMPARE(field.minimumHeight(), 44);
        QToolButton *search = searchButtonOf(&field);
        QToolButton *clear = clearButtonOf(&field);
        QVERIFY(search && clear);
        QCOMPARE(search->size(), QSize(28, 28));
        QCOMPARE(search->iconSize(), QSize(18, 18));
        QCOMPARE(search->toolTip(), QStringLiteral("Search"));
        QCOMPARE(clear->accessibleName(), QStringLiteral("Clear search"));
        QCOMPARE(search->focusPolicy(), Qt::NoFocus);
        QVERIFY(search->autoRaise());
        QVERIFY(clear->isHidden());
        // Centred vertically in the 44 pixel field: (44 - 28) / 2 = 8. The distance from the left
        // edge is 8 as well.
        QCOMPARE(search->pos(), QPoint(8, 8));
        // Margins are given as left, top, right, bottom. While the clear button is hidden, text
        // space is reserved on the search side alone.
        QCOMPARE(field.textMargins(), QMargins(32, 0, 0, 0));

        QTest::keyClicks(&field, QStringLiteral("report"));
        QVERIFY(!clear->isHidden());
        // 300 wide, less the 28 of the button and 8 to the edge, gives 264. Typing has to show the
        // button and reserve its 32 pixels at once.
        QCOMPARE(clear->pos(), QPoint(264, 8));
        QCOMPARE(field.textMargins(), QMargins(32, 0, 32, 0));
        QVERIFY(!VXS::Test::saveScreenshot(&window, QStringLiteral("searchfield")).isEmpty());

        field.setLayoutDirection(Qt::RightToLeft);
        // Changing the direction swaps the two buttons straight away, without a resize or a pass
        // of the event loop.
        QCOMPARE(search->pos(), QPoint(264, 8));
        QCOMPARE(clear->pos(), QPoint(8, 8));
        QCOMPARE(field.textMargins(), QMargins(32, 0, 32, 0));
        QVERIFY(!VXS::Test::saveScreenshot(&window, QStringLiteral("searchfield-rtl")).isEmpty());

        field.resize(200, 50);
        // Follows the new size: 200 - 28 - 8 = 164 across and (50 - 28) / 2 = 11 down.
        QCOMPARE(search->pos(), QPoint(164, 11));

        QTest::mouseClick(clear, Qt::LeftButton);
        QVERIFY(field.text().isEmpty());
        QVERIFY(clear->isHidden());
        QVERIFY(field.hasFocus());
        // Right to left: the clear side is the left one.
        QCOMPARE(field.textMargins(), QMargins(0, 0, 32, 0));

        field.setLayoutDirection(Qt::LeftToRight);
        QCOMPARE(field.textMargins(), QMargins(32, 0, 0, 0));
        QCOMPARE(search->pos(), QPoint(8, 11));
    }

    void searchIconFocusesField()
    {
        QWidget window;
        auto *other = new QLineEdit(&window);
        auto *field = new SearchField(QStringLiteral("Search"), QStringLiteral("Clear search"), &window);
        field->setGeometry(0, 50, 300, 44);
        window.resize(320, 100);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // Focus starts elsewhere, so that the field having it afterwards proves the click moved
        // it. The button itself has no focus policy and cannot take it.
        other->setFocus();
        QTest::mouseClick(searchButtonOf(field), Qt::LeftButton);
        QVERIFY(field->hasFocus());
    }

    void selectAllNeverPartial_data()
    {
        QTest::addColumn<Qt::CheckState>("before");
        QTest::addColumn<Qt::CheckState>("after");
        QTest::newRow("ticked") << Qt::Checked << Qt::Unchecked;
        QTest::newRow("empty") << Qt::Unchecked << Qt::Checked;
        QTest::newRow("partly") << Qt::PartiallyChecked << Qt::Checked;
    }

    void selectAllNeverPartial()
    {
        QFETCH(Qt::CheckState, before);
        QFETCH(Qt::CheckState, after);
        SelectAllCheckBox box(QStringLiteral("Select all"));
        // A plain three-state box goes from unchecked to partly checked on a click. The "empty"
        // row would fail with that behaviour, as it expects fully checked.
        box.setTristate(true);
        box.setCheckState(before);
        box.click();
        QCOMPARE(box.checkState(), after);
    }

    void breadcrumbElidesInTheMiddle_data()
    {
        QTest::addColumn<int>("width");
        // The label keeps 8 pixels free, so these widths leave 592, 72, 0 and 0 for the text. The
        // last one would be -8 and is held at zero.
        QTest::newRow("wide") << 600;
        QTest::newRow("narrow") << 80;
        QTest::newRow("8 px") << 8;
        QTest::newRow("none") << 0;
    }

    void breadcrumbElidesInTheMiddle()
    {
        QFETCH(int, width);
        const QString name = QStringLiteral("Quarterly <b>report</b> & budget 2026 final version");
        QWidget window;
        BreadcrumbLabel label(name, &window);
        QCOMPARE(label.font().weight(), QFont::Bold);
        QCOMPARE(label.textFormat(), Qt::PlainText);
        // With an ignored size hint the length of the name does not dictate the label's width, so
        // a layout can make it narrower than its text.
        QCOMPARE(label.sizePolicy().horizontalPolicy(), QSizePolicy::Ignored);
        label.resize(width, 24);
        window.resize(620, 40);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        const QString expected = label.fontMetrics().elidedText(name, Qt::ElideMiddle, std::max(0, width - 8));
        QCOMPARE(label.text(), expected);
        QVERIFY(label.fontMetrics().horizontalAdvance(label.text()) <= std::max(0, width - 8) || label.text() == name);
        // At this width the cut is certain to show: an ellipsis, with the first letter of
        // "Quarterly" and the last of "version" still there. Wider rows may show the whole name
        // and narrower ones have no room for letters.
        if (width == 80) {
            QVERIFY(label.text().contains(QChar(0x2026)));
            QVERIFY(label.text().startsWith(QLatin1Char('Q')));
            QVERIFY(label.text().endsWith(QLatin1Char('n')));
        }
        // However short the visible text is, the tooltip and the accessible name keep the full
        // name, with its tags and ampersand as plain characters.
        QCOMPARE(shownToolTip(label.toolTip()), name);
        QCOMPARE(label.accessibleName(), name);
    }

    void plainToolTipShowsTextLiterally_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("markup") << QStringLiteral("<b>x</b>");
        QTest::newRow("ampersand") << QStringLiteral("a & b");
        // An entity in the input must not be resolved: its ampersand is escaped once more, so the
        // reader sees the letters "&lt;" and not a bracket.
        QTest::newRow("entity") << QStringLiteral("&lt;tag&gt; \"q\" 'a'");
        QTest::newRow("empty") << QString();
    }

    void plainToolTipShowsTextLiterally()
    {
        QFETCH(QString, text);
        const QString toolTip = plainToolTip(text);
        QCOMPARE(shownToolTip(toolTip), text);
        // Empty text must give an empty tooltip, which Qt does not show; a pair of empty tags
        // would no longer be empty.
        QCOMPARE(toolTip.isEmpty(), text.isEmpty());
        if (!text.isEmpty()) {
            // For "<b>x</b>" this is "<qt>&lt;b&gt;x&lt;/b&gt;</qt>". The outer tag makes Qt treat
            // the text as markup, so the escapes inside are resolved.
            QCOMPARE(toolTip, QStringLiteral("<qt>%1</qt>").arg(text.toHtmlEscaped()));
        }
    }

    void serverTextHelpers_data()
    {
        // The word selects the function under test: "trailing", "display", and for other values
        // the initials.
        QTest::addColumn<QString>("helper");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        const QString x200(200, QLatin1Char('x'));
        const QString x128(128, QLatin1Char('x'));
        QTest::newRow("slashes cut") << QStringLiteral("trailing") << QStringLiteral("a///") << QStringLiteral("a");
        QTest::newRow("lone slash") << QStringLiteral("trailing") << QStringLiteral("/") << QString();
        QTest::newRow("inner slash kept") << QStringLiteral("trailing") << QStringLiteral("a//b") << QStringLiteral("a//b");
        QTest::newRow("blanks collapsed") << QStringLiteral("display") << QStringLiteral("  a \t\n b  ") << QStringLiteral("a b");
        QTest::newRow("override marks") << QStringLiteral("display") << QStringLiteral("\u202Egnp.\u202Cexe\u2066\u2069") << QStringLiteral("gnp.exe");
        QTest::newRow("control characters") << QStringLiteral("display") << QStringLiteral("a\u0007b\u007F") << QStringLiteral("ab");
        QTest::newRow("markup stays text") << QStringLiteral("display") << QStringLiteral("<b>x</b>") << QStringLiteral("<b>x</b>");
        QTest::newRow("128 characters kept") << QStringLiteral("display") << x128 << x128;
        // The limit of 128 includes the ellipsis: 127 characters are kept and one is added. The
        // row above shows that exactly 128 stay uncut.
        QTest::newRow("200 characters cut") << QStringLiteral("display") << x200 << x200.left(127) + QChar(0x2026);
        QTest::newRow("first two words") << QStringLiteral("initials") << QStringLiteral(" anna   maria berg ") << QStringLiteral("AM");
        QTest::newRow("one word") << QStringLiteral("initials") << QStringLiteral("zoe") << QStringLiteral("Z");
        QTest::newRow("blank") << QStringLiteral("initials") << QStringLiteral(" \t ") << QStringLiteral("?");
        QTest::newRow("only marks") << QStringLiteral("initials") << QStringLiteral("\u202E\u2066") << QStringLiteral("?");
        // The accented letter takes two UTF-16 units, as does the emoji in the next row, and in
        // both the second word adds nothing to the expected result.
        QTest::newRow("combining mark stays whole") << QStringLiteral("initials") << QStringLiteral("e\u0301mile zola") << QStringLiteral("E\u0301");
        QTest::newRow("surrogate pair stays whole") << QStringLiteral("initials") << QStringLiteral("\U0001F600 bob") << QStringLiteral("\U0001F600");
        // If the mark were counted as the first character, it would take the place of the "A".
        QTest::newRow("marks removed first") << QStringLiteral("initials") << QStringLiteral("\u202Eab cd") << QStringLiteral("AC");
    }

    void serverTextHelpers()
    {
        QFETCH(QString, helper);
        QFETCH(QString, input);
        QFETCH(QString, expected);
        if (helper == QLatin1String("trailing")) {
            QCOMPARE(withoutTrailingSlash(input), expected);
        } else if (helper == QLatin1String("display")) {
            QCOMPARE(plainDisplayText(input), expected);
        } else {
            QCOMPARE(plainInitials(input), expected);
        }
    }

    void avatarColourAndPixmap_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << QStringLiteral("Anna Berg");
        QTest::newRow("empty") << QString();
        QTest::newRow("markup") << QStringLiteral("<b>x</b>");
    }

    void avatarColourAndPixmap()
    {
        QFETCH(QString, name);
        const QList<QColor> palette{QColor(0x47, 0x55, 0x69), QColor(0xB4, 0x53, 0x09), QColor(0x0D, 0x94, 0x88), QColor(0x1D, 0x4E, 0xD8),
            QColor(0x6D, 0x28, 0xD9), QColor(0xBE, 0x18, 0x5D), QColor(0x04, 0x78, 0x57), QColor(0xC2, 0x41, 0x0C)};
        const QColor colour = avatarColorForName(name);
        QVERIFY(palette.contains(colour));
        // Asking again must give the same colour, so a person keeps it wherever the avatar is
        // drawn. An empty name has to get a palette colour too.
        QCOMPARE(avatarColorForName(QString(name)), colour);

        const QPixmap pixmap = avatarPixmap(name, 40, 1.5);
        // 40 logical pixels at a ratio of 1.5 make 60 device pixels, and the image coordinates
        // below count in device pixels.
        QCOMPARE(pixmap.size(), QSize(60, 60));
        QCOMPARE(pixmap.devicePixelRatio(), 1.5);
        const QImage image = pixmap.toImage();
        // The corner is about 42 pixels from the centre (30, 30), outside a radius of 30, and so
        // transparent. The point (30, 6) is 24 away and inside.
        QCOMPARE(image.pixelColor(0, 0).alpha(), 0);
        // Inside the circle, above the letters.
        QCOMPARE(image.pixelColor(30, 6), colour);
    }

    // Three filters of 100 x 30 and a trailing search block of 120 x 50 that stands on the line's bottom; the
    // filters are centred on their own height there. Each line keeps its items' preferred widths.
    void flowRowWrapsWhatDoesNotFit_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QList<QRect>>("expected");
        QTest::addColumn<int>("height");
        // The items need 3 * 100 + 120 and three gaps of 10, 450 in all. In 600 the search block
        // moves to the right edge, 600 - 120 = 480, and the filters start at 50 - 30 = 20.
        QTest::newRow("one line, search at the end")
            << 600 << QList<QRect>{{0, 20, 100, 30}, {110, 20, 100, 30}, {220, 20, 100, 30}, {480, 0, 120, 50}} << 50;
        // 450 does not fit into 400, so the search block wraps: y is 30 + 8 = 38, x is 400 - 120 =
        // 280 and the total height is 38 + 50 = 88.
        QTest::newRow("search on the second line")
            << 400 << QList<QRect>{{0, 0, 100, 30}, {110, 0, 100, 30}, {220, 0, 100, 30}, {280, 38, 120, 50}} << 88;
        // A line that is filled to the last pixel must not wrap.
        QTest::newRow("exactly wide enough") << 450 << QList<QRect>{{0, 20, 100, 30}, {110, 20, 100, 30}, {220, 20, 100, 30}, {330, 0, 120, 50}} << 50;
        // Two filters would need 210, so lines start at 0, 38, 76 and 114, and the height is 114 +
        // 50 = 164. The search block still stands at the right, 150 - 120 = 30.
        QTest::newRow("one item a line")
            << 150 << QList<QRect>{{0, 0, 100, 30}, {0, 38, 100, 30}, {0, 76, 100, 30}, {30, 114, 120, 50}} << 164;
    }
    void flowRowWrapsWhatDoesNotFit()
    {
        QFETCH(int, width);
        QFETCH(QList<QRect>, expected);
        QFETCH(int, height);
        QWidget row;
        auto *layout = new FlowLayout(&row);
        // Style margins would shift the expected rectangles, so they are removed; the gaps are
        // fixed for the same reason.
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setHorizontalSpacing(10);
        layout->setVerticalSpacing(8);
        QList<QWidget *> items;
        for (int i = 0; i < 4; ++i) {
            auto *item = new QWidget(&row);
            item->setFixedSize(i < 3 ? QSize(100, 30) : QSize(120, 50));
            items.append(item);
        }
        layout->addWidget(items[0]);
        layout->addWidget(items[1]);
        layout->addWidget(items[2]);
        layout->addTrailingWidget(items[3], Qt::AlignBottom);
        // The preferred size is the single line, while the minimum is the largest single item,
        // since everything else can wrap.
        QCOMPARE(layout->sizeHint(), QSize(450, 50));
        QCOMPARE(layout->minimumSize(), QSize(120, 50));
        // The height announced for a width has to match what setGeometry() then lays out, or a
        // parent layout would reserve the wrong space.
        QCOMPARE(layout->heightForWidth(width), height);
        layout->setGeometry(QRect(0, 0, width, height));
        for (int i = 0; i < items.size(); ++i) {
            QCOMPARE(items[i]->geometry(), expected[i]);
        }
    }
};

VX_TEST_MAIN(TestBrowserWidgets)
#include "testbrowserwidgets.moc"
