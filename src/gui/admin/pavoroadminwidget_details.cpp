// The details panel of the administration page: one user's avatar, names and
// read-only form at the page's right edge, kept in step with the selection.

#include "pavoroadminwidget.h"

#include "gui/widgets/pavoroicons.h"
#include "gui/widgets/plaintooltip.h"

#include "common/utility.h"

#include <QtCore/QLocale>
#include <QtGui/QPainter>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QTreeView>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <utility>

namespace VXS {

namespace {

    // The panel's width cap and the page width from which it sits beside the table. At exactly 900
    // the table still keeps 900 - 340 = 560 pixels; one pixel narrower, the panel covers it
    // instead.
    constexpr int detailsMaxWidth = 340;
    constexpr int detailsMarginFromWidth = 900;

    /** "Edit user" with a chevron at its right end. */
    class AdminDetailsEditButton : public QPushButton
    {
    public:
        using QPushButton::QPushButton;

    protected:
        void paintEvent(QPaintEvent *event) override
        {
            // The base class paints first, since its background would otherwise cover the chevron.
            QPushButton::paintEvent(event);
            QPainter painter(this);
            // An 18 pixel square, centred vertically, that ends 8 pixels before the right edge: a
            // button 200 wide and 30 high puts it at x 174, y 6.
            const QRect square(width() - 26, (height() - 18) / 2, 18, 18);
            PavoroIcons::icon(21).paint(&painter, square, Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
        }
    };

    // These buttons show no text, so the accessible name is what a screen reader announces.
    QPushButton *makeIconButton(int iconKind, const QString &accessibleName, const QString &toolTip, QWidget *parent)
    {
        auto *button = new QPushButton(parent);
        button->setIcon(PavoroIcons::icon(iconKind));
        button->setProperty("pavoroToolbarButton", true);
        button->setAccessibleName(accessibleName);
        button->setToolTip(toolTip);
        button->setFixedSize(30, 30);
        return button;
    }

    // Zero for pointSize keeps the label's current size and changes only the weight, as the form's
    // row labels need; QFont accepts only sizes above zero.
    void setFontOf(QLabel *label, int pointSize, QFont::Weight weight)
    {
        QFont font = label->font();
        if (pointSize > 0) {
            font.setPointSize(pointSize);
        }
        font.setWeight(weight);
        label->setFont(font);
    }

    // Only an explicit false reads as "Forbidden". A missing or non-boolean accountEnabled counts
    // as "Allowed".
    QString loginText(const QJsonObject &user)
    {
        const QJsonValue enabled = user.value(QLatin1String("accountEnabled"));
        return !enabled.isBool() || enabled.toBool() ? QObject::tr("Allowed") : QObject::tr("Forbidden");
    }

} // namespace

QString personalQuotaText(const QJsonObject &user)
{
    // Each missing level turns into an empty object, so a user without a drive or quota ends here
    // with an undefined value, which the number check below rejects. A total of 0 passes and is
    // shown as a size.
    const QJsonValue total = user.value(QLatin1String("drive")).toObject().value(QLatin1String("quota")).toObject().value(QLatin1String("total"));
    if (!total.isDouble() || total.toDouble() < 0) {
        return QObject::tr("Not available");
    }
    // toInteger returns whole numbers exactly, even beyond the 2^53 a double can hold without
    // gaps. The truncated double is only the fallback for a fraction: 1500.7 becomes 1500.
    const qint64 bytes = total.toInteger(static_cast<qint64>(total.toDouble()));
    return Utility::octetsToString(bytes);
}

QString groupNamesText(const QJsonObject &user)
{
    QStringList names;
    for (const auto &value : user.value(QLatin1String("memberOf")).toArray()) {
        const QString name = value.toObject().value(QLatin1String("displayName")).toString();
        // The duplicate check is case-sensitive though the sort below is not, so "Sales" and
        // "sales" both stay in the list.
        if (!name.isEmpty() && !names.contains(name)) {
            names.append(name);
        }
    }
    if (names.isEmpty()) {
        return QObject::tr("No groups");
    }
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return names.join(QLatin1String(", "));
}

// Builds the panel once, hidden. It is a child of the page but not part of its layout, so
// positionDetails() has to place it by hand.
void PavoroAdminWidget::buildDetails()
{
    _details = new QScrollArea(this);
    _details->setObjectName(QStringLiteral("adminDetails"));
    _details->setAccessibleName(tr("User details"));
    _details->setWidgetResizable(true);
    _details->setFrameShape(QFrame::NoFrame);
    // Without a horizontal scroll bar the content has to fit the panel's width, so long texts
    // wrap.
    _details->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("adminDetailsBody"));
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(18, 20, 18, 20);
    layout->setSpacing(16);

