// The alarm band's decisions: what the band shows, in which order, from the
// alerts and the alarm conditions (the widget is in alarm_band.cpp).

#include "app/features/overview/alarm_band.h"

#include "app/core/config/freshness_clock.h"
#include "app/core/session/session_providers.h"
#include "app/design_system/art/equipment_art.h"
#include "app/design_system/formats/solvane_formats.h"
#include "app/design_system/icons/icon_font.h"
#include "app/design_system/theme/theme_access.h"
#include "app/features/alerts/alert_mute_source.h"
#include "app/features/alerts/alert_provider.h"
#include "app/features/alerts/alert_stamps.h"
#include "app/features/overview/overview_composition.h"
#include "app/rendering/readings/reading_state.h"
#include "lib/http/url.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <cmath>
#include <chrono>
#include <limits>

namespace vo::overview {

namespace {

using alerts::Alert;
using alerts::AlertSeverity;

const QString kEquipment = QStringLiteral("Equipment");
const QString kNoValue = QStringLiteral("—");
const QString kAwaitingReading = QStringLiteral("Waiting for its reading");
// Upper bound on the samples handed to a sparkline, applied by lastSamples to both the rows and
// the card.
constexpr std::size_t kSeriesCut = 60;
constexpr int kMaxSupportingMetrics = 3;

// The source gave no start instant: the epoch stands in for it.
bool knownOnset(const QDateTime &t)
{
    return t.isValid() && t.toMSecsSinceEpoch() != 0;
}

// An unknown onset gives the dash instead of a length of time; without that check an epoch start
// would be worded as a duration of several decades.
QString durationSince(const QDateTime &onset, const QDateTime &now)
{
    if (!knownOnset(onset))
        return kNoValue;
    return SolvaneFormats::durationWord(std::chrono::milliseconds(onset.msecsTo(now)));
}

// Keeps the newest end of the series, taking the vector to run oldest to newest: of 75 samples,
// those at positions 15 to 74 remain. Breach positions must be worked out on this shortened copy,
// since an index into the full series would point at another sample here.
std::vector<double> lastSamples(const std::vector<double> &samples)
{
    if (samples.size() <= kSeriesCut)
        return samples;
    return std::vector<double>(samples.end() - std::ptrdiff_t(kSeriesCut), samples.end());
}

// Only for display. Where the raw title matters, as in the art lookup and the metric label of
// panelCard, the code reads panel.title itself so that the fallback word does not take part.
QString panelTitle(const Panel &panel)
{
    return panel.title.isEmpty() ? kEquipment : panel.title;
}

// Turns each item into a TriageKey through the two callables, lets triageOrder rank the keys, then
// copies the items out in that order. Alerts and condition rows thus share one ordering rule, and
// a change in triageOrder reaches both. The input list stays untouched.
template <typename T, typename Ack, typename Onset>
std::vector<T> triageSorted(const std::vector<T> &items, Ack ack, Onset onset)
{
    std::vector<TriageKey> keys;
    keys.reserve(items.size());
    for (const T &item : items)
        keys.push_back(TriageKey{ack(item), onset(item)});
    std::vector<T> out;
    out.reserve(items.size());
    for (int i : triageOrder(keys))
        out.push_back(items[std::size_t(i)]);
    return out;
}

// Answered: acknowledged, shelved or muted for the viewer; such alarms come
// after those nobody has answered.
bool answered(const Alert &a, const QSet<QString> &muteKeys)
{
    return a.acknowledged || alerts::isSetAside(a, muteKeys);
}

// The key's acknowledged flag carries the wider meaning of answered here, so a muted alarm sinks
// below an untouched one even though nobody has acknowledged it.
std::vector<Alert> triageAlerts(const std::vector<Alert> &alerts, const QSet<QString> &muteKeys)
{
    return triageSorted(
        alerts, [&](const Alert &a) { return answered(a, muteKeys); },
        [](const Alert &a) { return a.startsAt; });
}

// Rows lacking an alert or a panel are dropped before sorting. This is what lets the sort
// callables, panelRow, panelCard and the exclusion set in build dereference joined and panel
// without checking again.
std::vector<AlarmConditionRow> triageRows(const std::vector<AlarmConditionRow> &rows,
                                          const QSet<QString> &muteKeys)
{
    std::vector<AlarmConditionRow> joined;
    for (const AlarmConditionRow &r : rows)
        if (r.joined && r.panel)
            joined.push_back(r);
    return triageSorted(
        joined, [&](const AlarmConditionRow &r) { return answered(*r.joined, muteKeys); },
        [](const AlarmConditionRow &r) { return r.joined->startsAt; });
}

// The same alarm: the same entry of the list (fingerprints may be empty).
bool sameAlarm(const Alert &a, const Alert &b)
{
    return a.fingerprint == b.fingerprint && a.alertname == b.alertname && a.panelId == b.panelId &&
           a.startsAt == b.startsAt;
}

// The ornament behind a large card, rendered once per type.
QImage ornamentFor(EquipmentType type)
{
    // Filled on the first request for a type and kept for the life of the process. The caller gets
    // a QImage copy, which shares its pixels with the cached one until somebody writes to it.
    static QHash<int, QImage> cache;
    auto it = cache.find(int(type));
    if (it == cache.end())
        it = cache.insert(int(type), EquipmentOrnaments::of(type, QSizeF(128, 128), 2));
    return *it;
}

// Everything a build needs besides the entry at hand.
class BodyBuilder {
public:
    // Both members are references, so the inputs must outlive the builder. The fallback has to be
    // an lvalue with static lifetime: if noConditions returned by value, the conditional would
    // yield a temporary and cond would dangle once the constructor ended.
    explicit BodyBuilder(const AlarmBandInputs &in)
        : in(in), cond(in.conditions ? *in.conditions : noConditions())
    {}

