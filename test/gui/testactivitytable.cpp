// The pieces of the activity tables' views under the offscreen platform: the
// header whose one section takes the rest of the width and whose state comes
// back from the settings file, and the row painter's colours, pills, hover
// tracking and row height, with screenshots of a table of every status.

#include "foldermanfixture.h"

#include "gui/activity/activityitemdelegate.h"
#include "gui/activity/expandingheaderview.h"
#include "gui/activity/models.h"
#include "gui/activity/protocolitemmodel.h"
#include "gui/app/application.h"

#include "libsync/configfile.h"

#include "support/screenshot.h"
#include "support/testmain.h"

#include <QtGui/QAction>
#include <QtGui/QHelpEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPaintEngine>
#include <QtGui/QPainter>
#include <QtGui/QStandardItemModel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QTableView>
#include <QtWidgets/QToolTip>

#include <memory>

using namespace VXS;

namespace {

// Puts the header and the row painter of the activity tables into small real tables and reads back
// section sizes, drawn texts, pixels, tool tips and paint counts. HeaderTable and DelegateTable
// build those tables, filled either from the real item model or from a plain one with the same
// columns. The header keeps its sizes in the settings under this name and the colours follow the
// theme, so both are reset before each case. Changes often take effect on a later round of the
// event loop, so a change is awaited with retrying checks, and its absence with a short fixed
// wait.
const QString headerName = QStringLiteral("ActivityListHeaderV2");

/** A paint device that keeps the texts drawn on it, so that a test reads what a cell shows rather than a measure of it. */
class DrawnTexts : public QPaintDevice
{
public:
    QStringList texts() const { return _engine.texts; }
    QPaintEngine *paintEngine() const override { return &_engine; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        // The area is far larger than the cells drawn here, and logical and physical resolution
        // are the same, so the text is laid out without any scaling.
        switch (metric) {
        case PdmWidth:
        case PdmHeight:
            return 4000;
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            // Qt expects this value multiplied by its own fixed factor, so a ratio of 1 is
            // reported as that factor.
            return static_cast<int>(devicePixelRatioFScale());
        default:
            return 0;
        }
    }

private:
    struct Engine : QPaintEngine
    {
        // Has to be true, or the painter stays inactive and no text arrives.
        bool begin(QPaintDevice *) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState &) override { }
        void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override { }
        // Shapes are of no interest; the engine's own fallbacks would turn them into each other without end.
        void drawPolygon(const QPointF *, int, PolygonDrawMode) override { }
        void drawPath(const QPainterPath &) override { }
        // Text arrives as it is finally drawn: one that the delegate shortened comes with its
        // ellipsis and no longer equals the model's text.
        void drawTextItem(const QPointF &, const QTextItem &item) override { texts.append(item.text()); }
        Type type() const override { return User; }
        QStringList texts;
    };
    // The device hands out its engine from a const function, while drawing changes the list inside
    // it.
    mutable Engine _engine;
};

/** The texts the delegate draws in one cell of the view. */
QStringList drawnTexts(QAbstractItemView &view, const QModelIndex &index)
{
    DrawnTexts device;
    QPainter painter(&device);
    // Built by hand in the way a view would: font and palette from the viewport, and the cell's
    // real rectangle, so that text is shortened at the actual column width.
    QStyleOptionViewItem option;
    option.initFrom(view.viewport());
    option.rect = view.visualRect(index);
    view.itemDelegate()->paint(&painter, option, index);
    painter.end();
    return device.texts();
}

/** A table with the activity columns and an expanding header installed as the tables do. */
struct HeaderTable
{
    explicit HeaderTable(QAbstractItemModel *model, int width = 1000)
    {
        // The header goes in before the model, so that it sees the columns arrive as it would in
        // the real tables. The view is its parent and deletes it.
        header = new ExpandingHeaderView(headerName, &view);
        view.setHorizontalHeader(header);
        view.setModel(model);
        header->setSectionResizeMode(QHeaderView::Interactive);
        // File is the column that takes the remaining width unless a case chooses another one.
        header->setExpandingColumn(ProtocolItemModel::File);
        view.resize(width, 300);
        view.show();
    }

    // Goes by logical index, so moving a section does not change the order of the list. A hidden
    // section counts as 0.
    QList<int> sizes() const
    {
        QList<int> result;
        for (int i = 0; i < header->count(); ++i) {
            result.append(header->sectionSize(i));
        }
        return result;
    }

