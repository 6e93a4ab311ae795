/*
 * Decides what the wall board shows when something is critical, and builds the widgets for it.
 * boardBodyPlanFor sorts the promoted groups into cards and charts, picks the breach that erupts
 * and the group it belongs to, and chooses at most one of the two bands. Free functions turn alarm
 * rows and alerts into plain content for a large card or a compact row. EruptionCell joins these:
 * whenever its inputs or the clock change it refills its one card and creates the rows below it
 * anew. Its EruptionMemory outlives these rebuilds, so that the card erupts on the change to alarm
 * and not on later refreshes.
 */
#include "app/features/overview/board_eruption.h"

#include "app/core/config/freshness_clock.h"
#include "app/core/session/session_providers.h"
#include "app/design_system/art/equipment_art.h"
#include "app/design_system/formats/solvane_formats.h"
#include "app/design_system/theme/theme_access.h"
#include "app/features/alerts/alert_stamps.h"
#include "app/features/alerts/alert_timeline.h"
#include "app/features/overview/board_packing.h"
#include "app/features/overview/board_type_scale.h"
#include "app/features/overview/overview_snapshot.h"
#include "app/rendering/readings/reading_state.h"
#include "lib/reactive/reactive.h"
#include "lib/reactive/widget_subscription.h"

#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace vo::overview {

namespace {

constexpr std::size_t kSeriesLength = 60;
constexpr std::size_t kSupportingMetrics = 3;
const QSizeF kOrnamentSize{128, 128};
constexpr qreal kOrnamentDpr = 2;

const QString kEruptionNoValue = QStringLiteral("\u2014");

// Returns the newest samples, oldest first: of 75 samples the first 15 are skipped and 60 remain,
// while a shorter series is copied whole. No reading gives an empty series.
std::vector<double> lastSamples(const PanelReading *reading)
{
    if (!reading)
        return {};
    const std::vector<double> &s = reading->samples;
    const std::size_t from = s.size() > kSeriesLength ? s.size() - kSeriesLength : 0;
    return {s.begin() + std::ptrdiff_t(from), s.end()};
}

QString eruptionTitleOf(const AlarmConditionRow &row)
{
    const QString title = row.panel ? row.panel->title : QString();
    return title.isEmpty() ? QStringLiteral("Equipment") : title;
}

qint64 panelIdOf(const AlarmConditionRow &row)
{
    // The lowest qint64 serves as the id of a row without a panel, so rebuild() can look it up and
    // compare it without a separate case.
    return row.panel ? row.panel->id : std::numeric_limits<qint64>::min();
}

// The alert's start, when it is known (the epoch stands for an unknown one).
std::optional<QDateTime> knownStart(const alerts::Alert &alert)
{
    if (!alerts::isKnownTime(alert.startsAt))
        return std::nullopt;
    return alert.startsAt;
}

QString durationSince(const alerts::Alert &alert, const QDateTime &now)
{
    const auto start = knownStart(alert);
    if (!start || !now.isValid())
        return kEruptionNoValue;
    // A start later than now, as when two machines' clocks disagree, counts as zero and not as a
    // negative duration.
    const qint64 ms = std::max<qint64>(0, start->msecsTo(now));
    return SolvaneFormats::durationWord(SolvaneFormats::Duration(ms));
}

// The other panels of the erupting panel's equipment in the group, each with
// a reading; the first three.
std::vector<SupportingMetric> supportingMetricsOf(const Panel &erupting, const CcGroup &group,
                                                  const OverviewSnapshot *snapshot, const QColor &fallback)
{
    std::vector<SupportingMetric> out;
    if (!snapshot)
        return out;
    for (const Panel *p : equipmentPeersOf(group, erupting)) {
        // Counts the metrics already taken, not the peers visited: if the first peer has no
        // reading, the second, third and fourth can still fill the three places.
        if (out.size() == kSupportingMetrics)
            break;
        const PanelReading *r = snapshot->readingFor(p->id);
        if (!r)
            continue;
        // The fallback colour applies when the reading's own display colour cannot be parsed.
        out.push_back({p->title, r->displayText,
                       parseDisplayColor(r->color.value_or(QString())).value_or(fallback),
                       r->health == HealthLevel::alarm});
    }
    return out;
}

// "Data from …" for a reading that no longer arrives; none while it arrives.
std::optional<QString> staleTextOf(const OverviewSnapshot *snapshot, const AlarmConditionRow &row,
                                   const QDateTime &now)
{
    // A row without a reading gets no stale text even if the snapshot knows a time for its panel,
    // since there would be no value for that text to qualify.
    const std::optional<QDateTime> at =
        snapshot && row.panel && row.reading ? snapshot->staleAtFor(row.panel->id) : std::nullopt;
    if (!at)
        return std::nullopt;
    return QStringLiteral("Data from ") +
           SolvaneFormats::stampShort(*at, now.isValid() ? std::optional(now) : std::nullopt);
}

// The alert's acknowledgement on a compact row, without an Ack action, and its shelve.
void setAcknowledgement(AlarmRowCompactProps &row, const alerts::Alert &alert, const KnownPeople &people)
{
    row.acknowledged = alert.acknowledged;
    if (alert.acknowledged)
        row.ackAttribution =
            alerts::ackStamp(alert.ackAt, alert.ackBy, std::nullopt, SolvaneFormats::localZone(), people);
    // Shelving is independent of acknowledgement, so a row can carry both stamps.
    if (alert.shelvedUntil)
        row.statuses.push_back({alerts::shelvedStamp(*alert.shelvedUntil, alert.shelvedBy, std::nullopt,
                                                     SolvaneFormats::localZone(), people),
                                std::nullopt});
}

} // namespace

