#pragma once

// The one line above a dashboard's grid that says how the plant looks on it.
// It fits itself to its width: the full reading line with what is stale or
// missing, then without those, then only the worst reading's title. Pressing
// it jumps to the worst panel.

#include "app/data/grafana/dashboard_providers.h"
#include "app/design_system/theme/themed_widget.h"
#include "app/features/dashboard_viewer/dashboard_summary.h"

#include <QPushButton>
#include <QColor>

#include <functional>
#include <vector>

class QPainter;

namespace vo {

struct VorantisColors;

struct SummaryCandidate {
    bool phone = false;
    bool suffixes = false;
    bool operator==(const SummaryCandidate &) const = default;
};

// Richest first.
std::vector<SummaryCandidate> summaryCandidates(bool phone);
// The first candidate whose width fits; the last when none does; the first
// when the width is unbounded or not a number.
SummaryCandidate fitSummary(bool phone, double width,
                            const std::function<double(const SummaryCandidate &)> &widthOf);
// The glyphs drawn before the text, with their gaps.
double summaryGlyphsWidth(const DashboardPageSummary &summary, double typeScale);

struct SummarySpan {
    enum class Kind { text, alarmGlyph, warningGlyph, ring };
    Kind kind = Kind::text;
    QString text;
    QColor color;
    bool strong = false; // the worst reading, at weight 600
    bool operator==(const SummarySpan &) const = default;
};
std::vector<SummarySpan> summarySpansFor(const DashboardPageSummary &summary,
                                         const SummaryCandidate &candidate, const VorantisColors &colors);

// The small ring of the all-normal line, centred in the box.
void paintSummaryRing(QPainter &p, const QRectF &box, const QColor &color);

class SummaryStripBody : public Themed<QPushButton> {
    Q_OBJECT
public:
    SummaryStripBody(std::function<void(qint64)> onJumpToPanel, QWidget *parent = nullptr);

    void setSummary(const DashboardPageSummary &summary, bool phone);
    const DashboardPageSummary &summary() const { return m_summary; }
    // The candidate chosen for the current width.
    SummaryCandidate candidate() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void appearanceChanged() override;

private:
    double widthOf(const SummaryCandidate &c) const;
    void refresh();

    std::function<void(qint64)> m_onJump;
    DashboardPageSummary m_summary;
    bool m_phone = false;
    QString m_spoken;
};

class DashboardSummaryStrip : public ThemedWidget {
    Q_OBJECT
public:
    DashboardSummaryStrip(reactive::Container &container, DashboardKey key, bool phone,
                          std::function<void(qint64)> onJumpToPanel, QWidget *parent = nullptr);

    void setPhone(bool phone);
    SummaryStripBody *body() const { return m_body; }

private:
    reactive::Container &m_container;
    DashboardKey m_key;
    bool m_phone;
    SummaryStripBody *m_body;
};

} // namespace vo
