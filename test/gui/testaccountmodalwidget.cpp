// The frame of an account's modal page and the question before an account is
// removed: forms, the order of the result signals, the answers a user gives,
// the colours by palette and account names that look like markup.

#include "gui/app/application.h"
#include "gui/mainwindow/confirmremoveaccountdialog.h"
#include "gui/widgets/accountmodalwidget.h"

#include "support/modalanswer.h"
#include "support/screenshot.h"
#include "support/testmain.h"

#include <QtGui/QTextDocument>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLayout>
#include <QtWidgets/QPushButton>

using namespace VXS;
using VXS::Test::ModalAnswer;


namespace {

// Gives the whole application a grey window colour: hue and saturation are 0, so only the
// lightness, 0 to 255, matters. The palette is application-wide and outlasts the calling test, so
// a dialog must be built after this call to be tested against it.
void setWindowLightnessAccountModalWidget(int lightness)
{
    QPalette palette = QGuiApplication::palette();
    palette.setColor(QPalette::Window, QColor::fromHsl(0, 0, lightness));
    QApplication::setPalette(palette);
}

// Returns the label's source string, tags and entities included, not the text a user sees. The
// dialog must have a label with this object name, as the result of the lookup is used directly.
QString messageOf(const QDialog &dialog)
{
    return dialog.findChild<QLabel *>(QStringLiteral("confirmRemoveAccountMessage"))->text();
}

// Prepares a click to be made later, once a modal widget is handed in. The name is captured by
// value because the returned function outlives this call and its argument.
ModalAnswer::Answer clickChild(const QString &objectName)
{
    return [objectName](QWidget *modal) { modal->findChild<QPushButton *>(objectName)->click(); };
}

}

