#pragma once

// What the plant-health banner says: one of its seven states, and what each
// state shows (the figure, the verdict in either layout, the caption under the
// trace, how the trace behaves and what is spoken).

#include "app/design_system/tokens/typography.h"

#include <QColor>
#include <QString>

#include <optional>
#include <variant>
#include <vector>

namespace vo {

struct VorantisColors;

// The overview has no snapshot yet and the device is online.
struct KardelHeroLoading {};
// There are no readings to judge.
struct KardelHeroNoData {};
// Offline; the counts of the last data received (all 0 when there never was any).
struct KardelHeroOffline {
    int healthy = 0;
    int warnings = 0;
    int alarms = 0;
};
// The data is frozen; asOf is its clock time, already formatted, possibly empty.
struct KardelHeroStale {
    QString asOf;
    int healthy = 0;
    int warnings = 0;
    int alarms = 0;
};
struct KardelHeroAlarm {
    int healthy = 0;
    int warnings = 0;
    int alarms = 0;
    QString worstLabel; // names the worst condition; may be empty
};
struct KardelHeroWarning {
    int healthy = 0;
    int warnings = 0;
};
struct KardelHeroHealthy {
    int healthy = 0;
};

// One of the seven cases. There is deliberately no value equality: a new
// state is a new state.
class KardelHeroState {
public:
    using Case = std::variant<KardelHeroLoading, KardelHeroNoData, KardelHeroOffline, KardelHeroStale,
                              KardelHeroAlarm, KardelHeroWarning, KardelHeroHealthy>;

    KardelHeroState() = default; // loading
    template <class T>
    requires std::is_constructible_v<Case, T> KardelHeroState(T c) : m_case(std::move(c)) {}

    // No data when every count is 0; else alarm with any alarm, warning with
    // any warning, healthy otherwise.
    static KardelHeroState fromCounts(int alarms, int healthy, int warnings,
                                      std::optional<QString> worstLabel = std::nullopt);

    const Case &value() const { return m_case; }
    template <class T> const T *as() const { return std::get_if<T>(&m_case); }
    template <class T> bool is() const { return std::holds_alternative<T>(m_case); }
    // Alarm, warning or healthy: data present and current.
    bool isLive() const;

private:
    Case m_case;
};

enum class KardelHeroLayout { commandCenter, signature };
enum class HeroStatsArrangement { strip, narrowColumns, wideColumns };
QString debugText(KardelHeroLayout layout);
QString debugText(HeroStatsArrangement arrangement);

// What the hero shows for a state, derived once per change of state or theme.
struct HeroResolution {
    QString figure; // "70.0%" or "—"
    QColor figureColor;
    double figureOpacity = 1; // applied only where the signal glows (dark)
    QString verdict;          // the signature layout's verdict line
    bool verdictHasSpans = false;
    QColor verdictColor;
    bool verdictTappable = false;
    bool live = false;
    double alarmMix = 0;
    double trackOpacity = 1;
    bool frozen = false;
    bool glowEligible = false;
    bool sweepEligible = false;
    QString spokenSummary;
};
HeroResolution heroResolutionFor(const KardelHeroState &state, const VorantisColors &colors);

// The command-centre verdict line in plain text, and its caption under the trace.
QString commandVerdictText(const KardelHeroState &state);
std::optional<QString> traceCaptionFor(const KardelHeroState &state);

// The health percentage without the percent sign, or none.
std::optional<QString> heroPercentFigure(const KardelHeroState &state);

namespace hero_text {

// A run of text in one style.
struct Span {
    QString text;
    TextStyle style;
};

} // namespace hero_text

// The mark before a line of text (the verdict's) or after it (the details link's).
enum class HeroMark { none, healthy, stale, offline, critical, warning, link };

// The verdict line in its styles, with its mark and the most lines it takes.
struct HeroVerdictLine {
    std::vector<hero_text::Span> spans;
    HeroMark mark = HeroMark::none;
    int maxLines = 3;
};
HeroVerdictLine heroVerdictLine(const KardelHeroState &state, const HeroResolution &resolution,
                                KardelHeroLayout layout, const VorantisTypography &typography);

} // namespace vo
