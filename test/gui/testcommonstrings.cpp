// The shared words of the views, untranslated, translated and in a branding that
// calls spaces folders; the label that shortens its text to its width.

#include "gui/commonstrings.h"
#include "gui/widgets/elidedlabel.h"

#include "libsync/pavorotheme.h"

#include "support/scopedtheme.h"
#include "support/testmain.h"

#include <QtCore/QTranslator>

using namespace VXS;

namespace {

// Compares the words that CommonStrings returns with fixed English texts, first with nothing
// installed, then under a replaced theme, then with a translator in place. The label tests need
// neither; they resize one widget and read its text back after each step. Theme and translator
// affect what later calls return, so each replacement is a local of the one test that needs it.
class FoldersBranding : public PavoroTheme
{
public:
    bool spacesAreCalledFolders() const override { return true; }
};

/** A catalogue with a singular and a plural form for the filter button. */
class FilterCatalogue : public QTranslator
{
public:
    QString translate(const char *context, const char *sourceText, const char *, int n) const override
    {
        // Qt asks an installed translator for every string, so context and source text must both
        // match.
        if (qstrcmp(context, "CommonStrings") == 0 && qstrcmp(sourceText, "%n Filter(s)") == 0) {
            // The placeholder stays in the result because Qt puts the number in after the lookup:
            // 3 selects "%n filters", which becomes "3 filters".
            return n == 1 ? QStringLiteral("%n filter") : QStringLiteral("%n filters");
        }
        // A null string tells Qt that this catalogue has no entry, and the source text is used.
        return {};
    }
    // A translator without a loaded file counts as empty, and installTranslator() returns false
    // for an empty one.
    bool isEmpty() const override { return false; }
};

}

class TestCommonStrings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void untranslatedWords()
    {
        QCOMPARE(CommonStrings::spaceLabel(), QStringLiteral("Space"));
        QCOMPARE(CommonStrings::spaceNoun(), QStringLiteral("space"));
        QCOMPARE(CommonStrings::spacesNoun(), QStringLiteral("spaces"));
        QCOMPARE(CommonStrings::copyLabel(), QStringLiteral("Copy"));
        QCOMPARE(CommonStrings::fileManagerName(), QStringLiteral("Explorer"));
        QCOMPARE(CommonStrings::showInFileManagerLabel(), QStringLiteral("Show in Explorer"));
        QCOMPARE(CommonStrings::showInWebBrowserLabel(), QStringLiteral("Show in web browser"));
        // Without a catalogue only the number is filled in, so 1 and 3 share one form.
        QCOMPARE(CommonStrings::filterButtonLabel(1), QStringLiteral("1 Filter(s)"));
        QCOMPARE(CommonStrings::filterButtonLabel(3), QStringLiteral("3 Filter(s)"));
    }

    void spacesCalledFolders()
    {
        FoldersBranding branding;
        // Declared after the branding, so it is destroyed first and never outlives the theme it
        // points to.
        Test::ScopedTheme scoped(&branding);
        QCOMPARE(CommonStrings::spaceLabel(), QStringLiteral("Folder"));
        QCOMPARE(CommonStrings::spaceNoun(), QStringLiteral("folder"));
        QCOMPARE(CommonStrings::spacesNoun(), QStringLiteral("folders"));
    }

    void filterButtonPluralForms()
    {
        FilterCatalogue catalogue;
        QVERIFY(QCoreApplication::installTranslator(&catalogue));
        const QString one = CommonStrings::filterButtonLabel(1);
        const QString three = CommonStrings::filterButtonLabel(3);
        QCoreApplication::removeTranslator(&catalogue);
        QCOMPARE(one, QStringLiteral("1 filter"));
        QCOMPARE(three, QStringLiteral("3 filters"));
    }

    void elidedLabelFollowsItsWidth()
    {
        const QString text = QStringLiteral("A rather long text that does not fit into a narrow label");
        ElidedLabel label(text);
        label.setElideMode(Qt::ElideRight);
        // A hidden widget gets its resize event only when shown; a visible one gets it within
        // resize(), so text() can be read at once.
        label.show();
        const int fullWidth = label.fontMetrics().horizontalAdvance(text);

        label.resize(fullWidth / 3, label.height());
        const QString narrow = label.text();
        QVERIFY(narrow.endsWith(QChar(0x2026)));
        // The ellipsis is one character; without it the rest must be a prefix of the text.
        QVERIFY(text.startsWith(narrow.chopped(1)));

        label.resize(fullWidth * 2 / 3, label.height());
        const QString wider = label.text();
        QVERIFY(wider.endsWith(QChar(0x2026)));
        QVERIFY(wider.size() > narrow.size());
        QVERIFY(text.startsWith(wider.chopped(1)));

        // Only a label that kept the full text can show it again after being shortened.
        label.resize(fullWidth + 50, label.height());
        QCOMPARE(label.text(), text);

        // A new text shows whole until the next resize shortens it.
        label.resize(fullWidth / 3, label.height());
        label.setText(text + QStringLiteral(" and more"));
        QCOMPARE(label.text(), text + QStringLiteral(" and more"));
        label.resize(fullWidth / 2, label.height());
        QVERIFY(label.text().endsWith(QChar(0x2026)));
    }

    void elidedLabelByDefaultNeverShortens()
    {
        const QString text = QStringLiteral("A rather long text that does not fit into a narrow label");
        ElidedLabel label(text);
        label.show();
        label.resize(20, label.height());
        QCOMPARE(label.text(), text);
        QCOMPARE(ElidedLabel::staticMetaObject.className(), "VXS::ElidedLabel");
        // Both counts include inherited members, so equality means that the label adds no signals,
        // slots or properties.
        QCOMPARE(ElidedLabel::staticMetaObject.methodCount(), QLabel::staticMetaObject.methodCount());
        QCOMPARE(ElidedLabel::staticMetaObject.propertyCount(), QLabel::staticMetaObject.propertyCount());
    }
};

VX_TEST_MAIN(TestCommonStrings)
#include "testcommonstrings.moc"
