#pragma once

// The plant-health banner of the overview and of the wall-mounted board: the
// health figure with a verdict, and the health timeline of the shown window as
// a heartbeat trace. Live states (healthy, warning, alarm) show a current
// figure and a live trace; loading, no data, stale and offline dim or freeze it.
// What it says is its state (kardel_hero_state.h); where each part goes is a
// pure layout (kardel_hero_geometry.h); its own paint draws a layout on any
// QPainter (kardel_hero_painter.h). The widget holds the trace, the verdict,
// the details link and the statistics as children.

#include "app/design_system/components/instruments/kardel_hero_geometry.h"
#include "app/design_system/components/instruments/kardel_hero_state.h"
#include "app/design_system/components/instruments/kardel_trace_view.h"

#include <QDateTime>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

namespace vo {

class ControlAnimation;
class HeroTextButton;
struct KardelHeroPaint;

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
    // What the verdict's figures count, in its tool tip under the verdict.
    void setVerdictNote(const QString &note);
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
    KardelHeroMeasures measures() const;
    KardelHeroGeometry geometryFor(double width) const;
    KardelHeroPaint paintContext(const QRect &dirty) const;
    void rebuild();
    void relayout();
    void syncTrace();
    void syncAccessible();
    void applyWake();
    bool animateSweep() const;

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
