// The workspace icon picker on real widgets: its catalogue, the stored recent
// list, typed input confirmed with Return, search, category buttons and the
// hint line.

#include "gui/filebrowser/pavoroemojidialog.h"

#include "libsync/configfile.h"

#include "support/modalanswer.h"
#include "support/screenshot.h"
#include "support/testmain.h"

#include <QtCore/QSettings>
#include <QtCore/QTextBoundaryFinder>
#include <QtGui/QEnterEvent>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>

using namespace VXS;

namespace {

// Each of the three is one code point outside the 16-bit range, so its QString holds two units:
// thumbsUp.size() is 2. This one is also the first entry the picker offers when no list is stored,
// which the default list, the empty typed input and the hint line tests rely on.
const QString thumbsUp = QStringLiteral(u"\U0001F44D");
const QString party = QStringLiteral(u"\U0001F389");
const QString rocket = QStringLiteral(u"\U0001F680");

// A missing key reads as an empty list here, the same as a stored empty list; isStored() tells the
// two apart.
QStringList stored()
{
    return ConfigFile::settingsWithGroup(QStringLiteral("PavoroFileBrowser"))->value(QStringLiteral("recentEmojis")).toStringList();
}

// Looks at the key and not at its value, so a test can show that a dialog left the settings
// untouched instead of writing its default list.
bool isStored()
{
    return ConfigFile::settingsWithGroup(QStringLiteral("PavoroFileBrowser"))->contains(QStringLiteral("recentEmojis"));
}

// The tests call this before they build the dialog, since the recent section is filled from the
// list found at construction.
void store(const QStringList &recent)
{
    ConfigFile::settingsWithGroup(QStringLiteral("PavoroFileBrowser"))->setValue(QStringLiteral("recentEmojis"), recent);
}

// Finds the buttons at any depth, in the order of the widget tree: the recent entries first, then
// the catalogue section by section. Hidden buttons are included, so an index means the same button
// before and after a search.
QList<QPushButton *> gridButtons(const QWidget *dialog)
{
    return dialog->findChildren<QPushButton *>(QStringLiteral("emojiGridButton"));
}

/** The emoji of the buttons still shown, in grid order; the first `recentCount` are the recent section. */
QStringList shownEmojis(const QWidget *dialog, int skip = 0)
{
    QStringList shown;
    const auto buttons = gridButtons(dialog);
    // The skip counts buttons, hidden ones too, and not shown emoji: a skip of 2 passes over two
    // recent entries even when the search has hidden them.
    for (int i = skip; i < buttons.size(); ++i) {
        // isHidden() reports an explicit hide, so it works on a dialog that was not shown yet.
        // isVisible() would be false for every button then.
        if (!buttons.at(i)->isHidden()) {
            shown.append(buttons.at(i)->text());
        }
    }
    return shown;
}

// The headers carry no object name, so the class property is what tells them from other labels.
// They come in section order, which lets categoryButtons() pair header 3 with category button 3.
QList<QLabel *> sectionHeaders(const QWidget *dialog)
{
    QList<QLabel *> headers;
    for (QLabel *label : dialog->findChildren<QLabel *>()) {
        if (label->property("class").toString() == QLatin1String("emojiSectionHeader")) {
            headers.append(label);
        }
    }
    return headers;
}

QLineEdit *searchFieldOf(const QWidget *dialog)
{
    return dialog->findChild<QLineEdit *>(QStringLiteral("emojiSearchField"));
}

// Sixteen one-letter entries, a full recent list: sixteen(0) runs from "a" to "p", so "z" is new
// to it. A start above 10 would run past "z".
QStringList sixteen(int first)
{
    QStringList list;
    for (int i = 0; i < 16; ++i) {
        list.append(QString(QChar(u'a' + first + i)));
    }
    return list;
}

} // namespace