    auto *header = new QHBoxLayout;
    _detailsBack = makeIconButton(20, tr("Back to Details panel"), tr("Back to Details panel"), body);
    _detailsBack->setObjectName(QStringLiteral("adminDetailsBack"));
    QSizePolicy backPolicy = _detailsBack->sizePolicy();
    // The hidden back button keeps its 30 pixels, which balance the close button on the other side
    // and hold the title in the centre.
    backPolicy.setRetainSizeWhenHidden(true);
    _detailsBack->setSizePolicy(backPolicy);
    _detailsBack->hide();
    header->addWidget(_detailsBack);
    _detailsTitle = makeLabel(tr("Details"), body);
    _detailsTitle->setObjectName(QStringLiteral("adminDetailsTitle"));
    _detailsTitle->setAlignment(Qt::AlignCenter);
    setFontOf(_detailsTitle, 14, QFont::Bold);
    header->addWidget(_detailsTitle, 1);
    _detailsClose = makeIconButton(18, tr("Close user details"), tr("Close"), body);
    _detailsClose->setObjectName(QStringLiteral("adminDetailsClose"));
    header->addWidget(_detailsClose);
    layout->addLayout(header);

    layout->addSpacing(24);
    _detailsAvatar = makeLabel(QString(), body);
    _detailsAvatar->setAlignment(Qt::AlignCenter);
    layout->addWidget(_detailsAvatar);

    auto *names = new QVBoxLayout;
    names->setSpacing(3);
    _detailsUserName = makeLabel(QString(), body);
    _detailsUserName->setAlignment(Qt::AlignCenter);
    names->addWidget(_detailsUserName);
    _detailsName = makeLabel(QString(), body);
    _detailsName->setAlignment(Qt::AlignCenter);
    setFontOf(_detailsName, 16, QFont::Medium);
    names->addWidget(_detailsName);
    layout->addLayout(names);
    layout->addSpacing(12);

    _detailsStack = new QStackedWidget(body);
    QWidget *view = buildDetailsView();
    _detailsStack->addWidget(view);
    buildUserEditor(_detailsStack);
    // A stack's size hint follows its largest page. Ignoring it vertically keeps the editor from
    // stretching the panel; the minimum height comes from the read-only view instead.
    _detailsStack->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
    _detailsStack->setMinimumHeight(view->sizeHint().height());
    layout->addWidget(_detailsStack, 1);

    _details->setWidget(body);
    _details->hide();

    connect(_detailsBack, &QPushButton::clicked, this, [this] {
        // Back does nothing while edits are being saved, so the editor is not left in the middle
        // of a running save.
        if (!_savingUserEdits) {
            leaveUserEditor();
        }
    });
    connect(_detailsClose, &QPushButton::clicked, this, [this] {
        // Closing resets the editor, which forgets what a partly finished save changed.
        const int saved = _savedUserEditCount;
        closeDetails();
        updateActions();
        // Edits that were already saved are missing from the loaded records, so the table has to
        // be reloaded even though the rest of the save was not finished.
        if (saved > 0) {
            refresh();
        }
        _table->setFocus();
    });
}

QWidget *PavoroAdminWidget::buildDetailsView()
{
    auto *view = new QWidget;
    auto *layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);

    auto *form = new QFormLayout;
    form->setSpacing(8);
    form->setHorizontalSpacing(12);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->setRowWrapPolicy(QFormLayout::WrapLongRows);
    // The order is a contract with updateDetails(), which fills _detailValues by index. A new row
    // needs its value at the same place there.
    const QStringList rows = {tr("User name"), tr("First and last name"), tr("Email"), tr("Role"), tr("Login"), tr("Quota"), tr("Groups")};
    for (const QString &row : rows) {
        QLabel *label = makeLabel(row, view);
        setFontOf(label, 0, QFont::DemiBold);
        QLabel *value = makeLabel(QString(), view);
        value->setMinimumWidth(0);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        value->setAccessibleName(row);
        form->addRow(label, value);
        _detailValues.append(value);
    }
    layout->addLayout(form);

    auto *rule = new QFrame(view);
    rule->setObjectName(QStringLiteral("adminDetailsRule"));
    rule->setFixedHeight(1);
    layout->addWidget(rule);

