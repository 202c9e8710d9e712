// The browser's one-line prompt on real widgets: labels and placeholder, the
// OK button's rule for blank text, Return, the trimmed result and the colour
// set chosen from the palette's lightness.

#include "gui/filebrowser/pavoroinputdialog.h"

#include "support/modalanswer.h"
#include "support/screenshot.h"
#include "support/testmain.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

using namespace VXS;

namespace {

// Builds a one-line text prompt with varying labels and start texts, then checks it from outside
// through the object names of its child widgets and its style sheet. A slot ending in _data fills
// the rows for the slot of the same name, which Qt Test runs once per row. Tests that send keys
// show the dialog and wait for its window first; those that read only texts or enabled states
// leave it unshown. The static getText call blocks until the prompt closes, so its answer has to
// be set up beforehand. Colour tests change the application-wide palette through a guard that
// restores it.
QLineEdit *fieldOf(QWidget *dialog)
{
    return dialog->findChild<QLineEdit *>(QStringLiteral("inputDialogField"));
}

// Searches by object name because the caption changes with the okText argument.
QPushButton *okOf(QWidget *dialog)
{
    return dialog->findChild<QPushButton *>(QStringLiteral("inputConfirmButton"));
}

/** Sets the application palette's window colour for as long as it lives. */
struct ScopedWindowColour
{
    explicit ScopedWindowColour(const QColor &colour)
        : saved(QApplication::palette())
    {
        QPalette palette = saved;
        palette.setColor(QPalette::Window, colour);
        QApplication::setPalette(palette);
    }
    // Runs on an early return from a failed check too, so a changed palette does not leak into the
    // next test.
    ~ScopedWindowColour() { QApplication::setPalette(saved); }
    QPalette saved;
};

} // namespace

