/*
 * Turns a dashboard's template variables into chips and writes what the user picks back into the
 * dashboard's variable values. The free functions hold the rules for reading, labelling and
 * toggling a selection text, and touch no widget. A pick runs from a menu row through the variable
 * state provider, whose listeners then refresh both the chip and a menu that is still open, so no
 * widget sets another's selection directly. The bar rebuilds its chips when the pickable variables
 * change, and measures and places them with the same wrapping arguments, which must stay in step.
 */
#include "app/features/dashboard_viewer/dashboard_variable_bar.h"

#include "app/data/grafana/template_variables.h"
#include "app/design_system/components/overlays/solvane_menu.h"
#include "app/design_system/components/paint/solvane_paint.h"
#include "app/design_system/components/paint/wrap_layout.h"
#include "app/design_system/icons/icon_font.h"
#include "app/design_system/theme/text_scale.h"

#include "lib/reactive/widget_subscription.h"

#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace vo {

namespace {

// The text written when every value is chosen. An empty text is read the same way, so a variable
// without a stored value counts as all.
const QString kAll = QStringLiteral("$__all");

// sizeHint() and paintEvent() both build on these widths; changing one in only one of the two
// would clip the label or leave a gap.
constexpr double kNameGap = 6;
constexpr double kVariableIcon = 14;
constexpr double kLabelMaxWidth = 180;
constexpr double kLineGap = 2;

TextStyle nameStyle(const VorantisTypography &t)
{
    TextStyle s = t.caption;
    s.size = 11 * t.scale;
    s.weight = 400;
    s.letterSpacing = 0;
    return s;
}

TextStyle valueStyle(const VorantisTypography &t)
{
    TextStyle s = t.label;
    s.size = 13 * t.scale;
    s.weight = 500;
    return s;
}

// Splits at commas and drops empty parts: "a,,b" gives a and b, while "" and "," give an empty
// list.
QStringList nonEmptyItems(const QString &value)
{
    QStringList items;
    for (const QString &item : value.split(QLatin1Char(',')))
        if (!item.isEmpty())
            items.append(item);
    return items;
}

// The menu of one picker. It follows the selection and the option list while
// open, so a pick that keeps it open shows the new selection at once.
class VariableMenuContent : public QWidget {
public:
    VariableMenuContent(reactive::Container &container, DashboardKey key, TemplateVariable variable,
                        SolvaneMenu &menu)
        : m_container(container), m_key(std::move(key)), m_variable(std::move(variable)), m_menu(&menu)
    {
        setObjectName(QStringLiteral("variable-menu"));
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        // Both listeners only queue a rebuild, so a pick that touches the values and the options
        // together replaces the rows once.
        const auto changed = [this](const auto &) { scheduleRebuild(); };
        reactive::listen(container, variableStateProvider(m_key), this, changed, false);
        reactive::listen(container, variableOptionsProvider(optionsKey()), this, changed, false);
        rebuild();
    }

private:
    VariableKey optionsKey() const { return {m_key.siteId, m_key.uid, m_variable.name}; }

