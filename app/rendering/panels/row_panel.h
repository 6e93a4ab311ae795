#pragma once

// The header line of a dashboard row (a section): its title, a "HIDDEN" tag
// when collapsed, and chips counting the section's readings in alarm, in
// warning, stale and without data.

#include "app/data/models/dashboard.h"
#include "app/design_system/components/instruments/instrument_reading.h"
#include "app/design_system/theme/themed_widget.h"

#include <QRectF>
#include <QString>

#include <cstddef>
#include <vector>

class QLabel;

namespace vo {

struct SectionCounts {
    int alarm = 0;
    int warning = 0;
    int stale = 0;
    int noData = 0;
    int noLimits = 0; // carried for the viewer's summaries; never shown here
    int readings = 0;

    static const SectionCounts zero;
    SectionCounts operator+(const SectionCounts &o) const;
    bool operator==(const SectionCounts &) const = default;
    // Any of the four shown counts is above zero.
    bool hasChips() const;
    QString toString() const;
    // ", 1 alarm, 3 warnings, 2 no data"; empty when nothing is shown.
    QString semanticsSuffix() const;
};
std::size_t qHash(const SectionCounts &c, std::size_t seed = 0) noexcept;

struct SectionChip {
    InstrumentFamily family = InstrumentFamily::neutral;
    QString label;
    bool operator==(const SectionChip &) const = default;
};
// The chips in the order they are drawn.
std::vector<SectionChip> sectionChipsFor(const SectionCounts &counts);

class SectionCountChips : public ThemedWidget {
    Q_OBJECT
public:
    explicit SectionCountChips(SectionCounts counts, QWidget *parent = nullptr);
    const SectionCounts &counts() const { return m_counts; }

protected:
    void appearanceChanged() override;

private:
    void build();
    SectionCounts m_counts;
};

// Where the header's parts go in a line of W × H, given the sizes the title
// and chips want.
struct RowHeaderGeometry {
    QRectF title;
    QRectF chips; // empty without chips
    QRectF rule;  // empty without a rule
    bool operator==(const RowHeaderGeometry &) const = default;
};
RowHeaderGeometry rowHeaderGeometryFor(bool compact, bool hasChips, double width, double height,
                                       QSizeF titleSize, QSizeF chipsSize);

class RowPanel : public ThemedWidget {
    Q_OBJECT
public:
    explicit RowPanel(Panel panel, SectionCounts counts = SectionCounts::zero, QWidget *parent = nullptr);
    const Panel &panel() const { return m_panel; }
    const SectionCounts &counts() const { return m_counts; }
    bool collapsed() const;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *) override;
    void paintEvent(QPaintEvent *) override;
    void appearanceChanged() override;

private:
    void restyle();
    void place();
    bool compact() const;

    Panel m_panel;
    SectionCounts m_counts;
    QWidget *m_parts = nullptr;
    QLabel *m_hidden = nullptr;
    QLabel *m_title = nullptr;
    QWidget *m_rule = nullptr;
    SectionCountChips *m_chips = nullptr;
};

} // namespace vo
