// The equipment alarm card as a widget: which body it lays out at which
// width, which parts and controls it shows for its inputs, its motion under
// the ambient budget and reduced motion (the clock is stepped by hand), the
// high-contrast banner, the busy acknowledge, and what it tells assistive
// technology.

#include "tests/design_system/components/alarm_cards/alarm_card_fixture.h"
#include "tests/support/find_by_key.h"
#include "tests/support/pixel_probe.h"
#include "tests/support/snapshot.h"

#include "app/design_system/art/blur.h"
#include "app/design_system/components/controls/solvane_accessible.h"
#include "app/design_system/components/controls/solvane_button.h"
#include "app/design_system/theme/theme_access.h"
#include "app/design_system/theme/vorantis_theme.h"
#include "app/design_system/tokens/font_files.h"

#include <QAccessible>
#include <QApplication>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QtTest/QTest>

#include <cmath>
#include <map>
#include <string>

namespace {

using namespace vo;
using namespace vo::test;

// Stands in for a text that has no value; a limit given as this dash is treated as no limit.
const QString kDash = QStringLiteral("\u2014");

QString cardKey(const char *part)
{
    return QStringLiteral("solvane-equipment-alarm-card-") + QLatin1String(part);
}

// False both for a part that was never created and for one that is hidden. As isVisible() also
// depends on the parents, show() has to come before this is asked.
bool shows(QWidget *root, const char *part)
{
    QWidget *w = findByKey(root, cardKey(part));
    return w && w->isVisible();
}

class EquipmentAlarmCardWidget : public AlarmCardTest {
protected:
    // The card width whose body (inside the 16 px insets and the rail) is `body` wide.
    int cardWidthForBody(double body) const
    {
        // The rail exists only in appearances whose effects define a stripe, so the appearance
        // must be set before the width is worked out. A body of 480 needs a card of 512 without a
        // rail, and of 518 with a 6 px one.
        const auto &rail = voEffects(window.get()).alarmEmphasis.stripe;
        return int(body + 32 + (rail ? rail->width : 0));
    }
};

TEST_F(EquipmentAlarmCardWidget, StackedBodyTakesTheArtColumnFromFourHundredEightyPx)
{
    struct Case {
        AppearanceMode mode;
        double body;
        bool wide;
    };
    // Each appearance is tried one pixel either side of the limit. The widths are body widths, so
    // the rail makes the high-contrast cards wider without moving the point where the layout
    // changes.
    const Case cases[] = {
        {AppearanceMode::dark, 479, false},
        {AppearanceMode::dark, 480, true},
        {AppearanceMode::highContrast, 479, false}, // the 6 px rail is not body
        {AppearanceMode::highContrast, 480, true},
    };
    for (const Case &c : cases) {
        useAppearance(c.mode);
        auto *card = this->card(boiler(), cardWidthForBody(c.body));
        show();
        EXPECT_EQ(card->isWideBody(), c.wide) << c.body;
        const auto art = card->partRect(cardKey("art"));
        const auto header = card->partRect(cardKey("header"));
        // A part that is not laid out has no rectangle, so both are checked before they are
        // dereferenced below.
        ASSERT_TRUE(art && header);
        if (c.wide) {
            // The 128 px art stands in its own column beside the header.
            EXPECT_EQ(art->width(), 128);
            EXPECT_LE(art->right(), header->left());
        } else {
            // A 48 px art leads the header.
            EXPECT_EQ(art->width(), 48);
            EXPECT_TRUE(header->contains(*art));
        }
        EXPECT_TRUE(shows(card, "art"));
        delete card;
    }
}

TEST_F(EquipmentAlarmCardWidget, SplitBodyPutsTheEvidenceBesideTheBreachWhenTheRuleSaysSo)
{
    // The split rule depends on measured text widths, so the fonts have to be loaded before
    // anything is measured or laid out.
    loadBundledFonts();
    const auto &t = voType(window.get());
    const auto &s = voSpacing(window.get());
    struct Case {
        const char *name;
        QString value, limit;
        std::vector<double> series;
        double body;
    };
    const std::vector<double> trend{8, 9, 10, 11, 12};
    const std::vector<Case> cases = {
        {"short value at 479", QStringLiteral("9"), kDash, trend, 479},
        {"short value at 480", QStringLiteral("9"), kDash, trend, 480},
        {"ledger width", QStringLiteral("12.4 bar"), QStringLiteral("10 bar"), trend, 420},
        {"559", QStringLiteral("12.4 bar"), QStringLiteral("10 bar"), trend, 559},
        {"560", QStringLiteral("12.4 bar"), QStringLiteral("10 bar"), trend, 560},
        {"943", QStringLiteral("12.4 bar"), QStringLiteral("10 bar"), trend, 943},
        {"944", QStringLiteral("12.4 bar"), QStringLiteral("10 bar"), trend, 944},
        {"very wide", QStringLiteral("12.4 bar"), QStringLiteral("10 bar"), trend, 1400},
        {"no evidence, fits", QStringLiteral("12.4 bar"), QStringLiteral("10 bar"), {12.4}, 600},
        {"no evidence, does not fit", QStringLiteral("12.4 bar"), QStringLiteral("10 bar"), {12.4}, 300},
    };
    // The widest case needs a card of at least 1432 px, for a 1400 px body and its insets.
    window->resize(1600, 900);
    for (const Case &c : cases) {
        auto content = boiler();
        content.layout = AlarmCardLayout::split;
        content.valueText = c.value;
        content.limitText = c.limit;
        content.series = c.series;
        // The expectation comes from the same rule functions, measured at scale 1, so this test
        // proves that the card follows the rule rather than restating its numbers. No value means
        // the wide form does not apply; the last argument tells whether there is a trend, which
        // takes more than one reading.
        const auto expected =
            wideEvidenceWidth(c.body, splitBreachNeed(content, t, s, 1), content.series.size() > 1);
        auto *card = this->card(content, cardWidthForBody(c.body));
        show();
        EXPECT_EQ(card->isWideBody(), expected.has_value()) << c.name;
        const auto value = card->partRect(cardKey("value"));
        const auto breach = card->partRect(cardKey("breach"));
        const auto evidence = card->partRect(cardKey("evidence"));
        ASSERT_TRUE(value && breach) << c.name;
        // 48 px value wide, 28 px otherwise: the badge is taller when wide.
        EXPECT_EQ(value->height() > 60, expected.has_value()) << c.name;
        // With fewer than two readings there is no trend to draw, so the evidence part must be
        // missing altogether, in the wide form as well.
        if (content.series.size() < 2) {
            EXPECT_FALSE(evidence) << c.name;
        } else if (expected) {
            ASSERT_TRUE(evidence) << c.name;
            EXPECT_NEAR(evidence->width(), *expected, 0.5) << c.name;
            EXPECT_LE(evidence->width(), 420) << c.name;
            EXPECT_GE(evidence->left(), breach->right()) << c.name;
        } else {
            ASSERT_TRUE(evidence) << c.name;
            // In the narrow form the evidence drops below the breach and takes the whole body
            // width.
            EXPECT_GE(evidence->top(), breach->bottom()) << c.name;
            EXPECT_NEAR(evidence->width(), c.body, 0.5) << c.name;
        }
        delete card;
    }
}

TEST_F(EquipmentAlarmCardWidget, BoardScaleEnlargesTheStackedCardOnly)
{
    // Measures the named parts of a 960 px card and deletes it. The card is not shown here, since
    // part rectangles can be read without that.
    const auto sizes = [this](AlarmCardLayout layout, AlarmCardScale scale) {
        auto content = boiler();
        content.layout = layout;
        content.scale = scale;
        auto *card = this->card(content, 960);
        std::map<std::string, double> h;
        for (const char *part : {"value", "chip", "name"})
            h[part] = card->partRect(cardKey(part))->height();
        delete card;
        return h;
    };
    // The bounds below sit under the font ratios: 64/28 is about 2.29 against 1.9, 40/16 is 2.5
    // against 2.2, and 18/14 is about 1.29 against 1.15. That leaves room for rounding and for any
    // part of a height that does not grow with the font.
    const auto standard = sizes(AlarmCardLayout::stacked, AlarmCardScale::standard);
    const auto board = sizes(AlarmCardLayout::stacked, AlarmCardScale::board);
    // 64 px against 28 px figures, 40 px against 16 px titles, 18 px against 14 px chip words.
    EXPECT_GT(board.at("value"), 1.9 * standard.at("value"));
    EXPECT_GT(board.at("name"), 2.2 * standard.at("name"));
    EXPECT_GT(board.at("chip"), 1.15 * standard.at("chip"));
    // The split layout keeps its standard sizes.
    EXPECT_EQ(sizes(AlarmCardLayout::split, AlarmCardScale::board),
              sizes(AlarmCardLayout::split, AlarmCardScale::standard));
}

TEST_F(EquipmentAlarmCardWidget, PartsFollowTheInputsAtLedgerWidth)
{
    struct Case {
        const char *name;
        // Alters the baseline content before the card is built. It may also change global state,
        // as the case that holds the card still does.
        std::function<void(EquipmentAlarmCard::Content &)> change;
        std::vector<const char *> shown;
        std::vector<const char *> hidden;
    };
    const std::vector<Case> cases = {
        {"firing",
         [](auto &) {},
         {"chip", "value", "limit", "sparkline", "metrics", "acknowledge"},
         {"ack-attribution"}},
        {"no limit and no start",
         [](auto &c) {
             // The dash and the empty start time together leave the limit line with nothing to
             // say, so it goes.
             c.limitText = kDash;
             c.sinceText = QString();
         },
         {"value"},
         {"limit"}},
        {"one point of trend", [](auto &c) { c.series = {12.4}; }, {"value"}, {"sparkline"}},
        {"no other readings", [](auto &c) { c.supportingMetrics.clear(); }, {"value"}, {"metrics"}},
        {"no acknowledge action while breathing",
         [](auto &c) { c.onAcknowledge = {}; },
         {"value"},
         {"acknowledge", "lifecycle-badge"}},
        {"no acknowledge action, held still",
         [](auto &c) {
             c.onAcknowledge = {};
             c.lifecycleLabel = QStringLiteral("NO ALERT RULE");
             // Runs before the card is constructed, so the card is held still from its first
             // layout and shows its badge.
             UiContext::current().setAnimationsDisabled(true);
         },
         {"lifecycle-badge"},
         {"acknowledge"}},
        {"acknowledged",
         [](auto &c) { c.lifecycle = AlarmLifecycle::acked; },
         {"ack-attribution"},
         {"acknowledge", "lifecycle-badge"}},
    };
    for (const Case &c : cases) {
        auto content = boiler();
        c.change(content);
        auto *card = this->card(content, 420);
        show();
        for (const char *part : c.shown)
            EXPECT_TRUE(shows(card, part)) << c.name << ": " << part;
        for (const char *part : c.hidden)
            EXPECT_FALSE(shows(card, part)) << c.name << ": " << part;
        delete card;
        // Animation is a global setting, so it is put back after each case or the following ones
        // would run still. The checks above are EXPECTs, which do not leave the loop when they
        // fail.
        UiContext::current().setAnimationsDisabled(false);
    }
}

// Heights asked at widths other than the card's own are remembered, and
// answered afresh once the content or the look changes: always what a card
// built for that content and look answers.
TEST_F(EquipmentAlarmCardWidget, HeightsAtOtherWidthsFollowTheContentAndTheLook)
{
    // Held still: a breathing card lays its badge out differently from a card never shown.
    UiContext::current().setAnimationsDisabled(true);
    // 260 comes twice so that a width is asked again after others have been answered in between.
    const int widths[] = {260, 320, 520, 700, 260};
    // Builds a new card for each question, so its answer cannot come from an earlier one. The card
    // lives on the stack and leaves the window again when the lambda returns.
    const auto freshHeight = [&](const EquipmentAlarmCard::Content &content, int w) {
        EquipmentAlarmCard fresh(content, window.get());
        return fresh.heightForWidth(w);
    };
    auto *card = this->card(boiler(), 420);
    show();
    for (int w : widths)
        EXPECT_EQ(card->heightForWidth(w), freshHeight(boiler(), w)) << w;

    // More readings below the value: a taller card at every width.
    auto taller = boiler();
    for (int i = 0; i < 4; ++i)
        taller.supportingMetrics.push_back({QStringLiteral("Drum level %1").arg(i), QStringLiteral("41 %"),
                                            colors().textPrimary, false});
    // The same widths were already answered for the old content, so an answer kept too long would
    // show up here as the shorter height.
    card->setContent(taller);
    for (int w : widths) {
        EXPECT_EQ(card->heightForWidth(w), freshHeight(taller, w)) << w;
        EXPECT_GT(card->heightForWidth(w), freshHeight(boiler(), w)) << w;
    }

    useAppearance(AppearanceMode::highContrast);
    // Lets any events posted by the change of look reach the card before its heights are asked
    // again.
    QApplication::processEvents();
    for (int w : widths)
        EXPECT_EQ(card->heightForWidth(w), freshHeight(taller, w)) << "high contrast, " << w;
    delete card;
    UiContext::current().setAnimationsDisabled(false);
}

TEST_F(EquipmentAlarmCardWidget, BreathingHidesTheBadgeAndAWithheldGrantGivesASteadyGlow)
{
    // Two stronger requests hold the budget: this card may not breathe.
    auto first = ledger->acquire(AmbientPriority::alarmBreath);
    auto second = ledger->acquire(AmbientPriority::alarmBreath);
    auto *card = this->card(boiler(), 420);
    show();
    QApplication::processEvents();
    // Holding a handle is not the same as being granted the budget: the card has asked and is
    // waiting, so it holds one without breathing.
    ASSERT_TRUE(card->holdsAmbientHandle());
    EXPECT_FALSE(card->isBreathing());
    step(500);
    // Half a second on, the glow is still full, so it stands steady and does not follow the
    // breath's curve.
    EXPECT_DOUBLE_EQ(card->glowOpacity(), 1.0);
    EXPECT_TRUE(card->glowLayer()->isGlowShown());
    EXPECT_TRUE(shows(card, "lifecycle-badge"));
    // The badge at the start, the button pushed to the far end.
    const auto badge = card->partRect(cardKey("lifecycle-badge"));
    // The badge is read as a part rectangle and the button as a child widget, but both are in the
    // card's coordinates and can be compared with its insets.
    const QRect ack = findByKey(card, cardKey("acknowledge"))->geometry();
    ASSERT_TRUE(badge);
    EXPECT_NEAR(badge->left(), 16, 0.5);
    EXPECT_NEAR(ack.right() + 1, card->width() - 16, 1);

    // The budget frees up: the card breathes, the badge goes, the button stays at the end.
    first.reset();
    // The freed place reaches the waiting card through the event loop, with no further call on the
    // card itself.
    QApplication::processEvents();
    EXPECT_TRUE(card->isBreathing());
    EXPECT_FALSE(shows(card, "lifecycle-badge"));
    EXPECT_NEAR(findByKey(card, cardKey("acknowledge"))->geometry().right() + 1, card->width() - 16, 1);
    const int layerPaints = card->glowLayer()->paintCount();
    // A step of zero reads the breath at its very start. From there it rises from 0.7 to 1.0 over
    // 2000 ms, so 1000 ms gives the halfway value, 0.85.
    step(0);
    const double low = card->glowOpacity();
    step(1000);
    const double mid = card->glowOpacity();
    step(1000);
    const double high = card->glowOpacity();
    EXPECT_NEAR(low, 0.7, 1e-6);
    EXPECT_NEAR(mid, 0.85, 1e-6);
    EXPECT_NEAR(high, 1.0, 1e-6);
    // Breathing repaints the glow layer, not the layout.
    QApplication::processEvents();
    EXPECT_GT(card->glowLayer()->paintCount(), layerPaints);
}

TEST_F(EquipmentAlarmCardWidget, BreathingNeitherBlursNorRepaintsTheInsideOfTheCard)
{
    auto *card = this->card(boiler(), 420);
    show();
    QApplication::processEvents();
    ASSERT_TRUE(card->isBreathing());
    step(800); // towards the middle of the breath, where it moves fastest
    QApplication::processEvents();
    // Both counts are taken once the breath is under way, so the work of building and first
    // painting the glow is left out. The ten frames that follow cover 160 ms.
    const std::uint64_t blurs = art::blurCount();
    const int paints = card->glowLayer()->paintCount();
    for (int i = 0; i < 10; ++i) {
        step(16);
        QApplication::processEvents();
    }
    EXPECT_EQ(art::blurCount(), blurs);
    // Without this check the blur count could stay level simply because nothing was painted.
    EXPECT_GT(card->glowLayer()->paintCount(), paints);
    // A new glow opacity repaints around the card and under its corners only.
    const QRegion dirty = alarmGlowDirtyRegion(card->size(), voEffects(card), voElevation(card));
    // The dirty region is in the glow layer's coordinates, so the card's corner is moved into them
    // first. The centre and a point just inside the top edge must stay untouched, while the
    // rounded corner and a point 4 px outside the left edge must be repainted.
    const QPoint origin = card->pos() - card->glowLayer()->pos();
    EXPECT_FALSE(dirty.contains(origin + card->rect().center()));
    EXPECT_FALSE(dirty.contains(origin + QPoint(card->width() / 2, 2)));
    EXPECT_TRUE(dirty.contains(origin + QPoint(1, 1)));
    EXPECT_TRUE(dirty.contains(origin + QPoint(-4, card->height() / 2)));
}

TEST_F(EquipmentAlarmCardWidget, ABreathFramePaintsOnlyOnceTheGlowMovedAVisibleStep)
{
    auto *card = this->card(boiler(), 420);
    show();
    QApplication::processEvents();
    ASSERT_TRUE(card->isBreathing());
    AlarmGlowLayer *glow = card->glowLayer();
    const int paints = glow->paintCount();
    const double from = card->glowOpacity();
    // One way of the breath (from its lowest to its fullest) at 60 frames a second.
    int frames = 0;
    // 2000 ms in steps of 16 ms makes 125 frames.
    for (int t = 0; t < 2000; t += 16, ++frames) {
        step(16);
        QApplication::processEvents();
        // The glow on screen is never more than a step behind the breath.
        EXPECT_LT(std::abs(glow->shownOpacity() - card->glowOpacity()), 1.0 / 128) << "at " << t << " ms";
        // opacity() follows the breath exactly, while shownOpacity() is what was last painted. The
        // difference between the two is what lets frames be skipped.
        EXPECT_DOUBLE_EQ(glow->opacity(), card->glowOpacity());
    }
    const int painted = glow->paintCount() - paints;
    // Each paint is at least a step of 1/128 on from the last, and at most a
    // frame more: well under one a frame.
    const double steps = (card->glowOpacity() - from) * 128;
    // A full swing from 0.7 to 1.0 is 0.3 * 128 = 38.4 steps, so between 20 and 39 paints are
    // allowed, well below the 62 that half of the 125 frames comes to.
    EXPECT_LE(painted, steps + 1);
    EXPECT_GE(painted, steps / 2);
    EXPECT_LT(painted, frames / 2);

    // A change that is not a breath (the acknowledgement's de-glow) paints at once.
    const int before = glow->paintCount();
    auto acked = boiler();
    acked.lifecycle = AlarmLifecycle::acked;
    card->setContent(acked);
    step(16);
    QApplication::processEvents();
    EXPECT_GT(glow->paintCount(), before);
    // The de-glow leaves no lag: what is painted matches the current opacity after a single frame.
    EXPECT_DOUBLE_EQ(glow->shownOpacity(), glow->opacity());
}

TEST_F(EquipmentAlarmCardWidget, AcknowledgingDeGlowsAndReleasesTheGrant)
{
    auto *card = this->card(boiler(), 420);
    show();
    QApplication::processEvents();
    ASSERT_TRUE(card->isBreathing());
    EXPECT_EQ(ledger->liveCount(), 1);
    // Starting the de-glow from a full glow of 1.0 makes its halfway value predictable.
    step(2000); // the breath at its fullest
    auto acked = boiler();
    acked.lifecycle = AlarmLifecycle::acked;
    acked.ackAttribution = QStringLiteral("Acked by Dana \u00B7 2:02 PM");
    card->setContent(acked);
    QApplication::processEvents();
    EXPECT_EQ(card->choreography(), AlarmChoreography::deGlow);
    EXPECT_FALSE(card->isBreathing());
    // The handle is given back as soon as the alarm is acknowledged, while the glow is still
    // fading, so another card need not wait for the fade to end.
    EXPECT_FALSE(card->holdsAmbientHandle());
    EXPECT_EQ(ledger->liveCount(), 0);
    step(150);
    // At 150 ms the glow has fallen from 1.0 to about half. The next step, to 350 ms in all, is
    // past the end of the fade.
    EXPECT_NEAR(card->glowOpacity(), 0.5, 0.02);
    EXPECT_TRUE(card->glowLayer()->isGlowShown());
    step(200);
    EXPECT_EQ(card->choreography(), AlarmChoreography::none);
    EXPECT_EQ(card->glowOpacity(), 0);
    EXPECT_FALSE(card->glowLayer()->isGlowShown());
    EXPECT_TRUE(shows(card, "ack-attribution"));
    EXPECT_FALSE(shows(card, "acknowledge"));

    // Back to unacknowledged: no choreography, the card asks for the budget again and breathes.
    card->setContent(boiler());
    QApplication::processEvents();
    EXPECT_EQ(card->choreography(), AlarmChoreography::none);
    EXPECT_TRUE(card->holdsAmbientHandle());
    EXPECT_TRUE(card->isBreathing());
}

TEST_F(EquipmentAlarmCardWidget, EruptHoldsTheBreathUntilItEnds)
{
    auto content = boiler();
    content.erupt = true;
    auto *card = this->card(content, 420);
    show();
    EXPECT_EQ(card->choreography(), AlarmChoreography::erupt);
    // The eruption drives the glow first, from zero, and the breath has to wait even though the
    // budget is free.
    EXPECT_FALSE(card->isBreathing());
    EXPECT_DOUBLE_EQ(card->glowOpacity(), 0);
    step(350);
    // 350 ms is half of the 700 ms eruption, and the glow follows the fill factor for that
    // progress. The second step of 350 ms completes it and lets the breath begin.
    EXPECT_NEAR(card->choreographyProgress(), 0.5, 1e-9);
    EXPECT_NEAR(card->glowOpacity(), eruptFactors(0.5).fill, 1e-6);
    step(350);
    EXPECT_EQ(card->choreography(), AlarmChoreography::none);
    EXPECT_TRUE(card->isBreathing());
    // Shown again later, it does not erupt twice.
    card->hide();
    card->show();
    EXPECT_EQ(card->choreography(), AlarmChoreography::none);
}

TEST_F(EquipmentAlarmCardWidget, ReducedMotionNeverEruptsBreathesNorReplaysLater)
{
    UiContext::current().setAnimationsDisabled(true);
    auto content = boiler();
    content.erupt = true;
    auto *card = this->card(content, 420);
    show();
    // The request to erupt counts as dealt with although nothing was played. That is what keeps
    // the eruption from starting when motion is allowed again further down.
    EXPECT_TRUE(card->eruptConsidered());
    EXPECT_EQ(card->choreography(), AlarmChoreography::none);
    EXPECT_FALSE(card->isBreathing());
    EXPECT_FALSE(card->holdsAmbientHandle());
    EXPECT_TRUE(shows(card, "lifecycle-badge"));
    EXPECT_DOUBLE_EQ(card->glowOpacity(), 1);

    auto acked = content;
    acked.lifecycle = AlarmLifecycle::acked;
    card->setContent(acked);
    // Under reduced motion an acknowledgement skips its de-glow too. Going back to the
    // unacknowledged content must not revive the eruption, although that content still asks for
    // one.
    EXPECT_EQ(card->choreography(), AlarmChoreography::none);
    card->setContent(content);

    UiContext::current().setAnimationsDisabled(false);
    QApplication::processEvents();
    EXPECT_EQ(card->choreography(), AlarmChoreography::none);
    // Once motion returns, the card takes up its ordinary breath by itself, without new content.
    EXPECT_TRUE(card->isBreathing());
}

TEST_F(EquipmentAlarmCardWidget, HighContrastStandsTheHeaderOnASolidBannerWithAnOutlinedChip)
{
    useAppearance(AppearanceMode::highContrast);
    auto *card = this->card(boiler(), 420);
    show();
    // High contrast has no ambient motion at all, so the card does not even ask for the budget,
    // and the badge shows just as it does on a card held still.
    EXPECT_FALSE(card->holdsAmbientHandle());
    EXPECT_FALSE(card->isBreathing());
    EXPECT_FALSE(card->glowLayer()->isGlowShown());
    EXPECT_TRUE(shows(card, "lifecycle-badge"));
    const auto banner = card->partRect(cardKey("banner"));
    const auto chip = card->partRect(cardKey("chip"));
    ASSERT_TRUE(banner && chip);
    // The chip has to lie wholly on the banner for the pixel checks below to compare it with the
    // banner's red.
    EXPECT_TRUE(banner->contains(*chip));
    const QImage image = snapshot(card, QStringLiteral("equipment-card-banner-highContrast"));
    // Inside the chip the banner's red shows (no fill of its own); its outline is white.
    EXPECT_TRUE(
        colorNear(pixelAt(image, chip->center() + QPointF(chip->width() / 2 - 3, 0)), colors().alarm, 8));
    EXPECT_TRUE(
        colorNear(pixelAt(image, QPointF(chip->left() + 0.75, chip->center().y())), colors().onAccent, 40));
    // Dark: the chip is filled red and there is no banner.
    useAppearance(AppearanceMode::dark);
    QApplication::processEvents();
    EXPECT_FALSE(card->partRect(cardKey("banner")));
}

TEST_F(EquipmentAlarmCardWidget, ABusyAcknowledgeTakesNoSecondPressInEitherLayout)
{
    int acks = 0;
    for (AlarmCardLayout layout : {AlarmCardLayout::stacked, AlarmCardLayout::split}) {
        acks = 0;
        auto content = boiler();
        content.layout = layout;
        content.onAcknowledge = [&acks] { ++acks; };
        auto *card = this->card(content, 420);
        show();
        // Each layout has its own button under its own key, so the part has to be chosen to match.
        const char *part = layout == AlarmCardLayout::split ? "split-acknowledge" : "acknowledge";
        // The pointer is fetched once and used again after setContent(), so the card must update
        // the existing button and not replace it.
        QWidget *button = findByKey(card, cardKey(part));
        ASSERT_TRUE(button && button->isVisible());
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        EXPECT_EQ(acks, 1);
        content.acknowledgeBusy = true;
        card->setContent(content);
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        // A busy button has to ignore the keyboard as well as the mouse, and the count stays at
        // the one press made before.
        QTest::keyClick(button, Qt::Key_Space);
        EXPECT_EQ(acks, 1);
        // The two layouts do not use the same class of button, and the classes report the busy
        // state under different names. The cast picks the matching question; whatever is not a
        // SolvaneButton is taken to be an AlarmAckButton.
        if (auto *b = qobject_cast<SolvaneButton *>(button))
            EXPECT_TRUE(b->isLoading());
        else
            EXPECT_TRUE(static_cast<AlarmAckButton *>(button)->isBusy());
        delete card;
    }
}

TEST_F(EquipmentAlarmCardWidget, SplitActionsShowOnlyTheControlsWithAnAction)
{
    struct Case {
        bool acked, acknowledge, openPanel;
        std::vector<const char *> shown;
    };
    const Case cases[] = {
        {false, true, true, {"split-acknowledge", "open-panel"}},
        {false, true, false, {"split-acknowledge"}},
        {false, false, true, {"open-panel"}},
        {false, false, false, {}},
        {true, true, true, {"ack-attribution", "open-panel"}},
        {true, false, false, {"ack-attribution"}},
    };
    for (const Case &c : cases) {
        auto content = boiler();
        content.layout = AlarmCardLayout::split;
        content.lifecycle = c.acked ? AlarmLifecycle::acked : AlarmLifecycle::unacked;
        // A null std::function stands for a missing action, which is how the card knows to leave
        // the control out.
        content.onAcknowledge = c.acknowledge ? std::function<void()>([] {}) : nullptr;
        content.onOpenPanel = c.openPanel ? std::function<void()>([] {}) : nullptr;
        auto *card = this->card(content, 600);
        show();
        // All four parts are checked in every case, so one that shows without being listed fails
        // too. The stacked layout's own acknowledge button is included and must stay away
        // throughout.
        for (const char *part : {"split-acknowledge", "open-panel", "ack-attribution", "acknowledge"}) {
            // Comparing the bare pointers would test addresses, not text, so both names are
            // wrapped before they are compared.
            const bool expected = std::find_if(c.shown.begin(), c.shown.end(), [&](const char *p) {
                                      return QLatin1String(p) == QLatin1String(part);
                                  }) != c.shown.end();
            EXPECT_EQ(shows(card, part), expected) << c.acked << c.acknowledge << c.openPanel << " " << part;
        }
        // No actions: no row and no gap for it.
        EXPECT_EQ(card->partRect(cardKey("actions")).has_value(), !c.shown.empty());
        delete card;
    }
}

TEST_F(EquipmentAlarmCardWidget, TheCardSpeaksOneLabelAndAnnouncesItsChanges)
{
    int taps = 0;
    auto content = boiler();
    content.onTap = [&taps] { ++taps; };
    auto *card = this->card(content, 420);
    show();
    QSignalSpy announced(card, &EquipmentAlarmCard::semanticLabelChanged);
    // The announcement goes the one way every live label goes.
    int heard = 0;
    const auto restore =
        qScopeGuard([previous = setAnnouncementHook([&heard, card](QWidget *w) { heard += w == card; })] {
            setAnnouncementHook(previous);
        });
    EXPECT_EQ(card->accessibleName(), equipmentAlarmLabel(content));
    // The pieces are hidden; the buttons stay reachable.
    EXPECT_TRUE(findByKey(card, cardKey("value"))->accessibleName().isEmpty());
    EXPECT_EQ(findByKey(card, cardKey("acknowledge"))->accessibleName(), QStringLiteral("Acknowledge"));
    content.sinceText = QStringLiteral("6 min");
    card->setContent(content);
    ASSERT_EQ(announced.count(), 1);
    EXPECT_EQ(heard, 1);
    // The signal carries the new label, and by then the accessible name already matches it.
    EXPECT_EQ(announced.front().front().toString(), card->accessibleName());
    EXPECT_TRUE(card->accessibleName().endsWith(
        QStringLiteral("6 min, Feed pump 3.1 bar, also in alarm, Stack temp 212 \u00B0C")));
    // The same content again leaves the label unchanged, so nothing more is announced.
    card->setContent(content);
    EXPECT_EQ(announced.count(), 1);
    // Keyboard activation taps the card; without a tap action it is not focusable.
    card->setFocus();
    QTest::keyClick(card, Qt::Key_Return);
    EXPECT_EQ(taps, 1);
    content.onTap = {};
    card->setContent(content);
    EXPECT_EQ(card->focusPolicy(), Qt::NoFocus);
}

TEST_F(EquipmentAlarmCardWidget, BadInputDrawsWithoutFault)
{
    auto content = boiler();
    content.equipmentName = QStringLiteral("<b>Boiler</b> & <i>2</i>");
    // Two of the four readings are not finite, and the breach index of 99 lies far beyond the end.
    // The limit is present but is not a number, which differs from having no limit.
    content.series = {std::nan(""), 1, std::numeric_limits<double>::infinity(), 2};
    content.breachIndex = 99;
    content.limit = std::nan("");
    // A reading with empty texts and an invalid colour, followed by a null image for the ornament.
    content.supportingMetrics.push_back({QString(), QString(), QColor(), true});
    content.ornament = QImage();
    for (AlarmCardLayout layout : {AlarmCardLayout::stacked, AlarmCardLayout::split}) {
        content.layout = layout;
        // The first two widths are smaller than the card's own 32 px of insets, and 40 leaves
        // almost no body. The largest is far wider than the standard cases.
        for (int width : {0, 1, 40, 420, 3000}) {
            auto *card = this->card(content, width);
            show();
            EXPECT_GE(card->heightForWidth(width), 0);
            // Taken to make the card paint itself, as layout alone would not run the drawing code;
            // the image is not looked at.
            snapshot(card, QStringLiteral("bad-input"));
            delete card;
        }
    }
    // The name's markup is spoken as plain characters, neither stripped nor interpreted.
    EXPECT_TRUE(equipmentAlarmLabel(content).startsWith(QStringLiteral("<b>Boiler</b> & <i>2</i>, Alarm")));
}

} // namespace
