// The administration dialogs on a real X screen: a dialog opened on a small
// window is bounded by the window's visible area less 16 pixels each way and
// centred on it; on a large window it keeps its minimum width.

#include "gui/admin/admindialog.h"
#include "gui/widgets/visiblewindowarea.h"

#include "support/screenshot.h"
#include "support/testmain.h"

#include <QtCore/QPointer>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLayout>
#include <QtWidgets/QScrollArea>

using namespace VXS;
using namespace VXS::Test;

class TestAdminDialogPlacement : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb")); }

    void boundedAndCentred_data()
    {
        QTest::addColumn<QSize>("windowSize");
        QTest::newRow("small window") << QSize(400, 360);
        QTest::newRow("large window") << QSize(1000, 700);
    }

    void boundedAndCentred()
    {
        QFETCH(QSize, windowSize);
        QWidget window;
        window.setGeometry(QRect(QPoint(120, 80), windowSize));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QDialog *dialog = createAdminDialog(&window, QStringLiteral("New group"), QStringLiteral("Manage details on example.org."), 36);
        QPointer<QDialog> guard = dialog;
        // Content taller than any small window, in a scroll area as the page's forms are.
        auto *tall = new QLabel(QStringLiteral("Content"));
        tall->setMinimumHeight(600);
        auto *scroll = new QScrollArea(dialog);
        scroll->setWidgetResizable(true);
        scroll->setWidget(tall);
        scroll->setMinimumHeight(80);
        dialog->layout()->addWidget(scroll);
        addDialogButtons(dialog, QDialogButtonBox::Save | QDialogButtonBox::Cancel);
        showAdminDialog(dialog);
        QVERIFY(QTest::qWaitForWindowExposed(dialog));

        const QRect area = visibleWindowArea(&window);
        const QRect frame = dialog->geometry();
        QVERIFY2(frame.width() <= area.width() - 16, qPrintable(QStringLiteral("%1 > %2").arg(frame.width()).arg(area.width() - 16)));
        QVERIFY2(frame.height() <= area.height() - 16, qPrintable(QStringLiteral("%1 > %2").arg(frame.height()).arg(area.height() - 16)));
        QVERIFY(qAbs(frame.center().x() - area.center().x()) <= 1);
        QVERIFY(qAbs(frame.center().y() - area.center().y()) <= 1);
        QCOMPARE(dialog->minimumWidth(), qMin(480, area.width() - 24));
        QVERIFY(dialog->isModal());
        QVERIFY(!saveScreenshot(dialog, QStringLiteral("admin-dialog-placement-%1").arg(windowSize.width())).isEmpty());
        dialog->reject();
        QTRY_VERIFY(!guard);
    }
};

VX_TEST_MAIN(TestAdminDialogPlacement)
#include "testadmindialogplacement.moc"
