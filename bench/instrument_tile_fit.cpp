// Fitting and laying out the instrument tiles of a large dashboard: 300 tiles
// of mixed states, forms and box sizes, first with nothing measured yet (every
// text laid out afresh) and then again as an unchanged dashboard re-lays out,
// when every measurement comes from the memo. The dashboard's 20 instrument
// banks (six rows each) are built with it: rows measured, pitch chosen, and
// every row fitted and laid out with its band.

#include "app/design_system/components/instruments/instrument_bank.h"
#include "app/design_system/components/instruments/instrument_tile_engine.h"
#include "app/design_system/theme/theme_access.h"
#include "app/design_system/tokens/font_files.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

using namespace vo;
using namespace vo::instrument_tile;

struct Tile {
    InstrumentReading reading;
    InstrumentForm form;
    QSizeF box;
};

// Builds the same 300 tiles on each call, with no randomness, so runs are comparable. The
// properties cycle with different periods, which mixes states, forms and sizes.
std::vector<Tile> dashboard()
{
    static const QString labels[] = {
        QStringLiteral("Boiler %1 drum pressure"), QStringLiteral("Feed pump P-%1"),
        QStringLiteral("North header discharge pressure PT-%1"), QStringLiteral("Stack O₂ %1"),
        QStringLiteral("Condensate tank %1 level")};
    static const InstrumentForm forms[] = {InstrumentForm::comfortable, InstrumentForm::phone,
                                           InstrumentForm::stacked, InstrumentForm::ledger};
    static const QSizeF boxes[] = {{240, 150}, {240, 96}, {180, 64}, {320, 36}, {160, 22}};
    std::vector<Tile> out;
    for (int i = 0; i < 300; ++i) {
        InstrumentReading r;
        // The number runs from 100 to 399, so no two labels are equal and one tile's label can't
        // be answered by another's measurement.
        r.label = labels[i % 5].arg(100 + i);
        // Values run from 40 to 109 and so reach into the three bands below. The family is chosen
        // from the index in the switch, not from the value: tile 2 reads 42 and is still an alarm.
        r.value = 40 + i % 70;
        r.text = QString::number(r.value, 'f', 1);
        r.suffix = i % 3 == 0 ? QStringLiteral(" bar") : QStringLiteral(" °C");
        r.min = 0;
        r.max = 120;
        r.segments = {{GaugeBand{0, 80, QColor()}, InstrumentFamily::neutral},
                      {GaugeBand{80, 100, QColor()}, InstrumentFamily::warning},
                      {GaugeBand{100, 120, QColor()}, InstrumentFamily::alarm}};
        r.isPrimary = i % 7 == 0;
        // Six states of 50 tiles each; remainder 0 keeps the reading's default state.
        switch (i % 6) {
        case 1:
            r.family = InstrumentFamily::warning;
            r.direction = InstrumentDirection::high;
            break;
        case 2:
            r.family = InstrumentFamily::alarm;
            r.direction = InstrumentDirection::high;
            r.outer = true;
            break;
        case 3:
            r.stale = true;
            break;
        case 4:
            r.noData = true;
            // A reading without data carries neither text nor a usable number, so both set above
            // are undone.
            r.text.clear();
            r.value = std::nan("");
            break;
        case 5:
            r.mapped = true;
            r.mappedText = i % 2 ? QStringLiteral("RUNNING") : QStringLiteral("TRIPPED");
            r.family = i % 2 ? InstrumentFamily::neutral : InstrumentFamily::alarm;
            // A mapped reading shows a word instead of a position on a scale, so its range and
            // bands are dropped.
            r.min.reset();
            r.max.reset();
            r.segments.clear();
            break;
        default:
            break;
        }
        // Dividing by 4 moves to the next box only after the four forms have been used, so 20
        // tiles cover the 20 pairs of form and box, 15 times over in 300. Tile 7 gets forms[3] and
        // boxes[1]: ledger in 240 x 96.
        out.push_back({std::move(r), forms[i % 4], boxes[(i / 4) % 5]});
    }
    return out;
}

// Fits each tile for its form and box, then lays it out from that fit and the same resolver's
// label height. DoNotOptimize keeps the otherwise unused layout from being dropped by the
// compiler.
void fitAndBuild(const std::vector<Tile> &tiles, const ThemePtr &theme, const Measure &measure)
{
    for (const Tile &t : tiles) {
        const Resolver resolver(theme, measure, t.reading, t.box.width(), t.box.height(), false);
        const Fit fit = resolver.resolve(t.form);
        benchmark::DoNotOptimize(layoutTile(fit, t.box, resolver.labelsH()));
    }
}

