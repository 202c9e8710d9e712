// The table of the administration page: rows from the loaded records, the
// action icons of the last column, the select-all header and the row menu.

#include "pavoroadminwidget.h"

#include "common/utility.h"

#include "gui/widgets/pavorocombobox.h"
#include "gui/widgets/pavoroicons.h"
#include "gui/widgets/pavoromenu.h"
#include "gui/widgets/plaintooltip.h"

#include <QtCore/QLocale>
#include <QtCore/QPersistentModelIndex>
#include <QtCore/QSortFilterProxyModel>
#include <QtGui/QHelpEvent>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QStandardItemModel>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStyledItemDelegate>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QToolTip>
#include <QtWidgets/QTreeView>
#include <QtWidgets/QVBoxLayout>

#include <functional>

namespace VXS {

namespace {

    // Side of the clickable square of an action. The icon in it is drawn smaller, see paint().
    constexpr int actionSquare = 32;
    // Width of the strip at the left edge of a cell in column 0 where a click toggles the row
    // instead of activating it.
    constexpr int checkZoneWidth = 32;
    constexpr int headerCheckZoneWidth = 34;
    // The delegate knows the users table only by this number, so it must equal the number of
    // header labels that render() sets for users. Groups have four columns and workspaces five; a
    // sixth there would bring up the three user icons.
    constexpr int usersColumnCount = 6;
    // The three action numbers are also positions: they index the icon and tooltip arrays of the
    // delegate and set the offset in actionRect(). They have to stay 0, 1 and 2, from left to
    // right.
    constexpr int detailsAction = 0;
    constexpr int editAction = 1;
    constexpr int moreAction = 2;

    // avatarIcon() picks an entry by the remainder of a hash, so a change in the number or order
    // of the colours gives existing users other ones.
    const QStringList avatarColours = {QStringLiteral("#167594"), QStringLiteral("#208579"), QStringLiteral("#267C2C"), QStringLiteral("#865B49"),
        QStringLiteral("#727A12"), QStringLiteral("#AC2858")};

    // The validity test comes first because an invalid index has no model to ask.
    bool isLastColumn(const QModelIndex &index)
    {
        return index.isValid() && index.column() == index.model()->columnCount(index.parent()) - 1;
    }

    bool isUsersTable(const QAbstractItemModel *model)
    {
        return model && model->columnCount() == usersColumnCount;
    }

    /** The actions a row of this table shows in its last column, left to right. */
    QList<int> shownActions(bool usersTable)
    {
        return usersTable ? QList<int>{detailsAction, editAction, moreAction} : QList<int>{moreAction};
    }

    /** The action whose icon square holds pos in the cell, or -1. */
    int actionAt(const QRect &cell, const QPoint &pos, bool usersTable)
    {
        // Tests the full squares from actionRect(), the same ones paint() places the icons in, so
        // what is drawn and what reacts stay in step. The margin around an icon is clickable too.
        for (int action : shownActions(usersTable)) {
            if (actionRect(cell, action, usersTable).contains(pos)) {
                return action;
            }
        }
        return -1;
    }

    // Flips the whole row and leaves the other selected rows and the current index alone.
    void toggleRow(QAbstractItemView *view, const QModelIndex &index)
    {
        view->selectionModel()->select(index, QItemSelectionModel::Toggle | QItemSelectionModel::Rows);
    }

    /** Draws the row action icons and routes clicks, keys and tooltips on them, and turns column 0's check box into a selection toggle. */
    class AdminActionsDelegate : public QStyledItemDelegate
    {
    public:
        using ActionCallback = std::function<void(const QModelIndex &, int)>;