// Each test builds its own dialog and reads it through the object names of its widgets, mostly
// without showing it; tests that press keys, take screenshots or scroll show it first. The dialog
// and the helpers above meet in one settings key: a test stores a list, the dialog reads it when
// built, and a choice writes it back. With nothing stored the grid has 16 default entries before
// the 734 of the catalogue, so index 16 is the first catalogue button.
class TestPavoroEmojiDialog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs before each test function and each data row. Without it a choice made in one row would
    // replace the 16 defaults in the next, and the fixed indexes from 16 on would point at other
    // buttons.
    void init() { ConfigFile::settingsWithGroup(QStringLiteral("PavoroFileBrowser"))->remove(QStringLiteral("recentEmojis")); }

    void catalogue()
    {
        PavoroEmojiDialog dialog{QString()};
        const auto buttons = gridButtons(&dialog);
        // The 734 is the sum of the eight catalogue sections counted below: 124 + 113 + 103 + 68 +
        // 77 + 124 + 85 + 40.
        QCOMPARE(buttons.size(), 16 + 734);
        const auto headers = sectionHeaders(&dialog);
        QStringList titles;
        for (QLabel *header : headers) {
            titles.append(header->text());
            QVERIFY(header->objectName().isEmpty());
        }
        QCOMPARE(titles,
            QStringList({QStringLiteral("Frequently used"), QStringLiteral("Smileys & People"), QStringLiteral("Animals & Nature"),
                QStringLiteral("Food & Drink"), QStringLiteral("Activities"), QStringLiteral("Travel & Places"), QStringLiteral("Objects"),
                QStringLiteral("Symbols"), QStringLiteral("Flags")}));

        // Per section, from the buttons' grid parents.
        QList<int> counts;
        QWidget *grid = nullptr;
        int withVariationSelector = 0;
        for (QPushButton *button : buttons) {
            // A new parent starts a new count. This works because the buttons of one section
            // follow each other, and because the first button has a parent other than null, so
            // counts has an entry before last() is used.
            if (button->parentWidget() != grid) {
                grid = button->parentWidget();
                counts.append(0);
            }
            ++counts.last();
            // Counts single symbols that end in the variation selector U+FE0F. A joined sequence
            // can end in it as well, such as the flag U+1F3F4 U+200D U+2620 U+FE0F, so text with
            // the joiner U+200D is left out.
            if (button->text().endsWith(QChar(0xFE0F)) && !button->text().contains(QChar(0x200D))) {
                ++withVariationSelector;
            }
        }
        QCOMPARE(counts, QList<int>({16, 124, 113, 103, 68, 77, 124, 85, 40}));
        QCOMPARE(withVariationSelector, 77);
        QCOMPARE(buttons.at(16)->text(), QStringLiteral(u"\U0001F600"));
        QCOMPARE(buttons.at(16)->toolTip(), QStringLiteral("grinning face"));

        // Skips 16 + 734 - 40 = 710 buttons and so starts at the first of the 40 flags.
        const QStringList flags = shownEmojis(&dialog, 16 + 734 - 40);
        QCOMPARE(flags.at(5), QStringLiteral(u"\U0001F3F3\uFE0F\u200D\U0001F308"));
        QCOMPARE(flags.at(6), QStringLiteral(u"\U0001F3F4\u200D\u2620\uFE0F"));
        QString countries;
        for (const QString &flag : flags.mid(7)) {
            // A country flag is two regional indicator letters, each a surrogate pair, hence four
            // units. Units 1 and 3 are the low halves, which count up from 0xDDE6 for A: 0xDDF0 is
            // ten further, K, and 0xDDED is seven further, H, giving "KH".
            QCOMPARE(flag.size(), 4);
            countries += QChar(u'A' + (flag.at(1).unicode() - 0xDDE6)) + QString(QChar(u'A' + (flag.at(3).unicode() - 0xDDE6))) + u' ';
        }
        // Seven of the 40 flags come before these, leaving 33 codes. The order is part of the
        // check; trimmed() drops the blank added after the last code.
        QCOMPARE(countries.trimmed(),
            QStringLiteral("KH US GB CA AU DE FR JP CN KR SG TH VN MY PH ID IN BR MX ES IT NL CH SE NO DK FI PL UA AE SA ZA NZ"));

        // The tooltip doubles as the text a search looks through, so a lost word such as
        // "settings" for the gear would also lose a search hit.
        const QHash<QString, QString> telling{{QStringLiteral(u"\U0001F604"), QStringLiteral("smiling face with smiling eyes")},
            {QStringLiteral(u"\U0001F601"), QStringLiteral("beaming face")}, {QStringLiteral(u"\U0001F3CF"), QStringLiteral("cricket")},
            {QStringLiteral(u"\u2699\uFE0F"), QStringLiteral("gear settings")}, {QStringLiteral(u"\U0001F5C4\uFE0F"), QStringLiteral("file cabinet storage")},
            {QStringLiteral(u"\u2764\uFE0F"), QStringLiteral("red heart love")}, {QStringLiteral(u"\U0001F525"), QStringLiteral("fire flame trending hot")},
            {QStringLiteral(u"\U0001F1FA\U0001F1F8"), QStringLiteral("flag United States America USA")},
            {QStringLiteral(u"\U0001F1E6\U0001F1EA"), QStringLiteral("flag United Arab Emirates Dubai")}};
        for (auto it = telling.cbegin(); it != telling.cend(); ++it) {
            // Starts behind the 16 recent buttons: one of them may show the same emoji, but with
            // the tooltip "frequently used".
            auto found = std::find_if(buttons.cbegin() + 16, buttons.cend(), [&](QPushButton *b) { return b->text() == it.key(); });
            QVERIFY2(found != buttons.cend(), qPrintable(it.value()));
            QCOMPARE((*found)->toolTip(), it.value());
        }
    }

    void recentListDefaultsThenFirstChoice()
    {
        {
            PavoroEmojiDialog dialog{QString()};
            QCOMPARE(shownEmojis(&dialog).mid(0, 16).first(), thumbsUp);
            QCOMPARE(gridButtons(&dialog).at(15)->text(), QStringLiteral(u"\u2B50"));
            QCOMPARE(gridButtons(&dialog).at(0)->toolTip(), QStringLiteral("frequently used"));
        }
        // Looking at the defaults must not store them, or they would later count as the user's own
        // choices.
        QVERIFY(!isStored());

        {
            PavoroEmojiDialog dialog{QString()};
            // The third catalogue button. A click on a grid button chooses and accepts in one
            // step, with no separate confirmation.
            gridButtons(&dialog).at(16 + 2)->click();
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
            QCOMPARE(dialog.selectedEmoji(), QStringLiteral(u"\U0001F604"));
        }
        // The first choice replaces the 16 defaults and is not put in front of them, so the next
        // dialog has one recent button before the 734.
        QCOMPARE(stored(), QStringList{QStringLiteral(u"\U0001F604")});
        PavoroEmojiDialog next{QString()};
        QCOMPARE(gridButtons(&next).size(), 1 + 734);
        QCOMPARE(gridButtons(&next).first()->text(), QStringLiteral(u"\U0001F604"));
    }

    void choiceUpdatesRecentList_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QString>("choice");
        QTest::addColumn<QStringList>("after");

        QTest::newRow("fourth moves to front") << QStringList({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d"), QStringLiteral("e")})
                                               << QStringLiteral("d")
                                               << QStringList({QStringLiteral("d"), QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("e")});
        // The list "a" to "p" is full. "z" goes to the front and mid(0, 15) keeps "a" to "o", so
        // "p" falls out and the length stays 16.
        QTest::newRow("17th drops the oldest") << sixteen(0) << QStringLiteral("z") << QStringList({QStringLiteral("z")}) + sixteen(0).mid(0, 15);
        // Both copies of "a" are taken out before it goes to the front, so a list that already
        // holds duplicates is repaired by the next choice.
        QTest::newRow("duplicates stored earlier go") << QStringList({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("a")})
                                                      << QStringLiteral("a") << QStringList({QStringLiteral("a"), QStringLiteral("b")});
    }

    void choiceUpdatesRecentList()
    {
        QFETCH(QStringList, before);
        QFETCH(QString, choice);
        QFETCH(QStringList, after);
        store(before);
        PavoroEmojiDialog dialog{QString()};
        // Goes past buttons and search, which is why plain letters can serve as choices. The list
        // is read while the dialog still lives, so it must be written by the choice and not when
        // the dialog closes.
        dialog.selectEmoji(choice);
        QCOMPARE(stored(), after);
        QCOMPARE(dialog.selectedEmoji(), choice);
    }

    void cancelChangesNothing_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("cancel button") << false;
        QTest::newRow("escape") << true;
    }

    void cancelChangesNothing()
    {
        QFETCH(bool, escape);
        store({rocket});
        // The answer has to exist before getEmoji() is called, because that call blocks in its own
        // event loop until something closes the dialog.
        VXS::Test::ModalAnswer answer(escape ? VXS::Test::ModalAnswer::pressKey(Qt::Key_Escape) : [](QWidget *modal) {
            modal->findChild<QPushButton *>(QStringLiteral("emojiCancelButton"))->click();
        });
        // Starts with the opposite of the expected value, so the check below proves that
        // getEmoji() wrote to it. getEmojiReturnsChoice() does the same with false.
        bool ok = true;
        QCOMPARE(PavoroEmojiDialog::getEmoji(nullptr, QStringLiteral("Team"), &ok), QString());
        QVERIFY(answer.answered());
        QCOMPARE(answer.windowTitle(), QStringLiteral("Set icon for Team"));
        QVERIFY(!ok);
        QCOMPARE(stored(), QStringList{rocket});
    }

    void getEmojiReturnsChoice()
    {
        VXS::Test::ModalAnswer answer([](QWidget *modal) { gridButtons(modal).at(16)->click(); });
        bool ok = false;
        QCOMPARE(PavoroEmojiDialog::getEmoji(nullptr, QString(), &ok), QStringLiteral(u"\U0001F600"));
        // With an empty name the title drops the "for …" part.
        QCOMPARE(answer.windowTitle(), QStringLiteral("Set icon"));
        QVERIFY(ok);
    }

    void typedInput_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("chosen");

        // One grapheme of at most 8 units is taken as typed, in or out of the catalogue.
        QTest::newRow("party popper") << party << party;
        // Two regional indicators of two units each make one grapheme.
        QTest::newRow("flag, 4 units") << QStringLiteral(u"\U0001F1F3\U0001F1FF") << QStringLiteral(u"\U0001F1F3\U0001F1FF");
        // 2 + 1 + 1 + 2 = 6 units joined into one grapheme, within the limit of 8.
        QTest::newRow("rainbow flag") << QStringLiteral(u"\U0001F3F3\uFE0F\u200D\U0001F308") << QStringLiteral(u"\U0001F3F3\uFE0F\u200D\U0001F308");
        QTest::newRow("skin tone") << QStringLiteral(u"\U0001F44D\U0001F3FD") << QStringLiteral(u"\U0001F44D\U0001F3FD");
        // Blanks around the input are cut off, while the variation selector stays part of the
        // choice.
        QTest::newRow("red heart with selector") << QStringLiteral(u" \u2764\uFE0F ") << QStringLiteral(u"\u2764\uFE0F");
        // A single letter is one grapheme as well, so it is chosen as it stands and not used as a
        // search word.
        QTest::newRow("single letter") << QStringLiteral("q") << QStringLiteral("q");
        // Otherwise the first button the search leaves visible, or nothing.
        QTest::newRow("family, 11 units") << QStringLiteral(u"\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466") << QString();
        // Four units would fit, but they are two graphemes. The text is then a search, and no
        // button holds two rockets.
        QTest::newRow("two emoji") << QStringLiteral(u"\U0001F680\U0001F680") << QString();
        QTest::newRow("word") << QStringLiteral("rocket") << rocket;
        // "First" means grid order: the face with heart eyes sits among the smileys, ahead of the
        // red heart in a later section.
        QTest::newRow("word, first match") << QStringLiteral("heart") << QStringLiteral(u"\U0001F60D");
        QTest::newRow("word without match") << QStringLiteral("zzzz") << QString();
        // An empty search hides nothing, so the first visible button is the first recent one.
        QTest::newRow("empty: first recent") << QString() << thumbsUp;
    }

    void typedInput()
    {
        QFETCH(QString, typed);
        QFETCH(QString, chosen);
        PavoroEmojiDialog dialog{QString()};
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        searchFieldOf(&dialog)->setText(typed);
        QTest::keyClick(searchFieldOf(&dialog), Qt::Key_Return);
        QCOMPARE(dialog.selectedEmoji(), chosen);
        // Rejected is also the result of a dialog that was not finished, so without a choice this
        // says that Return did not accept.
        QCOMPARE(dialog.result(), int(chosen.isEmpty() ? QDialog::Rejected : QDialog::Accepted));
        QCOMPARE(isStored(), !chosen.isEmpty());
    }

    void graphemesOfTheToolkit()
    {
        // Typed input relies on the toolkit's grapheme boundaries; these rows show a change of them.
        const auto firstBoundary = [](const QString &text) {
            QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
            return finder.toNextBoundary();
        };
        // All 11 units are one grapheme, so the family is turned down for its length and not for
        // its number of graphemes.
        QCOMPARE(firstBoundary(QStringLiteral(u"\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466")), 11);
        // The first boundary lies after 2 of the 4 units, which is how two emoji are told from
        // one.
        QCOMPARE(firstBoundary(QStringLiteral(u"\U0001F680\U0001F680")), 2);
    }

    void search_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("mustShow");
        QTest::addColumn<int>("minShown");
        QTest::addColumn<int>("maxShown");

        // Matches the last word of the tooltip "flag United States America USA" whatever its case.
        QTest::newRow("usa") << QStringLiteral("usa") << QStringList{QStringLiteral(u"\U0001F1FA\U0001F1F8")} << 1 << 1;
        QTest::newRow("heart") << QStringLiteral("heart")
                               << QStringList({QStringLiteral(u"\u2764\uFE0F"), QStringLiteral(u"\U0001F494"), QStringLiteral(u"\U0001F60D")}) << 10 << 40;
        QTest::newRow("face, any case") << QStringLiteral(" FACE ") << QStringList{QStringLiteral(u"\U0001F600")} << 60 << 200;
        // The tooltip "gear settings" does not contain the symbol. The hit comes from the button's
        // own text, which is the typed base followed by U+FE0F.
        QTest::newRow("base without selector") << QStringLiteral(u"\u2699") << QStringList{QStringLiteral(u"\u2699\uFE0F")} << 1 << 1;
        QTest::newRow("no match") << QStringLiteral("zzzz") << QStringList() << 0 << 0;
    }

    void search()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, mustShow);
        QFETCH(int, minShown);
        QFETCH(int, maxShown);
        // Two recent entries that are also in the catalogue. The grinning face would match "face"
        // by its catalogue tooltip, yet both recent buttons must disappear during a search so that
        // no emoji shows twice.
        store({QStringLiteral(u"\U0001F600"), rocket});
        PavoroEmojiDialog dialog{QString()};
        searchFieldOf(&dialog)->setText(query);

        const auto buttons = gridButtons(&dialog);
        QVERIFY(buttons.at(0)->isHidden());
        QVERIFY(buttons.at(1)->isHidden());
        const QStringList shown = shownEmojis(&dialog, 2);
        for (const QString &emoji : mustShow) {
            QVERIFY2(shown.contains(emoji), qPrintable(emoji));
        }
        QVERIFY2(shown.size() >= minShown && shown.size() <= maxShown, qPrintable(QString::number(shown.size())));
        for (int i = 2; i < buttons.size(); ++i) {
            if (!buttons.at(i)->isHidden()) {
                // The other half of the check: mustShow finds missing hits, this finds buttons
                // that stayed without a reason in their tooltip or text.
                QVERIFY(buttons.at(i)->toolTip().contains(query.trimmed(), Qt::CaseInsensitive) || buttons.at(i)->text().contains(query.trimmed()));
            }
        }
        for (QLabel *header : sectionHeaders(&dialog)) {
            QVERIFY(header->isHidden());
        }
        auto *noResults = dialog.findChild<QLabel *>(QStringLiteral("emojiNoResults"));
        QCOMPARE(noResults->isHidden(), !shown.isEmpty());
        QCOMPARE(noResults->text(), QStringLiteral("No emojis found"));

        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // The row name up to its comma becomes the file name: "face, any case" gives
        // "search-face", "no match" gives "search-no-match".
        QVERIFY(!VXS::Test::saveScreenshot(&dialog, QStringLiteral("search-%1").arg(QString::fromLatin1(QTest::currentDataTag()).section(u',', 0, 0).replace(u' ', u'-'))).isEmpty());

        // Blanks count as empty: everything back, headers and recent entries included.
        searchFieldOf(&dialog)->setText(QStringLiteral("   "));
        QCOMPARE(shownEmojis(&dialog).size(), 2 + 734);
        for (QLabel *header : sectionHeaders(&dialog)) {
            QVERIFY(!header->isHidden());
        }
        QVERIFY(noResults->isHidden());
    }

    void categoryButtons()
    {
        PavoroEmojiDialog dialog{QString()};
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QVERIFY(!VXS::Test::saveScreenshot(&dialog, QStringLiteral("picker")).isEmpty());
        const auto categories = dialog.findChildren<QPushButton *>(QStringLiteral("emojiCatButton"));
        QCOMPARE(categories.size(), 9);
        QCOMPARE(categories.at(0)->property("active").toBool(), true);
        QCOMPARE(categories.at(8)->toolTip(), QStringLiteral("Flags"));
        QScrollBar *scrollBar = dialog.findChild<QScrollArea *>(QStringLiteral("emojiScrollArea"))->verticalScrollBar();
        QCOMPARE(scrollBar->value(), 0);

        categories.at(3)->click();
        // Waits, since the scroll position need not change within the click itself.
        QTRY_VERIFY(scrollBar->value() > 0);
        // Category 3 is "Food & Drink", counted from the recent section as 0. The scroll position
        // must equal the y of its header, which puts the header at the top edge.
        QCOMPARE(scrollBar->value(), sectionHeaders(&dialog).at(3)->y());
        for (int k = 0; k < categories.size(); ++k) {
            QCOMPARE(categories.at(k)->property("active").toBool(), k == 3);
        }

        searchFieldOf(&dialog)->setText(QStringLiteral("face"));
        // Back to 0, so that a scroll caused by the next click would be seen.
        scrollBar->setValue(0);
        categories.at(8)->click();
        QCOMPARE(categories.at(8)->property("active").toBool(), true);
        QCOMPARE(categories.at(3)->property("active").toBool(), false);
        // Runs whatever the click may have queued. Without it the check below could pass before a
        // late scroll happens. With the headers hidden by the search, the button is marked active
        // but there is no section to go to.
        QCoreApplication::processEvents();
        QCOMPARE(scrollBar->value(), 0);
    }

    void hintLine()
    {
        PavoroEmojiDialog dialog{QString()};
        auto *hint = dialog.findChild<QLabel *>(QStringLiteral("emojiPreviewLabel"));
        const QString prompt = QStringLiteral(u"\u261D\uFE0F Pick an emoji…");
        QCOMPARE(hint->text(), prompt);
        QPushButton *recent = gridButtons(&dialog).at(0);
        // The events are sent straight to the button, so the test needs neither a shown dialog nor
        // a moving pointer.
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QCoreApplication::sendEvent(recent, &enter);
        QCOMPARE(hint->text(), thumbsUp + QStringLiteral("  frequently used"));
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(recent, &leave);
        QCOMPARE(hint->text(), prompt);
    }
};

// A Q_OBJECT class declared in a .cpp needs its generated .moc included here, or the meta-object
// that lists the test slots is missing at link time.
VX_TEST_MAIN(TestPavoroEmojiDialog)
#include "testpavoroemojidialog.moc"