    // The width that the expanding section has to leave to the others. With seven visible columns
    // at the default size d this is 6 * d, and the expanding one should get the header's width
    // less that.
    int othersWidth() const
    {
        int sum = 0;
        for (int i = 0; i < header->count(); ++i) {
            if (i != header->expandingColumn() && !header->isSectionHidden(i)) {
                sum += header->sectionSize(i);
            }
        }
        return sum;
    }

    QTableView view;
    ExpandingHeaderView *header = nullptr;
};

/** Counts the paints of a widget. */
class PaintCounter : public QObject
{
public:
    // Counts from its creation on, so a paint still pending at that moment is included.
    explicit PaintCounter(QWidget *widget) { widget->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            ++count;
        }
        // Lets each event through, so counting does not disturb the painting.
        return false;
    }
};

/** Keeps mouse moves from the view, whose own hover tracking repaints the rows it passes. */
class MoveBlocker : public QObject
{
protected:
    // Reporting the event as handled stops it here; everything else passes.
    bool eventFilter(QObject *, QEvent *event) override { return event->type() == QEvent::MouseMove; }
};

/** A model of the painter's columns: rows with these statuses, the status text being its number. */
std::unique_ptr<QStandardItemModel> statusModel(const QList<int> &statuses)
{
    auto model = std::make_unique<QStandardItemModel>(0, ProtocolItemModel::ColumnCount);
    // A negative status stands for a row without status text: -1 gives an empty text and the
    // number 0, while 4 gives "Status 4" and the number 4.
    for (int status : statuses) {
        QList<QStandardItem *> cells;
        for (int column = 0; column < ProtocolItemModel::ColumnCount; ++column) {
            auto *cell = new QStandardItem(QStringLiteral("cell %1").arg(column));
            cells.append(cell);
        }
        cells[ProtocolItemModel::Status]->setText(status < 0 ? QString() : QStringLiteral("Status %1").arg(status));
        // The number goes under its own role apart from the text, as the painter needs the status
        // itself to choose a pill colour.
        cells[ProtocolItemModel::Status]->setData(std::max(status, 0), Models::UnderlyingDataRole);
        model->appendRow(cells);
    }
    return model;
}

// A table for the painter, with columns of one known width and nothing drawn but the cells, so
// that a pixel can be found from row, column and offset.
struct DelegateTable
{
    /** The blocker sees the viewport's events after the delegate, before the view. */
    explicit DelegateTable(QAbstractItemModel *model, QObject *blocker = nullptr)
    {
        // Qt asks the filter installed last first. The delegate installs its own when it is
        // created below, so the blocker has to be installed before that to come second.
        if (blocker) {
            view.viewport()->installEventFilter(blocker);
        }
        view.setModel(model);
        // The view is passed as the parent because the delegate finds the viewport to track
        // through it; delegateWithoutViewTracksNothing() shows the other case.
        delegate = new ActivityItemDelegate(&view);
        view.setItemDelegate(delegate);
        view.verticalHeader()->hide();
        // Grid lines would otherwise mix with the divider that the painter draws itself.
        view.setShowGrid(false);
        view.horizontalHeader()->setDefaultSectionSize(140);
        // Seven columns of 140 plus 40 to spare make 1020 pixels, so every cell can be reached
        // without scrolling.
        view.resize(7 * 140 + 40, 420);
        view.show();
    }

    // Vertically centred and dx pixels from the cell's left edge, in viewport coordinates, which
    // is what both the pixel reads and the mouse moves need.
    QPoint cellPoint(int row, int column, int dx) const
    {
        const QRect rect = view.visualRect(view.model()->index(row, column));
        return QPoint(rect.left() + dx, rect.center().y());
    }

    // Grabbing renders the viewport anew, so there is no need to wait for a pending repaint. The
    // default offset of 4 lies in the margin left of texts and pills and reads the plain
    // background. Positions are used as pixels, which holds at a device pixel ratio of 1.
    QColor pixel(int row, int column, int dx = 4) const
    {
        return view.viewport()->grab().toImage().pixelColor(cellPoint(row, column, dx));
    }

    // Delivers the event at once and leaves the real pointer where it is. No leave event follows
    // by itself, so the cases send that one by hand.
    void moveTo(const QPoint &position)
    {
        QMouseEvent move(QEvent::MouseMove, position, view.viewport()->mapToGlobal(position), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view.viewport(), &move);
    }

