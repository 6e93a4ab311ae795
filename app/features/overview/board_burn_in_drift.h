#pragma once

// The wall board's slow drift against screen burn-in.

#include <QPointF>
#include <QWidget>

#include <memory>

namespace vo::overview {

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

} // namespace vo::overview