    AlarmBandBody build();

private:
    bool ledger() const { return in.layout == AlarmBandLayout::ledger; }
    BandDrill drillTo(const std::optional<QString> &uid, std::optional<qint64> panelId) const;
    std::vector<AlarmRowStatus> statusesFor(const Alert &alert) const;
    // "Data from …" for a reading that no longer arrives; none for a live one.
    std::optional<QString> staleTextFor(qint64 panelId) const;
    void commonRow(AlarmBandEntry &e, const Alert &alert) const;
    AlarmBandEntry panelRow(const AlarmConditionRow &row, bool warning) const;
    AlarmBandEntry summaryRow(const Alert &alert, LedgerTier tier) const;
    AlarmBandEntry panelCard(const AlarmConditionRow &row, const QSet<qint64> &excluded) const;
    std::vector<SupportingMetric> supportingMetrics(const Panel &panel, const QSet<qint64> &excluded) const;
    const CcGroups &groups() const;

    static const AlarmConditions &noConditions()
    {
        static const AlarmConditions none;
        return none;
    }

    const AlarmBandInputs &in;
    const AlarmConditions &cond;
    // Mutable because the const method groups() fills it on first use; it lasts as long as the
    // builder, that is for one build.
    mutable std::shared_ptr<const CcGroups> m_composed; // when the inputs bring none
};

// Prefers the composition brought by the inputs and otherwise composes the dashboard once, reusing
// the result for later calls in the same build. The fallback dereferences the snapshot and its
// dashboard, so a caller must have checked both, as supportingMetrics does first.
const CcGroups &BodyBuilder::groups() const
{
    if (in.groups)
        return *in.groups;
    if (!m_composed)
        m_composed = std::make_shared<const CcGroups>(composeOverview(*in.snapshot->dashboard));
    return *m_composed;
}

// Tries the targets from the most specific down. A panel drill needs both the callback and a
// non-empty dashboard uid; the panel id may be absent, which then means the dashboard itself. With
// an empty uid and a general drill available the result is the general one, and with neither
// callback the kind stays none.
BandDrill BodyBuilder::drillTo(const std::optional<QString> &uid, std::optional<qint64> panelId) const
{
    if (in.hasDrillPanel && uid && !uid->isEmpty())
        return BandDrill{BandDrill::Kind::panel, *uid, panelId};
    if (in.hasDrill)
        return BandDrill{BandDrill::Kind::general, {}, std::nullopt};
    return {};
}

// The shelf stamp comes before the mute text, and an alert that is both shelved and muted gets
// both. An alert with neither gives an empty list.
std::vector<AlarmRowStatus> BodyBuilder::statusesFor(const Alert &alert) const
{
    std::vector<AlarmRowStatus> out;
    if (alert.shelvedUntil)
        out.push_back({alerts::shelvedStamp(*alert.shelvedUntil, alert.shelvedBy, in.viewerEmail, in.zone, in.people),
                       std::nullopt});
    if (alerts::isMutedForMe(alert, in.muteKeys))
        out.push_back({alerts::mutedForMeText(alerts::mutedUntil(alert, in.muteEnds), in.now, in.zone),
                       icons::bellOff});
    return out;
}

// Without a snapshot there is no stale instant to ask for, so the reading is left unmarked.
std::optional<QString> BodyBuilder::staleTextFor(qint64 panelId) const
{
    const std::optional<QDateTime> at = in.snapshot ? in.snapshot->staleAtFor(panelId) : std::nullopt;
    if (!at)
        return std::nullopt;
    return QStringLiteral("Data from ") + SolvaneFormats::stampShort(*at, in.now, in.zone);
}

// The part panel rows and summary rows share. It leaves key, title, time text and drill to the
// caller, and it copies the alert into the entry. Acknowledged means a real acknowledgement here,
// not the wider answered used for sorting, so a shelved alarm can stand low in the band and still
// be drawn as unacknowledged.
void BodyBuilder::commonRow(AlarmBandEntry &e, const Alert &alert) const
{
    AlarmRowCompactProps &p = e.rowProps;
    p.showGlyph = true;
    p.acknowledged = alert.acknowledged;
    if (alert.acknowledged)
        p.ackAttribution = alerts::ackStamp(alert.ackAt, alert.ackBy, in.viewerEmail, in.zone, in.people);
    p.layout = ledger() ? AlarmRowLayout::ledger : AlarmRowLayout::cascade;
    e.acknowledged = alert.acknowledged;
    e.alert = alert;
    e.ackable = alert.canAcknowledge();
}

// Builds the row for an alarm standing on a panel; the row must come from triageRows, since joined
// and panel are dereferenced at once. The value side has three cases: the reading is awaited, a
// reading is there, or there is none, in which case value and limit are dashes.
AlarmBandEntry BodyBuilder::panelRow(const AlarmConditionRow &row, bool warning) const
{
    const Alert &alert = *row.joined;
    AlarmBandEntry e;
    e.key = QStringLiteral("p:") + QString::number(row.panel->id);
    e.critical = !warning;
    e.warning = warning;
    commonRow(e, alert);
    AlarmRowCompactProps &p = e.rowProps;
    p.title = panelTitle(*row.panel);
    p.timeText = durationSince(alert.startsAt, in.now);
    p.warning = warning;
    if (row.awaitingReading) {
        // The alert said it first: no reading that says otherwise is shown.
        p.valueText = kNoValue;
        p.limitText = kNoValue;
        p.summary = kAwaitingReading;
    } else if (row.reading) {
        const PanelReading &reading = *row.reading;
        // The limit is optional all the way through: the value text receives it when there is one,
        // and without a boundary the limit text becomes the dash while the value is still shown.
        const std::optional<BreachInfo> boundary = boundaryInfoFor(reading);
        const std::optional<double> limit = boundary ? std::optional(boundary->limit) : std::nullopt;
        p.valueText = ReadingComparison::comparedValueText(reading, limit);
        p.limitText = boundary ? ReadingComparison::comparedLimitText(reading, boundary->limit) : kNoValue;
        p.direction = ReadingComparison::breachDirection(reading, boundary);
        p.staleText = staleTextFor(row.panel->id);
        // Only the stack layout's rows get a series and its limit. The breach index is computed
        // from the series just stored, after the cut, so it fits the samples the row holds; the
        // assignment must therefore stay ahead of it.
        if (!ledger()) {
            p.series = lastSamples(reading.samples);
            p.limit = limit;
            if (boundary)
                p.breachIndex = breachIndexFor(*p.series, *boundary);
        }
    } else {
        p.valueText = kNoValue;
        p.limitText = kNoValue;
        p.direction = BreachDirection::above;
    }
    p.statuses = statusesFor(alert);
    e.drill = drillTo(in.dashboardUid, row.panel->id);
    return e;
}

// Builds the row for an alert that stands on no panel of the band, titled by its alert name. The
// ledger puts the elapsed time in the time column and the clock time among the statuses, while the
// stack has the clock time alone in the time column.
AlarmBandEntry BodyBuilder::summaryRow(const Alert &alert, LedgerTier tier) const
{
    AlarmBandEntry e;
    e.key = QStringLiteral("a:") + alert.fingerprint;
    e.critical = tier == LedgerTier::critical;
    e.warning = tier == LedgerTier::warning;
    commonRow(e, alert);
    AlarmRowCompactProps &p = e.rowProps;
    p.title = alert.alertname;
    p.summary = alert.summary;
    if (ledger()) {
        p.timeText = durationSince(alert.startsAt, in.now);
        p.warning = tier == LedgerTier::warning;
        p.info = tier == LedgerTier::info;
        // An unknown onset has no clock time to show.
        if (knownOnset(alert.startsAt))
            p.statuses.push_back(
                {QStringLiteral("since ") + SolvaneFormats::clockTime(alert.startsAt, in.zone),
                 std::nullopt});
        // Appended after the onset, so the ledger reads "since …" first, then the shelf, then the
        // mute.
        for (AlarmRowStatus &s : statusesFor(alert))
            p.statuses.push_back(std::move(s));
    } else {
        p.timeText = knownOnset(alert.startsAt)
                         ? QStringLiteral("Since ") + SolvaneFormats::clockTime(alert.startsAt, in.zone)
                         : kNoValue;
        // Every tier but critical is drawn as a warning. Info rows are only built for the ledger,
        // so in this branch that means the warning tier.
        p.warning = tier != LedgerTier::critical;
        p.statuses = statusesFor(alert);
    }
    // The target is the alert's own dashboard, not the band's. An alert that names no dashboard
    // keeps an empty drill, even when a general drill is available.
    if (alert.dashboardUid)
        e.drill = drillTo(alert.dashboardUid, alert.panelId);
    return e;
}

// Only the card's own equipment speaks beside it: the other panels of the
// card's group tagged with the same equipment. A card on an untagged panel
// stands alone; other panels of its group may show other equipment.
std::vector<SupportingMetric> BodyBuilder::supportingMetrics(const Panel &panel,
                                                             const QSet<qint64> &excluded) const
{
    std::vector<SupportingMetric> out;
    if (!in.snapshot || !in.snapshot->dashboard)
        return out;
    // Looks for the first group with a slot holding this panel, matched by id. The flag-like
    // checks of home after each inner loop carry the break outwards, so the search ends at the
    // first hit.
    const CcGroup *home = nullptr;
    for (const CcGroupPtr &g : groups()) {
        for (const CcSlotPtr &slot : g->tileSlots()) {
            for (const Panel *p : panelsOf(*slot))
                if (p->id == panel.id) {
                    home = g.get();
                    break;
                }
            if (home)
                break;
        }
        if (home)
            break;
    }
    if (!home)
        return out;
    // Panels with a joined alert of whatever severity, so that a metric beside the card can be
    // marked as being in alarm itself.
    QSet<qint64> alarmed;
    for (const AlarmConditionRow &r : cond.rows)
        if (r.joined && r.panel)
            alarmed.insert(r.panel->id);
    // Peers are taken in the order given until three are collected; those skipped do not use up a
    // place. With five peers, the first excluded and the second without a reading, the third,
    // fourth and fifth are shown.
    for (const Panel *p : equipmentPeersOf(*home, panel)) {
        if (excluded.contains(p->id))
            continue;
        const PanelReading *reading = in.snapshot->readingFor(p->id);
        if (!reading)
            continue;
        // A missing colour is passed on as an empty string, and whatever cannot be parsed falls
        // back to the primary text colour.
        out.push_back(
            SupportingMetric{p->title.toUpper(), reading->displayText,
                             parseDisplayColor(reading->color.value_or(QString())).value_or(in.textPrimary),
                             alarmed.contains(p->id)});
        if (int(out.size()) >= kMaxSupportingMetrics)
            break;
    }
    return out;
}

// Builds the large card for the worst critical alarm; build calls it for the first critical row at
// most, so a band holds no more than one. The row needs both joined and panel, as in panelRow. It
// shares the "p:" key form with panelRow, so an alarm that moves between card and row keeps its
// key.
AlarmBandEntry BodyBuilder::panelCard(const AlarmConditionRow &row, const QSet<qint64> &excluded) const
{
    const Alert &alert = *row.joined;
    const Panel &panel = *row.panel;
    AlarmBandEntry e;
    e.key = QStringLiteral("p:") + QString::number(panel.id);
    e.card = true;
    e.critical = true;
    e.acknowledged = alert.acknowledged;
    e.alert = alert;
    e.ackable = alert.canAcknowledge();
    e.drill = drillTo(in.dashboardUid, panel.id);

    EquipmentAlarmCardContent &c = e.cardContent;
    const QString title = panelTitle(panel);
    c.equipmentName = title;
    // In the ledger a tagged panel is headed by its equipment, and its title moves down to the
    // metric label. A panel "Bearing temperature" tagged "Pump 1" reads "Pump 1" over "Bearing
    // temperature"; when title and tag are equal, or the title is empty, the label is left out to
    // avoid saying the same thing twice. The stack keeps the panel title as the name.
    if (ledger()) {
        if (const auto equipment = equipmentOf(panel); equipment && equipment->name) {
            c.equipmentName = *equipment->name;
            if (*equipment->name != panel.title && !panel.title.isEmpty())
                c.metricLabel = panel.title;
        }
    }
    if (row.awaitingReading) {
        c.valueText = kNoValue;
        c.limitText = kNoValue;
        c.readingNote = kAwaitingReading;
    } else if (row.reading) {
        const PanelReading &reading = *row.reading;
        const std::optional<BreachInfo> boundary = breachInfoFor(reading);
        c.valueText = ReadingComparison::comparedValueText(reading, boundary ? std::optional(boundary->limit)
                                                                             : std::nullopt);
        c.limitText = boundary ? ReadingComparison::comparedLimitText(reading, boundary->limit) : kNoValue;
        c.direction = ReadingComparison::breachDirection(reading, boundary);
        c.staleText = staleTextFor(panel.id);
        c.series = lastSamples(reading.samples);
        // Limit and breach index are set together or not at all. The index refers to the shortened
        // series assigned above, so it has to follow that line.
        if (boundary) {
            c.limit = boundary->limit;
            c.breachIndex = breachIndexFor(c.series, *boundary);
        }
    } else {
        c.valueText = kNoValue;
        c.limitText = kNoValue;
    }
    c.sinceText =
        knownOnset(alert.startsAt) ? SolvaneFormats::sinceLine(alert.startsAt, in.now, in.zone) : kNoValue;
    c.supportingMetrics = supportingMetrics(panel, excluded);
    c.lifecycle = alert.acknowledged ? AlarmLifecycle::acked : AlarmLifecycle::unacked;
    if (alert.acknowledged)
        c.ackAttribution = alerts::ackStamp(alert.ackAt, alert.ackBy, in.viewerEmail, in.zone, in.people);
    // Resolved from the panel's raw title, before the layout branch, because the ornament of the
    // stack is chosen by it.
    c.art = EquipmentArt::resolve(panel.title);
    c.scale = AlarmCardScale::standard;
    c.lifecycleLabel = QStringLiteral("UNACKNOWLEDGED");
    // On the first build nothing was seen before, so an alarm that was already active when the
    // band appeared does not play the animation.
    c.erupt = !in.firstBuild && cardErupts(in.lastLevels, panel.id);
    if (ledger()) {
        c.chipLabel = QStringLiteral("CRITICAL");
        c.layout = AlarmCardLayout::split;
        if (knownOnset(alert.startsAt))
            c.onsetText = QStringLiteral("Onset ") + SolvaneFormats::clockTime(alert.startsAt, in.zone);
    } else {
        c.chipLabel = QStringLiteral("ALARM");
        c.layout = AlarmCardLayout::stacked;
        c.ornament = ornamentFor(c.art);
    }
    return e;
}

// Gathers four lists (critical and warning, each on a panel or apart), sorts them for triage,
// moves the worst alarm to the front of its list, then emits the entries in display order and
// counts them. Ledger notices follow at the end. The order of entries is the order on screen, so a
// new kind of entry must be pushed at its place here.
AlarmBandBody BodyBuilder::build()
{
    AlarmBandBody body;
    body.alertsUnavailable = cond.alertsUnavailable;
    // Hidden requires that nothing at all is known. An empty alert list is a known state and gives
    // a visible band with no entries, and alerts reported as unavailable also keep the band
    // visible.
    if (!in.snapshot && !in.activeAlerts && !cond.alertsUnavailable) {
        body.hidden = true;
        return body;
    }
    // These two lists are not const because the worst alarm is rotated to their front below.
    std::vector<AlarmConditionRow> critical = triageRows(cond.criticalPanelBreaches(), in.muteKeys);
    std::vector<Alert> unmatchedCritical = triageAlerts(cond.unmatchedCritical, in.muteKeys);
    // The worst alarm leads, the one the headline names: as the card when it
    // stands on a panel. A shelved or muted alarm is never it, so without
    // another critical alarm there is no card. The others keep their triage order.
    bool withCard = false;
    if (cond.worst) {
        const auto onPanel = std::find_if(critical.begin(), critical.end(), [&](const AlarmConditionRow &r) {
            return sameAlarm(*r.joined, *cond.worst);
        });
        if (onPanel != critical.end()) {
            // A rotation rather than a swap, so the rows it passes keep their order: with A, B, C
            // and C the worst, the list becomes C, A, B, where a swap would give C, B, A.
            std::rotate(critical.begin(), onPanel, std::next(onPanel));
            withCard = true;
        } else {
            const auto apart = std::find_if(unmatchedCritical.begin(), unmatchedCritical.end(),
                                            [&](const Alert &a) { return sameAlarm(a, *cond.worst); });
            if (apart != unmatchedCritical.end())
                std::rotate(unmatchedCritical.begin(), apart, std::next(apart));
        }
    }
    // True when the worst alarm stands on no panel and was found among the unmatched ones. The
    // front is compared again because the search above may have found nothing, and then the first
    // unmatched alarm is merely the first in triage.
    const bool worstApart = cond.worst && !withCard && !unmatchedCritical.empty() &&
                            sameAlarm(unmatchedCritical.front(), *cond.worst);
    const std::vector<AlarmConditionRow> warning = triageRows(cond.warningPanelBreaches(), in.muteKeys);
    const std::vector<Alert> unmatchedWarning = triageAlerts(cond.unmatchedWarning, in.muteKeys);

    // The card's supporting metrics leave out what the band's other rows show.
    QSet<qint64> excluded;
    // Starts after the card's own row when there is a card. In the stack the set stays empty, so a
    // supporting metric may repeat a panel that also has a row there.
    if (ledger()) {
        for (std::size_t i = withCard ? 1 : 0; i < critical.size(); ++i)
            excluded.insert(critical[i].panel->id);
        for (const AlarmConditionRow &r : warning)
            excluded.insert(r.panel->id);
    }

    // A worst alarm apart from any panel goes before the panel rows. With X worst and apart,
    // panels A and B, another unmatched alarm Y and a warning W, the band reads X, A, B, Y, W and
    // has no card.
    if (worstApart)
        body.entries.push_back(summaryRow(unmatchedCritical.front(), LedgerTier::critical));
    for (std::size_t i = 0; i < critical.size(); ++i)
        body.entries.push_back(i == 0 && withCard ? panelCard(critical[i], excluded)
                                                  : panelRow(critical[i], false));
    // Skips the front when it was already pushed above; without that the same alarm would appear
    // twice under one key.
    for (std::size_t i = worstApart ? 1 : 0; i < unmatchedCritical.size(); ++i)
        body.entries.push_back(summaryRow(unmatchedCritical[i], LedgerTier::critical));
    for (const AlarmConditionRow &r : warning)
        body.entries.push_back(panelRow(r, true));
    for (const Alert &a : unmatchedWarning)
        body.entries.push_back(summaryRow(a, LedgerTier::warning));
    if (ledger()) {
        // A named empty list lets both arms of the conditional below be lvalues, so the active
        // alerts are passed by reference and not copied.
        static const std::vector<Alert> none;
        const auto notices = ledgerInfoAlerts(in.activeAlerts ? *in.activeAlerts : none, cond,
                                              [&](std::vector<Alert> list) { return triageAlerts(list, in.muteKeys); });
        for (const Alert &a : notices)
            body.entries.push_back(summaryRow(a, LedgerTier::info));
        body.noticeCount = int(notices.size());
    }
    // Counted from the lists, so the worst alarm is included once whether it became a card, a row
    // or a summary. Acknowledged, shelved and muted alarms count as well; notices belong to
    // neither tally and have their own count, which stays zero in the stack.
    body.criticalCount = int(critical.size() + unmatchedCritical.size());
    body.warningCount = int(warning.size() + unmatchedWarning.size());
    return body;
}

} // namespace

// Sorts positions instead of keys, so callers can apply the order to items of any type. With an
// acknowledged alarm from 08:00 and open ones from 10:00 and 09:00 the result is 2, 1, 0: the open
// ones come first, the older of them leading. The sort must be stable, since equal keys promise
// input order and rows would otherwise change places between rebuilds.
std::vector<int> triageOrder(const std::vector<TriageKey> &keys)
{
    std::vector<int> order(keys.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = int(i);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const TriageKey &x = keys[std::size_t(a)];
        const TriageKey &y = keys[std::size_t(b)];
        if (x.acknowledged != y.acknowledged)
            return !x.acknowledged;
        return x.onset < y.onset;
    });
    return order;
}

