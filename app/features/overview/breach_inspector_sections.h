#pragma once
// The parts of the breach inspector's page, top to bottom: the equipment's
// identity, its reading against the limit, the ribbon over the threshold
// bands and the recent history. Each makes its widgets under one column.
#include "app/design_system/theme/vorantis_theme.h"
#include "app/features/overview/panel_reading.h"

#include <QColor>
#include <QString>

#include <optional>

class QVBoxLayout;
class QWidget;

namespace vo {
class SolvaneGrafanaTheme;
}

namespace vo::overview::inspector {

// The tokens of the inspector and the column its parts go into.
struct PageContext {
    const VorantisColors &colors;
    const VorantisSpacing &spacing;
    const VorantisTypography &type;
    QWidget *column;
};

// How the reading is shown: its grade, the colour of its figure and the
// boundary it crossed.
struct ReadingTone {
    bool critical = false;
    bool breached = false;
    QColor severity; // the grade's text colour
    QColor figure;   // the reading's: the grade's while breached, else the panel's own
    std::optional<BreachInfo> boundary;
    std::optional<QString> distance; // "2.5 below the amber limit"
};
ReadingTone readingToneFor(const PanelReading *reading, const VorantisColors &colors);

// The reading's value in its panel's unit.
QString formattedValue(const PanelReading &reading, double v);
// Equal numbers; NaN equals nothing.
bool sameNumber(double a, double b);

// The glyph of the grade, the title and the no-rule chip, as one heading.
QWidget *identitySection(const PageContext &page, const QString &title, bool critical);

// The figure, then while breached the limit and the distance to it, into `col`.
void addReadingFigures(const PageContext &page, QVBoxLayout *col, const PanelReading &reading,
                       const ReadingTone &tone);

// Where the reading sits among the panel's threshold bands.
QWidget *ribbonSection(const PageContext &page, const PanelReading &reading, const ReadingTone &tone,
                       const SolvaneGrafanaTheme &grafana);

// The last samples' sparkline with their count, and the last, min, max and mean.
QWidget *historySection(const PageContext &page, const PanelReading &reading, const ReadingTone &tone);

} // namespace vo::overview::inspector
