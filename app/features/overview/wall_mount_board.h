#pragma once

// The overview drawn for a screen on a wall: large text, no sideways
// scrolling, every system group at once, the worst breach given a card of its
// own. The screen puts the top strip (board_top_strip.h) above it and the
// burn-in drift (board_burn_in_drift.h) around both.

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class QScrollArea;

namespace reactive {
class Container;
}

namespace vo {
struct Dashboard;
class FlipResort;
} // namespace vo

namespace vo::overview {

// The board itself: hero, stat cluster and the packed group cards. The
// overview screen places it when the wall-mount display is active.
class WallMountBoard final : public QWidget {
    Q_OBJECT
public:
    WallMountBoard(reactive::Container &container, QString siteSlug, QString dashboardUid,
                   std::shared_ptr<const Dashboard> dashboard, std::function<void(const QString &)> go = {},
                   QWidget *parent = nullptr);
    ~WallMountBoard() override;

    // From this body width (the window less the two side insets) the stat
    // cluster stands beside the hero.
    static constexpr int kWideHeadFrom = 1100;
    static constexpr int kSideInset = 24;
    static constexpr bool headIsWideFor(int windowWidth)
    {
        return windowWidth - 2 * kSideInset >= kWideHeadFrom;
    }

    // What is on show, for tests and the screen.
    bool headIsWide() const;
    QWidget *hero() const;
    QWidget *statCluster() const;
    QScrollArea *scrollArea() const;
    FlipResort *cards() const;
    QWidget *alarmBand() const; // null when not shown
    QWidget *trendBand() const; // null when not shown
    // The width the body was last packed for.
    int bodyWidth() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    void scheduleRebuild();
    void rebuild();
    void relayoutHead();

    struct Impl;
    std::unique_ptr<Impl> m;
};

} // namespace vo::overview