// An alert counts as joined by its fingerprint, whichever row holds it, and is left out because
// that row already speaks for it. An empty sort function is allowed and leaves the list order.
std::vector<Alert> ledgerInfoAlerts(const std::vector<Alert> &active, const AlarmConditions &conditions,
                                    const std::function<std::vector<Alert>(std::vector<Alert>)> &sort)
{
    QSet<QString> joined;
    for (const AlarmConditionRow &r : conditions.rows)
        if (r.joined)
            joined.insert(r.joined->fingerprint);
    std::vector<Alert> info;
    for (const Alert &a : active)
        if (a.severity == AlertSeverity::info && !joined.contains(a.fingerprint))
            info.push_back(a);
    return sort ? sort(std::move(info)) : info;
}

// With no unacknowledged alarms and two notices the caption says "all acknowledged", the separator
// and "2 notices"; with no notices the second half and its separator are dropped.
QString ledgerNote(int unacknowledged, int notices)
{
    QString note = unacknowledged == 0 ? QStringLiteral("all acknowledged")
                                       : QString::number(unacknowledged) + QStringLiteral(" unacknowledged");
    if (notices > 0)
        note += SolvaneFormats::separator() + QString::number(notices) + QStringLiteral(" notice") +
                (notices == 1 ? QString() : QStringLiteral("s"));
    return note;
}

