#pragma once

// The overview drawn for a screen on a wall: large text, no sideways
// scrolling, every system group at once, the worst breach given a card of its
// own, a clock in the top strip, and a slow drift against screen burn-in.

#include <QPointF>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class QScrollArea;

namespace async {
class TimerSource;
}

namespace reactive {
class Container;
}

namespace vo {
struct Dashboard;
class FlipResort;
} // namespace vo

namespace vo::overview {

class BoardClock;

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

// Brand, site name, clock, freshness and the exit button above the board.
class BoardTopStrip final : public QWidget {
    Q_OBJECT
public:
    explicit BoardTopStrip(reactive::Container &container, QWidget *parent = nullptr);
    ~BoardTopStrip() override;

    static constexpr int kHeight = 48;
    // Below this width the first part shows the site name without the brand.
    static constexpr int kLockupFrom = 252;

    // The timers of the clock and the freshness age (the system's by default).
    void setTimers(async::TimerSource *timers);
    QString siteName() const;
    bool showsLockup() const;
    BoardClock *clock() const;
    QWidget *exitButton() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

// The board clock: local "h:mm AM", refreshed every 10 s while animations
// are allowed; with reduced motion it keeps the time of its last rebuild.
class BoardClock final : public QWidget {
    Q_OBJECT
public:
    explicit BoardClock(reactive::Container &container, QWidget *parent = nullptr);
    ~BoardClock() override;

    static constexpr int kTickSeconds = 10;
    QString text() const;
    // Whether the periodic rebuild is armed.
    bool ticking() const;
    void setTimers(async::TimerSource *timers);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

// Moves its content on a circle of 3 px, one turn every 75 s, while
// animations are allowed; still and without offset otherwise.
class BoardBurnInDrift final : public QWidget {
    Q_OBJECT
public:
    explicit BoardBurnInDrift(QWidget *content, QWidget *parent = nullptr);
    ~BoardBurnInDrift() override;

    static constexpr double kRadius = 3.0;
    static constexpr int kPeriodMs = 75000;

    QWidget *content() const;
    // The content's current offset from its place.
    QPointF offset() const;
    bool drifting() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

// The offset of the drift at t in [0, 1) of one turn.
QPointF burnInDriftOffset(double t);

// Scales the text of its content by a fixed factor, replacing any scaling
// the user or the platform asked for (1.3 for the board body, 1.25 for the
// freshness cluster, 1 for the eruption card).
class BoardTextScale final : public QWidget {
    Q_OBJECT
public:
    BoardTextScale(double factor, QWidget *content, QWidget *parent = nullptr);
    double factor() const { return m_factor; }
    QWidget *content() const { return m_content; }

private:
    double m_factor;
    QWidget *m_content;
};

// Gives the hero the wall-mount type scale (larger section titles), derived
// again only when the ambient typography changes.
class WallMountHeroTheme final : public QWidget {
    Q_OBJECT
public:
    explicit WallMountHeroTheme(QWidget *hero, QWidget *parent = nullptr);
    ~WallMountHeroTheme() override;
    QWidget *hero() const { return m_hero; }

protected:
    bool event(QEvent *event) override;

private:
    void derive();
    QWidget *m_hero;
    struct Cache;
    std::unique_ptr<Cache> m_cache;
};

} // namespace vo::overview