        AdminActionsDelegate(QAbstractItemView *view, ActionCallback onAction)
            : QStyledItemDelegate(view)
            , _view(view)
            , _onAction(std::move(onAction))
        {
            // Two filters are needed because key events arrive at the view itself, while mouse
            // events arrive at its viewport.
            view->installEventFilter(this);
            view->viewport()->installEventFilter(this);
        }

        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (watched == _view->viewport()) {
                return filterViewportMouse(event);
            }
            if (watched == _view && event->type() == QEvent::KeyPress) {
                return filterKey(static_cast<QKeyEvent *>(event));
            }
            return QStyledItemDelegate::eventFilter(watched, event);
        }

        // The base class paints the cell first, selection background included, and the icons go on
        // top. The editable flag is read from column 0, the only column where appendRecord()
        // stores it.
        void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
        {
            QStyledItemDelegate::paint(painter, option, index);
            if (!isLastColumn(index)) {
                return;
            }
            static const int kinds[] = {42, 9, 32};
            const bool usersTable = isUsersTable(index.model());
            const bool editable = index.siblingAtColumn(0).data(EditableRole).toBool();
            for (int action : shownActions(usersTable)) {
                // Only the edit icon turns grey. A click on it is still passed on, and
                // runRowAction() checks the edit button before it opens anything.
                const QIcon::Mode mode = action == editAction && !editable ? QIcon::Disabled : QIcon::Normal;
                // A margin of 7 on each side leaves an 18 pixel icon in the 32 pixel square.
                const QRect square = actionRect(option.rect, action, usersTable).adjusted(7, 7, -7, -7);
                PavoroIcons::icon(kinds[action]).paint(painter, square, Qt::AlignCenter, mode);
            }
        }

        // Acts on the release of the left button. A hit on a square ends here, and a release
        // elsewhere in the cell takes the normal way through the base class.
        bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option, const QModelIndex &index) override
        {
            if (event->type() == QEvent::MouseButtonRelease && isLastColumn(index)) {
                const auto *mouse = static_cast<QMouseEvent *>(event);
                const QPoint pos = mouse->position().toPoint();
                if (mouse->button() == Qt::LeftButton && option.rect.contains(pos)) {
                    const int action = actionAt(option.rect, pos, isUsersTable(model));
                    if (action >= 0) {
                        _onAction(index, action);
                        return true;
                    }
                }
            }
            return QStyledItemDelegate::editorEvent(event, model, option, index);
        }