std::optional<AlarmConditionRow> eruptionRowOf(const AlarmConditions &conditions)
{
    // Both passes walk this one list. The first compares fingerprint and alert name together, so
    // an alert that shares just one of them with the worst alarm is not taken for it.
    const std::vector<AlarmConditionRow> breaches = conditions.criticalPanelBreaches();
    // The worst alarm, the one the headline names, when it stands on a panel.
    if (conditions.worst)
        for (const AlarmConditionRow &row : breaches)
            if (row.panel && row.joined && row.joined->fingerprint == conditions.worst->fingerprint &&
                row.joined->alertname == conditions.worst->alertname)
                return row;
    // Else a critical breach no alert rule watches; a shelved or muted alarm never erupts.
    for (const AlarmConditionRow &row : breaches)
        if (row.panel && row.reading && !row.joined)
            return row;
    // Critical rows may still exist here, for example one whose joined alert is not the worst.
    // There is no eruption then, and boardBodyPlanFor goes on to consider the bands.
    return std::nullopt;
}

CcGroupPtr eruptionGroupOf(const CcGroups &groups, const AlarmConditionRow &row)
{
    // A row without a panel belongs to no group. The caller still has its eruption row, so an
    // absent group does not mean that nothing is critical.
    if (!row.panel)
        return nullptr;
    for (const CcGroupPtr &g : groups) {
        if (!g)
            continue;
        for (const CcSlotPtr &slot : g->tileSlots())
            for (const Panel *p : panelsOf(*slot))
                if (p->id == row.panel->id)
                    return g;
    }
    return nullptr;
}

BoardBodyPlan boardBodyPlanFor(const CcGroups &promotedGroups, const AlarmConditions *conditions)
{
    BoardBodyPlan plan;
    for (const CcGroupPtr &g : promotedGroups) {
        if (!g)
            continue;
        // Charts are gathered from the full slot list and separately from the tiles, so a group
        // with both kinds contributes to both lists, and a group with charts alone gets no card.
        for (const CcSlotPtr &s : g->slotList)
            if (s->kind() == CcSlotKind::chart)
                plan.chartSlots.push_back(s);
        if (!g->tileSlots().empty())
            plan.cardGroups.push_back(g);
    }
    if (conditions)
        plan.eruptionRow = eruptionRowOf(*conditions);
    // Searching the card groups is enough: a match needs a tile, and groups without tiles were
    // left out above.
    if (plan.eruptionRow)
        plan.eruptionGroup = eruptionGroupOf(plan.cardGroups, *plan.eruptionRow);
    // Without conditions this is false, so a board whose alarms are not known yet can still show
    // its trend band.
    const bool unmatchedCritical = conditions && !conditions->unmatchedCritical.empty();
    // The two bands exclude each other. With no eruption, one unmatched critical alert and two
    // charts, the alarm band is set and the trend band is not; once the alert clears, it is the
    // other way round.
    plan.alarmBand = !plan.eruptionRow && unmatchedCritical;
    plan.trendBand = !plan.eruptionRow && !unmatchedCritical && !plan.chartSlots.empty();
    return plan;
}

bool EruptionMemory::eruptingNow(qint64 panelId) const
{
    const auto it = m_previous.find(panelId);
    // A panel not seen before does not erupt, so a board opened during a standing alarm shows the
    // card without the eruption. This looks at the earlier level alone; the caller asks about the
    // panel of its current eruption row.
    return it != m_previous.end() && it->second != HealthLevel::alarm;
}