CountTone ledgerTone(int criticalCount)
{
    return criticalCount >= 1 ? CountTone::critical : CountTone::warning;
}

// A panel missing from the map counts as not seen, so it does not erupt. One last seen in alarm
// does not either, which keeps the animation from replaying on each rebuild while the alarm lasts.
bool cardErupts(const std::unordered_map<qint64, HealthLevel> &lastLevels, qint64 panelId)
{
    const auto it = lastLevels.find(panelId);
    return it != lastLevels.end() && it->second != HealthLevel::alarm;
}

// The builder holds references into the inputs and lives only for this call.
AlarmBandBody alarmBandBodyFor(const AlarmBandInputs &inputs)
{
    return BodyBuilder(inputs).build();
}

std::vector<BandPlace> bandDisplayList(const QStringList &current, std::vector<LeavingPlace> leaving)
{
    std::vector<BandPlace> out;
    out.reserve(std::size_t(current.size()) + leaving.size());
    for (const QString &k : current)
        out.push_back(BandPlace{k, false});
    // Ascending order matters because each insertion shifts what follows. If b and c leave a, b,
    // c, d, the current list is a, d; inserting b at 1 and then c at 2 restores a, b, c, d. The
    // other way round, c at 2 would land behind d and the result would be a, b, d, c.
    std::stable_sort(leaving.begin(), leaving.end(),
                     [](const LeavingPlace &a, const LeavingPlace &b) { return a.index < b.index; });
    for (const LeavingPlace &l : leaving) {
        // Clamped against the list as it has grown so far, so a place whose neighbours are gone
        // ends up last instead of past the end.
        const int at = std::clamp(l.index, 0, int(out.size()));
        out.insert(out.begin() + at, BandPlace{l.key, true});
    }
    return out;
}

} // namespace vo::overview