void BM_FitAndBuildThreeHundredTilesFirst(benchmark::State &state)
{
    const auto tiles = dashboard();
    const auto theme = vorantisTheme(AppearanceMode::dark);
    const Measure measure = measureFor(nullptr);
    for (auto _ : state) {
        // Cleared inside the loop, so that each iteration starts with nothing measured; the
        // clearing itself is part of the time.
        clearLineMemo();
        fitAndBuild(tiles, theme, measure);
    }
    // Counts tiles, not passes: 300 items for each iteration.
    state.SetItemsProcessed(state.iterations() * int64_t(tiles.size()));
}
BENCHMARK(BM_FitAndBuildThreeHundredTilesFirst)->Unit(benchmark::kMillisecond);

void BM_FitAndBuildThreeHundredTilesRepeat(benchmark::State &state)
{
    const auto tiles = dashboard();
    const auto theme = vorantisTheme(AppearanceMode::dark);
    const Measure measure = measureFor(nullptr);
    // Clearing drops what an earlier benchmark left, and the untimed pass then fills the memo, so
    // the first timed iteration is already a repeat and the memo counter covers these tiles alone.
    clearLineMemo();
    fitAndBuild(tiles, theme, measure);
    for (auto _ : state)
        fitAndBuild(tiles, theme, measure);
    state.counters["memo"] = double(lineMemoSize());
    state.SetItemsProcessed(state.iterations() * int64_t(tiles.size()));
}
BENCHMARK(BM_FitAndBuildThreeHundredTilesRepeat)->Unit(benchmark::kMillisecond);

using Bank = std::vector<InstrumentReading>;

// Copies the first 120 readings into 20 banks of six: tiles 0 to 5 go to bank 0, tile 119 to bank
// 19. Six neighbours hold one of each state, so the banks are equally mixed. At least 120 tiles
// are needed, as the index isn't checked.
std::vector<Bank> banksOf(const std::vector<Tile> &tiles)
{
    std::vector<Bank> banks(20);
    for (std::size_t i = 0; i < banks.size() * 6; ++i)
        banks[i / 6].push_back(tiles[i].reading);
    return banks;
}

void fitBanks(const std::vector<Bank> &banks, const ThemePtr &theme, const Measure &measure)
{
    // Each bank sits in a 300 x 180 panel body, inset 8 px left and right.
    for (const Bank &bank : banks)
        benchmark::DoNotOptimize(layoutBank(theme, measure, bank, 300 - 16, 180));
}

void BM_FitTilesAndBanksFirst(benchmark::State &state)
{
    const auto tiles = dashboard();
    const auto banks = banksOf(tiles);
    const auto theme = vorantisTheme(AppearanceMode::dark);
    const Measure measure = measureFor(nullptr);
    for (auto _ : state) {
        // Cleared once per iteration, not again between the two steps, so the banks are fitted
        // with the tiles' measurements already in the memo.
        clearLineMemo();
        fitAndBuild(tiles, theme, measure);
        fitBanks(banks, theme, measure);
    }
}
BENCHMARK(BM_FitTilesAndBanksFirst)->Unit(benchmark::kMillisecond);

void BM_FitTilesAndBanksRepeat(benchmark::State &state)
{
    const auto tiles = dashboard();
    const auto banks = banksOf(tiles);
    const auto theme = vorantisTheme(AppearanceMode::dark);
    const Measure measure = measureFor(nullptr);
    // The untimed pass covers the banks as well as the tiles; otherwise the first iteration would
    // include measuring whatever only the banks need.
    clearLineMemo();
    fitAndBuild(tiles, theme, measure);
    fitBanks(banks, theme, measure);
    for (auto _ : state) {
        fitAndBuild(tiles, theme, measure);
        fitBanks(banks, theme, measure);
    }
    state.counters["memo"] = double(lineMemoSize());
}
BENCHMARK(BM_FitTilesAndBanksRepeat)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Has to be set before QApplication is constructed, which is when Qt picks its platform
    // plugin; offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Fonts and theme are in place before a benchmark runs, since the text measurements depend on
    // the fonts found.
    loadBundledFonts();
    setApplicationTheme(vorantisTheme(AppearanceMode::dark));
    // Takes the benchmark flags out of argv; QApplication has already removed Qt's own. Anything
    // still left is reported and ends the program with 1 before a benchmark starts.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