        // Over an icon the tooltip names the action. Beside the icons the base class shows the
        // tooltip of the cell, which appendRecord() set to "Actions for" and the entry's name.
        bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option, const QModelIndex &index) override
        {
            if (event->type() == QEvent::ToolTip && isLastColumn(index)) {
                const int action = actionAt(option.rect, event->pos(), isUsersTable(index.model()));
                if (action >= 0) {
                    const QString texts[] = {QObject::tr("User details"), QObject::tr("Edit user"), QObject::tr("More actions")};
                    QToolTip::showText(event->globalPos(), texts[action], view);
                    return true;
                }
            }
            return QStyledItemDelegate::helpEvent(event, view, option, index);
        }

    protected:
        void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
        {
            QStyledItemDelegate::initStyleOption(option, index);
            // Has to follow the base call, which works out a decoration size of its own. Column 0
            // gets the large avatar or section icon, other columns the small one, such as the
            // login icon.
            option->decorationSize = index.column() == 0 ? QSize(32, 32) : QSize(20, 20);
        }

    private:
        // Swallows left press, release and double click inside the check strip of column 0, and
        // toggles on the release only. A double click contains two releases, so it toggles twice
        // and the row ends as it began.
        bool filterViewportMouse(QEvent *event)
        {
            const QEvent::Type type = event->type();
            if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease && type != QEvent::MouseButtonDblClick) {
                return false;
            }
            const auto *mouse = static_cast<QMouseEvent *>(event);
            const QPoint pos = mouse->position().toPoint();
            const QModelIndex index = _view->indexAt(pos);
            // The strip moves with horizontal scrolling because it is measured from the visible
            // cell. With the cell's left edge at 0, x = 31 is inside and x = 32 is outside.
            if (mouse->button() != Qt::LeftButton || !index.isValid() || index.column() != 0 || pos.x() >= _view->visualRect(index).left() + checkZoneWidth) {
                return false;
            }
            if (type == QEvent::MouseButtonRelease) {
                // NoUpdate moves the current index without touching the selection, so the rows
                // ticked earlier stay ticked and toggleRow() alone decides about this one.
                _view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
                toggleRow(_view, index);
            }
            // The check box only toggles: no activation, no editing, no range selection.
            return true;
        }

        // Space toggles the row in column 0. In the last column Space, Return and Enter open the
        // row menu, and the Menu key or Shift+F10 opens it from any column. Other keys go on to
        // the view, among them Return in the columns before the last.
        bool filterKey(QKeyEvent *key)
        {
            const QModelIndex current = _view->currentIndex();
            const bool space = key->key() == Qt::Key_Space;
            if (space && current.isValid() && current.column() == 0) {
                toggleRow(_view, current);
                return true;
            }
            const bool activatesLast = space || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
            const bool menuKey = key->key() == Qt::Key_Menu || (key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier);
            // A menu key without a current row is consumed too, but does nothing.
            if ((activatesLast && isLastColumn(current)) || menuKey) {
                if (current.isValid()) {
                    _onAction(current, moreAction);
                }
                return true;
            }
            return false;
        }

        QAbstractItemView *_view;
        ActionCallback _onAction;
    };

    /** The table's header: column 0 carries a check box that selects every row or none. */
    class AdminHeader : public QHeaderView
    {
    public:
        explicit AdminHeader(QTreeView *view)
            : QHeaderView(Qt::Horizontal, view)
            , _view(view)
        {
        }

    protected:
        // A left press on the check box clears the selection only if every row is selected; with
        // none or some selected it selects all. The press is then consumed and does not reach
        // QHeaderView. Other presses take the normal way.
        void mousePressEvent(QMouseEvent *event) override
        {
            const QPoint pos = event->position().toPoint();
            if (event->button() == Qt::LeftButton && logicalIndexAt(pos) == 0 && pos.x() < sectionViewportPosition(0) + headerCheckZoneWidth) {
                if (allSelected()) {
                    _view->clearSelection();
                } else {
                    _view->selectAll();
                }
                // Repaints the header so that its check box shows the new state.
                viewport()->update();
                event->accept();
                return;
            }
            QHeaderView::mousePressEvent(event);
        }

        // QHeaderView offers no check box, so column 0 is put together by hand: the section
        // background first, then the indicator and the label on top of it. The other sections are
        // left to the base class.
        void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override
        {
            if (logicalIndex != 0) {
                QHeaderView::paintSection(painter, rect, logicalIndex);
                return;
            }
            painter->save();
            QStyleOptionHeader section;
            initStyleOption(&section);
            section.rect = rect;
            section.section = 0;
            style()->drawControl(QStyle::CE_HeaderSection, &section, painter, this);
            drawCheckIndicator(painter, rect);
            drawLabel(painter, rect);
            painter->restore();
        }

    private:
        // Returns 0 while the view has no selection model yet, so the header can be painted before
        // a model is set.
        int selectedCount() const { return _view->selectionModel() ? _view->selectionModel()->selectedRows(0).size() : 0; }

        // An empty table does not count as fully selected; otherwise 0 of 0 rows would pass as
        // all.
        bool allSelected() const
        {
            const int rows = _view->model() ? _view->model()->rowCount() : 0;
            return rows > 0 && selectedCount() == rows;
        }

        // Describes the header as if it were a table cell with check box, icon and text, so that
        // the style places the indicator where it places those of the rows below. With five rows,
        // none selected shows it empty, two show it partly checked and five show it checked.
        void drawCheckIndicator(QPainter *painter, const QRect &rect) const
        {
            QStyleOptionViewItem item;
            item.initFrom(_view);
            item.rect = rect;
            item.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::HasDecoration;
            item.decorationSize = _view->iconSize();
            item.text = model() ? model()->headerData(0, Qt::Horizontal).toString() : QString();
            const int selected = selectedCount();
            item.checkState = selected == 0 ? Qt::Unchecked : allSelected() ? Qt::Checked : Qt::PartiallyChecked;
            QStyle *style = _view->style();
            // The style derives this rectangle from the features, decoration size and text set
            // above, so they have to be filled in first. From here on the rectangle is that of the
            // indicator, no longer that of the section.
            item.rect = style->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &item, _view);
            // The style draws the box from the state flags, not from checkState, so old flags are
            // cleared and exactly one of the three is set.
            item.state &= ~(QStyle::State_On | QStyle::State_Off | QStyle::State_NoChange);
            item.state |= item.checkState == Qt::Checked ? QStyle::State_On : item.checkState == Qt::Unchecked ? QStyle::State_Off : QStyle::State_NoChange;
            style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &item, painter, _view);
        }

        // Starts the text 76 pixels in, clear of the check box drawn before it, and leaves 8
        // pixels free at the right.
        void drawLabel(QPainter *painter, const QRect &rect) const
        {
            QStyleOptionHeader label;
            initStyleOption(&label);
            label.rect = rect.adjusted(76, 0, -8, 0);
            label.section = 0;
            label.text = model() ? model()->headerData(0, Qt::Horizontal).toString() : QString();
            label.textAlignment = Qt::AlignLeft | Qt::AlignVCenter;
            label.sortIndicator = QStyleOptionHeader::None;
            if (isSortIndicatorShown() && sortIndicatorSection() == 0) {
                // Ascending order maps to the arrow called SortDown, as in QHeaderView itself.
                label.sortIndicator = sortIndicatorOrder() == Qt::AscendingOrder ? QStyleOptionHeader::SortDown : QStyleOptionHeader::SortUp;
            }
            style()->drawControl(QStyle::CE_HeaderLabel, &label, painter, this);
            // The label control draws only text and icon, so the sort arrow needs a call of its
            // own, with a rectangle the style works out from the label.
            if (label.sortIndicator != QStyleOptionHeader::None) {
                QStyleOptionHeader arrow = label;
                arrow.rect = style()->subElementRect(QStyle::SE_HeaderArrow, &label, this);
                style()->drawPrimitive(QStyle::PE_IndicatorHeaderArrow, &arrow, painter, this);
            }
        }

        QTreeView *_view;
    };

    QString text(const QJsonObject &record, const char *key)
    {
        return record.value(QLatin1String(key)).toString();
    }

    // Only an explicit false blocks a user; a missing or non-boolean value counts as allowed, as
    // it does in toggleLogin().
    bool loginAllowed(const QJsonObject &user)
    {
        const QJsonValue enabled = user.value(QLatin1String("accountEnabled"));
        return !enabled.isBool() || enabled.toBool();
    }

    // A total that is missing or not a number reads "Unknown". A total of 0 is a number and is
    // shown as a size.
    QString quotaText(const QJsonObject &drive)
    {
        const QJsonValue total = drive.value(QLatin1String("quota")).toObject().value(QLatin1String("total"));
        if (!total.isDouble()) {
            return QObject::tr("Unknown", "workspace quota");
        }
        return Utility::octetsToString(static_cast<qint64>(total.toDouble()));
    }

    // Elements without the key compare as empty strings, so an empty value would match them.
    // passesUserFilters() therefore asks only with a value that is not empty.
    bool hasElement(const QJsonArray &array, QLatin1String key, const QString &value)
    {
        return std::any_of(array.begin(), array.end(), [&](const QJsonValue &element) { return element.toObject().value(key).toString() == value; });
    }

} // namespace

