#pragma once

// Where the parts of the plant-health banner go at a width, in either layout:
// the "PLANT HEALTH" label, the figure, the verdict, the trace with its
// caption, the details link and the statistics panel. A pure layout: what it
// needs of the hero's parts (the verdict's height, the link's width, the
// statistics' height) it is told.

#include "app/design_system/components/instruments/kardel_hero_state.h"

#include <QRectF>

#include <functional>
#include <optional>

namespace vo {

struct VorantisSpacing;

// By width: wide columns from 1100 px, narrow columns from 840, else a strip.
HeroStatsArrangement heroStatsArrangementFor(double width);
double heroStatsColumnWidth(HeroStatsArrangement arrangement); // 504, 384; 0 for the strip

// The width of the text on one line in the style, measured and released at once.
double oneLineWidth(const QString &text, const TextStyle &style, double textScale);

struct KardelHeroGeometry {
    double height = 0;
    double beat = 48;
    // Common.
    QRectF trace;
    QRectF verdict;
    std::optional<QRectF> caption; // under the trace
    QRectF label;                  // "PLANT HEALTH"
    QRectF figure;
    // Command centre only.
    std::optional<QRectF> details;
    QRectF stats;
    std::optional<QRectF> statsPanel; // the nested surface behind the stats
    bool stripStats = false;
    bool stacked = false;
    // Signature only.
    double figureSize = 44;
};

// What the layout reads of the hero and asks of its parts.
struct KardelHeroMeasures {
    KardelHeroLayout layout = KardelHeroLayout::commandCenter;
    bool wallMount = false;
    const VorantisTypography *typography = nullptr;
    const VorantisSpacing *spacing = nullptr;
    double textScale = 1;
    std::optional<QString> caption; // under the trace, in the command centre
    QString figure;                 // the signature's column fits it
    bool verdictTappable = false;   // the signature's verdict is then a tap target tall
    // The verdict's height at a width, at least the given height when it can be tapped.
    std::function<double(double width, double minHeight)> verdictHeight;
    // The details link's width on one line; none without the link.
    std::function<double()> detailsWidth;
    // The statistics panel's height at a width; none without the panel.
    std::function<double(double width)> statsHeight;
};

KardelHeroGeometry kardelHeroGeometry(const KardelHeroMeasures &measures, double width);

} // namespace vo