void EruptionMemory::record(const OverviewSnapshot *snapshot)
{
    if (!snapshot)
        return;
    // Panels that are absent or have a null reading keep their last known level. One that was
    // normal, dropped out and came back in alarm therefore still counts as having turned.
    for (const auto &[id, reading] : snapshot->readings)
        if (reading)
            m_previous[id] = reading->health;
}

EquipmentAlarmCardContent eruptionCardContent(const AlarmConditionRow &row, const CcGroup &group,
                                              const OverviewSnapshot *snapshot, const QDateTime &now,
                                              bool erupt, std::function<void()> onDrill,
                                              const QColor &textPrimary, const KnownPeople &people)
{
    EquipmentAlarmCardContent c;
    const PanelReading *reading = row.reading.get();
    // The boundary is absent when there is no reading or breachInfoFor finds none. The limit text
    // then becomes a dash, and the chart gets neither a limit nor a breach index.
    const std::optional<BreachInfo> boundary = reading ? breachInfoFor(*reading) : std::nullopt;
    const QString rawTitle = row.panel ? row.panel->title : QString();

    c.equipmentName = rawTitle.isEmpty() ? QStringLiteral("Equipment") : rawTitle;
    if (row.awaitingReading) {
        // The alert said it first: no reading that says otherwise is shown.
        c.valueText = kEruptionNoValue;
        c.limitText = kEruptionNoValue;
        c.readingNote = QStringLiteral("Waiting for its reading");
    } else if (reading) {
        // The value is formatted with the limit at hand, if there is one, because the two are read
        // side by side on the card.
        c.valueText = ReadingComparison::comparedValueText(
            *reading, boundary ? std::optional<double>(boundary->limit) : std::nullopt);
        c.limitText = boundary ? ReadingComparison::comparedLimitText(*reading, boundary->limit) : kEruptionNoValue;
        c.direction = ReadingComparison::breachDirection(*reading, boundary);
        c.staleText = staleTextOf(snapshot, row, now);
    } else {
        c.valueText = kEruptionNoValue;
        c.limitText = kEruptionNoValue;
    }
    c.series = lastSamples(reading);
    if (boundary) {
        c.limit = boundary->limit;
        // The index is found in the shortened series, so it counts from the first of the at most
        // 60 samples kept and not from the start of the reading's history.
        c.breachIndex = breachIndexFor(c.series, *boundary);
    }
    // The onset comes from the joined alert. A breach without an alert rule has no known start and
    // shows a dash.
    const std::optional<QDateTime> onset = row.joined ? knownStart(*row.joined) : std::nullopt;
    c.sinceText = onset && now.isValid() ? SolvaneFormats::sinceLine(*onset, now) : kEruptionNoValue;
    if (row.panel)
        c.supportingMetrics = supportingMetricsOf(*row.panel, group, snapshot, textPrimary);
    // The wall shows whether someone has taken the alarm, but offers no Ack.
    if (row.joined && row.joined->acknowledged) {
        c.lifecycle = AlarmLifecycle::acked;
        c.ackAttribution =
            alerts::ackStamp(row.joined->ackAt, row.joined->ackBy, std::nullopt, SolvaneFormats::localZone(), people);
    } else {
        c.lifecycle = AlarmLifecycle::unacked;
    }
    // Resolved from the panel's own title and not from the name shown, so the generic word used
    // for an untitled panel does not influence the choice of art.
    const EquipmentType kind = EquipmentArt::resolve(rawTitle);
    c.art = kind;
    c.ornament = EquipmentOrnaments::of(kind, kOrnamentSize, kOrnamentDpr);
    c.scale = AlarmCardScale::board;
    c.chipLabel = row.joined ? QStringLiteral("ALARM") : QStringLiteral("BREACH");
    c.lifecycleLabel = row.joined ? QStringLiteral("UNACKNOWLEDGED") : QStringLiteral("NO ALERT RULE");
    c.erupt = erupt;
    c.onTap = std::move(onDrill);
    c.layout = AlarmCardLayout::stacked;
    return c;
}