// Draws a coloured disc with up to two initials. They are the first letters of the first two words
// of the display name, so "alpha beta gamma" gives "AB" and "alpha" gives "A". Without a display
// name the first two characters of the login name stand in, and failing that a question mark.
QIcon avatarIcon(const QJsonObject &user, int size)
{
    QString initials;
    // Skipping empty parts guarantees that each part has a first character, even when the name
    // contains double blanks.
    const QStringList parts = user.value(QLatin1String("displayName")).toString().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        if (initials.size() >= 2) {
            break;
        }
        initials.append(part.at(0).toUpper());
    }
    if (initials.isEmpty()) {
        initials = user.value(QLatin1String("onPremisesSamAccountName")).toString().left(2).toUpper();
    }
    // The colour depends on the id alone, so it survives a renaming and a restart. For the id "ab"
    // the hash is 97 * 31 + 98 = 3105, and 3105 % 6 = 3 picks the fourth colour. Long ids wrap
    // around in 32 bits, which is well defined for an unsigned type.
    quint32 hash = 0;
    for (const QChar c : user.value(QLatin1String("id")).toString()) {
        hash = hash * 31 + c.unicode();
    }

    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(avatarColours.at(hash % avatarColours.size())));
    painter.drawEllipse(pixmap.rect());
    QFont font = QApplication::font();
    font.setPixelSize(qRound(size * 0.36));
    font.setWeight(QFont::Medium);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(pixmap.rect(), Qt::AlignCenter, initials.isEmpty() ? QStringLiteral("?") : initials);
    // Painting has to end before the pixmap is handed to the icon, because a pixmap should not be
    // copied while a painter is active on it.
    painter.end();
    return QIcon(pixmap);
}

