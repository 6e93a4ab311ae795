/*
 * Reads the summary panels of a dashboard into one flat list of readings, folds that list into
 * counts and a worst reading, and words the result. dashboardReadingStatesProvider walks the
 * panels, and the section and page providers derive from its result instead of reading the panels
 * again. The texts start from summaryFormOf, which decides whether the line speaks of trouble, of
 * loading, of normal readings or of none. The head and the suffixes divide the counts between
 * them, so a count added to one must be checked against the other.
 */
#include "app/features/dashboard_viewer/dashboard_summary.h"

#include "app/core/platform/appearance_providers.h"
#include "app/data/grafana/panel_data.h"
#include "app/data/grafana/template_variables.h"
#include "app/design_system/tokens/colors.h"
#include "app/features/dashboard_viewer/grafana_theme_provider.h"
#include "app/grafana_compat/template_interpolation.h"

#include <cmath>

namespace vo {

namespace {

bool isSummaryType(const QString &type)
{
    return type == QLatin1String("stat") || type == QLatin1String("gauge") ||
           type == QLatin1String("bargauge");
}

bool isRow(const Panel &p)
{
    return p.type == QLatin1String("row");
}

// Counts with a plural "s" for every number but 1: "1 alarm", "3 alarms", "0 readings". It suits
// words with a regular plural only.
QString counted(int n, const char *word)
{
    return QStringLiteral("%1 %2%3")
        .arg(n)
        .arg(QLatin1String(word))
        .arg(n == 1 ? QString() : QStringLiteral("s"));
}

// Alarm outranks warning, and 0 marks a state that worstOf passes over. The two ranked families
// are the same two that countsOf counts.
int rankOf(const ReadingState &s)
{
    switch (s.family) {
    case SafetyFamily::alarm:
        return 2;
    case SafetyFamily::warning:
        return 1;
    default:
        return 0;
    }
}

} // namespace

// The panel list is flat: a row header opens a section that lasts until the next row. Given a
// gauge, row 7, a stat, row 9, the gauge gets no section and the stat gets 7. Order is kept, and
// worstOf relies on it for ties.
std::vector<SummaryPanel> summaryPanels(const Dashboard &dashboard)
{
    std::vector<SummaryPanel> out;
    std::optional<qint64> section;
    for (const Panel &p : dashboard.panels) {
        if (isSummaryType(p.type)) {
            out.push_back({p, section});
        } else if (isRow(p)) {
            // A collapsed row carries its members inside itself, so they are collected here with
            // the row's own id.
            if (p.collapsed.value_or(false) && p.panels)
                for (const Panel &member : *p.panels)
                    if (isSummaryType(member.type))
                        out.push_back({member, p.id});
            // Set for collapsed rows too, so a panel listed after one also falls under that row's
            // id.
            section = p.id;
        }
    }
    return out;
}

// Walks rows the way summaryPanels does, so charts hidden in a collapsed row are counted. The
// count feeds the "No readings" text.
int summaryChartCount(const Dashboard &dashboard)
{
    int charts = 0;
    for (const Panel &p : dashboard.panels) {
        if (p.type == QLatin1String("timeseries"))
            ++charts;
        if (isRow(p) && p.collapsed.value_or(false) && p.panels)
            for (const Panel &member : *p.panels)
                charts += member.type == QLatin1String("timeseries");
    }
    return charts;
}

QString PanelReading::toString() const
{
    // The state's text goes in last, in one call with the section, so a percent sign followed by a
    // digit inside it is not taken for a placeholder.
    return QStringLiteral("PanelReading(%1 in %2: %3)")
        .arg(panel.id)
        .arg(sectionId ? QString::number(*sectionId) : QStringLiteral("null"), state.toString());
}

std::size_t qHash(const SectionCountsIndex &index, std::size_t seed) noexcept
{
    // QMap iterates in key order, so equal indexes give equal hashes however their rows were
    // inserted.
    for (auto it = index.rows.cbegin(); it != index.rows.cend(); ++it)
        seed = qHashMulti(seed, it.key(), it.value());
    return seed;
}

QString DashboardPageSummary::toString() const
{
    return QStringLiteral("DashboardPageSummary(%1, worst: %2, pending: %3, unavailable: %4, charts: %5)")
        .arg(counts.toString(), worst ? worst->toString() : QStringLiteral("null"))
        .arg(pending)
        .arg(unavailable)
        .arg(charts);
}

// One reading as counts, ready to be added up. Stale is independent of the rest: a stale reading
// in alarm counts under both.
SectionCounts countsOf(const ReadingState &s)
{
    SectionCounts c;
    c.readings = 1;
    c.stale = s.isStale ? 1 : 0;
    // Without data there is no value to judge, so the family and the limits are not counted. The
    // reading still adds to readings and, if stale, to stale.
    if (s.noData) {
        c.noData = 1;
        return c;
    }
    c.alarm = s.family == SafetyFamily::alarm ? 1 : 0;
    c.warning = s.family == SafetyFamily::warning ? 1 : 0;
    // A mapped reading is judged by its mapping and needs no domain, so it is not reported as
    // lacking limits.
    c.noLimits = !s.mapped && !s.domain ? 1 : 0;
    return c;
}

SectionCounts foldCounts(const std::vector<ReadingState> &states)
{
    SectionCounts sum;
    for (const ReadingState &s : states)
        sum = sum + countsOf(s);
    return sum;
}

// Readings above the first row have no section and are left out, so the rows can add up to less
// than the page counts. Rows without a reading get no entry.
SectionCountsIndex sectionCountsOf(const DashboardReadings &readings)
{
    SectionCountsIndex index;
    for (const PanelReading &r : readings.readings)
        if (r.sectionId)
            index.rows[*r.sectionId] = index.rows.value(*r.sectionId) + countsOf(r.state);
    return index;
}

DashboardPageSummary pageSummaryOf(const DashboardReadings &readings)
{
    DashboardPageSummary s;
    for (const PanelReading &r : readings.readings)
        s.counts = s.counts + countsOf(r.state);
    s.worst = worstOf(readings.readings);
    s.pending = readings.pending;
    s.unavailable = readings.unavailable;
    s.charts = readings.charts;
    return s;
}

// With a domain of 0 to 100, a value of 90 in a high band starting at 80 gives 0.1, and a value of
// 5 in a low band ending at 20 gives 0.15. Dividing by the span lets worstOf compare readings of
// different units. Whatever cannot be measured gives 0.
double severityDistance(const ReadingState &s)
{
    // The index is checked for a negative value before the cast to an unsigned type, and against
    // the segment count before it is used below.
    if (s.mapped || !s.domain || !s.active || std::isnan(s.value) || *s.active < 0 ||
        std::size_t(*s.active) >= s.segments.size())
        return 0;
    const double span = s.domain->max - s.domain->min;
    // Written as a negation so that a span that is not a number also ends here, together with zero
    // and negative ones.
    if (!(span > 0))
        return 0;
    const BandSegment &band = s.segments[std::size_t(*s.active)];
    switch (s.direction) {
    case ReadingDirection::high:
        return (s.value - band.start) / span;
    case ReadingDirection::low:
        return (band.end - s.value) / span;
    case ReadingDirection::none:
        break;
    }
    return 0;
}

// Rank decides first and distance only between equal ranks: an alarm at 0.05 beats a warning at
// 0.4. The strict comparison leaves the earlier of two equal readings in place.
std::optional<PanelReading> worstOf(const std::vector<PanelReading> &readings)
{
    const PanelReading *worst = nullptr;
    int worstRank = 0;
    double worstDistance = 0;
    for (const PanelReading &r : readings) {
        // countsOf skips the family of such readings as well, so a worst reading exists exactly
        // when the alarm or warning count is above zero.
        if (r.state.noData)
            continue;
        const int rank = rankOf(r.state);
        if (rank == 0)
            continue;
        const double distance = severityDistance(r.state);
        // A distance that is not a number never wins: the comparison is false.
        if (!worst || rank > worstRank || (rank == worstRank && distance > worstDistance)) {
            worst = &r;
            worstRank = rank;
            worstDistance = distance;
        }
    }
    return worst ? std::optional<PanelReading>(*worst) : std::nullopt;
}

// The order of the tests is the priority. Trouble already read is shown while other panels still
// load: one alarm with three pending is abnormal, not loading. Callers dereference worst in the
// abnormal form, which the test below guarantees is set.
SummaryForm summaryFormOf(const DashboardPageSummary &s)
{
    if (s.hasNoReadings())
        return SummaryForm::noReadings;
    if (s.worst && (s.counts.alarm > 0 || s.counts.warning > 0))
        return SummaryForm::abnormal;
    // Nothing read and nothing coming: panels that could not be read are no "all normal".
    if (s.pending < 1)
        return s.counts.readings > 0 ? SummaryForm::allNormal : SummaryForm::noReadings;
    return SummaryForm::loading;
}

QString summaryHead(const DashboardPageSummary &s, bool phone)
{
    switch (summaryFormOf(s)) {
    case SummaryForm::abnormal: {
        QStringList parts;
        if (s.counts.alarm > 0)
            parts << counted(s.counts.alarm, "alarm");
        if (s.counts.warning > 0)
            parts << counted(s.counts.warning, "warning");
        // The phone form names just the panel's title, while the wide one gives the reading with
        // its value and severity word.
        return parts.join(QStringLiteral(" · ")) + QStringLiteral(": ") +
               (phone ? s.worst->panel.title : summaryReadingLine(s.worst->state));
    }
    case SummaryForm::loading: {
        // Unavailable panels count in the total but not as read: 3 read, 4 pending and 1
        // unavailable give "Loading · 3 of 8 readings".
        const int total = s.counts.readings + s.pending + s.unavailable;
        return QStringLiteral("Loading · %1 of %2").arg(s.counts.readings).arg(counted(total, "reading"));
    }
    case SummaryForm::allNormal:
        return QStringLiteral("All normal · ") + counted(s.counts.readings, "reading");
    case SummaryForm::noReadings:
        return s.charts < 1 ? QStringLiteral("No readings")
                            : QStringLiteral("No readings · ") + counted(s.charts, "chart");
    }
    return {};
}

QString summaryCountsNote(const DashboardPageSummary &s)
{
    if (s.counts.alarm < 1 && s.counts.warning < 1)
        return {};
    QStringList parts;
    if (s.counts.alarm > 0)
        parts << QStringLiteral("%1 in alarm").arg(s.counts.alarm);
    if (s.counts.warning > 0)
        parts << QStringLiteral("%1 in warning").arg(s.counts.warning);
    return QStringLiteral("Panels of this dashboard: ") + parts.join(QStringLiteral(", ")) +
           QStringLiteral(". A reading shown on several panels counts on each; the overview and the alerts "
                          "screen count alarms and alerts.");
}

// The tests run from strongest to weakest. A stale reading in alarm is called "HI", not "STALE",
// and a mapped one gets no word because its mapped text speaks for it. The outer flag doubles the
// word: "HI" becomes "HIHI".
std::optional<QString> severityWordOf(const ReadingState &s)
{
    if (s.mapped)
        return std::nullopt;
    if (s.noData)
        return QStringLiteral("NO DATA");
    if (s.family == SafetyFamily::alarm || s.family == SafetyFamily::warning) {
        switch (s.direction) {
        case ReadingDirection::low:
            return s.outer ? QStringLiteral("LOLO") : QStringLiteral("LO");
        case ReadingDirection::high:
            return s.outer ? QStringLiteral("HIHI") : QStringLiteral("HI");
        case ReadingDirection::none:
            return s.family == SafetyFamily::warning ? QStringLiteral("WARN") : QStringLiteral("ALARM");
        }
    }
    if (s.isStale)
        return QStringLiteral("STALE");
    return std::nullopt;
}

QString summaryReadingLine(const ReadingState &s)
{
    if (s.mapped) {
        const QString text = s.mappedText.value_or(s.text);
        return text.isEmpty() ? s.label : s.label + QLatin1Char(' ') + text;
    }
    QStringList parts{s.label};
    if (s.noData) {
        parts << s.text;
    } else {
        parts << s.prefix.value_or(QString()) + s.text;
        parts << s.suffix.value_or(QString()).trimmed();
    }
    if (const auto word = severityWordOf(s))
        parts << *word;
    // A missing suffix or empty text leaves an empty part, which would put two spaces in the
    // joined line.
    parts.removeAll(QString());
    return parts.join(QLatin1Char(' '));
}

// Names what the head leaves out. Zero counts are skipped, so the list may be empty.
QStringList summarySuffixes(const DashboardPageSummary &s)
{
    const SummaryForm form = summaryFormOf(s);
    QStringList out;
    const auto add = [&](int n, const char *what) {
        if (n > 0)
            out << QString::number(n) + QLatin1String(what);
    };
    // Readings without limits matter where the head claims that all is normal, so other forms do
    // not mention them.
    if (form == SummaryForm::allNormal)
        add(s.counts.noLimits, " without limits");
    add(s.counts.stale, " stale");
    add(s.counts.noData, " no data");
    add(s.unavailable, " unavailable");
    // The loading head already tells how many are outstanding, and the two remaining forms occur
    // only with nothing pending.
    if (form == SummaryForm::abnormal)
        add(s.pending, " loading");
    return out;
}

// The plain text of the whole line. The strip measures and speaks it, while summarySpansFor builds
// the same words in coloured pieces, so a change of wording or separator belongs in both.
QString summaryLine(const DashboardPageSummary &s, bool phone, bool suffixes)
{
    QStringList parts{summaryHead(s, phone)};
    if (suffixes)
        parts << summarySuffixes(s);
    return parts.join(QStringLiteral(" · "));
}

// ---- providers -------------------------------------------------------------

namespace {

// The part of a panel's data state the readings depend on. The comparison lets a change of
// anything else, such as a refresh starting, pass without a recount.
struct PanelDataSelection {
    bool failed = false;
    std::optional<PanelFrames> value;
    bool operator==(const PanelDataSelection &) const = default;
};

} // namespace

const reactive::Family<DashboardReadings, DashboardKey> dashboardReadingStatesProvider(
    "dashboardReadingStatesProvider", [](reactive::Ref &ref, DashboardKey key) {
        const std::optional<Dashboard> dashboard =
            ref.watch(dashboardProvider(key).select([](const reactive::AsyncValue<CachedData<Dashboard>> &v) {
                const CachedData<Dashboard> *d = v.valueOrNull();
                return d ? std::optional<Dashboard>(d->value) : std::nullopt;
            }));
        DashboardReadings out;
        // Until the dashboard is there the result is all zero, which summaryFormOf reports as
        // noReadings.
        if (!dashboard)
            return out;
        const SolvaneGrafanaTheme theme = ref.watch(grafanaThemeProvider);
        const VorantisColors &palette = VorantisColors::forAppearance(ref.watch(resolvedAppearanceProvider));
        QHash<QString, QString> values;
        // Variables are watched only when the dashboard has some, so others do not depend on them.
        if (!dashboard->templating.empty())
            values = toHash(ref.watch(variableStateProvider(key)));

        for (const SummaryPanel &sp : summaryPanels(*dashboard)) {
            const PanelKey panelKey{key.siteId, key.uid, sp.panel.id};
            const PanelDataSelection data =
                ref.watch(panelDataProvider(panelKey).select([](const reactive::AsyncValue<PanelFrames> &v) {
                    const PanelFrames *frames = v.valueOrNull();
                    return PanelDataSelection{v.hasError(),
                                              frames ? std::optional<PanelFrames>(*frames) : std::nullopt};
                }));
            // A failed read that left earlier data keeps that reading on its
            // tile, stale: it is counted so, not as a reading that is missing.
            if (data.failed && !data.value) {
                ++out.unavailable;
                continue;
            }
            // Neither failed nor arrived, so the panel is still pending. Each summary panel thus
            // ends up as pending, unavailable or a reading, never as two of them.
            if (!data.value) {
                ++out.pending;
                continue;
            }
            // A copy, so that the filled-in title does not alter the dashboard's own panel. The id
            // stays, and the strip jumps by it.
            Panel panel = sp.panel;
            if (!dashboard->templating.empty())
                panel.title = interpolateVariables(panel.title, values, dashboard->templating);
            // Data from the cache is stale by itself; the provider is asked only about data that
            // is not.
            const bool stale = data.value->fromCache || ref.watch(panelDataStaleProvider(panelKey));
            // Must come before the next line, which moves the panel away.
            ReadingState state = resolveReading(palette, data.value->value, stale, panel, theme);
            out.readings.push_back({std::move(panel), sp.sectionId, std::move(state)});
        }
        out.charts = summaryChartCount(*dashboard);
        return out;
    });

const reactive::Family<SectionCountsIndex, DashboardKey>
    sectionCountsProvider("sectionCountsProvider", [](reactive::Ref &ref, DashboardKey key) {
        return sectionCountsOf(ref.watch(dashboardReadingStatesProvider(key)));
    });

const reactive::Family<DashboardPageSummary, DashboardKey>
    dashboardSummaryProvider("dashboardSummaryProvider", [](reactive::Ref &ref, DashboardKey key) {
        return pageSummaryOf(ref.watch(dashboardReadingStatesProvider(key)));
    });

} // namespace vo