BoardCompactRow compactRow(const AlarmConditionRow &row, const QDateTime &now, std::function<void()> onDrill,
                           const KnownPeople &people, const OverviewSnapshot *snapshot)
{
    // While the row awaits its reading, the age of an older one is left out, in line with the
    // dashes shown for its value.
    const std::optional<QString> staleText =
        row.awaitingReading ? std::nullopt : staleTextOf(snapshot, row, now);
    const QString title = eruptionTitleOf(row);
    const PanelReading *reading = row.reading.get();
    // The joined alert decides which alternative of the variant is returned, and rebuild() creates
    // the matching widget for it.
    if (!row.joined) {
        BreachRowContent b;
        b.title = title;
        const std::optional<BreachInfo> boundary = reading ? boundaryInfoFor(*reading) : std::nullopt;
        b.series = lastSamples(reading);
        if (reading) {
            b.valueText = ReadingComparison::comparedValueText(
                *reading, boundary ? std::optional<double>(boundary->limit) : std::nullopt);
            b.direction = ReadingComparison::breachDirection(*reading, boundary);
            b.staleText = staleText;
        } else {
            b.valueText = kEruptionNoValue;
        }
        if (boundary && reading) {
            b.limitText = ReadingComparison::comparedLimitText(*reading, boundary->limit);
            b.limit = boundary->limit;
            // As on the card, the index refers to the shortened series, so the series has to be
            // set before this line.
            b.breachIndex = breachIndexFor(b.series, *boundary);
        }
        b.warning = false;
        b.onTap = std::move(onDrill);
        return b;
    }
    // From here on row.joined is set, because the branch above has returned. The duration and the
    // acknowledgement below dereference it without another check.
    AlarmRowCompactProps r;
    r.title = title;
    const std::optional<BreachInfo> boundary = reading ? breachInfoFor(*reading) : std::nullopt;
    if (row.awaitingReading) {
        r.valueText = kEruptionNoValue;
        r.limitText = kEruptionNoValue;
        r.summary = QStringLiteral("Waiting for its reading");
    } else if (reading) {
        r.valueText = ReadingComparison::comparedValueText(
            *reading, boundary ? std::optional<double>(boundary->limit) : std::nullopt);
        r.limitText = boundary ? ReadingComparison::comparedLimitText(*reading, boundary->limit) : kEruptionNoValue;
        r.direction = ReadingComparison::breachDirection(*reading, boundary);
        r.staleText = staleText;
    } else {
        r.valueText = kEruptionNoValue;
        r.limitText = kEruptionNoValue;
        r.direction = BreachDirection::above;
    }
    r.timeText = durationSince(*row.joined, now);
    r.warning = false;
    r.showGlyph = false;
    setAcknowledgement(r, *row.joined, people);
    r.info = false;
    r.onTap = std::move(onDrill);
    r.layout = AlarmRowLayout::cascade;
    return r;
}

AlarmRowCompactProps unmatchedCriticalRow(const alerts::Alert &alert, const QDateTime &now,
                                          std::function<void()> onDrill, const KnownPeople &people)
{
    AlarmRowCompactProps r;
    r.title = alert.alertname;
    // With no panel there is neither a reading nor a limit, so the alert's name, age and stamps
    // are what the row can tell.
    r.valueText = kEruptionNoValue;
    r.limitText = kEruptionNoValue;
    r.timeText = durationSince(alert, now);
    r.direction = BreachDirection::above;
    setAcknowledgement(r, alert, people);
    r.onTap = std::move(onDrill);
    r.layout = AlarmRowLayout::cascade;
    return r;
}

// ---- EruptionCell ----

struct EruptionCell::Impl {
    explicit Impl(reactive::Container &c) : container(c) {}
    reactive::Container &container;
    AlarmConditionRow row;
    CcGroupPtr group;
    AlarmConditionsPtr conditions;
    OverviewSnapshotPtr snapshot;
    std::function<void()> onDrill;
    // Lives as long as the cell. Replacing the cell instead of calling setInputs() would forget
    // the earlier levels, and a panel turning to alarm at that moment would not erupt.
    EruptionMemory memory;
    FreshnessClock clock;

    QVBoxLayout *layout = nullptr;
    EquipmentAlarmCard *card = nullptr;
    BoardTextScale *cardScale = nullptr;
    // The rows of the latest rebuild. They are deleted on the next one, so pointers obtained
    // through rows() must not be kept across it.
    QList<QWidget *> rows;
};

