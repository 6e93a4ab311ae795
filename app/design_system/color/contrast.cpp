/*
 * Measures how strongly two colours contrast and uses that to choose or adjust a foreground for a
 * given background. Luminance feeds the ratio, and the ratio decides both the choice between two
 * ready colours and when the lightness search stops. Search results go into one static table
 * shared by all callers; it has no lock, so calls must not overlap across threads.
 */
#include "app/design_system/color/contrast.h"

#include <QHash>

#include <algorithm>
#include <cmath>

namespace vo {

namespace {

constexpr double kTextContrast = 4.5;
constexpr double kFillContrast = 3.0;
constexpr double kLightnessStep = 0.025;
// 40 steps of 0.025 add up to 1.0, enough to cross the whole lightness range.
constexpr int kMaxSteps = 40;
constexpr int kMemoLimit = 512;

double linearise(int channel)
{
    const double c = channel / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// Colours are 32-bit ARGB throughout the palette; grading works on that grid.
QColor fromHsl(double h, double s, double l, double a)
{
    return QColor::fromRgba(QColor::fromHslF(float(h), float(s), float(l), float(a)).rgba());
}

QHash<quint64, QRgb> &memo()
{
    static QHash<quint64, QRgb> m;
    return m;
}

} // namespace

double relativeLuminance(const QColor &color)
{
    const QRgb v = color.rgb();
    return 0.2126 * linearise(qRed(v)) + 0.7152 * linearise(qGreen(v)) + 0.0722 * linearise(qBlue(v));
}

double contrastRatio(const QColor &a, const QColor &b)
{
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor readableForeground(const QColor &background, const QColor &preferred, const QColor &fallback)
{
    return contrastRatio(preferred, background) >= kFillContrast ? preferred : fallback;
}

QColor textGradeOf(const QColor &color, const QColor &background)
{
    // The text colour fills the upper 32 bits and the background the lower, so swapping the two
    // gives a different key.
    const quint64 key = (quint64(color.rgba()) << 32) | background.rgba();
    if (const auto it = memo().constFind(key); it != memo().cend())
        return QColor::fromRgba(it.value());

    QColor result = color;
    if (contrastRatio(color, background) < kTextContrast) {
        const QColor hsl = color.toHsl();
        const double h = std::max(0.0f, hsl.hslHueF()); // achromatic colours report -1
        const double s = hsl.hslSaturationF();
        const double a = hsl.alphaF();
        double l = hsl.lightnessF();
        const double step = relativeLuminance(background) >= 0.5 ? -kLightnessStep : kLightnessStep;
        for (int i = 0; i < kMaxSteps; ++i) {
            const double next = std::clamp(l + step, 0.0, 1.0);
            // At 0 or 1 the clamp returns the same lightness, so further steps would change
            // nothing; the last colour tried is then the result.
            if (next == l)
                break;
            l = next;
            result = fromHsl(h, s, l, a);
            if (contrastRatio(result, background) >= kTextContrast)
                break;
        }
    }
    // Emptied wholesale, never evicted one by one, so it holds at most 512 pairs.
    if (memo().size() >= kMemoLimit)
        memo().clear();
    memo().insert(key, result.rgba());
    return result;
}

int textGradeMemoSize()
{
    return int(memo().size());
}
void clearTextGradeMemo()
{
    memo().clear();
}

} // namespace vo
