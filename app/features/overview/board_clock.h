#pragma once

// The wall board's clock, in the top strip.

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

} // namespace vo::overview
