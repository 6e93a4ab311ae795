#pragma once

// The strip above the wall board: brand, site name, clock, freshness and the
// exit button.

#include <QString>
#include <QWidget>

#include <memory>

namespace async {
class TimerSource;
}

namespace reactive {
class Container;
}

namespace vo::overview {

class BoardClock;

// Brand, site name, clock, freshness and the exit button above the board.
class BoardTopStrip final : public QWidget {
    Q_OBJECT
public:
    explicit BoardTopStrip(reactive::Container &container, QWidget *parent = nullptr);
    ~BoardTopStrip() override;

    static constexpr int kHeight = 48;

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

} // namespace vo::overview