    _detailsEditButton = new AdminDetailsEditButton(tr("Edit user"), view);
    _detailsEditButton->setObjectName(QStringLiteral("adminDetailsEdit"));
    _detailsEditButton->setIcon(PavoroIcons::icon(9));
    _detailsEditButton->setProperty("pavoroToolbarButton", true);
    _detailsEditButton->setIconSize(QSize(20, 20));
    _detailsEditButton->setEnabled(false);
    layout->addWidget(_detailsEditButton);
    layout->addStretch();

    connect(_detailsEditButton, &QPushButton::clicked, this, [this] {
        // The edit button of the actions bar decides here too, so both ways into the editor follow
        // the same condition.
        if (_detailsOpen && _editButton->isEnabled()) {
            edit(false);
        }
    });
    return view;
}

// Does nothing while a request runs, outside the users section, without read access or when the
// selected record has no id.
void PavoroAdminWidget::showDetails()
{
    if (_api->busy() || !_api->canRead(PavoroAdminApi::Users) || resource() != PavoroAdminApi::Users
        || selected().value(QLatin1String("id")).toString().isEmpty()) {
        return;
    }
    resetUserEditor();
    // Has to be set before updateDetails(), which returns at once while the panel counts as
    // closed.
    _detailsOpen = true;
    updateDetails();
}

// Brings the open panel in line with the current selection, and closes it once there is no
// readable user to show.
void PavoroAdminWidget::updateDetails()
{
    if (!_detailsOpen) {
        return;
    }
    const QJsonObject record = selected();
    const QString id = record.value(QLatin1String("id")).toString();
    if (resource() != PavoroAdminApi::Users || !_api->canRead(PavoroAdminApi::Users) || id.isEmpty()) {
        closeDetails();
        return;
    }
    // The editor belongs to one user id. Selecting another user discards it, while an update for
    // the same id leaves it open.
    if (_userEditorOpen && _editedUser.value(QLatin1String("id")).toString() != id) {
        resetUserEditor();
    }
    _detailsAvatar->setPixmap(avatarIcon(record, 160).pixmap(80, 80));
    _detailsUserName->setText(record.value(QLatin1String("onPremisesSamAccountName")).toString());
    _detailsName->setText(record.value(QLatin1String("displayName")).toString());

    // Same order as the rows in buildDetailsView(): index 3 is the role, index 6 the groups.
    const QStringList values = {record.value(QLatin1String("onPremisesSamAccountName")).toString(), record.value(QLatin1String("displayName")).toString(),
        record.value(QLatin1String("mail")).toString(), roleNames(record, _api->roles()), loginText(record), personalQuotaText(record), groupNamesText(record)};
    for (int i = 0; i < _detailValues.size(); ++i) {
        _detailValues[i]->setText(values.value(i));
        _detailValues[i]->setToolTip(plainToolTip(values.value(i)));
    }
    _detailsEditButton->setEnabled(!_api->busy() && _api->canUpdate(PavoroAdminApi::Users));
    updateUserEditorAccess();
    _details->show();
    positionDetails();
}

// Empties the panel as well as hiding it, so nothing of the previous user remains in labels or
// tooltips. Returns early until buildDetails() has created the widgets.
void PavoroAdminWidget::closeDetails()
{
    if (!_details) {
        return;
    }
    resetUserEditor();
    _selectAfterRefresh.clear();
    _detailsOpen = false;
    _details->hide();
    _detailsAvatar->clear();
    _detailsUserName->clear();
    _detailsName->clear();
    for (QLabel *value : std::as_const(_detailValues)) {
        value->clear();
        value->setToolTip(QString());
    }
    _detailsEditButton->setEnabled(false);
    // Runs after _detailsOpen is false, which is what gives the table back the right margin.
    positionDetails();
}

// Depends on the page's width and _detailsOpen, so it must run again whenever either changes.
void PavoroAdminWidget::positionDetails()
{
    if (!_details) {
        return;
    }
    // A page narrower than 340 is covered across its whole width.
    const int w = qMin(width(), detailsMaxWidth);
    // A page 1000 wide gets a right margin of 340 and the panel at x 660. At 700 the margin is 0
    // and the panel, at x 360, overlaps the table.
    const bool beside = _detailsOpen && width() >= detailsMarginFromWidth;
    // On a wide page the table makes room for the panel; on a narrow one the panel lies over it.
    layout()->setContentsMargins(0, 0, beside ? w : 0, 0);
    if (_detailsOpen) {
        _details->setGeometry(width() - w, 0, w, height());
        // Keeps the panel above its sibling widgets where it overlaps them.
        _details->raise();
    }
}

} // namespace VXS