    QTableView view;
    ActivityItemDelegate *delegate = nullptr;
};

/** The model's columns with their titles, without rows yet. */
std::unique_ptr<QStandardItemModel> activityColumns()
{
    auto model = std::make_unique<QStandardItemModel>(0, ProtocolItemModel::ColumnCount);
    // The titles follow the order of the model's column numbers, as the cases address these
    // columns by them.
    model->setHorizontalHeaderLabels({QStringLiteral("Action"), QStringLiteral("File"), QStringLiteral("Folder"), QStringLiteral("Size"),
        QStringLiteral("Account"), QStringLiteral("Time"), QStringLiteral("Status")});
    return model;
}

/** Rows as a demo run makes them, arriving after the table is shown, as completed items do. */
void addDemoRows(QStandardItemModel *model, const QString &longFolder = QString())
{
    // Only the folder of the second row can be replaced, so the first row stays as one whose texts
    // fit.
    const QList<QStringList> rows{
        {QStringLiteral("Downloaded"), QStringLiteral("Documents/Reports/quarterly-report-2026.txt"), QStringLiteral("Personal"), QStringLiteral("1.6 MB"),
            QStringLiteral("demo@127.0.0.1:40123"), QStringLiteral("2026-12-17 03:06:12"), QStringLiteral("Success")},
        {QStringLiteral("Uploaded"), QStringLiteral("Photos/holiday.jpg"), longFolder.isEmpty() ? QStringLiteral("Project Space") : longFolder,
            QStringLiteral("532 kB"), QStringLiteral("demo@127.0.0.1:40123"), QStringLiteral("2026-12-17 03:07:45"), QStringLiteral("File locked")},
    };
    for (const QStringList &row : rows) {
        QList<QStandardItem *> cells;
        for (const QString &text : row) {
            cells.append(new QStandardItem(text));
        }
        model->appendRow(cells);
    }
}

// Changes both the stored setting and the running application, so that code reading either of them
// finds the same theme.
void setThemeMode(ConfigFile::ThemeMode mode)
{
    ConfigFile().setThemeMode(mode);
    Application::applyApplicationTheme(mode);
}

QColor rgb(const char *name)
{
    return QColor(QLatin1String(name));
}

}