// Single source for the position of the action squares, used for drawing, clicks and tooltips.
// Squares are counted from the right edge: right() is the last pixel of the cell, so an offset of
// -31 makes a 32 pixel square end on it. In a users cell from 0 to 107 they start at 12, 44 and
// 76. Other tables have one square at the right edge, whatever the action number.
QRect actionRect(const QRect &cell, int action, bool usersTable)
{
    const int left = cell.right() + (usersTable ? action * actionSquare - 95 : -31);
    return QRect(left, cell.center().y() - actionSquare / 2, actionSquare, actionSquare);
}

// The layout passed in must be a QVBoxLayout, as the cast at the end assumes, and the proxy model
// must already exist.
void PavoroAdminWidget::buildTable(QLayout *content)
{
    _table = new QTreeView(this);
    _table->setObjectName(QStringLiteral("adminTable"));
    _table->setAccessibleName(tr("Administration entries"));
    _table->setModel(_proxy);
    _table->setRootIsDecorated(false);
    _table->setSortingEnabled(true);
    _table->setSelectionBehavior(QAbstractItemView::SelectRows);
    _table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Cells are for display only; records are changed through the dialogs and the user editor.
    _table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Has to come before the calls on header() below, whose settings would be lost with a header
    // that is replaced afterwards.
    _table->setHeader(new AdminHeader(_table));
    _table->setIconSize(QSize(32, 32));
    // Lets the view measure one row for all of them, which holds only as long as every row has the
    // same height.
    _table->setUniformRowHeights(true);
    _table->header()->setStretchLastSection(false);
    _table->header()->setSectionsMovable(false);
    _table->header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    _table->setTabKeyNavigation(true);
    // The delegate knows nothing of the page: it reports row and action number, and runRowAction()
    // does the rest.
    _table->setItemDelegate(new AdminActionsDelegate(_table, [this](const QModelIndex &index, int action) { runRowAction(index, action); }));
    _table->setContextMenuPolicy(Qt::CustomContextMenu);
    static_cast<QVBoxLayout *>(content)->addWidget(_table, 1);
}