// Qt Test runs the private slots by name; a slot ending in _data supplies the rows for the slot
// without that ending, which then runs once per row.
class TestAccountModalWidget : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs after every test function and every data row, so the theme is applied again after a row
    // that replaced the application palette.
    void cleanup() { Application::applyApplicationTheme(ConfigFile::ThemeMode::System); }

    void modalWidgetForm()
    {
        // Created on the heap without a parent: the group box becomes its parent, as checked
        // below, and so deletes it. A content widget on the stack would risk being deleted twice.
        auto *content = new QLabel(QStringLiteral("content"));
        AccountModalWidget widget(QStringLiteral("Choose what to sync"), content);
        QCOMPARE(widget.objectName(), QStringLiteral("VXS__AccountModalWidget"));
        auto *group = widget.findChild<QGroupBox *>(QStringLiteral("groupBox"));
        QCOMPARE(group->title(), QStringLiteral("Choose what to sync"));
        QCOMPARE(content->parentWidget(), group);
        QCOMPARE(group->layout()->objectName(), QStringLiteral("verticalLayout_2"));
        QCOMPARE(group->layout()->indexOf(content), 0);
        const QMargins margins = widget.layout()->contentsMargins();
        QCOMPARE(margins.left(), 25);
        QCOMPARE(margins.right(), 25);
        auto *buttons = widget.findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
        // The button box starts empty; buttons appear only once the caller chooses them.
        QVERIFY(buttons->buttons().isEmpty());
        widget.setStandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        QCOMPARE(buttons->standardButtons(), QDialogButtonBox::Ok | QDialogButtonBox::Cancel);

        // Declared before the widget that receives its address, so it is destroyed after it.
        QWidget named;
        named.setObjectName(QStringLiteral("signInPage"));
        // A null title must still produce a group box, with an empty title.
        AccountModalWidget untitled(QString(), new QLabel, &named);
        QVERIFY(untitled.findChild<QGroupBox *>(QStringLiteral("groupBox"))->title().isEmpty());
    }

    // Each list gives the signals in the order they must arrive. The number after "finished" is
    // the integer value of the result: 1 for OK, 0 for Cancel.
    void buttonsFinishAfterTheirOwnSignal_data()
    {
        QTest::addColumn<QDialogButtonBox::StandardButton>("button");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("OK") << QDialogButtonBox::Ok << QStringList{QStringLiteral("accepted"), QStringLiteral("finished 1")};
        QTest::newRow("Cancel") << QDialogButtonBox::Cancel << QStringList{QStringLiteral("rejected"), QStringLiteral("finished 0")};
    }

    void buttonsFinishAfterTheirOwnSignal()
    {
        QFETCH(QDialogButtonBox::StandardButton, button);
        QFETCH(QStringList, expected);
        AccountModalWidget widget(QStringLiteral("Title"), new QLabel);
        widget.setStandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        // The slots run directly inside click(), so the list is complete when compared. Comparing
        // whole lists also catches a wrong order, a missing signal or a repeated one: "finished 1"
        // before "accepted" would fail.
        QStringList seen;
        connect(&widget, &AccountModalWidget::accepted, this, [&seen] { seen.append(QStringLiteral("accepted")); });
        connect(&widget, &AccountModalWidget::rejected, this, [&seen] { seen.append(QStringLiteral("rejected")); });
        connect(&widget, &AccountModalWidget::finished, this,
            [&seen](AccountModalWidget::Result result) { seen.append(QStringLiteral("finished %1").arg(static_cast<int>(result))); });
        widget.findChild<QDialogButtonBox *>()->button(button)->click();
        QCOMPARE(seen, expected);
    }

    void removalDialogForm()
    {
        ConfirmRemoveAccountDialog dialog(QStringLiteral("Ann (cloud.example.org)"));
        QCOMPARE(dialog.objectName(), QStringLiteral("confirmRemoveAccountDialog"));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Confirm Account Removal"));
        QVERIFY(dialog.isModal());
        QVERIFY(!dialog.windowFlags().testFlag(Qt::WindowContextHelpButtonHint));
        QCOMPARE(dialog.minimumWidth(), 440);
        QCOMPARE(dialog.layout()->contentsMargins(), QMargins(22, 20, 22, 16));
        QCOMPARE(dialog.layout()->spacing(), 18);
        auto *cancel = dialog.findChild<QPushButton *>(QStringLiteral("cancelRemoveAccountButton"));
        auto *remove = dialog.findChild<QPushButton *>(QStringLiteral("removeAccountButton"));
        QCOMPARE(cancel->text(), QStringLiteral("Cancel"));
        QCOMPARE(remove->text(), QStringLiteral("Remove connection"));
        // Cancel is the default button, so that pressing Enter without thinking keeps the account.
        QVERIFY(cancel->isDefault());
        QVERIFY(!remove->isDefault());
        QCOMPARE(remove->cursor().shape(), Qt::PointingHandCursor);
        QCOMPARE(messageOf(dialog),
            QStringLiteral("<p>Do you really want to remove the connection to the account <i>Ann (cloud.example.org)</i>?</p>"
                           "<p><b>Note:</b> This will <b>not</b> delete any files.</p>"));
    }

    // Only the explicit click on the remove button may accept; every other way out counts as a
    // refusal. The casts to int and to ModalAnswer::Answer are needed because Qt Test checks each
    // value's type against its column.
    void removalDialogAnswers_data()
    {
        QTest::addColumn<ModalAnswer::Answer>("answer");
        QTest::addColumn<int>("result");
        QTest::newRow("Enter") << ModalAnswer::pressKey(Qt::Key_Return) << int(QDialog::Rejected);
        QTest::newRow("Escape") << ModalAnswer::pressKey(Qt::Key_Escape) << int(QDialog::Rejected);
        QTest::newRow("window closed") << ModalAnswer::Answer([](QWidget *modal) { modal->close(); }) << int(QDialog::Rejected);
        QTest::newRow("Cancel") << clickChild(QStringLiteral("cancelRemoveAccountButton")) << int(QDialog::Rejected);
        QTest::newRow("Remove connection") << clickChild(QStringLiteral("removeAccountButton")) << int(QDialog::Accepted);
    }

    void removalDialogAnswers()
    {
        QFETCH(ModalAnswer::Answer, answer);
        QFETCH(int, result);
        ConfirmRemoveAccountDialog dialog(QStringLiteral("Ann (cloud.example.org)"));
        // Must exist before exec(), which blocks in its own event loop until the dialog closes;
        // nothing after that call could still answer it.
        ModalAnswer modalAnswer(answer);
        QCOMPARE(dialog.exec(), result);
        QVERIFY(modalAnswer.wait());
        QCOMPARE(modalAnswer.objectName(), QStringLiteral("confirmRemoveAccountDialog"));
    }

    // The two rows sit on either side of the switch: 127 is still dark, 128 is already light. The
    // colours are listed as dialog background, border, text, then the Cancel button's normal,
    // hover and pressed backgrounds.
    void removalDialogColoursByLightness_data()
    {
        QTest::addColumn<int>("lightness");
        QTest::addColumn<QStringList>("colours");
        QTest::newRow("127 dark") << 127
                                  << QStringList{QStringLiteral("#242528"), QStringLiteral("#3E4146"), QStringLiteral("#EDEDED"),
                                         QStringLiteral("#2E3135"), QStringLiteral("#383B40"), QStringLiteral("#25282B")};
        QTest::newRow("128 light") << 128
                                   << QStringList{QStringLiteral("#FFFFFF"), QStringLiteral("#D0D7DE"), QStringLiteral("#1F2328"),
                                          QStringLiteral("#F3F4F6"), QStringLiteral("#E5E7EB"), QStringLiteral("#D1D5DB")};
    }

    void removalDialogColoursByLightness()
    {
        QFETCH(int, lightness);
        QFETCH(QStringList, colours);
        setWindowLightnessAccountModalWidget(lightness);
        ConfirmRemoveAccountDialog dialog(QStringLiteral("Ann (cloud.example.org)"));
        const QString sheet = dialog.styleSheet();
        // The arguments follow the placeholders, not the list: at 128, %1 is #FFFFFF, %2 the text
        // #1F2328, %3 the button #F3F4F6 and %4 the border #D0D7DE. Text colour serves both label
        // and button.
        QVERIFY(sheet.startsWith(QStringLiteral("QDialog#confirmRemoveAccountDialog { background-color: %1; }"
                                                "QLabel#confirmRemoveAccountMessage { color: %2; font-size: 13px; line-height: 1.4; }"
                                                "QPushButton#cancelRemoveAccountButton { background-color: %3; color: %2; border: 1px solid %4; ")
                                     .arg(colours[0], colours[2], colours[3], colours[1])));
        QVERIFY(sheet.contains(QStringLiteral("QPushButton#cancelRemoveAccountButton:hover { background-color: %1; }").arg(colours[4])));
        QVERIFY(sheet.contains(QStringLiteral("QPushButton#cancelRemoveAccountButton:pressed { background-color: %1; }").arg(colours[5])));
        // The focus border has no placeholder: it is the same in dark and light.
        QVERIFY(sheet.endsWith(QLatin1String("QPushButton#removeAccountButton:focus { border: 2px solid #FCA5A5; }")));

        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // The lightness in the name keeps the pictures of the two rows apart.
        QVERIFY(!Test::saveScreenshot(&dialog, QStringLiteral("removal-%1").arg(lightness)).isEmpty());
    }

    // The names hold tags, a bare ampersand and an entity already written out. "&amp;" must appear
    // as those five characters, not shrink to "&".
    void accountNameIsShownAsText_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("markup") << QStringLiteral("<b>Ann</b> (cloud.example.org)");
        QTest::newRow("ampersand") << QStringLiteral("Tom & Jerry &amp; Co (cloud.example.org)");
        QTest::newRow("both") << QStringLiteral("<b>R&D</b><img src=x> (cloud.example.org)");
    }

    void accountNameIsShownAsText()
    {
        QFETCH(QString, name);
        ConfirmRemoveAccountDialog dialog(name);
        // Rendering the message and reading it back as plain text shows what the user would see.
        // An unescaped "<b>Ann</b>" would come back as "Ann", and the comparison with the full
        // name would fail.
        QTextDocument shown;
        shown.setHtml(messageOf(dialog));
        QVERIFY2(shown.toPlainText().contains(QStringLiteral("to the account %1?").arg(name)), qPrintable(shown.toPlainText()));
        // Looks at the source instead of the rendering; of the three names, only the "markup" one
        // contains this sequence.
        QVERIFY(!messageOf(dialog).contains(QLatin1String("<b>Ann")));
    }
};

VX_TEST_MAIN(TestAccountModalWidget)
#include "testaccountmodalwidget.moc"