EruptionCell::EruptionCell(reactive::Container &container, AlarmConditionRow row, CcGroupPtr group,
                           AlarmConditionsPtr conditions, OverviewSnapshotPtr snapshot,
                           std::function<void()> onDrill, QWidget *parent)
    : QWidget(parent), m(std::make_unique<Impl>(container))
{
    m->row = std::move(row);
    m->group = std::move(group);
    m->conditions = std::move(conditions);
    m->snapshot = std::move(snapshot);
    m->onDrill = std::move(onDrill);
    setObjectName(QStringLiteral("board-eruption"));
    m->layout = new QVBoxLayout(this);
    m->layout->setContentsMargins(0, 0, 0, 0);
    m->layout->setSpacing(kBoardGap);
    // The card is created once with empty content and refilled by rebuild(), so card() returns the
    // same widget for the life of the cell.
    m->card = new EquipmentAlarmCard(EquipmentAlarmCardContent{});
    m->cardScale = new BoardTextScale(1.0, m->card);
    m->layout->addWidget(m->cardScale);
    // Read before the first rebuild, which needs it for the ages and the onset time.
    m->clock = container.read(freshnessClockProvider);
    rebuild();
    reactive::listen(
        container, freshnessClockProvider, this,
        [this](const FreshnessClock &clock) {
            // The times shown are worked out during a rebuild, so a new clock calls for a complete
            // one.
            m->clock = clock;
            rebuild();
        },
        false);
}

EruptionCell::~EruptionCell() = default;

void EruptionCell::setInputs(AlarmConditionRow row, CcGroupPtr group, AlarmConditionsPtr conditions,
                             OverviewSnapshotPtr snapshot)
{
    // The drill callback is not among the inputs; the one given at construction stays in use.
    m->row = std::move(row);
    m->group = std::move(group);
    m->conditions = std::move(conditions);
    m->snapshot = std::move(snapshot);
    rebuild();
}

void EruptionCell::rebuild()
{
    // Without a clock the time is invalid, which the helpers show as a dash for the onset and for
    // durations.
    const QDateTime now = m->clock ? m->clock() : QDateTime();
    // Must come before record(), which overwrites the earlier level. If the panel was last seen at
    // another level, this is true; record() then stores alarm, and the next rebuild gets false. In
    // the reverse order the change would not be noticed.
    const bool erupt = m->memory.eruptingNow(panelIdOf(m->row));
    m->memory.record(m->snapshot.get());
    // An empty group lets the card content be built by reference when no tile shows the panel; it
    // then has no peers to offer.
    static const CcGroup kNoGroup;
    const CcGroup &group = m->group ? *m->group : kNoGroup;
    const KnownPeople people = m->container.read(knownPeopleProvider);
    m->card->setContent(eruptionCardContent(m->row, group, m->snapshot.get(), now, erupt, m->onDrill,
                                            voColors(this).textPrimary, people));

    // Deleting a widget also takes it out of its layout, so the card above is left alone. The list
    // is cleared at once because its pointers are dead from here.
    qDeleteAll(m->rows);
    m->rows.clear();
    if (m->conditions) {
        const qint64 erupting = panelIdOf(m->row);
        // A shelved alarm comes after every other: it is set aside for now.
        std::vector<AlarmConditionRow> others = m->conditions->criticalPanelBreaches();
        // A stable partition keeps the original order on both sides: A, shelved B, C becomes A, C,
        // B.
        std::stable_partition(others.begin(), others.end(), [](const AlarmConditionRow &r) {
            return !(r.joined && r.joined->isShelved());
        });
        for (const AlarmConditionRow &other : others) {
            // Compared by panel id, so a further row on the erupting panel is left out as well;
            // the card already stands for that panel.
            if (other.panel && other.panel->id == erupting)
                continue;
            BoardCompactRow r = compactRow(other, now, m->onDrill, people, m->snapshot.get());
            if (auto *b = std::get_if<BreachRowContent>(&r))
                m->rows.push_back(new BreachRow(std::move(*b)));
            else
                m->rows.push_back(new AlarmRowCompact(std::get<AlarmRowCompactProps>(std::move(r))));
        }
        for (const alerts::Alert &a : m->conditions->unmatchedCritical)
            m->rows.push_back(new AlarmRowCompact(unmatchedCriticalRow(a, now, m->onDrill, people)));
    }
    // The new rows have no parent until the layout adopts them here, which also places them below
    // the card in list order.
    for (QWidget *w : m->rows)
        m->layout->addWidget(w);
    updateGeometry();
}

const CcGroupPtr &EruptionCell::group() const
{
    return m->group;
}

EquipmentAlarmCard *EruptionCell::card() const
{
    return m->card;
}

QList<QWidget *> EruptionCell::rows() const
{
    return m->rows;
}

int EruptionCell::heightForWidth(int width) const
{
    return m->layout->totalHeightForWidth(width);
}

QSize EruptionCell::sizeHint() const
{
    return m->layout->totalSizeHint();
}

QSize EruptionCell::minimumSizeHint() const
{
    return m->layout->totalMinimumSize();
}

} // namespace vo::overview