// Rebuilds the table from the loaded records and the current filters. Clearing the model also
// drops its header labels, so they are set again before the rows are added. The old selection goes
// with the old rows.
void PavoroAdminWidget::render()
{
    const PavoroAdminApi::Resource section = resource();
    _model->clear();
    // Indexed by the Resource value, so the order must be users, groups, workspaces.
    static const char *const placeholders[] = {QT_TR_NOOP("Search users"), QT_TR_NOOP("Search groups"), QT_TR_NOOP("Search workspaces")};
    _search->setPlaceholderText(tr(placeholders[section]));

    switch (section) {
    case PavoroAdminApi::Users:
        // appendRecord() fills its cells in the order of these labels, so a change to one list
        // needs the same change in the other.
        _model->setHorizontalHeaderLabels({tr("User name"), tr("First and last name"), tr("Email"), tr("Role"), tr("Login"), tr("Actions")});
        break;
    case PavoroAdminApi::Groups:
        _model->setHorizontalHeaderLabels({tr("Group"), tr("Description"), tr("ID"), tr("Actions")});
        break;
    case PavoroAdminApi::Workspaces:
        _model->setHorizontalHeaderLabels({tr("Workspace"), tr("Description"), tr("Quota"), tr("Status"), tr("Actions")});
        break;
    }

    // The right belongs to the section, not to a single record, so one query serves all rows.
    const bool editable = _api->canUpdate(section);
    // Each appended row would update the controls over every row so far: once at the end is enough.
    _rendering = true;
    for (const auto &value : std::as_const(_records)) {
        const QJsonObject record = value.toObject();
        // Only drives of the type "project" are listed as workspaces; other types are left out.
        if (section == PavoroAdminApi::Workspaces && text(record, "driveType") != QLatin1String("project")) {
            continue;
        }
        if (section == PavoroAdminApi::Users && !passesUserFilters(record)) {
            continue;
        }
        appendRecord(record, section, editable);
    }
    sizeColumns(section);
    // Each render returns to ascending order by the first column, whatever order the table had
    // before.
    _table->sortByColumn(0, Qt::AscendingOrder);
    _rendering = false;
    updateActions();
}

// Both filters have to pass, and a filter entry with empty data lets everyone through. The role
// entry "none" matches users without any role assignment, so together with a group it leaves the
// members of that group who have no role.
bool PavoroAdminWidget::passesUserFilters(const QJsonObject &record) const
{
    const QString group = _groupFilter->currentData().toString();
    const QString role = _roleFilter->currentData().toString();
    if (!group.isEmpty() && !hasElement(record.value(QLatin1String("memberOf")).toArray(), QLatin1String("id"), group)) {
        return false;
    }
    const QJsonArray assignments = record.value(QLatin1String("appRoleAssignments")).toArray();
    if (role == QLatin1String("none")) {
        return assignments.isEmpty();
    }
    return role.isEmpty() || hasElement(assignments, QLatin1String("appRoleId"), role);
}