// The cases share nothing but the settings and the theme. Each declares its model before its
// table, so that the view is destroyed first and never outlives its model.
class TestActivityTable : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // A header restores its sizes from here, so what an earlier case left behind would replace
        // the defaults expected by the next.
        ConfigFile::makeQSettings().clear();
        setThemeMode(ConfigFile::ThemeMode::Light);
    }

    void cleanup() { setThemeMode(ConfigFile::ThemeMode::System); }

    void headerStartsWithDefaultSizesAndComesBack()
    {
        ProtocolItemModel model(10, false);
        QList<int> chosen;
        {
            HeaderTable table(&model);
            QVERIFY(QTest::qWaitForWindowExposed(&table.view));
            // A first start without stored state: each column but File has the default size d, and
            // File gets the header's width less 6 * d.
            const int d = table.header->defaultSectionSize();
            for (int i = 0; i < table.header->count(); ++i) {
                if (i != ProtocolItemModel::File) {
                    QCOMPARE(table.header->sectionSize(i), d);
                }
            }
            QCOMPARE(table.header->sectionSize(ProtocolItemModel::File), table.header->width() - table.othersWidth());

            table.header->resizeSection(ProtocolItemModel::Folder, 210);
            table.header->resizeSection(ProtocolItemModel::Time, 77);
            // Takes visual positions. Nothing has been moved yet, so the position of Status still
            // equals its logical index.
            table.header->moveSection(ProtocolItemModel::Status, 0);
            chosen = table.sizes();
            // File is left out of the comparison because its size follows from the window's width
            // and is not the user's choice.
            chosen.removeAt(ProtocolItemModel::File);
        }
        // The first table is gone by the end of the block above, so its state has to be stored by
        // now. The block is what makes the second table a genuine restart.
        QVERIFY(ConfigFile::makeQSettings().contains(headerName + QLatin1String("/geometry")));

        HeaderTable second(&model);
        QVERIFY(QTest::qWaitForWindowExposed(&second.view));
        QCOMPARE(second.header->sectionSize(ProtocolItemModel::Folder), 210);
        QCOMPARE(second.header->sectionSize(ProtocolItemModel::Time), 77);
        QCOMPARE(second.header->visualIndex(ProtocolItemModel::Status), 0);
        QList<int> restored = second.sizes();
        restored.removeAt(ProtocolItemModel::File);
        QCOMPARE(restored, chosen);
        // File is worked out again from the restored sizes rather than taken from the store.
        QCOMPARE(second.header->sectionSize(ProtocolItemModel::File), second.header->width() - second.othersWidth());
    }

    void resizeMovesOnlyTheExpandingSection()
    {
        ProtocolItemModel model(10, false);
        HeaderTable table(&model);
        QVERIFY(QTest::qWaitForWindowExposed(&table.view));
        table.header->resizeSection(ProtocolItemModel::Size, 60);
        // Gives File the width freed by shrinking Size, so that the sizes noted next are a settled
        // state.
        table.header->resizeColumns();
        const QList<int> before = table.sizes();
        const int width = table.header->width();

        table.view.resize(table.view.width() + 200, 300);
        // The header gets its new width from the view's layout, possibly a little later.
        QTRY_COMPARE(table.header->width(), width + 200);
        QList<int> after = table.sizes();
        QCOMPARE(after[ProtocolItemModel::File], before[ProtocolItemModel::File] + 200);
        // With File set back to its old value, one comparison proves that no other column moved.
        after[ProtocolItemModel::File] = before[ProtocolItemModel::File];
        QCOMPARE(after, before);
    }

    void resetKeepsHiddenSectionsHidden()
    {
        ProtocolItemModel model(10, false);
        HeaderTable table(&model);
        QVERIFY(QTest::qWaitForWindowExposed(&table.view));
        // Resized while still visible, so that the header remembers 333 as the size of the hidden
        // section.
        table.header->resizeSection(ProtocolItemModel::Status, 333);
        table.header->hideSection(ProtocolItemModel::Status);
        table.header->resizeSection(ProtocolItemModel::Folder, 250);

        QMenu menu;
        table.header->addResetAction(&menu);
        QCOMPARE(menu.actions().size(), 1);
        QCOMPARE(menu.actions().first()->text(), QStringLiteral("Reset column sizes"));
        menu.actions().first()->trigger();

        const int d = table.header->defaultSectionSize();
        QCOMPARE(table.header->sectionSize(ProtocolItemModel::Folder), d);
        QVERIFY(table.header->isSectionHidden(ProtocolItemModel::Status));
        // Seven columns less File and the hidden Status leave five at the default size.
        QCOMPARE(table.header->sectionSize(ProtocolItemModel::File), table.header->width() - 5 * d);
        table.header->showSection(ProtocolItemModel::Status);
        // The old size comes back on showing the column, so the reset must have passed over hidden
        // sections and not only kept them hidden.
        QCOMPARE(table.header->sectionSize(ProtocolItemModel::Status), 333);
    }

    // Two kinds of table: one lets File stretch and hides Status, the other lets Action stretch
    // and shows Status.
    void columnsShowTheirContentWhole_data()
    {
        QTest::addColumn<int>("expanding");
        QTest::addColumn<bool>("statusShown");
        QTest::addColumn<QString>("name");
        QTest::newRow("local activity") << int(ProtocolItemModel::File) << false << QStringLiteral("activity");
        QTest::newRow("sync issues") << int(ProtocolItemModel::Action) << true << QStringLiteral("issues");
    }

    // Maximized at 1600 pixels, nothing of a demo run's rows is cut; the stretching column takes the rest.
    void columnsShowTheirContentWhole()
    {
        QFETCH(int, expanding);
        QFETCH(bool, statusShown);
        QFETCH(QString, name);
        auto model = activityColumns();
        HeaderTable table(model.get(), 1600);
        table.view.setItemDelegate(new ActivityItemDelegate(&table.view));
        // The stretching column and the hidden one are settled before the reset, as both enter
        // into how the width is shared out.
        table.header->setExpandingColumn(expanding);
        table.header->setSectionHidden(ProtocolItemModel::Status, !statusShown);
        table.header->resizeColumns(true); // as a new table of that kind starts
        table.view.resize(1600, 1000);
        QVERIFY(QTest::qWaitForWindowExposed(&table.view));
        // Rows come only after the table is shown, so the columns have to be fitted to content
        // that arrives later.
        addDemoRows(model.get());
        // A cell is whole when its text is drawn as it stands, and then it offers no tool tip either.
        const auto cutCells = [&table, &model] {
            QStringList cut;
            for (int row = 0; row < model->rowCount(); ++row) {
                for (int column = 0; column < model->columnCount(); ++column) {
                    // A hidden column has no width to draw in and would always count as cut.
                    if (table.header->isSectionHidden(column)) {
                        continue;
                    }
                    const QModelIndex index = model->index(row, column);
                    QStyleOptionViewItem option;
                    option.initFrom(table.view.viewport());
                    option.rect = table.view.visualRect(index);
                    // Two independent signs of a cut cell: the full text is missing from what was
                    // drawn, or the delegate itself says that it does not fit.
                    if (!drawnTexts(table.view, index).contains(index.data().toString()) || ActivityItemDelegate::isCut(option, index)) {
                        cut.append(index.data().toString());
                    }
                }
            }
            return cut;
        };
        // Retried because fitting follows the new rows with a delay. On failure the message lists
        // the texts that are still cut.
        QTRY_VERIFY2(cutCells().isEmpty(), qPrintable(cutCells().join(QLatin1String(" | "))));
        QCOMPARE(table.header->sectionSize(expanding), table.header->width() - table.othersWidth());
        QVERIFY(!Test::saveScreenshot(&table.view, name + QStringLiteral("-1600x1000")).isEmpty());

        // At a narrow window only the stretching column gives way, and a cut cell tells its whole text.
        table.view.resize(table.view.minimumSizeHint().expandedTo(QSize(640, 300)));
        // Lets the header adapt to the new width before the picture is taken.
        QCoreApplication::processEvents();
        QVERIFY(!Test::saveScreenshot(&table.view, name + QStringLiteral("-narrow")).isEmpty());
    }

    void contentWidthHasABoundAndCutCellsShowToolTips()
    {
        const QString longFolder = QStringLiteral("A folder whose name is much longer than any column should ever grow for it by itself");
        auto model = activityColumns();
        HeaderTable table(model.get(), 1600);
        table.view.setItemDelegate(new ActivityItemDelegate(&table.view));
        QVERIFY(QTest::qWaitForWindowExposed(&table.view));
        addDemoRows(model.get(), longFolder);
        // The long name asks for more than the limit, so the column has to stop at exactly this
        // width.
        QTRY_COMPARE(table.header->sectionSize(ProtocolItemModel::Folder), ExpandingHeaderView::contentBound);

        const auto tipAt = [&table](const QModelIndex &index) {
            // The tip of an earlier call is hidden and awaited first; otherwise its text could be
            // taken for an answer to this one.
            QToolTip::hideText();
            QTest::qWaitFor([] { return !QToolTip::isVisible(); });
            const QPoint at = table.view.visualRect(index).center();
            QHelpEvent help(QEvent::ToolTip, at, table.view.viewport()->mapToGlobal(at));
            QCoreApplication::sendEvent(table.view.viewport(), &help);
            // An empty string means that no tip came up, which is the right outcome for a cell
            // shown whole.
            return QToolTip::isVisible() ? QToolTip::text() : QString();
        };
        // Row 1 carries the long name and tells it in full. Row 0 says "Personal", which fits, and
        // so stays silent.
        QCOMPARE(tipAt(model->index(1, ProtocolItemModel::Folder)), longFolder);
        QCOMPARE(tipAt(model->index(0, ProtocolItemModel::Folder)), QString());
        QToolTip::hideText();
    }

    void sizesChosenByHandStayUntilReset()
    {
        auto model = activityColumns();
        HeaderTable table(model.get(), 1600);
        table.view.setItemDelegate(new ActivityItemDelegate(&table.view));
        QVERIFY(QTest::qWaitForWindowExposed(&table.view));
        addDemoRows(model.get());
        // Waits until the column has grown for the demo address, so that the width noted next is
        // the fitted one.
        QTRY_VERIFY(table.header->sectionSize(ProtocolItemModel::Account) > table.header->defaultSectionSize());
        const int fitted = table.header->sectionSize(ProtocolItemModel::Account);

        table.header->resizeSection(ProtocolItemModel::Account, 60);
        // Another row would normally bring a new fitting. It fills only the first column, so the
        // content of Account stays the same for the comparison at the end.
        model->appendRow(new QStandardItem(QStringLiteral("Downloaded")));
        // That nothing happens can only be seen by giving it time to happen.
        QTest::qWait(20);
        QCOMPARE(table.header->sectionSize(ProtocolItemModel::Account), 60);

        table.header->resizeColumns(true);
        // The reset drops the width set by hand and measures again, which gives the earlier value
        // because the longest text is unchanged.
        QCOMPARE(table.header->sectionSize(ProtocolItemModel::Account), fitted);
    }

    // A sync run adds rows to tables nobody looks at: they are measured once the table is shown, not at every change.
    void hiddenTableFitsItsRowsWhenShown()
    {
        auto model = activityColumns();
        HeaderTable table(model.get(), 1600);
        table.view.setItemDelegate(new ActivityItemDelegate(&table.view));
        QVERIFY(QTest::qWaitForWindowExposed(&table.view));
        table.view.hide();
        // The width before any row exists, and the mark for both checks: unchanged while hidden,
        // larger once shown.
        const int unfitted = table.header->sectionSize(ProtocolItemModel::Account);
        addDemoRows(model.get());
        QTest::qWait(20);
        QCOMPARE(table.header->sectionSize(ProtocolItemModel::Account), unfitted);

        table.view.show();
        // Showing the table has to catch up on the measuring that was put off.
        QTRY_VERIFY(table.header->sectionSize(ProtocolItemModel::Account) > unfitted);
    }

    void rowBackgrounds_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }

    void rowBackgrounds()
    {
        QFETCH(bool, dark);
        setThemeMode(dark ? ConfigFile::ThemeMode::Dark : ConfigFile::ThemeMode::Light);
        // Four rows of one status, so any difference in colour comes from the row's position,
        // selection or hover.
        const auto model = statusModel({4, 4, 4, 4});
        DelegateTable table(model.get());
        QVERIFY(QTest::qWaitForWindowExposed(&table.view));
        const auto colour = [dark](const char *darkName, const char *lightName) { return rgb(dark ? darkName : lightName); };

        // Backgrounds alternate: rows 0 and 2 have one colour, rows 1 and 3 the other.
        QCOMPARE(table.pixel(0, 0), colour("#292929", "#FFFFFF"));
        QCOMPARE(table.pixel(1, 0), colour("#242424", "#F9FAFB"));
        // The divider runs along each row's bottom edge.
        const QRect cell = table.view.visualRect(model->index(0, 3));
        // Antialiased on the pixel edge, it covers half of the bottom pixel row.
        const QColor divider = colour("#383838", "#E5E7EB");
        const QColor background = colour("#292929", "#FFFFFF");
        const QColor bottom = table.view.viewport()->grab().toImage().pixelColor(cell.left() + 4, cell.bottom());
        // Half cover means the mean of both colours, so twice the pixel less both should be about
        // 0. In the light theme red is 229 and 255, giving 242 and exactly 0; in the dark one 56
        // and 41 give 48.5, and the tolerance of 2 takes up the rounding.
        QVERIFY(std::abs(2 * bottom.red() - divider.red() - background.red()) <= 2);
        QVERIFY(std::abs(2 * bottom.blue() - divider.blue() - background.blue()) <= 2);

        // Row 1 is selected and hovered at once, and the selection colour has to win.
        table.view.selectionModel()->select(model->index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        table.moveTo(table.cellPoint(1, 3, 4));
        QCOMPARE(table.pixel(1, 0), colour("#1D3E27", "#E0F5E8"));

        table.moveTo(table.cellPoint(2, 3, 4));
        // The pointer is over column 3, but the whole row lights up, so the first, a middle and
        // the last column are read.
        for (int column : {0, 3, 6}) {
            QCOMPARE(table.pixel(2, column), colour("#323E35", "#EAF8EF"));
        }
        // Row 1 keeps its selection colour after the pointer has left it, and row 3, touched by
        // neither, keeps its plain one.
        QCOMPARE(table.pixel(1, 6), colour("#1D3E27", "#E0F5E8"));
        QCOMPARE(table.pixel(3, 6), colour("#242424", "#F9FAFB"));

        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(table.view.viewport(), &leave);
        // With the pointer gone, row 2 has to fall back to its ordinary background.
        QCOMPARE(table.pixel(2, 3), colour("#292929", "#FFFFFF"));
    }

    // One status from each of three colour groups, in both themes; the fills differ by theme as
    // well as by status.
    void statusPills_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<int>("status");
        QTest::addColumn<QColor>("fill");

        QTest::newRow("light success") << false << 4 << rgb("#DCFCE7");
        QTest::newRow("light blacklisted") << false << 9 << rgb("#FEE2E2");
        QTest::newRow("light reserved") << false << 12 << rgb("#FEF3C7");
        QTest::newRow("dark success") << true << 4 << rgb("#143B20");
        QTest::newRow("dark blacklisted") << true << 9 << rgb("#451212");
        QTest::newRow("dark reserved") << true << 12 << rgb("#452A05");
    }

    void statusPills()
    {
        QFETCH(bool, dark);
        QFETCH(int, status);
        QFETCH(QColor, fill);
        setThemeMode(dark ? ConfigFile::ThemeMode::Dark : ConfigFile::ThemeMode::Light);
        // Row 0 has the status under test, row 1 none, so a pill and its absence are read from one
        // table.
        const auto model = statusModel({status, -1});
        DelegateTable table(model.get());
        QVERIFY(QTest::qWaitForWindowExposed(&table.view));

        // Inside the pill's left end, clear of its text.
        QCOMPARE(table.pixel(0, ProtocolItemModel::Status, 12 + 5), fill);
        // At 4 pixels the cell's own background shows, so the pill has to start further in and not
        // fill the cell.
        QCOMPARE(table.pixel(0, ProtocolItemModel::Status, 4), rgb(dark ? "#292929" : "#FFFFFF"));
        // An empty status text paints the background only.
        const QColor odd = rgb(dark ? "#242424" : "#F9FAFB");
        // Spread over the 140 pixels of the column, from the margin to where the pill and its text
        // would be.
        for (int dx : {4, 12 + 5, 40, 100}) {
            QCOMPARE(table.pixel(1, ProtocolItemModel::Status, dx), odd);
        }
    }

    void rowsAreAtLeastFortyHigh()
    {
        const auto model = statusModel({4});
        DelegateTable table(model.get());
        QStyleOptionViewItem option;
        option.font.setPixelSize(8);
        // A font of 8 pixels needs far less, so the minimum decides here.
        QCOMPARE(table.delegate->sizeHint(option, model->index(0, 0)).height(), 40);
        table.view.resizeRowsToContents();
        QVERIFY(table.view.rowHeight(0) >= 40);
        option.font.setPixelSize(40);
        // A font of 40 pixels needs more than the minimum, so the row has to grow with the text
        // and not stay fixed.
        QVERIFY(table.delegate->sizeHint(option, model->index(0, 0)).height() > 40);
    }

    void hoverRepaintsOnlyOnRowChange()
    {
        const auto model = statusModel({4, 4, 4});
        MoveBlocker blocker;
        // The blocker keeps the view's own hover handling out of the count, while the delegate
        // still sees the moves.
        DelegateTable table(model.get(), &blocker);
        QVERIFY(QTest::qWaitForWindowExposed(&table.view));
        table.moveTo(table.cellPoint(0, 0, 4));
        PaintCounter paints(table.view.viewport());
        // The move above only requested a repaint, which is carried out after the counter is in
        // place and is its first. The wait that follows makes sure that no stray paint of the new
        // window is left over.
        QTRY_COMPARE(paints.count, 1);
        QTest::qWait(100);
        QCOMPARE(paints.count, 1);
        paints.count = 0;

        // Both moves stay within row 0, in other columns, so the hovered row is the same and
        // nothing may be repainted.
        table.moveTo(table.cellPoint(0, 2, 4));
        table.moveTo(table.cellPoint(0, 6, 30));
        QTest::qWait(50);
        QCOMPARE(paints.count, 0);

        table.moveTo(table.cellPoint(1, 6, 30));
        // Going from row 0 to row 1 changes two rows, but the requests have to end in a single
        // paint.
        QTRY_COMPARE(paints.count, 1);
        QTest::qWait(50);
        QCOMPARE(paints.count, 1);

        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(table.view.viewport(), &leave);
        QTRY_COMPARE(paints.count, 2);
        // No row is hovered any more, so a second leave has nothing to clear and must not paint.
        QCoreApplication::sendEvent(table.view.viewport(), &leave);
        QTest::qWait(50);
        QCOMPARE(paints.count, 2);
    }

    void delegateWithoutViewTracksNothing()
    {
        QObject owner;
        // A parent that is no view gives the delegate no viewport, so it has nothing to track and
        // must not fail over it.
        ActivityItemDelegate delegate(&owner);
        QWidget widget;
        QVERIFY(!widget.hasMouseTracking());
        QMouseEvent move(QEvent::MouseMove, QPointF(1, 1), QPointF(1, 1), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        // An event of a foreign widget has to be passed on, not swallowed.
        QVERIFY(!delegate.eventFilter(&widget, &move));
    }

    void screenshotsOfEveryStatus_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }

    void screenshotsOfEveryStatus()
    {
        QFETCH(bool, dark);
        setThemeMode(dark ? ConfigFile::ThemeMode::Dark : ConfigFile::ThemeMode::Light);
        // Protocol rows refer to a folder, so this case needs a real one from a running fixture;
        // the others get by without.
        Test::FolderManFixture fixture;
        QVERIFY(fixture.start());
        Folder *folder = fixture.addFolder(QStringLiteral("Documents"), QStringLiteral("space1"));
        QVERIFY(folder);

        ProtocolItemModel model(20, false);
        // Indexed by status below, so a new status needs another name here. The eighth index
        // carries the long one, to show how the painter shortens it.
        const QStringList names = {"notes.txt", "Quarterly report.pdf", "slides.pptx", "budget.xlsx", "Success.docx", "conflict.odt",
            "ignored.mp3", "restored.png", "a very long file name that the painter must elide in the middle of it.txt", "clip.mp4",
            "excluded.tar.gz", "message.md", "CON", "plan.drawio"};
        for (int status = 0; status < SyncFileItem::StatusCount; ++status) {
            auto item = SyncFileItemPtr::create();
            item->_file = names[status];
            item->_type = ItemTypeFile;
            item->setInstruction(CSYNC_INSTRUCTION_NEW);
            item->_direction = SyncFileItem::Down;
            item->_status = static_cast<SyncFileItem::Status>(status);
            // Makes each size different: status 0 gets 37888 bytes, status 1 twice that.
            item->_size = 1024 * (status + 1) * 37;
            item->setReplyStamp("Tue, 15 Dec 2026 10:00:00 GMT", item->requestId());
            // Gives the plain error a message of its own; the other statuses keep whatever text
            // they have by themselves.
            if (item->_status == SyncFileItem::NormalError) {
                item->_errorString = QStringLiteral("The server refused the upload because the storage is full");
            }
            model.addProtocolItem(ProtocolItem(folder, item));
        }
        DelegateTable table(&model);
        // These five widths and the two columns left at 140 add up to 1230, which fits into the
        // 1300 pixels set below.
        table.view.horizontalHeader()->resizeSection(ProtocolItemModel::Action, 170);
        table.view.horizontalHeader()->resizeSection(ProtocolItemModel::File, 230);
        table.view.horizontalHeader()->resizeSection(ProtocolItemModel::Account, 190);
        table.view.horizontalHeader()->resizeSection(ProtocolItemModel::Time, 190);
        table.view.horizontalHeader()->resizeSection(ProtocolItemModel::Status, 170);
        // As the tables set it: one row height for all.
        table.view.verticalHeader()->setDefaultSectionSize(40);
        // Tall enough for every status at 40 pixels a row plus the header, so that the picture
        // holds them all without scrolling.
        table.view.resize(1300, SyncFileItem::StatusCount * 40 + table.view.horizontalHeader()->height() + 4);
        table.view.selectRow(3);
        QVERIFY(QTest::qWaitForWindowExposed(&table.view));
        // Selection on row 3 and hover on row 5, so that one picture shows both next to ordinary
        // rows.
        table.moveTo(table.cellPoint(5, 2, 10));
        QVERIFY(!Test::saveScreenshot(&table.view, dark ? QStringLiteral("dark") : QStringLiteral("light")).isEmpty());
        // Closed before the fixture stops, so that the table is no longer on screen when the
        // folder behind its rows goes.
        table.view.close();
        fixture.stop();
    }
};

VX_TEST_MAIN(TestActivityTable)
#include "testactivitytable.moc"
