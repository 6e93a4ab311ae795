#pragma once

// One headline value: a large figure that shrinks to fit, optionally over a
// small area sparkline of the recent series. In value mode the card keeps its
// surface and carries the colour in the figure and a left accent bar; in
// background mode the whole card takes the status recipe of the colour, which
// floods it for the red band colours. Entering red flashes the card once.

#include "app/design_system/components/instruments/status_pill.h"

#include <memory>
#include <vector>

namespace vo {

enum class StatColorMode { value, background };

// The sparkline of a stat card. Only finite values count: a NaN or infinity
// breaks the line, and fewer than two finite values draw nothing.
struct StatSparklinePainter {
    std::vector<double> values;
    QColor line;
    QColor fillTop;

    // Another count, another colour, or any value not equal (NaN never equals).
    bool shouldRepaint(const StatSparklinePainter &old) const;
    // The line's points; runs of finite values, each of at least one point.
    std::vector<std::vector<QPointF>> runs(const QSizeF &size) const;
    void paint(QPainter &p, const QSizeF &size) const;
};
// Whether the series draws a sparkline at all.
bool hasSparkline(const std::optional<std::vector<double>> &series);

struct StatCardLook {
    QColor fill;
    QColor figure;
    std::optional<BorderSide> border;    // all four sides
    std::optional<BorderSide> accentBar; // left side only
    bool flooded = false;
    bool isRed = false; // asks for the alarm-entry flash
    QColor sparkLine;
    QColor sparkFillTop;
};

class IgniteFlash;

class StatCard : public ThemedWidget {
    Q_OBJECT
public:
    struct Content {
        QString valueText{};
        QColor color{};
        StatColorMode colorMode = StatColorMode::value;
        bool isRed = false; // value mode only
        std::optional<std::vector<double>> series{};
        std::optional<QString> label{}; // announced, not drawn
    };
    explicit StatCard(Content content, QWidget *parent = nullptr);
    ~StatCard() override;

    void setContent(Content content);
    const Content &content() const { return m_content; }
    StatCardLook look() const;
    IgniteFlash *flash() const { return m_flash; }

    // The figure's box and the sparkline's box (empty without one), in card coordinates.
    QRectF figureRect() const;
    QRectF sparklineRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return QSize(0, 0); }

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    friend class StatCardContent;
    void sync();

    Content m_content;
    IgniteFlash *m_flash;
    struct Surface;
    std::unique_ptr<Surface> m_surface;
};

} // namespace vo