// Builds one item per text plus one for the actions, which has to add up to the header labels of
// the section: five and one for users, three and one for groups, four and one for workspaces.
void PavoroAdminWidget::appendRecord(const QJsonObject &record, PavoroAdminApi::Resource section, bool editable)
{
    QStringList texts;
    QIcon icon;
    switch (section) {
    case PavoroAdminApi::Users:
        texts = {text(record, "onPremisesSamAccountName"), text(record, "displayName"), text(record, "mail"), roleNames(record, _api->roles()),
            loginAllowed(record) ? tr("Allowed") : tr("Forbidden")};
        // Painted at twice the 32 pixels it is shown at, which keeps it sharp on a screen with a
        // scale factor of 2.
        icon = avatarIcon(record, 64);
        break;
    case PavoroAdminApi::Groups:
        texts = {text(record, "displayName"), text(record, "description"), text(record, "id")};
        icon = PavoroIcons::icon(34);
        break;
    case PavoroAdminApi::Workspaces:
        texts = {text(record, "name"), text(record, "description"), quotaText(record), isTrashedWorkspace(record) ? tr("Disabled") : tr("Active")};
        icon = PavoroIcons::icon(28);
        break;
    }

    QList<QStandardItem *> row;
    for (const QString &cell : std::as_const(texts)) {
        auto *item = new QStandardItem(cell);
        // Server texts may look like markup; the tooltip shows them as they are.
        item->setToolTip(plainToolTip(cell));
        row.append(item);
    }
    // Column 0 carries the whole record and the editable flag, the other columns only their text.
    // Code that starts from another column has to move to column 0 first, as paint() does.
    QStandardItem *first = row.first();
    first->setData(QVariant::fromValue(record), RecordRole);
    first->setData(editable, EditableRole);
    first->setCheckable(true);
    // Rows start unticked; syncCheckStates() later copies the selection into the boxes.
    first->setCheckState(Qt::Unchecked);
    first->setIcon(icon);
    if (section == PavoroAdminApi::Users) {
        // Index 4 is the Login column.
        row.at(4)->setIcon(PavoroIcons::icon(loginAllowed(record) ? 40 : 39));
    }

    auto *actions = new QStandardItem;
    const QString actionsText = tr("Actions for %1").arg(texts.first());
    actions->setToolTip(plainToolTip(actionsText));
    // The cell has no text of its own, so assistive technology is given this one to read.
    actions->setData(actionsText, Qt::AccessibleTextRole);
    row.append(actions);
    // The model takes ownership of the items and deletes them at the next clear().
    _model->appendRow(row);
}

// Needs the column count, so the header labels must be set before. For users, column 0 is 210
// wide, name and email share the free space, role and login fit their contents, and the actions
// column is fixed at 108.
void PavoroAdminWidget::sizeColumns(PavoroAdminApi::Resource section)
{
    QHeaderView *header = _table->header();
    const bool users = section == PavoroAdminApi::Users;
    const int last = _model->columnCount() - 1;
    header->setMinimumSectionSize(60);
    for (int column = 0; column < last; ++column) {
        const bool stretch = column == 1 || (users && column == 2);
        header->setSectionResizeMode(column, stretch ? QHeaderView::Stretch : QHeaderView::ResizeToContents);
    }
    header->setSectionResizeMode(last, QHeaderView::Fixed);
    // The width of 108 holds the three squares of a users row, 96 pixels together; 76 is ample for
    // the single one of the other tables.
    header->resizeSection(last, users ? 108 : 76);
    // Replaces the mode the loop gave to column 0. Under ResizeToContents the width set below
    // would not last, whereas Interactive keeps it and lets the user drag it.
    header->setSectionResizeMode(0, QHeaderView::Interactive);
    header->resizeSection(0, users ? 210 : 180);
}

// The selection is the master and the check boxes only mirror it; nothing flows back from here.
// The view's selection speaks of proxy rows, while the items live in the source model, so each row
// is mapped first, because sorting and filtering shift the numbers.
void PavoroAdminWidget::syncCheckStates()
{
    {
        // With signals blocked, the new check states raise no item changes. The view is not told
        // of them either, hence the two explicit repaints after this scope.
        const QSignalBlocker blocker(_model);
        const QItemSelectionModel *selection = _table->selectionModel();
        for (int row = 0; row < _proxy->rowCount(); ++row) {
            const QModelIndex index = _proxy->index(row, 0);
            QStandardItem *item = _model->itemFromIndex(_proxy->mapToSource(index));
            if (item) {
                item->setCheckState(selection->isRowSelected(row, QModelIndex()) ? Qt::Checked : Qt::Unchecked);
            }
        }
    }
    _table->viewport()->update();
    _table->header()->viewport()->update();
}

// Updates the buttons as well, since callers read their enabled state right after this call and
// must see that of the new row.
void PavoroAdminWidget::selectOnly(const QModelIndex &index)
{
    _table->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    updateActions();
}

