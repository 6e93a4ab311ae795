// The gauge, threshold ribbon, severity glyphs and breach sparklines in dark,
// light and high contrast, written as PNGs when VO_SNAPSHOT_DIR is set, for
// people to look at. Each page is also probed for its ground, so a page that
// fails to paint is caught without a snapshot directory.

#include "app/design_system/components/alarm_cards/breach_sparkline.h"
#include "app/design_system/components/instruments/severity_glyph.h"
#include "app/design_system/components/instruments/solvane_gauge.h"
#include "app/design_system/components/instruments/threshold_ribbon.h"
#include "app/design_system/theme/ui_context.h"
#include "tests/design_system/components/controls/controls_fixture.h"
#include "tests/support/pixel_probe.h"
#include "tests/support/snapshot.h"
#include "tests/support/non_finite.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <limits>

namespace {

using namespace vo;

// The ground of the gallery page. Its colour comes from the theme at paint time, and the probe at
// the end of the test looks for it.
class Card : public ThemedWidget {
protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), colors().surface);
    }
};

// The state is given along with the value, not derived from it, so the gallery can pair them
// freely, as with a stale 11.0 that lies in the ok band.
struct GaugeCase {
    double value;
    QString text;
    GaugeState state;
};

class InstrumentSnapshots : public vo::test::ControlsTest,
                            public ::testing::WithParamInterface<AppearanceMode> {};

// The scale runs from 0 to 16 and the bands meet without gaps at 12 and 14. A value of 12.6 thus
// lies in the warning band and 15.2 in the alarm band. The accent colour is the same for all
// cases, so differences between gauges come from value, state and size.
SolvaneGaugeProps gaugeProps(const VorantisColors &c, const GaugeCase &g, SolvaneGaugeSize size)
{
    SolvaneGaugeProps p;
    p.value = g.value;
    p.valueText = g.text;
    p.unit = QStringLiteral(" bar");
    p.min = 0;
    p.max = 16;
    p.bands = {{0, 12, c.ok}, {12, 14, c.warning}, {14, 16, c.alarm}};
    p.color = c.accent;
    p.state = g.state;
    p.palette = GaugePalette::parity;
    p.size = size;
    p.semanticLabel = QStringLiteral("Boiler pressure");
    return p;
}

