#pragma once

// The three hero statistics of the overview, beside or under the plant-health
// hero: CRITICAL CONDITIONS (alarm conditions standing, split into alarms and
// breaches), UNWATCHED (readings outside their limits that no alert rule
// watches) and ASSETS ONLINE (panels reporting fresh data, out of how many).
// Each statistic is a tap target leading to the matching place of the app.

#include "app/design_system/components/instruments/kardel_hero.h"
#include "app/design_system/theme/themed_widget.h"

#include <QColor>
#include <QString>

#include <array>
#include <functional>
#include <optional>
#include <utility>

namespace reactive {
class Container;
}

namespace vo {
struct VorantisColors;
}

namespace vo::overview {

struct AlarmConditions;
struct OverviewSnapshot;

struct HeroStat {
    QString label;                 // in capitals, e.g. "UNWATCHED"
    QString value;                 // a whole number, or "—" when the overview cannot tell yet
    QColor color;                  // of the figure
    std::optional<QString> suffix; // drawn right after the figure, smaller and secondary
    std::optional<QString> detail; // a short sentence under the label
    std::optional<char16_t> icon;  // a glyph of the icon font before the label
    bool lead = false;             // the leading statistic, drawn larger
    std::function<void()> onTap;
    std::optional<QString> tapHint;

    HeroStat withTap(std::function<void()> tap, QString hint) const;
    // "ASSETS ONLINE: 12 / 14, reporting fresh data"
    QString spoken() const;
};

// (alarms, breaches): critical breaches with a joined alert plus critical
// alerts joined to no panel; critical breaches that no alert watches. The two
// add up to AlarmConditions::critical().
std::pair<int, int> criticalSplitOf(const AlarmConditions &conditions);

// The overview cannot tell yet: no snapshot, or panels counted and none settled.
bool heroStatsPending(const OverviewSnapshot *snapshot);

// What the overview can say of its assets online. Panels whose reads failed
// say nothing of the plant: when no panel reports fresh data and reads failed,
// the figure is unknown (the plant may well be running; it cannot be reached).
struct AssetsOnline {
    enum class Kind { pending, unreachable, counted } kind = Kind::pending;
    int fresh = 0;
    int total = 0;
    int unavailable = 0; // panels whose last read failed
    bool unread = false; // unreachable before any reading came: no breach count is known either
    bool operator==(const AssetsOnline &) const = default;
};
AssetsOnline assetsOnlineOf(const OverviewSnapshot *snapshot);

// CRITICAL CONDITIONS, UNWATCHED, ASSETS ONLINE, without taps.
std::array<HeroStat, 3> heroStatsOf(const AlarmConditions &conditions, const OverviewSnapshot *snapshot,
                                    const VorantisColors &colors);

// ---------------------------------------------------------------- fitting

// One statistic as measured for an arrangement, in logical pixels.
struct HeroStatMeasure {
    double figure = 0;     // value and suffix on one line, in the arrangement's figure styles
    double label = 0;      // the label on one line
    double widestWord = 0; // the widest word of the label
    double detail = 0;     // the detail on one line (0 when none)
    bool hasIcon = false;
};

// How three columns share the hero's statistics panel (3 × the column unit).
struct HeroColumnsFit {
    std::array<double, 3> widths{}; // each column, its left rule included
    double sideInset = 0;
    bool iconsOnOwnLine = false;
    bool operator==(const HeroColumnsFit &) const = default;
};
// `unit` is the base spacing step (4).
double heroColumnUnitWidth(bool wide, double unit); // 168 or 128
HeroColumnsFit heroColumnsFitFor(const std::array<HeroStatMeasure, 3> &stats, bool wide, double unit);
// Whether the strip under the hero shows three columns (else stacked rows).
bool heroStripFitsColumns(const std::array<HeroStatMeasure, 3> &stats, double width, double unit);

// ---------------------------------------------------------------- widget

struct HeroStatStripActions {
    std::function<void()> onCritical; // the critical alarms
    std::function<void()> onBreaches; // readings outside their limits with no alert rule
    std::function<void()> onHealth;   // the plant health details
};

// Reads the alarm conditions and the overview snapshot itself. Its three tap
// targets carry the keys "hero-stat-critical", "hero-stat-unwatched" and
// "hero-stat-assets".
class HeroStatStrip : public ThemedWidget {
    Q_OBJECT
public:
    HeroStatStrip(reactive::Container &container, HeroStatsArrangement arrangement,
                  HeroStatStripActions actions, QWidget *parent = nullptr);
    ~HeroStatStrip() override;

    HeroStatsArrangement arrangement() const { return m_arrangement; }
    const std::array<HeroStat, 3> &stats() const { return m_stats; }
    // The strip arrangement's form at the current width: stacked rows or columns.
    bool showsRows() const;
    const HeroColumnsFit &columnsFit() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void appearanceChanged() override;

private:
    struct Layout;
    class Tap;
    void refresh();
    void relayout();
    double panelWidth(double width) const;
    const Layout &layoutFor(double width) const;

    HeroStatsArrangement m_arrangement;
    HeroStatStripActions m_actions;
    std::shared_ptr<const AlarmConditions> m_conditions;
    std::shared_ptr<const OverviewSnapshot> m_snapshot;
    std::array<HeroStat, 3> m_stats;
    std::array<Tap *, 3> m_taps{};
    mutable std::unique_ptr<Layout> m_layout;
};

} // namespace vo::overview
