/*
 * Turns a hero state into what the banner shows and speaks: figure, colours, verdict, caption and
 * the flags that steer the trace. fromCounts chooses a state from the readings, heroPercentFigure
 * derives the percentage, and heroResolutionFor builds on it the values shared by both layouts.
 * heroVerdictLine then splits the verdict into styled spans, taking its words from the resolution
 * for the signature and from commandVerdictText for the command centre. The visits name each state
 * without a catch-all, so a new state does not compile until they handle it; the checks by is and
 * as give no such help.
 */
#include "app/design_system/components/instruments/kardel_hero_state.h"

#include "app/design_system/color/contrast.h"
#include "app/design_system/formats/solvane_formats.h"
#include "app/design_system/tokens/colors.h"

namespace vo {

// Mind the order: the arguments come as alarms, healthy, warnings, but the states are filled as
// healthy, warnings, alarms. All are ints, so a swap would compile.
KardelHeroState KardelHeroState::fromCounts(int alarms, int healthy, int warnings,
                                            std::optional<QString> worstLabel)
{
    if (alarms + healthy + warnings == 0)
        return KardelHeroNoData{};
    // The worst reading decides. With 12 healthy and 3 warnings the state is a warning; 2 alarms
    // on top make it an alarm that still carries the 12 and the 3.
    if (alarms < 1) {
        if (warnings < 1)
            return KardelHeroHealthy{healthy};
        return KardelHeroWarning{healthy, warnings};
    }
    return KardelHeroAlarm{healthy, warnings, alarms, worstLabel.value_or(QString())};
}

// Stale and offline states carry counts too, but they do not count as live.
bool KardelHeroState::isLive() const
{
    return is<KardelHeroAlarm>() || is<KardelHeroWarning>() || is<KardelHeroHealthy>();
}

QString debugText(KardelHeroLayout layout)
{
    return layout == KardelHeroLayout::commandCenter ? QStringLiteral("KardelHeroLayout.commandCenter")
                                                     : QStringLiteral("KardelHeroLayout.signature");
}

QString debugText(HeroStatsArrangement arrangement)
{
    switch (arrangement) {
    case HeroStatsArrangement::strip:
        return QStringLiteral("HeroStatsArrangement.strip");
    case HeroStatsArrangement::narrowColumns:
        return QStringLiteral("HeroStatsArrangement.narrowColumns");
    case HeroStatsArrangement::wideColumns:
        return QStringLiteral("HeroStatsArrangement.wideColumns");
    }
    return {};
}

namespace {

// Joins several lambdas into one visitor. The using line brings their call operators into one
// overload set; without it the call would be ambiguous between the bases.
template <class... Fs> struct Overloaded : Fs... {
    using Fs::operator()...;
};
// Lets the template arguments be deduced from the lambdas in the braces, whose types cannot be
// written out.
template <class... Fs> Overloaded(Fs...) -> Overloaded<Fs...>;

std::optional<QString> percentOf(int healthy, int total)
{
    // A total of zero has no percentage (a healthy state built by hand with no
    // healthy reading included): never print "NaN".
    if (total <= 0)
        return std::nullopt;
    // The conversion to double comes before the division, which would otherwise drop the fraction:
    // 12 healthy of 15 gives 80, while 12 / 15 in ints is 0.
    return SolvaneFormats::number(double(healthy) * 100.0 / double(total));
}

QString plural(int n, const char *one, const char *many)
{
    return QString::number(n) + QLatin1Char(' ') + QLatin1String(n == 1 ? one : many);
}

// The singular is used for exactly one, so 0, 1 and 5 read "0 alarms, 1 warning, 5 healthy."
QString countsSentence(int alarms, int warnings, int healthy)
{
    return plural(alarms, "alarm", "alarms") + QStringLiteral(", ") +
           plural(warnings, "warning", "warnings") + QStringLiteral(", ") + QString::number(healthy) +
           QStringLiteral(" healthy.");
}

QString warningsUpper(int w)
{
    return QString::number(w) + QStringLiteral(" WARNING") + (w == 1 ? QString() : QStringLiteral("S"));
}

QString warningsLower(int w)
{
    return QString::number(w) + QStringLiteral(" warning") + (w == 1 ? QString() : QStringLiteral("s"));
}

const QString kHeroDash = QStringLiteral("\u2014");

} // namespace

// Warnings lower the figure as much as alarms do: 9 healthy and 1 warning give 90. Stale and
// offline states still yield the percentage of the counts they hold, and a healthy state gives 100
// unless its count is zero.
std::optional<QString> heroPercentFigure(const KardelHeroState &state)
{
    return std::visit(
        Overloaded{
            [](const KardelHeroHealthy &s) { return percentOf(s.healthy, s.healthy); },
            [](const KardelHeroWarning &s) { return percentOf(s.healthy, s.healthy + s.warnings); },
            [](const KardelHeroAlarm &s) { return percentOf(s.healthy, s.healthy + s.warnings + s.alarms); },
            [](const KardelHeroStale &s) { return percentOf(s.healthy, s.healthy + s.warnings + s.alarms); },
            [](const KardelHeroOffline &s) {
                return percentOf(s.healthy, s.healthy + s.warnings + s.alarms);
            },
            [](const KardelHeroLoading &) { return std::optional<QString>(); },
            [](const KardelHeroNoData &) { return std::optional<QString>(); },
        },
        state.value());
}

HeroResolution heroResolutionFor(const KardelHeroState &state, const VorantisColors &c)
{
    const std::optional<QString> p = heroPercentFigure(state);
    const QString figure = p ? *p + QLatin1Char('%') : kHeroDash;
    const QString pct = p.value_or(kHeroDash);
    // The healthy colour is graded for text against the background; the healthy state uses it for
    // both figure and verdict.
    const QColor graded = textGradeOf(c.ok, c.background);
    HeroResolution r;
    r.figure = figure;
    // These are the muted defaults. Loading, no data and offline keep both colours, and a stale
    // state keeps the verdict's; the live states replace both.
    r.figureColor = c.textSecondary;
    r.verdictColor = c.textSecondary;
    r.alarmMix = 1;
    std::visit(
        Overloaded{
            [&](const KardelHeroLoading &) {
                r.figure = kHeroDash;
                r.verdict = QStringLiteral("LOADING");
                r.trackOpacity = 0.35;
                r.spokenSummary = QStringLiteral("Loading plant health.");
            },
            [&](const KardelHeroNoData &) {
                r.figure = kHeroDash;
                r.verdict = QStringLiteral("NO DATA");
                r.trackOpacity = 0.35;
                r.spokenSummary = QStringLiteral("No plant health data.");
            },
            [&](const KardelHeroOffline &) {
                // The figure is left as computed, so the last known percentage stays visible in
                // the secondary colour, or the dash when the counts are all zero.
                r.verdict = QStringLiteral("OFFLINE");
                r.frozen = true;
                r.spokenSummary = QStringLiteral("Plant health unavailable. Offline.");
            },
            [&](const KardelHeroStale &s) {
                r.figureColor = c.textPrimary;
                r.figureOpacity = 0.85;
                r.verdict = QStringLiteral("DATA FROM ") + s.asOf;
                r.spokenSummary =
                    QStringLiteral("Plant health, stale data from ") + s.asOf + QStringLiteral(". ");
                // With no counts the sentence is left out, so a screen reader does not announce
                // three zeros as if they were readings.
                if (s.alarms + s.warnings + s.healthy > 0)
                    r.spokenSummary += countsSentence(s.alarms, s.warnings, s.healthy);
            },
            [&](const KardelHeroAlarm &s) {
                r.figureColor = c.textPrimary;
                r.figureOpacity = 0.72;
                r.verdictColor = c.alarmText;
                // Two alarms with the worst label "Pump 4" and one warning give "2 CRITICAL — Pump
                // 4 · 1 WARNING". The signature layout assembles the same words from spans in
                // heroVerdictLine, so change the wording in both places.
                r.verdict = QString::number(s.alarms) + QStringLiteral(" CRITICAL \u2014 ") + s.worstLabel;
                if (s.warnings >= 1)
                    r.verdict += QStringLiteral(" \u00B7 ") + warningsUpper(s.warnings);
                r.verdictHasSpans = true;
                r.verdictTappable = true;
                // An alarm is live but is not made eligible for the glow or the sweep, in line
                // with the caption that says the trace is paused.
                r.live = true;
                r.alarmMix = 0.6;
                r.spokenSummary = QStringLiteral("Plant health ") + pct + QStringLiteral(" percent. ") +
                                  countsSentence(s.alarms, s.warnings, s.healthy);
            },
            [&](const KardelHeroWarning &s) {
                r.figureColor = c.textPrimary;
                r.verdictColor = c.warningText;
                r.verdict = warningsUpper(s.warnings);
                // Warning and alarm verdicts can be tapped; the healthy one is not made tappable.
                // In the signature layout this also decides whether the verdict's box must be a
                // tap target tall.
                r.verdictTappable = true;
                r.live = true;
                r.alarmMix = 0;
                r.glowEligible = r.sweepEligible = true;
                r.spokenSummary = QStringLiteral("Plant health ") + pct + QStringLiteral(" percent. ") +
                                  countsSentence(0, s.warnings, s.healthy);
            },
            [&](const KardelHeroHealthy &s) {
                r.figureColor = graded;
                r.verdictColor = graded;
                r.verdict = QStringLiteral("ALL SYSTEMS NORMAL");
                r.live = true;
                r.alarmMix = 0;
                r.glowEligible = r.sweepEligible = true;
                r.spokenSummary = QStringLiteral("Plant health ") + pct + QStringLiteral(" percent. ") +
                                  countsSentence(0, 0, s.healthy);
            },
        },
        state.value());
    return r;
}

QString commandVerdictText(const KardelHeroState &state)
{
    return std::visit(
        Overloaded{
            [](const KardelHeroLoading &) { return QStringLiteral("Loading"); },
            [](const KardelHeroNoData &) { return QStringLiteral("No threshold readings yet"); },
            [](const KardelHeroOffline &) {
                return QStringLiteral("Offline \u2014 showing the last data received");
            },
            [](const KardelHeroStale &s) {
                return s.asOf.isEmpty() ? QStringLiteral("Frozen")
                                        : QStringLiteral("Frozen \u2014 as of ") + s.asOf;
            },
            [](const KardelHeroAlarm &s) {
                const QString lead =
                    s.warnings >= 1 ? QString::number(s.alarms) + QStringLiteral(" critical \u00B7 ") +
                                          warningsLower(s.warnings) + QStringLiteral(" \u2014 worst: ")
                                    : QString::number(s.alarms) + QStringLiteral(" critical \u2014 worst: ");
                // The label has to stay at the very end: heroVerdictLine cuts it off by its length
                // to give it a style of its own.
                return lead + s.worstLabel;
            },
            [](const KardelHeroWarning &s) {
                return warningsLower(s.warnings) + QStringLiteral(" \u00B7 nothing critical");
            },
            [](const KardelHeroHealthy &) { return QStringLiteral("ALL SYSTEMS NORMAL"); },
        },
        state.value());
}

// Loading, no data, healthy and warning have no caption, and the geometry then reserves no space
// under the trace.
std::optional<QString> traceCaptionFor(const KardelHeroState &state)
{
    if (state.is<KardelHeroAlarm>())
        return QStringLiteral("TRACE PAUSED \u00B7 ALARM ACTIVE");
    // An empty time drops the "AS OF" part, so the caption does not end in a dangling phrase.
    if (const auto *s = state.as<KardelHeroStale>())
        return s->asOf.isEmpty() ? QStringLiteral("FROZEN")
                                 : QStringLiteral("FROZEN \u00B7 AS OF ") + s->asOf;
    if (state.is<KardelHeroOffline>())
        return QStringLiteral("OFFLINE");
    return std::nullopt;
}

// The mark is chosen for the command centre alone; the signature leaves it at its default. The
// line limit is changed just where a branch sets it.
HeroVerdictLine heroVerdictLine(const KardelHeroState &state, const HeroResolution &r,
                                KardelHeroLayout layout, const VorantisTypography &t)
{
    HeroVerdictLine line;
    std::vector<hero_text::Span> &spans = line.spans;
    int &maxLines = line.maxLines;
    if (layout == KardelHeroLayout::signature) {
        const TextStyle style = t.overline;
        if (const auto *a = state.as<KardelHeroAlarm>()) {
            TextStyle worst = style;
            worst.weight = t.titleSmall.weight;
            worst.letterSpacing = 0;
            // The alarm is built from its parts instead of r.verdict because the label between
            // them has its own weight and no letter spacing.
            spans.push_back({QString::number(a->alarms) + QStringLiteral(" CRITICAL \u2014 "), style});
            spans.push_back({a->worstLabel, worst});
            if (a->warnings >= 1)
                spans.push_back({QStringLiteral(" \u00B7 ") + warningsUpper(a->warnings), style});
        } else {
            spans.push_back({r.verdict, style});
            maxLines = 2;
        }
    } else {
        const TextStyle style = t.title;
        line.mark = std::visit(Overloaded{
                                   [](const KardelHeroLoading &) { return HeroMark::none; },
                                   [](const KardelHeroNoData &) { return HeroMark::none; },
                                   [](const KardelHeroOffline &) { return HeroMark::offline; },
                                   [](const KardelHeroStale &) { return HeroMark::stale; },
                                   [](const KardelHeroAlarm &) { return HeroMark::critical; },
                                   [](const KardelHeroWarning &) { return HeroMark::warning; },
                                   [](const KardelHeroHealthy &) { return HeroMark::healthy; },
                               },
                               state.value());
        if (const auto *a = state.as<KardelHeroAlarm>()) {
            TextStyle worst = style;
            worst.letterSpacing = 0;
            const QString text = commandVerdictText(state);
            // With "2 critical — worst: Pump 4" the text is 26 characters and the label 6, so the
            // first 20 become the lead. Cutting by length rather than searching for the label
            // still works when the same words occur earlier in the text.
            spans.push_back({text.left(text.size() - a->worstLabel.size()), style.withWeight(500)});
            spans.push_back({a->worstLabel, worst});
            maxLines = 4;
        } else if (state.is<KardelHeroHealthy>()) {
            // The healthy verdict is the one written in capitals here, and it takes the overline
            // style instead of the title.
            spans.push_back({commandVerdictText(state), t.overline});
        } else {
            spans.push_back({commandVerdictText(state), style});
        }
    }
    return line;
}

} // namespace vo