TEST_P(InstrumentSnapshots, Gallery)
{
    const AppearanceMode mode = GetParam();
    const QString name = mode == AppearanceMode::dark    ? QStringLiteral("dark")
                         : mode == AppearanceMode::light ? QStringLiteral("light")
                                                         : QStringLiteral("high-contrast");
    // Set before any instrument is created, so that none is caught on its way to its value when
    // the picture is taken.
    UiContext::current().setAnimationsDisabled(true);
    setTheme(window.get(), vorantisTheme(mode));
    const VorantisColors &c = VorantisColors::forAppearance(mode);

    auto *page = new Card;
    page->setParent(window.get());
    auto *col = new QVBoxLayout(page);
    col->setContentsMargins(16, 16, 16, 16);
    col->setSpacing(16);

    // 18.3 and -1.2 lie outside the scale of 0 to 16 and show what a gauge does beyond its ends.
    // NaN with an empty text is a missing reading, once in the normal state and once while
    // loading. The inline rows below pick cases by index, so the order matters.
    const GaugeCase cases[] = {
        {9.4, QStringLiteral("9.4"), GaugeState::normal},
        {12.6, QStringLiteral("12.6"), GaugeState::warning},
        {15.2, QStringLiteral("15.2"), GaugeState::alarm},
        {11.0, QStringLiteral("11.0"), GaugeState::stale},
        {kNaN, QString(), GaugeState::normal},
        {kNaN, QString(), GaugeState::loading},
        {18.3, QStringLiteral("18.3"), GaugeState::alarm},
        {-1.2, QStringLiteral("\u22121.2"), GaugeState::warning},
    };
    // Rows that get a close-up. The position in this list becomes the row number in the file name:
    // 0 to 2 for large, medium and small, 3 for the inline forms.
    QList<QWidget *> sections;
    for (SolvaneGaugeSize size : {SolvaneGaugeSize::l, SolvaneGaugeSize::m, SolvaneGaugeSize::s}) {
        auto *box = new QWidget;
        sections << box;
        auto *row = new QHBoxLayout(box);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(12);
        for (const GaugeCase &g : cases) {
            auto *gauge = new SolvaneGauge(gaugeProps(c, g, size));
            row->addWidget(gauge);
        }
        // Takes up the width left over, so the gauges keep to the left instead of being spread
        // across the page.
        row->addStretch();
        col->addWidget(box);
    }
    // The inline forms: micro, and a large gauge in a slot lower than its lockup.
    auto *inlineBox = new QWidget;
    auto *inlineRow = new QHBoxLayout(inlineBox);
    inlineRow->setContentsMargins(0, 0, 0, 0);
    inlineRow->setSpacing(24);
    // A normal value, an alarm and a missing reading: 9.4, 15.2 and NaN.
    for (const GaugeCase &g : {cases[0], cases[2], cases[4]}) {
        auto *micro = new SolvaneGauge(gaugeProps(c, g, SolvaneGaugeSize::micro));
        inlineRow->addWidget(micro);
    }
    // Not added to sections, so it appears on the full page without a close-up of its own.
    auto *low = new SolvaneGauge(gaugeProps(c, cases[1], SolvaneGaugeSize::l));
    inlineRow->addStretch();
    col->addWidget(inlineBox);
    sections << inlineBox;
    // Its own row: a fixed-height neighbour would cap the row's height.
    low->setFixedSize(low->sizeHint().width() + 80, 30);
    // Without the alignment a widget of fixed size would be centred in the column.
    col->addWidget(low, 0, Qt::AlignLeft);

    const std::vector<GaugeBand> bands = {{0, 12, c.ok}, {12, 14, c.warning}, {14, 16, c.alarm}};
    // The labels mark the two inner band edges, in the text variants of the colours that begin
    // there.
    const std::vector<RibbonLabel> labels = {{12, QStringLiteral("12 bar"), c.warningText},
                                             {14, QStringLiteral("14 bar"), c.alarmText}};
    // A reading in the warning band with earlier samples, one beyond the last band at 17.5 > 16,
    // and a missing one without samples or labels.
    for (const auto &[value, samples, withLabels] :
         {std::tuple{12.6, std::vector<double>{11.2, 11.9, 12.4}, true},
          std::tuple{17.5, std::vector<double>{}, true}, std::tuple{kNaN, std::vector<double>{}, false}}) {
        // The fields are filled by position, so the order here has to follow their declaration.
        auto *ribbon = new ThresholdRibbon({value, bands, c.textPrimary, samples,
                                            withLabels ? labels : std::vector<RibbonLabel>{},
                                            QStringLiteral("Boiler pressure")});
        ribbon->setMaximumWidth(420);
        col->addWidget(ribbon);
    }

    auto *glyphs = new QHBoxLayout;
    glyphs->setSpacing(12);
    // An empty size leaves the choice to the glyph; 24 asks for a larger, fixed one. Neutral is
    // shown at 24 alone.
    for (const auto &[family, size] : {std::pair{InstrumentFamily::alarm, std::optional<double>()},
                                       std::pair{InstrumentFamily::warning, std::optional<double>()},
                                       std::pair{InstrumentFamily::alarm, std::optional<double>(24.0)},
                                       std::pair{InstrumentFamily::warning, std::optional<double>(24.0)},
                                       std::pair{InstrumentFamily::neutral, std::optional<double>(24.0)}}) {
        glyphs->addWidget(new SeverityGlyph({family, std::nullopt, size}));
    }
    // Sits in the same row as the glyphs, so that their height and alignment can be judged against
    // text.
    auto *glyphLabel = new QLabel(QStringLiteral("Drum level low-low"));
    glyphs->addWidget(glyphLabel);
    glyphs->addStretch();
    col->addLayout(glyphs);

    // Rises through the limit of 14 used below: 13.4 is still under it, 14.2 is the first over it,
    // and the last three points stay above.
    const std::vector<double> trend = {11.1, 11.4, 11.3, 11.9, 12.2, 12.1, 12.7, 13.4, 14.2, 14.8, 15.2};
    auto *plain = new BreachSparkline({trend, 14, c.alarm, 9, 48, std::nullopt, std::nullopt, 5});
    plain->setMaximumWidth(420);
    col->addWidget(plain);
    // The same trend with its third value replaced by NaN, to show a gap in the line. The limit is
    // 12 here, so the crossing comes earlier, at 12.2. This one is taller and is also given the
    // accent and hairline colours that the plain one leaves empty.
    auto *gridded = new BreachSparkline({{11.1, 11.4, kNaN, 11.9, 12.2, 12.1, 12.7, 13.4, 14.2, 14.8, 15.2},
                                         12,
                                         c.warning,
                                         8,
                                         96,
                                         c.accent,
                                         c.hairline,
                                         5});
    gridded->setMaximumWidth(420);
    col->addWidget(gridded);
    // Collects the spare height at the bottom, so the rows above are not stretched apart.
    col->addStretch();

    page->resize(1200, 1100);
    showWindow();
    // Repeated once the window is up, so the picture has this size whatever showing the window did
    // to the page.
    page->resize(1200, 1100);
    const QImage image = vo::test::snapshot(page, QStringLiteral("instrument-gauges-") + name);
    // Close-ups of the gauge rows: large, medium, small, then the inline forms.
    for (int i = 0; i < sections.size(); ++i)
        vo::test::snapshot(sections[i], QStringLiteral("instrument-gauges-%1-row%2").arg(name).arg(i));
    // The point (4, 4) lies in the 16 px margin, where no child widget can cover it, so its colour
    // comes from the page's own paint.
    EXPECT_TRUE(vo::test::colorNear(vo::test::pixelAt(image, {4, 4}), c.surface));
}

// One run for each appearance, each with its own name in the files it writes.
INSTANTIATE_TEST_SUITE_P(Appearances, InstrumentSnapshots,
                         ::testing::Values(AppearanceMode::dark, AppearanceMode::light,
                                           AppearanceMode::highContrast));

} // namespace