    // A pick changes the values from inside a row's tap: the rows are
    // replaced on the next turn, never under the row being tapped.
    void scheduleRebuild()
    {
        // Further changes before the queued call runs are covered by it, since rebuild() reads the
        // state afresh.
        if (m_pending)
            return;
        m_pending = true;
        // The widget is the context of the queued call, so Qt drops the call if the menu is
        // destroyed first.
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Cleared before rebuilding, so that a change reported during the rebuild queues
                // another one.
                m_pending = false;
                rebuild();
            },
            Qt::QueuedConnection);
    }

    // Reads value and options, makes a fresh set of rows and retires the old ones. The order
    // matters: new rows must exist before the focus moves, and the focus must move before the old
    // rows are hidden.
    void rebuild()
    {
        const QString value =
            valueOf(m_container.read(variableStateProvider(m_key)), m_variable.name).value_or(QString());
        const auto &options = m_container.read(variableOptionsProvider(optionsKey()));
        std::optional<QStringList> held;
        if (const QStringList *list = options.valueOrNull())
            held = *list;
        const bool loading = options.isLoading();
        // A retry after an error counts as loading, not as failed, so the menu shows one state at
        // a time.
        const bool failed = options.hasError() && !loading;

        auto *layout = static_cast<QVBoxLayout *>(this->layout());
        QList<QWidget *> old;
        qsizetype focused = -1;
        while (QLayoutItem *item = layout->takeAt(0)) {
            if (QWidget *w = item->widget()) {
                // The size before the push is this row's index, which is later looked up among the
                // new rows.
                if (w->hasFocus())
                    focused = old.size();
                old.push_back(w);
            }
            // takeAt() hands over the layout item, which has to be deleted here; the widget it
            // pointed to lives on as a child of this menu.
            delete item;
        }
        QList<SolvaneMenuItem *> rows;
        for (const VariableMenuRow &row : variableMenuRowsFor(m_variable, value, held, loading, failed)) {
            std::function<void()> tap;
            if (row.writes)
                tap = [this, next = *row.writes] { pick(next); };
            auto *item = new SolvaneMenuItem(row.label, row.selected, std::move(tap), this);
            layout->addWidget(item);
            if (isVisible())
                item->show(); // now, not on the layout's next turn: it may take the focus below
            rows.push_back(item);
        }
        // The row that had the focus hands it to the row in its place before
        // it goes: focus left to find its own way would leave the menu, and
        // Escape and the arrows with it.
        if (focused >= 0)
            focusRowNear(rows, focused);
        for (QWidget *w : std::as_const(old)) {
            // deleteLater() waits for the event loop, so without hiding the old rows would still
            // show beside the new ones until then.
            w->hide();
            w->deleteLater();
        }
        updateGeometry();
    }

    // Prefers the row at the same index, then the first one that can be activated, then the menu
    // itself. With the focus on index 4 and only three rows now, the first activatable row gets
    // it.
    void focusRowNear(const QList<SolvaneMenuItem *> &rows, qsizetype at)
    {
        QWidget *target = nullptr;
        if (at < rows.size() && rows[at]->isActivatable())
            target = rows[at];
        for (qsizetype i = 0; !target && i < rows.size(); ++i)
            if (rows[i]->isActivatable())
                target = rows[i];
        if (!target)
            target = m_menu;
        if (target)
            target->setFocus(Qt::OtherFocusReason);
    }

    void pick(const QString &next)
    {
        // Writing the variable runs listeners that may destroy this widget, so no member is
        // touched afterwards until the guard has been checked. The row that owns `next` outlasts
        // the write because rebuilds are queued.
        QPointer<VariableMenuContent> self(this);
        m_container.notifier(variableStateProvider(m_key)).setVariable(m_variable.name, next);
        if (self && m_menu && !variableMenuStaysOpen(m_variable))
            m_menu->pop(next);
    }

    reactive::Container &m_container;
    DashboardKey m_key;
    TemplateVariable m_variable;
    QPointer<SolvaneMenu> m_menu;
    bool m_pending = false;
};

} // namespace

// Without a dashboard the list is empty, which leaves the bar without chips.
std::vector<TemplateVariable> pickableVariables(const Dashboard *dashboard)
{
    std::vector<TemplateVariable> out;
    if (!dashboard)
        return out;
    for (const TemplateVariable &v : dashboard->templating)
        if (v.type != QLatin1String("constant"))
            out.push_back(v);
    return out;
}

QString variableValueLabel(const QString &value)
{
    if (value == kAll || value.isEmpty())
        return QStringLiteral("All");
    const QStringList items = nonEmptyItems(value);
    switch (items.size()) {
    // Reached by a text made of commas only, which is neither empty nor the all text.
    case 0:
        return QStringLiteral("All");
    case 1:
        return items.front();
    case 2:
        return items.join(QStringLiteral(", "));
    default:
        // From three items on only the count is shown: "a,b,c" reads "3 selected".
        return QStringLiteral("%1 selected").arg(items.size());
    }
}

VariableSelection variableSelectionOf(const QString &value)
{
    if (value == kAll || value.isEmpty())
        return {true, {}};
    return {false, nonEmptyItems(value)};
}

bool variableMenuStaysOpen(const TemplateVariable &variable)
{
    return variable.multi || variable.includeAll;
}

// Picking "a" on "a,b" leaves "b", and picking "b" then leaves nothing, which becomes the all
// text. From the all text, picking "a" gives just "a", because all reads as an empty chosen list.
// Added values go to the end, so the text keeps the order of picking, not that of the options.
QString toggledVariableValue(const TemplateVariable &variable, const QString &option, const QString &value)
{
    if (!variableMenuStaysOpen(variable))
        return option;
    QStringList selected = variableSelectionOf(value).selected;
    if (selected.contains(option))
        selected.removeAll(option);
    else
        selected.append(option);
    return selected.isEmpty() ? kAll : selected.join(QLatin1Char(','));
}

