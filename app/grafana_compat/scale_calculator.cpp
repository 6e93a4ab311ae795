/*
 * Builds a function that maps a number to its place in a field's range and to a colour. Range,
 * colour mode and threshold colours are read once, while building; the returned lambda holds
 * copies and no longer refers to the field or the resolver. A fixed colour, the continuous scheme
 * and thresholds each have their own lambda, and a field without steps gets the fallback colour.
 */
#include "app/grafana_compat/scale_calculator.h"

#include "app/grafana_compat/named_colors.h"
#include "app/grafana_compat/thresholds.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vo {

namespace {

// Uniform cubic B-spline through the control values, as d3's interpolateBasis.
double basisSpline(const double (&v)[3], double t)
{
    // Three control values make two segments; `i` is the segment that `t` falls in, and t = 0.5
    // already belongs to the second.
    constexpr int n = 2;
    int i;
    if (t <= 0) {
        t = 0;
        i = 0;
    } else if (t >= 1) {
        t = 1;
        i = n - 1;
    } else {
        i = int(std::floor(t * n));
    }
    const double b = v[i], c = v[i + 1];
    // The missing neighbour at either end is mirrored, which makes the curve start and end exactly
    // on the outer values: at t = 0 the sum is (2b - c + 4b + c) / 6 = b.
    const double a = i > 0 ? v[i - 1] : 2 * b - c;
    const double d = i < n - 1 ? v[i + 2] : 2 * c - b;
    const double s = (t - double(i) / n) * n;
    const double s2 = s * s, s3 = s2 * s;
    return ((1 - 3 * s + 3 * s2 - s3) * a + (4 - 6 * s2 + 3 * s3) * b + (1 + 3 * s + 3 * s2 - 3 * s3) * c + s3 * d) / 6;
}

int channel(const double (&v)[3], double t)
{
    // Rounds halves up. At t = 0.5 red is (115 + 4 * 250 + 242) / 6 = 226.17, so 226: the middle
    // value is approached, not reached.
    const double x = std::floor(basisSpline(v, t) + 0.5);
    return int(std::clamp(x, 0.0, 255.0));
}

} // namespace

QString continuousGrYlRd(double t)
{
    // The dark palette's green, yellow and red.
    static constexpr double red[3] = {115, 250, 242};
    static constexpr double green[3] = {191, 222, 73};
    static constexpr double blue[3] = {105, 42, 92};
    // NaN would fail both range tests in basisSpline and then be cast to int, which is undefined.
    if (std::isnan(t))
        t = 0;
    return QStringLiteral("rgb(%1, %2, %3)").arg(channel(red, t)).arg(channel(green, t)).arg(channel(blue, t));
}

ScaleCalculator getScaleCalculator(const Field &field, const ColorNameResolver &theme)
{
    const auto &config = field.config;
    double min = 0, max = 100;
    if (field.type == FieldType::number && config) {
        min = config->min.value_or(0);
        max = config->max.value_or(100);
    }
    const double delta = max - min;
    auto percentOf = [min, delta](double v) {
        if (v == -std::numeric_limits<double>::infinity())
            return 0.0;
        // With min equal to max, v = min gives 0 / 0, a NaN that becomes 0; a larger v gives
        // infinity.
        const double p = (v - min) / delta;
        return std::isnan(p) ? 0.0 : p;
    };

    const QString mode = config && config->color ? config->color->mode : QStringLiteral("thresholds");
    if (mode == QLatin1String("fixed")) {
        const QString color =
            theme.getColorByName(config->color->fixedColor.value_or(QString::fromLatin1(kFallbackColor)));
        return [percentOf, color](double v) { return ColorScaleValue{color, percentOf(v)}; };
    }
    if (mode == QLatin1String("continuous-GrYlRd")) {
        return [percentOf](double v) {
            const double p = percentOf(v);
            return ColorScaleValue{continuousGrYlRd(p), p};
        };
    }
    // Modes not handled above also end up here and are coloured by thresholds.
    if (!config || !config->thresholds || config->thresholds->steps.empty()) {
        const QString color = theme.getColorByName(QString::fromLatin1(kFallbackColor));
        return [percentOf, color](double v) { return ColorScaleValue{color, percentOf(v)}; };
    }
    const bool percentage = config->thresholds->mode == ThresholdsMode::percentage;
    struct Step {
        double value;
        QString color;
    };
    std::vector<Step> steps;
    for (const auto &s : sortThresholdSteps(config->thresholds->steps))
        steps.push_back({s.value.value_or(-std::numeric_limits<double>::infinity()), theme.getColorByName(s.color)});
    return [percentOf, percentage, steps](double v) {
        const double p = percentOf(v);
        // In a range of 0 to 200, v = 50 is compared as 25, so a step at 20 is reached and one at
        // 30 is not.
        const double compared = percentage ? p * 100 : v;
        // A value below the first step, or NaN, keeps the first colour.
        const QString *color = &steps.front().color;
        for (const auto &s : steps) {
            if (compared >= s.value)
                color = &s.color;
            else
                break;
        }
        return ColorScaleValue{*color, p};
    };
}

} // namespace vo
