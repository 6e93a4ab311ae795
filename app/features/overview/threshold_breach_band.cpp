/*
 * Decides which unwatched breaches to show and keeps the band's widgets matched to that decision.
 * The free functions turn alarm conditions into a plan and into row or card content, without
 * touching the band. rebuild() reads the providers, makes or reuses an item per plan entry, finds
 * the items that went and hands the ordered list to the resort. Provider changes, form factor,
 * appearance, the disclosure and a finished leaving entry all lead back to it. Its steps share
 * State and depend on their order: entryFor() needs the previous pass's live items, noteLeaving()
 * its `previous` map, and showEntries() then replaces the live map.
 */
#include "app/features/overview/threshold_breach_band.h"

#include "app/design_system/art/equipment_art.h"
#include "app/design_system/components/controls/flip_resort.h"
#include "app/design_system/formats/solvane_clock.h"
#include "app/design_system/formats/solvane_formats.h"
#include "app/design_system/theme/theme_access.h"
#include "app/design_system/theme/ui_context.h"
#include "app/features/alerts/alert_provider.h"
#include "app/features/overview/breach_inspector.h"
#include "app/features/overview/threshold_breach_band_widgets.h"
#include "lib/async/spawn.h"
#include "lib/reactive/widget_subscription.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

namespace vo::overview {

// ---- the plan -------------------------------------------------------------

int hiddenWarningCount(int warnings, bool expanded)
{
    if (expanded)
        return 0;
    // Five warnings give 5 - 3 = 2 hidden, and two give -1, which is clamped to 0. The inner max
    // keeps the upper bound from dropping below the lower one, which std::clamp requires, should
    // the count be negative.
    return std::clamp(warnings - kCollapsedWarningRows, 0, std::max(0, warnings));
}

std::optional<QString> breachDisclosureText(int warnings, bool expanded)
{
    const int hidden = hiddenWarningCount(warnings, expanded);
    if (hidden > 0)
        return QStringLiteral("SHOW ") + QString::number(hidden) + QStringLiteral(" MORE");
    // With three warnings or fewer, collapsing would hide nothing, so an expanded band of three
    // gets no disclosure while one of four gets "SHOW FEWER".
    if (expanded && warnings > kCollapsedWarningRows)
        return QStringLiteral("SHOW FEWER");
    return std::nullopt;
}

// The key depends on the panel id alone, so a breach keeps its identity across rebuilds even when
// it changes between row and card.
QString breachKey(qint64 panelId)
{
    return QStringLiteral("breach-") + QString::number(panelId);
}

// Sorts the breaches into critical ones and warnings, keeping the incoming order within both
// groups. That order matters: the first critical row is the candidate for the card, and the first
// warnings are the ones that stay visible.
BreachBandPlan breachBandPlanFor(const AlarmConditions &conditions, bool expanded)
{
    BreachBandPlan plan;
    std::vector<AlarmConditionRow> critical;
    std::vector<AlarmConditionRow> warnings;
    for (AlarmConditionRow &row : conditions.unmatchedPanelBreaches()) {
        // The key and the tap action both need a panel id, so a row without a panel is dropped and
        // is not counted in `unwatched` either.
        if (!row.panel)
            continue;
        (row.critical ? critical : warnings).push_back(std::move(row));
    }
    // Both counts are taken before anything is hidden, so the explainer's number does not change
    // when the disclosure is toggled.
    plan.unwatched = int(critical.size() + warnings.size());
    plan.warnings = int(warnings.size());

    // The alarm band holds a critical entry when a critical breach has its
    // alert or a critical alert joined no panel; then nothing is promoted here.
    bool alarmBandCritical = !conditions.unmatchedCritical.empty();
    for (const AlarmConditionRow &row : conditions.criticalPanelBreaches())
        alarmBandCritical = alarmBandCritical || row.joined.has_value();

    plan.hidden = hiddenWarningCount(plan.warnings, expanded);
    // Five collapsed warnings leave three visible: indices 0 to 2 become entries below, and 3 and
    // 4 go to `hiddenKeys`.
    const int visibleWarnings = plan.warnings - plan.hidden;
    for (std::size_t i = 0; i < critical.size(); ++i) {
        const qint64 id = critical[i].panel->id;
        // Critical breaches are not subject to the collapse limit. With two of them and no
        // critical entry in the alarm band, the first becomes the card and the second a plain row.
        plan.entries.push_back({breachKey(id), id, i == 0 && !alarmBandCritical, critical[i]});
    }
    for (int i = 0; i < plan.warnings; ++i) {
        const qint64 id = warnings[std::size_t(i)].panel->id;
        // The keys of the hidden warnings are recorded so that noteLeaving() can tell a folded
        // warning from a breach that has ended.
        if (i < visibleWarnings)
            plan.entries.push_back({breachKey(id), id, false, warnings[std::size_t(i)]});
        else
            plan.hiddenKeys << breachKey(id);
    }
    plan.disclosure = breachDisclosureText(plan.warnings, expanded);
    return plan;
}

namespace {

QString titleOf(const AlarmConditionRow &row)
{
    const QString title = row.panel ? row.panel->title : QString();
    return title.isEmpty() ? QStringLiteral("Equipment") : title;
}

// Keeps the newest `count` samples in their order: 75 samples cut to 60 lose the first 15. The
// early return also keeps the subtraction below from reaching before the start of the vector.
std::vector<double> lastSamples(const std::vector<double> &samples, std::size_t count)
{
    if (samples.size() <= count)
        return samples;
    return std::vector<double>(samples.end() - std::ptrdiff_t(count), samples.end());
}

// Figures shared by the row and the card. The defaults are what a breach without a reading shows:
// a dash, no limit and an empty series.
struct BreachFigures {
    QString valueText = QStringLiteral("—");
    std::optional<QString> limitText;
    BreachDirection direction = BreachDirection::above;
    std::vector<double> series;
    std::optional<double> limit;
    std::optional<int> breachIndex;
};

// The caller chooses the boundary: rows pass the one from boundaryInfoFor(), the card the one from
// breachInfoFor(). Without a boundary the value is still formatted, but the limit text, the limit
// and the breach index stay unset.
BreachFigures figuresOf(const PanelReading *reading, const std::optional<BreachInfo> &boundary)
{
    BreachFigures f;
    if (!reading)
        return f;
    f.series = lastSamples(reading->samples, kBandSeriesSamples);
    f.valueText = ReadingComparison::comparedValueText(*reading, boundary ? std::optional(boundary->limit)
                                                                          : std::nullopt);
    f.direction = ReadingComparison::breachDirection(*reading, boundary);
    if (boundary) {
        f.limitText = ReadingComparison::comparedLimitText(*reading, boundary->limit);
        f.limit = boundary->limit;
        // The search runs on the trimmed series because that is the one drawn. An index into the
        // full samples would be off by the number cut away, 15 in the case of 75 samples.
        f.breachIndex = breachIndexFor(f.series, *boundary);
    }
    return f;
}

} // namespace

// A missing limit stays unset in a row, whereas the card replaces it with a dash.
BreachRowContent breachRowContentFor(const AlarmConditionRow &row)
{
    const PanelReading *reading = row.reading.get();
    BreachFigures f = figuresOf(reading, reading ? boundaryInfoFor(*reading) : std::nullopt);
    BreachRowContent c;
    c.title = titleOf(row);
    c.valueText = f.valueText;
    c.limitText = f.limitText;
    c.direction = f.direction;
    c.warning = !row.critical;
    c.series = std::move(f.series);
    c.limit = f.limit;
    c.breachIndex = f.breachIndex;
    return c;
}

EquipmentAlarmCardContent promotedCardContentFor(const AlarmConditionRow &row)
{
    const PanelReading *reading = row.reading.get();
    BreachFigures f = figuresOf(reading, reading ? breachInfoFor(*reading) : std::nullopt);
    EquipmentAlarmCardContent c;
    c.equipmentName = titleOf(row);
    c.valueText = f.valueText;
    c.limitText = f.limitText.value_or(QStringLiteral("—"));
    c.sinceText = QStringLiteral("—"); // no alert rule time-stamps the breach
    c.direction = f.direction;
    c.series = std::move(f.series);
    // Not-a-number stands for a missing limit here, since zero could pass for a real one.
    c.limit = f.limit.value_or(std::numeric_limits<double>::quiet_NaN());
    c.breachIndex = f.breachIndex;
    // No alert stands behind this card, so its lifecycle is a fixed value rather than one taken
    // from the row, and the label names the missing rule instead.
    c.lifecycle = AlarmLifecycle::unacked;
    c.art = EquipmentArt::resolve(c.equipmentName);
    c.scale = AlarmCardScale::standard;
    c.chipLabel = QStringLiteral("BREACH");
    c.lifecycleLabel = QStringLiteral("NO ALERT RULE");
    c.erupt = false;
    c.layout = AlarmCardLayout::stacked;
    return c;
}

// ---- the band -------------------------------------------------------------

struct ThresholdBreachBand::State {
    // What the last pass showed under a key: its kind, its widget and its place in the plan. The
    // pointer is guarded, so a widget deleted in the meantime reads as null.
    struct Held {
        bool card = false;
        QPointer<QWidget> item;
        int index = 0;
    };
    QSet<QString> previousKeys;
    // Cleared at the end of the first full pass; until then there is nothing on screen that could
    // leave.
    bool firstBuild = true;
    QHash<QString, Held> previous;
    // Entries that are out of the plan but still on screen, with the place they had. A key stays
    // here until its leaving widget reports back, its breach returns or its widget is gone.
    QHash<QString, Held> leaving;
    QHash<QString, QPointer<LeavingEntry>> leavingWidgets;
    // The items of the last pass, from which entryFor() takes the ones to reuse.
    QHash<QString, QPointer<BreachBandItem>> live;
    QHash<QString, BreachBandItem *> built; // the entries of the build under way

