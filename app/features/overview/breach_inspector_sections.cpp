/*
 * Builds the parts of the inspector's page from a reading and the theme tokens, and keeps nothing
 * between builds. readingToneFor() comes first: it grades the reading once, and the figures,
 * ribbon and history all take their colours, boundary and distance from that result, so they agree
 * with each other. The limit line, distance and statistics come from the inspector's own decision
 * functions, which in turn use formattedValue() and sameNumber() from here, so numbers on the page
 * share one format and one rule for equality.
 */
#include "app/features/overview/breach_inspector_sections.h"

#include "app/design_system/art/safety_glyph.h"
#include "app/design_system/components/alarm_cards/breach_row.h"
#include "app/design_system/components/alarm_cards/breach_sparkline.h"
#include "app/design_system/components/controls/plain_tool_tip.h"
#include "app/design_system/components/controls/solvane_accessible.h"
#include "app/design_system/components/instruments/threshold_ribbon.h"
#include "app/features/overview/breach_inspector.h"
#include "app/features/overview/breach_inspector_widgets.h"
#include "app/rendering/grafana_theme.h"
#include "app/rendering/readings/reading_state.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

namespace vo::overview::inspector {

ReadingTone readingToneFor(const PanelReading *reading, const VorantisColors &c)
{
    // No reading is graded as unknown, which is neither critical nor breached.
    const HealthLevel level = reading ? reading->health : HealthLevel::unknown;
    ReadingTone t;
    t.critical = level == HealthLevel::alarm;
    t.breached = level == HealthLevel::alarm || level == HealthLevel::warning;
    // Holds the warning colour for a healthy or unknown reading too, so it means something only
    // together with breached.
    t.severity = t.critical ? c.alarmText : c.warningText;
    // Three steps: the grade's colour while breached, else the colour the panel gave the reading,
    // else the primary text colour when that one is absent or cannot be parsed.
    t.figure = t.breached ? t.severity
                          : parseDisplayColor(reading ? reading->color.value_or(QString()) : QString())
                                .value_or(c.textPrimary);
    // Looked up whatever the grade is, so a boundary alone does not mean a breach; the parts that
    // speak of one test breached as well.
    t.boundary = reading ? boundaryInfoFor(*reading) : std::nullopt;
    // Needs the boundary and the critical flag set above.
    t.distance = reading ? breachDistanceText(*reading, t.boundary, t.critical) : std::nullopt;
    return t;
}

QString formattedValue(const PanelReading &reading, double v)
{
    // Without a formatter the bare number is shown, so 12.5 becomes "12.5" with no unit.
    return reading.formatValue ? reading.formatValue(v) : QString::number(v);
}

bool sameNumber(double a, double b)
{
    // Exact comparison without a tolerance: 10 and 10.0001 are different numbers.
    return !std::isnan(a) && !std::isnan(b) && a == b;
}

QWidget *identitySection(const PageContext &page, const QString &title, bool critical)
{
    const VorantisSpacing &sp = page.spacing;
    auto *identity = new QWidget(page.column);
    identity->setObjectName(QStringLiteral("breach-inspector-identity"));
    setAccessibleRole(identity, QAccessible::Heading);
    // The name sits on the container, which has the heading role, so the row is announced as one
    // heading.
    identity->setAccessibleName(title);
    auto *idLine = new QHBoxLayout(identity);
    idLine->setContentsMargins(0, 0, 0, 0);
    idLine->setSpacing(int(sp.sm));
    auto *glyph = new SafetyGlyph(critical ? SafetySeverity::critical : SafetySeverity::warning, true,
                                  sp.xs * 5, identity);
    glyph->setObjectName(QStringLiteral("breach-inspector-glyph"));
    glyph->setSemanticLabel(critical ? QStringLiteral("critical threshold breach")
                                     : QStringLiteral("warning threshold breach"));
    QWidget *titleText = styledText(QStringLiteral("breach-inspector-title"),
                                    {{title, page.type.title, page.colors.textPrimary}}, 2, false, identity);
    titleText->setToolTip(plainToolTip(title));
    idLine->addWidget(glyph, 0, Qt::AlignTop);
    // The title takes the spare width, while the glyph and the chip keep their own and stay at the
    // top beside a taller title.
    idLine->addWidget(titleText, 1);
    idLine->addWidget(new NoRuleChip(identity), 0, Qt::AlignTop);
    return identity;
}

void addReadingFigures(const PageContext &page, QVBoxLayout *col, const PanelReading &reading,
                       const ReadingTone &tone)
{
    const VorantisColors &c = page.colors;
    const VorantisTypography &type = page.type;
    QWidget *column = page.column;
    col->addWidget(styledText(QStringLiteral("breach-inspector-value"),
                              {{reading.displayText, type.figureLarge, tone.figure}}, 1, true, column));
    // Both tests matter: a healthy reading may have a boundary, and a breached one may lack it.
    if (tone.breached && tone.boundary) {
        const BreachLimitLine line = breachLimitLine(reading, *tone.boundary);
        // An upper limit of 10 gives two runs, "▲ " in the figure's colour and "limit 10" in the
        // secondary one. At the limit the arrow is empty, and the text is the only run.
        std::vector<StyledRun> runs;
        if (!line.arrow.isEmpty())
            runs.push_back({line.arrow, type.body, tone.figure});
        runs.push_back({line.text, type.body, c.textSecondary});
        col->addWidget(gap(page.spacing.xs, column));
        col->addWidget(styledText(QStringLiteral("breach-inspector-limit"), runs, 0, false, column));
    }
    if (tone.breached && tone.distance) {
        col->addWidget(gap(page.spacing.xs, column));
        col->addWidget(styledText(QStringLiteral("breach-inspector-distance"),
                                  {{*tone.distance, type.body, c.textSecondary}}, 0, false, column));
    }
}

QWidget *ribbonSection(const PageContext &page, const PanelReading &reading, const ReadingTone &tone,
                       const SolvaneGrafanaTheme &grafana)
{
    // A copy, because the steps are sorted below and the reading is shared and must stay as it is.
    std::vector<ThresholdStep> steps =
        reading.thresholds ? reading.thresholds->steps : std::vector<ThresholdStep>{};
    const double inf = std::numeric_limits<double>::infinity();
    // A step without a value is the base and sorts first as minus infinity. The stable sort keeps
    // steps with equal values in their configured order.
    std::stable_sort(steps.begin(), steps.end(), [inf](const ThresholdStep &a, const ThresholdStep &b) {
        return a.value.value_or(-inf) < b.value.value_or(-inf);
    });
    ThresholdRibbonProps ribbon;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const double from = steps[i].value.value_or(-inf);
        // Each band ends where the next begins, and the last has no upper end. A base step and one
        // at 80 give the bands from minus infinity to 80 and from 80 to infinity.
        const double to = i + 1 < steps.size() ? steps[i + 1].value.value_or(-inf) : inf;
        ribbon.bands.push_back(
            {from, to,
             parseDisplayColor(grafana.getColorByName(steps[i].color)).value_or(page.colors.textSecondary)});
        // The base step has no number to print, so it gets a band but no label.
        if (steps[i].value) {
            RibbonLabel label{*steps[i].value, formattedValue(reading, *steps[i].value), std::nullopt};
            // Picks out the limit that was crossed by giving its label the grade's colour; the
            // other labels leave their colour unset.
            if (tone.breached && tone.boundary && sameNumber(tone.boundary->limit, *steps[i].value))
                label.color = tone.severity;
            ribbon.labels.push_back(label);
        }
    }
    ribbon.value = reading.value;
    ribbon.color = tone.figure;
    ribbon.samples = reading.samples;
    // Puts the reading and its distance into words for assistive technology, which cannot read the
    // drawn bands.
    ribbon.semanticLabel = QStringLiteral("Threshold bands: ") + reading.displayText +
                           (tone.distance ? QStringLiteral(", ") + *tone.distance : QString());
    auto *ribbonWidget = new ThresholdRibbon(std::move(ribbon), page.column);
    ribbonWidget->setObjectName(QStringLiteral("breach-inspector-ribbon"));
    return ribbonWidget;
}

