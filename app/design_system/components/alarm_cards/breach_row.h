#pragma once

// The row of a threshold breach that no alert rule watches: a dashed leading
// edge, the severity glyph, what breached and by how much, a small trend of the
// breach, and the "NO ALERT RULE" chip.

#include "app/design_system/components/alarm_cards/equipment_alarm_card.h"

#include <QColor>

#include <array>
#include <functional>
#include <optional>
#include <vector>

namespace vo {

class BreachSparkline;

// 4 px dashes with 3 px gaps from the top; the last one cut at the bottom edge.
struct DashedEdgeBarPainter {
    QColor color;

    static std::vector<QRectF> dashes(const QSizeF &size);
    void paint(QPainter &p, const QSizeF &size) const;
    bool shouldRepaint(const DashedEdgeBarPainter &old) const { return old.color != color; }
};

class DashedEdgeBar : public ThemedWidget {
    Q_OBJECT
public:
    DashedEdgeBar(const QColor &color, double width, QWidget *parent = nullptr);
    void setColor(const QColor &color);
    void setBarWidth(double width);
    QColor color() const { return m_painter.color; }
    int paintCount() const { return m_paints; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    DashedEdgeBarPainter m_painter;
    double m_width;
    int m_paints = 0;
};

// The outlined chip reading "NO ALERT RULE".
class NoRuleChip : public ThemedWidget {
    Q_OBJECT
public:
    explicit NoRuleChip(QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
};

struct BreachRowContent {
    QString title = QStringLiteral("Equipment");
    QString valueText;
    std::optional<QString> limitText;
    BreachDirection direction = BreachDirection::above;
    bool warning = false;
    std::vector<double> series;
    std::optional<double> limit;
    std::optional<int> breachIndex;
    std::function<void()> onTap;
    // The reading no longer arrives (an outage): its value is drawn in the
    // stale colour, and this text (its time) follows it.
    std::optional<QString> staleText;
};

// "Boiler 2, critical threshold breach, 12.4 bar above limit 10 bar, no alert rule".
QString breachRowSentence(const BreachRowContent &content);

class BreachRow : public SolvaneControl {
    Q_OBJECT
public:
    using Content = BreachRowContent;
    explicit BreachRow(Content content, QWidget *parent = nullptr);
    ~BreachRow() override;

    void setContent(Content content);
    const Content &content() const { return m_content; }
    bool isWide() const { return width() >= 480; }
    bool hasSparkline() const;
    DashedEdgeBar *edgeBar() const { return m_bar; }
    std::optional<QRectF> partRect(const QString &key) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, 0}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

signals:
    // The spoken sentence changed after it was first set; assistive technology was told.
    void semanticLabelChanged(const QString &label);

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void appearanceChanged() override;

private:
    struct Layout;
    std::shared_ptr<const Layout> layoutFor(double width) const;
    void sync();
    void placeParts();

    Content m_content;
    QString m_label;
    // The layouts at the last two widths asked: a layout asks for the row's
    // height at its preferred width and at the width it gives, each time.
    mutable std::array<std::shared_ptr<const Layout>, 2> m_layouts;
    DashedEdgeBar *m_bar;
    NoRuleChip *m_chip;
    BreachSparkline *m_sparkline;
    std::vector<KeyedPart *> m_parts;
};

} // namespace vo