    QVBoxLayout *outer = nullptr;
    OutlineFrame *frame = nullptr;
    BreachExplainer *explainer = nullptr;
    QWidget *explainerColumn = nullptr;
    HairlineRule *columnRule = nullptr;
    HairlineRule *rule = nullptr;
    QWidget *items = nullptr;
    FlipResort *resort = nullptr;
    AmberDisclosure *disclosure = nullptr;
    // How many children at the front of the resort's list are cards. The grid builder reads it to
    // tell cards from rows.
    int cardCount = 0;
    // The form factor the current layouts were made for; an empty value makes the next full pass
    // run arrange().
    std::optional<SolvaneFormFactor> arrangedFor;
    // While set, the size functions report zero, so the band takes no room in its parent's layout.
    bool empty = true;
};

// The lasting widgets are made once here. The frame and the explainer column get no layout yet, as
// arrange() makes those for the form factor in use.
ThresholdBreachBand::ThresholdBreachBand(reactive::Container &container, SolvaneFormFactor formFactor,
                                         std::function<void(const QString &)> go, QWidget *parent)
    : ThemedWidget(parent), m_container(container), m_formFactor(formFactor), m_go(std::move(go)),
      m_state(std::make_unique<State>())
{
    setObjectName(QStringLiteral("threshold-breach-band"));
    State &s = *m_state;
    s.outer = new QVBoxLayout(this);
    s.outer->setContentsMargins(0, 0, 0, 0);
    s.frame = new OutlineFrame(this);
    s.outer->addWidget(s.frame);

    s.explainerColumn = new QWidget(s.frame);
    s.explainer = new BreachExplainer(s.explainerColumn);
    s.columnRule = new HairlineRule(Qt::Vertical, s.explainerColumn);
    s.rule = new HairlineRule(Qt::Horizontal, s.frame);
    s.items = new QWidget(s.frame);
    auto *itemsColumn = new QVBoxLayout(s.items);
    itemsColumn->setContentsMargins(0, 0, 0, 0);
    itemsColumn->setSpacing(0);
    s.resort = new FlipResort(s.items);
    s.disclosure = new AmberDisclosure(s.items);
    s.disclosure->setOnActivate([this] { toggleDisclosure(); });
    itemsColumn->addWidget(s.resort);
    itemsColumn->addWidget(s.disclosure, 0, Qt::AlignLeft);
    s.resort->setBuilder([this](QWidget *host, const QList<QWidget *> &items) {
        // A widget holds one layout at a time, so the old one has to go before the new grid can be
        // installed. Deleting a layout leaves the widgets it managed alive.
        delete host->layout();
        auto *grid = new QGridLayout(host);
        grid->setContentsMargins(0, 0, 0, 0);
        // The gap under an entry is part of the entry itself, as a bottom margin of
        // BreachBandItem, so the grid adds none.
        grid->setVerticalSpacing(0);
        grid->setHorizontalSpacing(int(spacing().sm));
        const bool twoUp = m_formFactor != SolvaneFormFactor::compact;
        const int columns = twoUp ? 2 : 1;
        for (int c = 0; c < columns; ++c)
            grid->setColumnStretch(c, 1);
        int line = 0;
        int col = 0;
        for (int i = 0; i < items.size(); ++i) {
            QWidget *item = items[i];
            // Ignoring the width hint lets the column stretches alone divide the width, so a long
            // title cannot widen its column. The height still follows from the width an item gets.
            QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            policy.setHeightForWidth(true);
            item->setSizePolicy(policy);
            if (i < m_state->cardCount) {
                grid->addWidget(item, line++, 0, 1, columns);
                continue;
            }
            grid->addWidget(item, line, col);
            if (++col == columns) {
                col = 0;
                ++line;
            }
        }
    });

    // The new value is ignored because rebuild() reads the providers itself, which lets one
    // generic lambda serve three providers of different types.
    auto changed = [this](const auto &) { rebuild(); };
    reactive::listen(m_container, overviewSnapshotProvider, this, changed);
    reactive::listen(m_container, alerts::activeAlertsProvider, this, changed);
    reactive::listen(m_container, alarmConditionsProvider, this, changed);
    rebuild();
}

// Defined here because the unique_ptr needs the complete State type to delete it, and the header
// only declares that type.
ThresholdBreachBand::~ThresholdBreachBand() = default;

void ThresholdBreachBand::setFormFactor(SolvaneFormFactor formFactor)
{
    if (formFactor == m_formFactor)
        return;
    m_formFactor = formFactor;
    rebuild();
}

// Strips the prefix given in showEntries(): "band-breach-7" becomes "breach-7" and
// "band-leaving-breach-7" becomes "leaving-breach-7".
QStringList ThresholdBreachBand::displayKeys() const
{
    QStringList out;
    for (const QString &key : m_state->resort->keys())
        out << key.mid(QStringLiteral("band-").size());
    return out;
}

// Gives null for an unknown key, for an entry that is leaving and for an item already deleted.
QWidget *ThresholdBreachBand::entry(const QString &key) const
{
    const auto it = m_state->live.constFind(key);
    return it != m_state->live.cend() && *it ? (*it)->inner() : nullptr;
}

DashedOutlinePainter ThresholdBreachBand::outlinePainter() const
{
    return m_state->frame->outlinePainter();
}

void ThresholdBreachBand::toggleDisclosure()
{
    m_expanded = !m_expanded;
    rebuild();
}

void ThresholdBreachBand::openInspector(qint64 panelId)
{
    async::spawn(showBreachInspector(this, m_container, panelId, m_go), QStringLiteral("breach-inspector"));
}

// One entry of the plan: an existing widget is kept while its kind stays.
BreachBandItem *ThresholdBreachBand::entryFor(const BreachBandPlan::Entry &e,
                                              const OverviewSnapshot *snapshot)
{
    // Null both for a new key and for an item deleted since the last pass; either way a new widget
    // is made below.
    BreachBandItem *item = m_state->live.value(e.key);
    if (item && item->isCard() != e.card)
        item = nullptr; // the resort deletes the old one
    // The id is copied for the tap action, since `e` belongs to a plan that ends with the current
    // rebuild while the action lives on in the widget.
    const qint64 panelId = e.panelId;
    auto onTap = [self = QPointer<ThresholdBreachBand>(this), panelId] {
        if (self)
            self->openInspector(panelId);
    };
    // A reading that no longer arrives says how old it is.
    std::optional<QString> staleText;
    if (const std::optional<QDateTime> at = snapshot ? snapshot->staleAtFor(panelId) : std::nullopt)
        staleText =
            QStringLiteral("Data from ") + SolvaneFormats::stampShort(*at, SolvaneClock::clockOf(this).now());
    if (e.card) {
        EquipmentAlarmCardContent content = promotedCardContentFor(e.row);
        content.onTap = onTap;
        content.staleText = staleText;
        // One fitted ornament per type and pixel ratio, made once.
        static QHash<QPair<int, qreal>, QImage> ornaments;
        // The pixel ratio is part of the key, so a band moved from a screen of ratio 1 to one of
        // ratio 2 gets a second image at its next rebuild instead of a scaled first one.
        const QPair<int, qreal> ornamentKey(int(content.art), devicePixelRatioF());
        if (!ornaments.contains(ornamentKey))
            ornaments.insert(ornamentKey,
                             EquipmentOrnaments::of(content.art, QSizeF(128, 128), ornamentKey.second));
        content.ornament = ornaments.value(ornamentKey);
        if (item) {
            // The cast rests on the kind check at the top: an item that is still set here has the
            // same kind as the entry, so its inner widget is a card.
            static_cast<EquipmentAlarmCard *>(item->inner())->setContent(std::move(content));
        } else {
            // The item starts without a parent and reaches the resort through showEntries(). The
            // inner widget is its child and is deleted with it.
            item = new BreachBandItem(e.key, true, nullptr);
            item->setInner(new EquipmentAlarmCard(std::move(content), item));
        }
    } else {
        BreachRowContent content = breachRowContentFor(e.row);
        content.onTap = onTap;
        content.staleText = staleText;
        if (item) {
            static_cast<BreachRow *>(item->inner())->setContent(std::move(content));
        } else {
            item = new BreachBandItem(e.key, false, nullptr);
            item->setInner(new BreachRow(std::move(content), item));
        }
    }
    return item;
}

// Must run after `built` is filled and before `previous` is overwritten, because it compares the
// two to find what went.
void ThresholdBreachBand::noteLeaving(const BreachBandPlan &plan, bool animate)
{
    State &s = *m_state;
    // Entries that went: they leave with an animation unless the disclosure hid them.
    if (!s.firstBuild && animate) {
        for (const QString &key : std::as_const(s.previousKeys)) {
            // Skips keys that are still shown, have no remembered widget, are already leaving
            // (their first place is kept) or were folded away by the disclosure.
            if (s.built.contains(key) || !s.previous.contains(key) || s.leaving.contains(key) ||
                plan.hiddenKeys.contains(key))
                continue;
            s.leaving.insert(key, s.previous.value(key));
        }
    }
    for (auto it = s.leaving.begin(); it != s.leaving.end();) {
        // Runs even without animation. A breach that returns while leaving stops leaving, and it
        // already has a new item in `built`, because showEntries() took the old one out of `live`.
        if (s.built.contains(it.key()) || !it->item) {
            s.leavingWidgets.remove(it.key()); // the resort deletes its entry
            it = s.leaving.erase(it);
        } else {
            ++it;
        }
    }
}

// The display list: the entries, and the leaving ones at their former places;
// cards first, then rows.
void ThresholdBreachBand::showEntries(const BreachBandPlan &plan)
{
    State &s = *m_state;
    const QHash<QString, BreachBandItem *> &built = s.built;
    struct Shown {
        QString key;
        bool card;
        QWidget *widget;
    };
    std::vector<Shown> display;
    for (const auto &e : plan.entries)
        display.push_back({QStringLiteral("band-") + e.key, e.card, built.value(e.key)});
    std::vector<std::pair<QString, State::Held>> leaving;
    for (auto it = s.leaving.cbegin(); it != s.leaving.cend(); ++it)
        leaving.emplace_back(it.key(), it.value());
    // The hash has no useful order, so the leaving entries are sorted by former place and inserted
    // from low to high. If B and C leave A, B, C, D, then B goes in at 1 and C at 2, restoring the
    // old order; starting with C would give A, B, D, C.
    std::stable_sort(leaving.begin(), leaving.end(),
                     [](const auto &a, const auto &b) { return a.second.index < b.second.index; });
    for (const auto &[key, held] : leaving) {
        LeavingEntry *entry = s.leavingWidgets.value(key);
        if (!entry) {
            const QString leavingKey = key;
            // The wrapper is made once per departure and kept, so rebuilds in between pass on the
            // same widget. `held.item` is set at this point, since noteLeaving() has just dropped
            // the entries whose widget was gone.
            entry = new LeavingEntry(held.item, [self = QPointer<ThresholdBreachBand>(this), leavingKey] {
                // Not from inside the entry's own callback: the rebuild deletes it.
                QMetaObject::invokeMethod(
                    self.data(),
                    [self, leavingKey] {
                        if (!self)
                            return;
                        self->m_state->leaving.remove(leavingKey);
                        self->m_state->leavingWidgets.remove(leavingKey);
                        self->rebuild();
                    },
                    Qt::QueuedConnection);
            });
            entry->setObjectName(QStringLiteral("leaving-") + key);
            // A leaving entry takes no taps.
            for (QWidget *w : {held.item.data(), static_cast<BreachBandItem *>(held.item.data())->inner()})
                if (w) {
                    w->setAttribute(Qt::WA_TransparentForMouseEvents);
                    w->setFocusPolicy(Qt::NoFocus);
                }
            s.leavingWidgets.insert(key, entry);
            s.live.remove(key);
        }
        // The list may be shorter than it was: a former place of 4 in a list of two entries
        // becomes 2, the end.
        const std::size_t at =
            std::clamp<std::size_t>(std::size_t(std::max(0, held.index)), 0, display.size());
        // A prefix of its own makes the wrapper a different child to the resort than the item it
        // stands in for.
        display.insert(display.begin() + std::ptrdiff_t(at),
                       Shown{QStringLiteral("band-leaving-") + key, held.card, entry});
    }

    // Cards first, then rows, each in display order.
    QList<FlipResortChild> children;
    int cards = 0;
    for (const Shown &d : display)
        if (d.card) {
            children.push_back({d.key, d.widget});
            ++cards;
        }
    for (const Shown &d : display)
        if (!d.card)
            children.push_back({d.key, d.widget});
    // Has to be set before setChildren(), whose builder places the children by this count.
    s.cardCount = cards;

    // Replaces the old items with this pass's, so keys that left the plan can no longer be found
    // for reuse.
    s.live.clear();
    for (auto it = built.cbegin(); it != built.cend(); ++it)
        s.live.insert(it.key(), it.value());
    s.resort->setChildren(children);
}

// The explainer beside the entries on a large screen, above them elsewhere.
void ThresholdBreachBand::arrange()
{
    State &s = *m_state;
    // Both layouts are made anew, and a widget must lose its old layout before it takes another.
    // The child widgets survive and are added again below.
    delete s.frame->layout();
    delete s.explainerColumn->layout();
    const VorantisSpacing &sp = spacing();
    const int pad = int(sp.md);
    auto *explainerLine = new QHBoxLayout(s.explainerColumn);
    explainerLine->setContentsMargins(0, 0, 0, 0);
    explainerLine->setSpacing(0);
    explainerLine->addWidget(s.explainer, 1, Qt::AlignTop);
    if (m_formFactor == SolvaneFormFactor::large) {
        // The explainer in its own column, ruled off on the right.
        s.explainerColumn->setFixedWidth(int(sp.xs * 55));
        explainerLine->addSpacing(pad);
        explainerLine->addWidget(s.columnRule);
        s.columnRule->show();
        s.rule->hide();
        auto *row = new QHBoxLayout(s.frame);
        row->setContentsMargins(pad, pad, pad, pad);
        row->setSpacing(pad);
        row->addWidget(s.explainerColumn, 0);
        row->addWidget(s.items, 1, Qt::AlignTop);
    } else {
        // Undoes the fixed width of the large arrangement, which had set the minimum and the
        // maximum alike; without this the column would stay narrow after a change of form factor.
        s.explainerColumn->setMinimumWidth(0);
        s.explainerColumn->setMaximumWidth(QWIDGETSIZE_MAX);
        s.columnRule->hide();
        s.rule->show();
        auto *column = new QVBoxLayout(s.frame);
        column->setContentsMargins(pad, pad, pad, pad);
        column->setSpacing(int(sp.sm));
        column->addWidget(s.explainerColumn);
        column->addWidget(s.rule);
        column->addWidget(s.items);
    }
    s.arrangedFor = m_formFactor;
}

void ThresholdBreachBand::rebuild()
{
    State &s = *m_state;
    const OverviewSnapshotPtr snapshot = m_container.read(overviewSnapshotProvider);
    const bool alertsKnown = m_container.read(alerts::activeAlertsProvider).hasValue();
    // Nothing has been loaded yet, so the band stays hidden and returns before touching the entry
    // bookkeeping. Either source alone is enough to go on.
    if (!snapshot && !alertsKnown) {
        s.empty = true;
        s.frame->hide();
        s.outer->setContentsMargins(0, 0, 0, 0);
        updateGeometry();
        return;
    }
    const AlarmConditionsPtr conditions = m_container.read(alarmConditionsProvider);
    // Missing conditions count as an empty plan, so entries shown so far are treated as gone.
    const BreachBandPlan plan = conditions ? breachBandPlanFor(*conditions, m_expanded) : BreachBandPlan{};
    const bool animate = !UiContext::current().animationsDisabled();

    s.built.clear();
    for (const BreachBandPlan::Entry &e : plan.entries)
        s.built.insert(e.key, entryFor(e, snapshot.get()));
    noteLeaving(plan, animate);

    // From here on the current pass becomes the "previous" one. Doing this before noteLeaving()
    // would make every departure invisible to it.
    s.previousKeys = QSet<QString>(s.built.keyBegin(), s.built.keyEnd());
    s.firstBuild = false;
    s.previous.clear();
    for (int i = 0; i < int(plan.entries.size()); ++i) {
        const auto &e = plan.entries[std::size_t(i)];
        s.previous.insert(e.key, {e.card, s.built.value(e.key), i});
    }

    // A band whose last breach has ended stays up while that entry leaves: `unwatched` is 0 but
    // `leaving` still holds one key. The rebuild asked for by the leaving entry then hides it.
    s.empty = plan.unwatched == 0 && s.leaving.isEmpty();
    if (s.empty) {
        s.frame->hide();
        s.outer->setContentsMargins(0, 0, 0, 0);
    }

    // Also runs for an empty plan, so that the resort lets go of the entries it held.
    showEntries(plan);
    // These are plain pointers meant for one pass; the guarded copies in `live` and `previous` are
    // what outlasts it.
    s.built.clear();

    s.explainer->setCount(plan.unwatched);
    if (plan.disclosure) {
        s.disclosure->set(*plan.disclosure, m_expanded);
        s.disclosure->show();
    } else {
        s.disclosure->hide();
    }

    // The builder runs on every call, so the columns follow the form factor.
    if (s.arrangedFor != m_formFactor)
        arrange();

    if (!s.empty) {
        const VorantisSpacing &sp = spacing();
        s.outer->setContentsMargins(0, int(sp.sm), 0, int(sp.lg));
        s.frame->show();
    }
    updateGeometry();
}

// The band declares height-for-width at all times, so a layout asks here even while it is empty,
// and the zero has to be given here as well as in the size hints.
int ThresholdBreachBand::heightForWidth(int width) const
{
    if (m_state->empty)
        return 0;
    return layout()->totalHeightForWidth(width);
}

QSize ThresholdBreachBand::sizeHint() const
{
    if (m_state->empty)
        return {0, 0};
    return ThemedWidget::sizeHint();
}

QSize ThresholdBreachBand::minimumSizeHint() const
{
    if (m_state->empty)
        return {0, 0};
    return ThemedWidget::minimumSizeHint();
}

// The form factor has not changed, so the record of the last arrangement is cleared to make
// rebuild() apply the new spacing to the layouts.
void ThresholdBreachBand::appearanceChanged()
{
    // Gaps and sizes come from the appearance's tokens.
    m_state->arrangedFor.reset();
    rebuild();
    ThemedWidget::appearanceChanged();
}

} // namespace vo::overview

#include "moc_threshold_breach_band.cpp"