// Each option row carries the complete text that a tap on it writes, worked out from the current
// value; the rows therefore go stale with every change of selection and must be rebuilt.
std::vector<VariableMenuRow> variableMenuRowsFor(const TemplateVariable &variable, const QString &value,
                                                 const std::optional<QStringList> &options, bool loading,
                                                 bool failed)
{
    const VariableSelection selection = variableSelectionOf(value);
    std::vector<VariableMenuRow> rows;
    if (variable.includeAll)
        rows.push_back({QStringLiteral("All"), selection.all, kAll});
    // A missing list and an empty one are treated alike. Options still held during a reload or
    // after an error stay listed, and no status row is added.
    const bool none = !options || options->isEmpty();
    if (options)
        for (const QString &option : *options)
            rows.push_back(
                {option, selection.selected.contains(option), toggledVariableValue(variable, option, value)});
    if (none && loading)
        rows.push_back({QStringLiteral("Loading…"), false, std::nullopt});
    else if (none && failed)
        rows.push_back({QStringLiteral("Options unavailable"), false, std::nullopt});
    return rows;
}

// ---- the chip ---------------------------------------------------------------

VariablePicker::VariablePicker(reactive::Container &container, DashboardKey key, TemplateVariable variable,
                               QWidget *parent)
    : SolvaneControl(parent), m_container(container), m_key(std::move(key)), m_variable(std::move(variable))
{
    setObjectName(QStringLiteral("variable-picker-") + m_variable.name);
    setAccessibleRole(this, QAccessible::ButtonMenu);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setRingRadius(elevation().radiusChip);
    // The base control calls this on activation, so openMenu() needs its own check against a
    // second menu.
    setOnActivate([this] { openMenu(); });
    reactive::listen(
        container, variableStateProvider(m_key), this,
        [this](const VariableValues &values) {
            setValue(valueOf(values, m_variable.name).value_or(QString()));
        },
        true);
    // Watched so the options start loading as soon as the chip shows.
    reactive::listen(
        container, variableOptionsProvider(VariableKey{m_key.siteId, m_key.uid, m_variable.name}), this,
        [](const auto &) {}, true);
    // The value is compared with itself here, so nothing is resized or repainted, but the chip
    // gets its accessible name even if the stored value is empty.
    setValue(m_value);
}

void VariablePicker::setValue(const QString &value)
{
    const bool changed = value != m_value;
    m_value = value;
    // Set on every call, before the change check matters; the spoken name has to follow the label,
    // which derives from m_value, so m_value is assigned first.
    setAccessibleName(m_variable.name + QStringLiteral(": ") + label());
    if (changed) {
        updateGeometry();
        update();
    }
}

void VariablePicker::openMenu()
{
    // A menu that is already closing does not block a new one.
    if (m_menu && !m_menu->isClosing())
        return;
    reactive::Container &container = m_container;
    const DashboardKey key = m_key;
    const TemplateVariable variable = m_variable;
    // The builder holds its own copies of key and variable instead of reaching through the chip.
    // The container is held by reference and must outlive the menu.
    m_menu = SolvaneMenu::open(this, [&container, key, variable](SolvaneMenu &menu) -> QWidget * {
        return new VariableMenuContent(container, key, variable, menu);
    });
}

SolvaneMenu *VariablePicker::menu() const
{
    return m_menu;
}

QSize VariablePicker::sizeHint() const
{
    const double scale = TextScale::of(this);
    const VorantisTypography &t = typography();
    const double name = textWidth(nameStyle(t), m_variable.name + QLatin1Char(':'), scale);
    // A long label asks for at most 180, so one wide selection cannot stretch the chip without
    // limit.
    const double value = std::min(kLabelMaxWidth, textWidth(valueStyle(t), label(), scale));
    const VorantisSpacing &s = spacing();
    // The same sum as in paintEvent(), from left padding to right padding, rounded up so that the
    // label does not lose a fraction of a pixel.
    const double w = s.md + name + kNameGap + value + s.xs + kVariableIcon + s.md;
    return QSize(int(std::ceil(w)), int(std::ceil(spacing().minTapTarget)));
}

void VariablePicker::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const VorantisColors &c = colors();
    const VorantisTypography &t = typography();
    const double scale = TextScale::of(this);
    // The half-pixel inset keeps a thin outline inside the widget and on pixel centres.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // The pressed tint shows only while the pointer is over the chip; otherwise the fill is an
    // invalid colour.
    const QColor fill = isHovered() ? withAlpha(c.textPrimary, isPressed() ? 0.12 : 0.06) : QColor();
    paintRoundedBox(p, box, elevation().radiusChip, fill, c.hairline, elevation().hairlineWidth);

    const double pad = spacing().md;
    double x = pad;
    // The text ends here, leaving room for the gap, the icon and the right padding. The name is
    // laid out first, so a chip that is too narrow shortens the label before the name.
    const double right = width() - pad - kVariableIcon - spacing().xs;
    const double h = height();
    x += paintTextLine(p, QRectF(x, 0, std::max(0.0, right - x), h), nameStyle(t),
                       m_variable.name + QLatin1Char(':'), c.textSecondary, Qt::AlignLeft | Qt::AlignVCenter,
                       scale);
    x += kNameGap;
    const double labelWidth = std::clamp(right - x, 0.0, kLabelMaxWidth);
    paintTextLine(p, QRectF(x, 0, labelWidth, h), valueStyle(t), label(), c.textPrimary,
                  Qt::AlignLeft | Qt::AlignVCenter, scale);
    icons::paintIcon(p, QRectF(width() - pad - kVariableIcon, (h - kVariableIcon) / 2, kVariableIcon, kVariableIcon), icons::chevronDown,
                     kVariableIcon, c.textSecondary);
}