namespace {

// One statistic: its label over its figure.
QWidget *historyStat(const PageContext &page, const QString &key, const QString &label, const QString &value,
                     std::optional<QColor> color)
{
    const VorantisColors &c = page.colors;
    // Made without a parent; the caller hands it to addStat().
    auto *w = new QWidget;
    w->setObjectName(key);
    auto *l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    l->addWidget(
        styledText(key + QStringLiteral("-label"), {{label, page.type.micro, c.textSecondary}}, 1, false, w));
    l->addWidget(gap(page.spacing.xs / 2, w));
    l->addWidget(styledText(key + QStringLiteral("-value"),
                            {{value, page.type.figureSmall, color.value_or(c.textPrimary)}}, 1, false, w));
    // Joins label and figure into one name, such as "MIN 3", so the two texts are understood as
    // one statistic.
    w->setAccessibleName(label + QStringLiteral(" ") + value);
    return w;
}

} // namespace

QWidget *historySection(const PageContext &page, const PanelReading &reading, const ReadingTone &tone)
{
    const VorantisSpacing &sp = page.spacing;
    // The sparkline, the breach index and the statistics all use this one cut list, so they
    // describe the same samples.
    const std::vector<double> samples = inspectorHistorySamples(reading.samples);
    const std::optional<BreachHistoryStats> stats = breachHistoryStats(samples);
    auto *history = new QWidget(page.column);
    history->setObjectName(QStringLiteral("breach-inspector-history"));
    auto *h = new QVBoxLayout(history);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(0);
    // Created early so that statistics can be added on the way, but put in the layout last, which
    // places it under the sparkline.
    QWidget *wrap = statWrap(history);
    // Shown even without enough history. It repeats the reading's display text rather than
    // formatting the last sample, so it matches the large figure above.
    addStat(wrap, historyStat(page, QStringLiteral("breach-inspector-stat-last"), QStringLiteral("LAST"),
                              reading.displayText, tone.figure));
    // With fewer than two samples there is no sparkline, count, min, max or mean, and LAST stands
    // alone.
    if (stats) {
        BreachSparklineProps spark;
        spark.values = samples;
        // NaN marks the absence of a limit, since any real number, 0 included, could be one.
        spark.limit = tone.boundary ? tone.boundary->limit : std::numeric_limits<double>::quiet_NaN();
        spark.color = tone.figure;
        // The index counts within the cut list, so it must be found in the same samples the
        // sparkline draws; an index into the full history would point at the wrong place.
        spark.breachIndex = tone.boundary ? breachIndexFor(samples, *tone.boundary) : std::nullopt;
        spark.height = sp.xs * 24;
        auto *sparkline = new BreachSparkline(std::move(spark), history);
        sparkline->setObjectName(QStringLiteral("breach-inspector-sparkline"));
        h->addWidget(sparkline);
        h->addWidget(gap(sp.xs, history));
        // States the number of samples really used: 250 in the reading give "LAST 200 SAMPLES", 40
        // give "LAST 40 SAMPLES".
        h->addWidget(
            styledText(QStringLiteral("breach-inspector-sample-count"),
                       {{QStringLiteral("LAST ") + QString::number(stats->count) + QStringLiteral(" SAMPLES"),
                         page.type.micro, page.colors.textSecondary}},
                       0, false, history));
        h->addWidget(gap(sp.sm, history));
        addStat(wrap, historyStat(page, QStringLiteral("breach-inspector-stat-min"), QStringLiteral("MIN"),
                                  formattedValue(reading, stats->min), std::nullopt));
        addStat(wrap, historyStat(page, QStringLiteral("breach-inspector-stat-max"), QStringLiteral("MAX"),
                                  formattedValue(reading, stats->max), std::nullopt));
        addStat(wrap, historyStat(page, QStringLiteral("breach-inspector-stat-mean"), QStringLiteral("MEAN"),
                                  formattedValue(reading, stats->mean), std::nullopt));
    }
    h->addWidget(wrap);
    return history;
}

} // namespace vo::overview::inspector
