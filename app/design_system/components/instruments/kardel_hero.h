#pragma once

// The plant-health banner of the overview and of the wall-mounted board: the
// health figure with a verdict, and the health timeline of the shown window as
// a heartbeat trace. Live states (healthy, warning, alarm) show a current
// figure and a live trace; loading, no data, stale and offline dim or freeze it.

#include "app/design_system/components/instruments/kardel_trace_painter.h"
#include "app/design_system/theme/themed_widget.h"
#include "lib/async/animation_clock.h"
#include "app/design_system/tokens/typography.h"

#include <QDateTime>
#include <QPointer>

#include <chrono>

#include <functional>
#include <optional>
#include <variant>

namespace vo {

struct VorantisColors;
class ControlAnimation;
class KardelTraceView;
class HeroTextButton;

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

// By width: wide columns from 1100 px, narrow columns from 840, else a strip.
HeroStatsArrangement heroStatsArrangementFor(double width);
double heroStatsColumnWidth(HeroStatsArrangement arrangement); // 504, 384; 0 for the strip

// The width of the text on one line in the style, measured and released at once.
double oneLineWidth(const QString &text, const TextStyle &style, double textScale);

// The trace of the hero: the cached main trace, and over it the sweep while
// it may run (dark appearance, healthy or warning, animations on, and a grant
// of the ambient-motion budget). Halos spill `bleed` px above and below the
// trace box; the widget is that much taller than the trace.
class KardelTraceView : public ThemedWidget {
    Q_OBJECT
public:
    static constexpr double kBleed = 32;
    static constexpr std::chrono::milliseconds kSweepPeriod{1000};

    explicit KardelTraceView(QWidget *parent = nullptr);
    ~KardelTraceView() override;

    // The main trace; the sweep runs over its core-only twin when `sweep`.
    void setTrace(const KardelTracePainter &painter, bool sweep);
    const KardelTracePainter &trace() const { return m_painter; }
    // Places the trace box (in the parent's coordinates); the widget adds the bleed.
    void placeTrace(const QRectF &box);

    bool sweepWanted() const { return m_sweepWanted; }
    bool holdsAmbientHandle() const { return bool(m_handle); }
    bool isSweeping() const { return m_ticks.isActive(); }
    int mainRenderCount() const { return m_main.renderCount(); }

protected:
    void paintEvent(QPaintEvent *) override;
    void showEvent(QShowEvent *) override;
    void hideEvent(QHideEvent *) override;
    void appearanceChanged() override;

private:
    bool granted() const;
    void syncAmbient();
    void syncTicker();
    void tick(std::chrono::milliseconds now);
    QRect sweepRect(double left, double width) const;

    KardelTracePainter m_painter;
    KardelTraceImage m_main{kBleed};
    KardelTraceImage m_core{kBleed};
    KardelSweepFrame m_frame;
    bool m_sweepWanted = false;
    std::unique_ptr<AmbientHandle> m_handle;
    async::AnimationClock::Subscription m_ticks;
    async::AnimationClock::Subscription m_clockSwitch;
    std::chrono::milliseconds m_sweepStart{0};
    double m_t = 0;
    QRect m_lastSweep;
};

class KardelHero : public ThemedWidget {
    Q_OBJECT
public:
    using StatsBuilder = std::function<QWidget *(HeroStatsArrangement)>;

    explicit KardelHero(QWidget *parent = nullptr);
    ~KardelHero() override;

    // The health percentage without the percent sign, or none.
    static std::optional<QString> percentFigure(const KardelHeroState &state);

    void setState(KardelHeroState state);
    void setSamples(HealthSamples samples);
    void setWindow(const QDateTime &from, const QDateTime &to);
    void setWallMount(bool wallMount);
    void setLayout(KardelHeroLayout layout);
    void setOnVerdictTap(std::function<void()> onTap);
    void setOnViewDetails(std::function<void()> onViewDetails);
    void setStatsBuilder(StatsBuilder builder);

    const KardelHeroState &state() const { return m_state; }
    HeroResolution resolution() const;
    HeroStatsArrangement arrangement() const { return m_arrangement; }
    QWidget *statsPanel() const { return m_stats; }
    KardelTraceView *traceView() const { return m_trace; }
    // The content's opacity: below 1 only while waking.
    double contentOpacity() const;
    QString signatureVerdict() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void mousePressEvent(QMouseEvent *e) override;
    void appearanceChanged() override;

private:
    struct Geometry;
    Geometry geometryFor(double width) const;
    void rebuild();
    void relayout();
    void syncTrace();
    void syncAccessible();
    void applyWake();
    bool animateSweep() const;
    // `dirty`: the part being repainted; large fills keep to it.
    void paintCommandCenter(QPainter &p, const Geometry &g, const QRect &dirty);
    void paintSignature(QPainter &p, const Geometry &g, const QRect &dirty);

    KardelHeroState m_state;
    HealthSamples m_samples;
    QDateTime m_from;
    QDateTime m_to;
    bool m_wallMount = false;
    KardelHeroLayout m_layout = KardelHeroLayout::commandCenter;
    std::function<void()> m_onVerdictTap;
    std::function<void()> m_onViewDetails;
    StatsBuilder m_statsBuilder;

    HeroStatsArrangement m_arrangement = HeroStatsArrangement::strip;
    std::optional<HeroStatsArrangement> m_statsBuiltFor;
    QPointer<QWidget> m_stats;
    KardelTraceView *m_trace;
    HeroTextButton *m_verdict;
    HeroTextButton *m_details;
    std::unique_ptr<ControlAnimation> m_wake;
    bool m_awake = false;
    bool m_built = false;
    QString m_spoken;
};

} // namespace vo
