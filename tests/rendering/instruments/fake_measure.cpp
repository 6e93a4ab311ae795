/*
 * Measures text by arithmetic: five characters at size 10 with no line height set give 50 wide, 12
 * high, baseline 9.6.
 */
#include "tests/rendering/instruments/fake_measure.h"

namespace vo::test {

instrument_tile::Measure fakeMeasure()
{
    return [](const QString &text, const instrument_tile::TextInk &ink) {
        const double h = ink.style.size * (ink.height > 0 ? ink.height : 1.2);
        return instrument_tile::Line{double(text.size()) * ink.style.size, h, h * 0.8};
    };
}

} // namespace vo::test