class TestPavoroInputDialog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void labelsAndCaption_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("okText");
        QTest::addColumn<bool>("hasLabel");
        QTest::addColumn<QString>("placeholder");
        QTest::addColumn<QString>("caption");

        QTest::newRow("colon removed") << QStringLiteral("Workspace name:") << QStringLiteral("Create Workspace") << true
                                       << QStringLiteral("Workspace name") << QStringLiteral("Create Workspace");
        QTest::newRow("no colon") << QStringLiteral("Folder name") << QStringLiteral("Save") << true << QStringLiteral("Folder name")
                                  << QStringLiteral("Save");
        // Both colons stay: the label ends in a space, not a colon, so only trimming applies.
        // Trimming first and then dropping a colon would give "Quota:".
        QTest::newRow("one colon only, then trimmed") << QStringLiteral(" Quota:: ") << QString() << true << QStringLiteral("Quota::")
                                                      << QStringLiteral("OK");
        // Here the colon is last, so it goes first and leaves "Subtitle " with a blank, which the
        // trim then removes.
        QTest::newRow("colon then blank") << QStringLiteral("Subtitle :") << QString() << true << QStringLiteral("Subtitle")
                                          << QStringLiteral("OK");
        QTest::newRow("empty label and caption") << QString() << QString() << false << QString() << QStringLiteral("OK");
    }

    void labelsAndCaption()
    {
        QFETCH(QString, label);
        QFETCH(QString, okText);
        QFETCH(bool, hasLabel);
        QFETCH(QString, placeholder);
        QFETCH(QString, caption);

        PavoroInputDialog dialog(QStringLiteral("New Workspace"), label, QString(), okText, nullptr);
        QCOMPARE(dialog.objectName(), QStringLiteral("pavoroInputDialog"));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("New Workspace"));
        QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("inputDialogTitle"))->text(), QStringLiteral("New Workspace"));
        auto *labelWidget = dialog.findChild<QLabel *>(QStringLiteral("inputDialogLabel"));
        // An empty label must create no label widget at all, so presence is compared before the
        // text is read.
        QCOMPARE(labelWidget != nullptr, hasLabel);
        if (labelWidget) {
            QCOMPARE(labelWidget->text(), label);
            // Plain text keeps a label with markup characters from being rendered as rich text.
            QCOMPARE(labelWidget->textFormat(), Qt::PlainText);
        }
        QCOMPARE(fieldOf(&dialog)->placeholderText(), placeholder);
        QCOMPARE(okOf(&dialog)->text(), caption);
        QVERIFY(okOf(&dialog)->isDefault());
        QCOMPARE(dialog.findChild<QPushButton *>(QStringLiteral("inputCancelButton"))->text(), QStringLiteral("Cancel"));
        QCOMPARE(dialog.width(), 400);
    }

    void blankTextDisablesOkAndReturn()
    {
        PavoroInputDialog dialog(QStringLiteral("Rename"), QStringLiteral("New name"), QStringLiteral("report.pdf"), QString(), nullptr);
        dialog.show();
        // Waits for an active window, not merely an exposed one, because hasFocus below is true
        // only in the active window.
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        QLineEdit *field = fieldOf(&dialog);
        // The start text is fully selected, so the first key typed replaces it.
        QCOMPARE(field->selectedText(), QStringLiteral("report.pdf"));
        QVERIFY(field->hasFocus());
        QVERIFY(okOf(&dialog)->isEnabled());
        QVERIFY(!VXS::Test::saveScreenshot(&dialog, QStringLiteral("rename")).isEmpty());

        // The text is not empty, only blank, which shows that the rule looks at the trimmed text
        // and not at the length.
        field->setText(QStringLiteral("   \t "));
        QVERIFY(!okOf(&dialog)->isEnabled());
        QTest::keyClick(field, Qt::Key_Return);
        QVERIFY(dialog.isVisible());
        // Rejected is also the result of a dialog that has not finished, so the visibility check
        // above is what proves that Return did not close it.
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QVERIFY(!VXS::Test::saveScreenshot(&dialog, QStringLiteral("blank")).isEmpty());

        field->setText(QStringLiteral(" b "));
        QVERIFY(okOf(&dialog)->isEnabled());
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // The field holds " b " and textValue gives "b", still readable after the dialog has
        // closed.
        QCOMPARE(dialog.textValue(), QStringLiteral("b"));
    }

    // The button state must be right from construction on, before any edit has sent a change
    // signal.
    void emptyTextStartsDisabled()
    {
        PavoroInputDialog dialog(QStringLiteral("New folder"), QStringLiteral("Folder name"), QString(), QString(), nullptr);
        QVERIFY(!okOf(&dialog)->isEnabled());
        QVERIFY(fieldOf(&dialog)->selectedText().isEmpty());
    }

    void allowEmptyAcceptsBlank()
    {
        // The last argument allows empty input, which switches off the blank-text rule for both
        // the button and Return.
        PavoroInputDialog dialog(QStringLiteral("Delete workspaces"), QString(), QString(), QStringLiteral("Delete"), nullptr, true);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QVERIFY(okOf(&dialog)->isEnabled());
        fieldOf(&dialog)->setText(QStringLiteral("  "));
        QVERIFY(okOf(&dialog)->isEnabled());
        QTest::keyClick(fieldOf(&dialog), Qt::Key_Return);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // Two blanks trim to an empty string. QString() equals any empty string, so this does not
        // tell null from empty.
        QCOMPARE(dialog.textValue(), QString());
    }

    void getTextTrimsOrCancels_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::addColumn<QString>("expected");
        // Only the ends are trimmed: the two blanks between the words stay.
        QTest::newRow("accepted") << true << QStringLiteral("Project  plan");
        QTest::newRow("cancelled") << false << QString();
    }

    void getTextTrimsOrCancels()
    {
        QFETCH(bool, accept);
        QFETCH(QString, expected);
        // Set up before getText, which does not return until this answer has closed the prompt
        // from inside its event loop.
        VXS::Test::ModalAnswer answer([accept](QWidget *modal) {
            // Typed in both rows, so the cancelled row proves that text already entered is
            // dropped.
            fieldOf(modal)->setText(QStringLiteral("  Project  plan \t"));
            QTest::mouseClick(modal->findChild<QPushButton *>(accept ? QStringLiteral("inputConfirmButton") : QStringLiteral("inputCancelButton")),
                Qt::LeftButton);
        });
        // Starts as the opposite of the expected value, so the comparison below passes only if
        // getText wrote to it.
        bool ok = !accept;
        const QString text = PavoroInputDialog::getText(nullptr, QStringLiteral("Rename"), QStringLiteral("New name"),
            QStringLiteral("old"), QString(), &ok);
        QVERIFY(answer.answered());
        QCOMPARE(ok, accept);
        QCOMPARE(text, expected);
    }

    // The ok pointer may be left out, and cancelling gives an empty string, not the start text
    // "old".
    void getTextEscapeWithoutOkPointer()
    {
        VXS::Test::ModalAnswer answer(VXS::Test::ModalAnswer::pressKey(Qt::Key_Escape));
        QCOMPARE(PavoroInputDialog::getText(nullptr, QStringLiteral("Rename"), QString(), QStringLiteral("old"), QString()), QString());
        QVERIFY(answer.answered());
    }

    // The two rows sit on either side of the limit: 127 still takes the dark set, 128 the first
    // light one.
    void colourSetFromLightness_data()
    {
        QTest::addColumn<int>("lightness");
        QTest::addColumn<QString>("background");
        QTest::addColumn<QString>("disabledText");
        QTest::newRow("127 dark") << 127 << QStringLiteral("#242528") << QStringLiteral("#9AA19D");
        QTest::newRow("128 light") << 128 << QStringLiteral("#FFFFFF") << QStringLiteral("#6A736E");
    }

    void colourSetFromLightness()
    {
        QFETCH(int, lightness);
        QFETCH(QString, background);
        QFETCH(QString, disabledText);
        // Must exist before the dialog, whose style sheet is checked without any later palette
        // change.
        ScopedWindowColour colour(QColor::fromHsl(200, 30, lightness));
        // Makes sure the lightness survived the colour conversion, since one step up from 127
        // would select the other set.
        QCOMPARE(QApplication::palette().color(QPalette::Window).lightness(), lightness);
        PavoroInputDialog dialog(QStringLiteral("New folder"), QStringLiteral("Folder name"), QString(), QString(), nullptr);
        const QString sheet = dialog.styleSheet();
        QVERIFY(sheet.startsWith(QStringLiteral("QDialog#pavoroInputDialog { background-color: %1; }").arg(background)));
        QVERIFY(sheet.endsWith(QStringLiteral("QPushButton#inputConfirmButton:focus { border: 2px solid #5EEAD4; outline: none; }")));
        QVERIFY(sheet.contains(QStringLiteral("QPushButton#inputConfirmButton:disabled { background-color: %1; color: %2; }")
                                   .arg(lightness > 127 ? QStringLiteral("#EEF1EF") : QStringLiteral("#2E3033"), disabledText)));
        // One closing brace per rule, so a rule added to or dropped from the sheet needs a new
        // count here.
        QCOMPARE(sheet.count(QLatin1Char('}')), 15);
        // A percent sign left over would be a placeholder that got no colour.
        QVERIFY(!sheet.contains(QLatin1Char('%')));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QVERIFY(!VXS::Test::saveScreenshot(&dialog, lightness > 127 ? QStringLiteral("light") : QStringLiteral("dark")).isEmpty());
    }

    // An open dialog takes a new look at once, keeping what was typed.
    void followsALookChange()
    {
        PavoroInputDialog dialog(QStringLiteral("Rename"), QStringLiteral("New name"), QStringLiteral("report.pdf"), QString(), nullptr);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const QString before = dialog.styleSheet();
        // One dark and one light value, so at least one of them differs from the look the dialog
        // started with.
        for (const int lightness : {40, 240}) {
            // Lives for one pass only: the saved palette is back before the next colour is set and
            // before the final comparison.
            ScopedWindowColour colour(QColor::fromHsl(200, 30, lightness));
            QCoreApplication::processEvents();
            QVERIFY(dialog.styleSheet().startsWith(
                QStringLiteral("QDialog#pavoroInputDialog { background-color: %1; }").arg(lightness > 127 ? "#FFFFFF" : "#242528")));
            QCOMPARE(dialog.findChild<QLineEdit *>()->text(), QStringLiteral("report.pdf"));
        }
        // Lets the dialog handle the palette restored at the end of the last pass before its sheet
        // is compared.
        QCoreApplication::processEvents();
        QCOMPARE(dialog.styleSheet(), before);
    }
};

// The include below is needed because a class with Q_OBJECT is declared in this .cpp file.
VX_TEST_MAIN(TestPavoroInputDialog)
#include "testpavoroinputdialog.moc"