// Selecting comes first, because what follows works on the selected record and not on the index
// passed in.
void PavoroAdminWidget::runRowAction(const QModelIndex &index, int action)
{
    selectOnly(index);
    switch (action) {
    case detailsAction:
        showDetails();
        break;
    case editAction:
        // The greyed edit icon still sends its clicks here, so the right is checked at this point.
        if (_editButton->isEnabled()) {
            edit(false);
        }
        break;
    case moreAction: {
        // The menu opens under the actions cell, even if a key called it from another column.
        const QRect cell = _table->visualRect(index.siblingAtColumn(_proxy->columnCount() - 1));
        showRowActions(index, _table->viewport()->mapToGlobal(cell.bottomRight()));
        break;
    }
    }
}

// The last column is left out because its clicks and keys belong to the row actions; otherwise one
// event could open both the menu and the editor.
void PavoroAdminWidget::activateRow(const QModelIndex &index)
{
    if (index.isValid() && !isLastColumn(index) && _editButton->isEnabled()) {
        edit(false);
    }
}

// A position below the last row gives an invalid index, which showRowActions() ignores.
void PavoroAdminWidget::showActions(const QPoint &pos)
{
    showRowActions(_table->indexAt(pos), _table->viewport()->mapToGlobal(pos));
}

void PavoroAdminWidget::showRowActions(const QModelIndex &index, const QPoint &globalPos)
{
    if (!index.isValid() || _api->busy() || !_api->canRead(resource())) {
        return;
    }
    selectOnly(index);
    // A persistent index follows its row when the table is sorted and turns invalid when the row
    // goes away. A plain index could point at another record by the time an entry is chosen.
    const QPersistentModelIndex row(index.siblingAtColumn(0));

    PavoroMenu *menu = createMenu(this);
    menu->setObjectName(QStringLiteral("adminRowMenu"));
    // The rows the menu refers to may change under it: it closes rather than act on another record.
    connect(_model, &QAbstractItemModel::modelAboutToBeReset, menu, &QMenu::close);
    connect(_proxy, &QAbstractItemModel::layoutAboutToBeChanged, menu, &QMenu::close);
    connect(_proxy, &QAbstractItemModel::rowsAboutToBeRemoved, menu, &QMenu::close);
    connect(_api, &PavoroAdminApi::busyChanged, menu, &QMenu::close);
    connect(_api, &PavoroAdminApi::accessChanged, menu, &QMenu::close);

    // The menu mirrors the page's buttons: a hidden button is left out, a disabled one appears
    // greyed. isHidden() asks whether the button itself was hidden, regardless of whether its
    // parents are on screen.
    for (QPushButton *button : {_editButton, _roleButton, _membersButton, _loginButton, _removeButton}) {
        if (button->isHidden()) {
            continue;
        }
        QAction *action = menu->addAction(button->icon(), button->text());
        action->setEnabled(button->isEnabled());
        // Conditions are checked again because they may have changed while the menu was open. The
        // row is then made current, the buttons are brought up to date, and the click goes through
        // the button, so menu and button share one path.
        connect(action, &QAction::triggered, this, [this, row, button] {
            if (!row.isValid() || _api->busy() || !_api->canRead(resource())) {
                return;
            }
            _table->setCurrentIndex(row);
            updateActions();
            if (button->isEnabled()) {
                button->click();
            }
        });
    }
    // Details have no button in the list above, so this entry is added separately, and only for
    // users.
    if (resource() == PavoroAdminApi::Users) {
        menu->addSeparator();
        QAction *details = menu->addAction(PavoroIcons::icon(42), QObject::tr("User details"));
        connect(details, &QAction::triggered, this, [this, row] {
            if (row.isValid()) {
                selectOnly(row);
                showDetails();
            }
        });
    }
    // exec() runs an event loop of its own until the menu closes, so reloads and other signals are
    // handled in the meantime. The persistent index and the closing connections above cover
    // exactly that time.
    menu->exec(globalPos);
    menu->deleteLater();
}

} // namespace VXS
