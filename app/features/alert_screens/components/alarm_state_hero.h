#pragma once

// The card at the top of the alerts list: the plant's alarm state in words
// (the verdict) and, beside it or below it, the tally: three severity tiles
// that also filter the list, and the UNACKNOWLEDGED and READINGS UNWATCHED
// tiles. It holds no state and reads no provider: the list passes every input.

#include "app/design_system/components/controls/solvane_control.h"
#include "app/features/alert_screens/alarm_verdict.h"
#include "app/features/alerts/alert.h"

#include <QDateTime>
#include <QSet>

#include <array>
#include <functional>
#include <optional>
#include <vector>

namespace vo::alert_screens {

struct AlarmStateHeroProps {
    std::vector<alerts::Alert> alerts; // priority order
    int critical = 0;
    int warning = 0;
    int info = 0;
    int unacknowledged = 0;
    int unwatched = 0;
    std::optional<QDateTime> lastResolved;
    QDateTime now;
    QSet<alerts::AlertSeverity> filter;
    std::function<void(alerts::AlertSeverity)> onFilter;
    std::function<void()> onShowBreaches;
    bool compact = false;
    QSet<QString> listed; // fingerprints the list shows as standing
    std::optional<QString> viewer; // who reads it: their acknowledgement is "Acked by you"
    QSet<QString> muteKeys;        // the viewer's: a muted alarm is not the one the verdict leads with
    KnownPeople people;            // whom an acknowledgement can name
};

// Laid-out widths of the tally's texts, each raised to the next whole pixel.
struct TallyTextWidths {
    std::array<double, 3> severityLabels{}; // "CRITICAL", "WARNING", "INFO" (caption)
    double unackedLabel = 0;                // "UNACKNOWLEDGED" (caption)
    double unwatchedLabel = 0;              // "READINGS UNWATCHED" (caption)
    double unackedCount = 0;                // the count (figure)
    double unwatchedCount = 0;              // the count (figure)
};

// The tally in one row, as narrow as its content.
double inlineTallyWidth(const TallyTextWidths &w, double s);

struct HeroLayout {
    bool inlineTally = true;
    double tallyWidth = 0; // inline: its width; stacked: the full width
    int severityColumns = 3;
    int statColumns = 2;
    bool operator==(const HeroLayout &) const = default;
};
// Where the tally goes inside the hero's inset at `width`: beside the verdict
// while at least 75 units remain for it, else in grids below it.
HeroLayout heroLayoutFor(double width, bool compact, const TallyTextWidths &w, double s);

// "3 CRITICAL alerts filter"
QString filterTileSpokenLabel(int count, const QString &label);
// "2 unacknowledged alerts", "1 unacknowledged alert"
QString unackedTileSpokenLabel(int count);
// "1 readings outside limits with no alert rule — show threshold breaches"
QString unwatchedTileSpokenLabel(int count);
// A severity tile's tool tip: what it counts ("2 warning alerts standing; …").
QString severityTileNote(int count, alerts::AlertSeverity severity);

class HeroFilterTile;
class HeroStatTile;

class AlarmStateHero : public ThemedWidget {
    Q_OBJECT
public:
    explicit AlarmStateHero(AlarmStateHeroProps props, QWidget *parent = nullptr);
    ~AlarmStateHero() override;

    void setProps(AlarmStateHeroProps props);
    const AlarmStateHeroProps &props() const { return m_props; }
    const AlarmVerdict &verdict() const { return m_verdict; }
    HeroLayout currentLayout() const;
    TallyTextWidths measuredWidths() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void appearanceChanged() override;

private:
    struct Geometry;
    Geometry arrange(double width) const;
    void place();
    void syncTiles();

    AlarmStateHeroProps m_props;
    AlarmVerdict m_verdict;
    std::array<HeroFilterTile *, 3> m_filters{};
    HeroStatTile *m_unacked = nullptr;
    HeroStatTile *m_unwatched = nullptr;
    QWidget *m_title = nullptr; // the heading's accessible node
    // The geometries at the last two widths asked, newest first: a layout
    // asks for the height at the preferred width and at the one it gives.
    mutable std::vector<Geometry> m_kept;
};

} // namespace vo::alert_screens