void VariablePicker::appearanceChanged()
{
    // A new typography changes the text widths, so the bar has to ask for the size again, not just
    // repaint.
    updateGeometry();
    SolvaneControl::appearanceChanged();
}

// ---- the bar ----------------------------------------------------------------

DashboardVariableBar::DashboardVariableBar(reactive::Container &container, DashboardKey key, QWidget *parent)
    : ThemedWidget(parent), m_container(container), m_key(std::move(key))
{
    setObjectName(QStringLiteral("dashboard-variable-bar"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    reactive::listen(
        container, dashboardProvider(m_key), this,
        [this](const reactive::AsyncValue<CachedData<Dashboard>> &dashboard) {
            const CachedData<Dashboard> *held = dashboard.valueOrNull();
            setVariables(pickableVariables(held ? &held->value : nullptr));
        },
        true);
}

void DashboardVariableBar::setVariables(const std::vector<TemplateVariable> &variables)
{
    // An unchanged list keeps the chips, and with them their focus and any open menu, when the
    // dashboard is merely loaded again.
    if (variables == m_variables && m_pickers.size() == qsizetype(variables.size()))
        return;
    m_variables = variables;
    for (VariablePicker *picker : std::as_const(m_pickers))
        delete picker;
    // The list holds deleted pointers until this line, so nothing that walks m_pickers may run
    // before it.
    m_pickers.clear();
    for (const TemplateVariable &v : m_variables) {
        auto *picker = new VariablePicker(m_container, m_key, v, this);
        // A child added to a parent that is already visible stays hidden until it is shown
        // explicitly.
        picker->show();
        m_pickers.append(picker);
    }
    updateGeometry();
    place();
}

QSize DashboardVariableBar::sizeHint() const
{
    if (m_pickers.isEmpty())
        return QSize(0, 0);
    QList<QSizeF> sizes;
    for (VariablePicker *picker : m_pickers)
        sizes.append(QSizeF(picker->sizeHint()));
    // The huge width puts all chips on one line: the preferred size is the unwrapped one.
    const WrapLayout one = wrapLayout(sizes, 1e9, spacing().xs, kLineGap, false);
    return one.size.toSize();
}

QSize DashboardVariableBar::minimumSizeHint() const
{
    if (m_pickers.isEmpty())
        return QSize(0, 0);
    int w = 0;
    for (VariablePicker *picker : m_pickers)
        w = std::max(w, picker->sizeHint().width());
    // As narrow as the widest chip, with the height that wrapping at that width needs. Chips 120
    // and 90 wide ask for a width of 120.
    return QSize(w, heightForWidth(w));
}

// Uses the same sizes and gaps as place(), so the height reserved by the parent's layout holds all
// the lines.
int DashboardVariableBar::heightForWidth(int width) const
{
    if (m_pickers.isEmpty())
        return 0;
    QList<QSizeF> sizes;
    for (VariablePicker *picker : m_pickers)
        sizes.append(QSizeF(picker->sizeHint()));
    return int(std::ceil(wrapLayout(sizes, width, spacing().xs, kLineGap, false).size.height()));
}

void DashboardVariableBar::resizeEvent(QResizeEvent *)
{
    place();
}

bool DashboardVariableBar::event(QEvent *e)
{
    // A chip whose selection changed wants another width.
    if (e->type() == QEvent::LayoutRequest) {
        // The bar has no layout of its own, so Qt posts the chips' updateGeometry() to it as this
        // event, and it must both pass the new size on and move the chips.
        updateGeometry();
        place();
    }
    return ThemedWidget::event(e);
}

void DashboardVariableBar::place()
{
    QList<QSizeF> sizes;
    for (VariablePicker *picker : std::as_const(m_pickers))
        sizes.append(QSizeF(picker->sizeHint()));
    // The rectangles come back in the order of the sizes, so index i belongs to chip i. The width
    // is kept at 1 or more for a bar that has not been sized yet.
    const WrapLayout wrap = wrapLayout(sizes, std::max(1, width()), spacing().xs, kLineGap, false);
    for (qsizetype i = 0; i < m_pickers.size(); ++i)
        m_pickers[i]->setGeometry(wrap.rects[i].toAlignedRect());
}

} // namespace vo

#include "moc_dashboard_variable_bar.cpp"
