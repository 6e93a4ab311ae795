// Every alarm card in dark, light and high contrast, written as PNGs when
// VO_SNAPSHOT_DIR is set, for people to look at. Each page is also probed: the
// alarm chip (or the high-contrast banner) must come out alarm red.

#include "tests/design_system/components/alarm_cards/alarm_card_fixture.h"
#include "tests/support/find_by_key.h"
#include "tests/support/pixel_probe.h"
#include "tests/support/snapshot.h"

#include "app/design_system/components/paint/solvane_paint.h"
#include "app/design_system/theme/theme_access.h"

#include <QApplication>

namespace {

using namespace vo;
using namespace vo::test;

// Draws one page of cards for an appearance and checks a few of its pixels. Each test fills in
// content structs and passes new cards to place(), which stacks them down the ground and moves y
// along. shoot() then sizes the ground to that column and renders it, so the cards must be placed
// before it is called. Pages with alarm cards finish in expectAlarmRed(), which reads the theme in
// force to choose the part to probe.
class AlarmCardSnapshots : public AlarmCardTest, public ::testing::WithParamInterface<AppearanceMode> {
protected:
    SnapshotGround *ground = nullptr;
    // Top edge for the next card. After the last place() it is also the page height, because the
    // bottom margin has already been added.
    int y = 0;

    void SetUp() override
    {
        // The base set-up runs first because the lines below use window. The appearance is chosen
        // before the ground and cards are made.
        AlarmCardTest::SetUp();
        useAppearance(GetParam());
        ground = new SnapshotGround(window.get());
        y = kMargin;
    }

    static constexpr int kMargin = 48;

    QString name(const char *page) const
    {
        // The appearance is part of the name, so the same page shot in three appearances gets
        // three different names.
        return QStringLiteral("%1-%2").arg(QLatin1String(page),
                                           QLatin1String(appearanceModeName(GetParam())));
    }

    template <class W> W *place(W *w, int width)
    {
        // No layout manages these cards, so each one is asked for its height at the given width. W
        // must answer with a real height: QWidget's own heightForWidth() returns -1 when there is
        // no layout. A first card 200 high sits at y 48 and puts the next at 48 + 200 + 48 = 296.
        w->setGeometry(kMargin, y, width, w->heightForWidth(width));
        y += w->height() + kMargin;
        return w;
    }

    QImage shoot(const char *page, int width)
    {
        // width must be that of the widest card on the page, or the wider ones are cut off at the
        // right. A 640 page gives a ground 736 wide.
        ground->setGeometry(0, 0, width + 2 * kMargin, y);
        window->resize(ground->size());
        show();
        // Delivers the pending show and resize events before the ground is rendered.
        QApplication::processEvents();
        return snapshot(ground, name(page));
    }

    bool highContrast() const { return hasFlatEffects(voEffects(window.get())); }

    // The chip of the first card reads as alarm red: filled, or inside the red banner.
    void expectAlarmRed(const QImage &image, EquipmentAlarmCard *card)
    {
        // In high contrast the banner is probed instead of the chip, so the part key follows the
        // theme.
        const auto key = highContrast() ? QStringLiteral("solvane-equipment-alarm-card-banner")
                                        : QStringLiteral("solvane-equipment-alarm-card-chip");
        const auto part = card->partRect(key);
        // A failed ASSERT leaves this helper but not the calling test. It also guards the
        // dereferences of part below.
        ASSERT_TRUE(part) << key.toStdString();
        // The probe sits 2 px inside the left edge at half height. A part at (16, 12) that is 20
        // high is probed at (18, 22) in the card, then shifted by the card's place on the ground.
        // mapTo() needs the ground to be an ancestor of the card.
        const QPointF probe = card->mapTo(ground, part->topLeft().toPoint()) + QPointF(2, part->height() / 2);
        EXPECT_TRUE(colorNear(pixelAt(image, probe), colors().alarm, 8));
    }
};

TEST_P(AlarmCardSnapshots, StackedCards)
{
    auto firing = boiler();
    firing.ornament = EquipmentOrnaments::of(EquipmentType::boiler, QSizeF(128, 128), 2);
    auto *wide = place(new EquipmentAlarmCard(firing, ground), 640);
    place(new EquipmentAlarmCard(firing, ground), 420);

    auto acked = boiler();
    acked.lifecycle = AlarmLifecycle::acked;
    acked.ackAttribution = QStringLiteral("Acked by Dana Ruiz \u00B7 2:02 PM");
    place(new EquipmentAlarmCard(acked, ground), 640);

    // The sparse card: a dash for the limit, a single reading, no supporting metrics and no
    // acknowledge callback.
    auto noLimit = boiler();
    noLimit.limitText = QStringLiteral("\u2014");
    noLimit.series = {12.4};
    noLimit.supportingMetrics.clear();
    noLimit.onAcknowledge = {};
    noLimit.lifecycleLabel = QStringLiteral("NO ALERT RULE");
    noLimit.chipLabel = QStringLiteral("BREACH");
    place(new EquipmentAlarmCard(noLimit, ground), 420);

    // A long name at the narrow width, a breach below the limit (0.12 under 0.20) and an
    // acknowledgement still in progress.
    auto busy = boiler();
    busy.equipmentName = QStringLiteral("Deaerator DA-1 feedwater storage tank with a long name that wraps");
    busy.art = EquipmentType::deaerator;
    busy.direction = BreachDirection::below;
    busy.valueText = QStringLiteral("0.12 bar");
    busy.limitText = QStringLiteral("0.20 bar");
    busy.acknowledgeBusy = true;
    place(new EquipmentAlarmCard(busy, ground), 420);

    // 640 is the widest card here. The first card is the one probed, since it is still firing.
    const QImage image = shoot("stacked", 640);
    expectAlarmRed(image, wide);
}

TEST_P(AlarmCardSnapshots, BoardScale)
{
    auto board = boiler();
    board.scale = AlarmCardScale::board;
    board.chipLabel = QStringLiteral("CRITICAL");
    board.ornament = EquipmentOrnaments::of(EquipmentType::boiler, QSizeF(128, 128), 2);
    auto *card = place(new EquipmentAlarmCard(board, ground), 960);
    const QImage image = shoot("board", 960);
    expectAlarmRed(image, card);
}

TEST_P(AlarmCardSnapshots, SplitCards)
{
    auto split = boiler();
    split.layout = AlarmCardLayout::split;
    split.metricLabel = QStringLiteral("Drum pressure");
    split.onsetText = QStringLiteral("since 1:57 PM");
    split.onOpenPanel = [] {};
    auto *wide = place(new EquipmentAlarmCard(split, ground), 860);
    place(new EquipmentAlarmCard(split, ground), 420);

    // Copied from split, so the layout, metric label, onset text and panel callback carry over.
    auto acked = split;
    acked.lifecycle = AlarmLifecycle::acked;
    acked.ackAttribution = QStringLiteral("Acknowledged \u00B7 2:02 PM");
    place(new EquipmentAlarmCard(acked, ground), 860);

    // Copied from split rather than acked, so this card is not acknowledged.
    auto flat = split;
    flat.series = {12.4};
    flat.direction = BreachDirection::at;
    flat.supportingMetrics.clear();
    flat.onOpenPanel = {};
    place(new EquipmentAlarmCard(flat, ground), 600);

    const QImage image = shoot("split", 860);
    expectAlarmRed(image, wide);
}

TEST_P(AlarmCardSnapshots, BreachRows)
{
    BreachRow::Content critical;
    critical.title = QStringLiteral("Boiler 2");
    critical.valueText = QStringLiteral("12.4 bar");
    critical.limitText = QStringLiteral("10 bar");
    critical.series = {8.1, 8.6, 9.2, 9.8, 10.4, 11.3, 12.0, 12.4};
    critical.limit = 10;
    // Index 4 is 10.4, the first value over the limit of 10; index 3 is still 9.8.
    critical.breachIndex = 4;
    critical.onTap = [] {};
    place(new BreachRow(critical, ground), 640);
    place(new BreachRow(critical, ground), 420);

    // Only the texts and the warning flag change; the series, limit and breach index stay those of
    // the critical row.
    BreachRow::Content warning = critical;
    warning.title = QStringLiteral("Chiller 1 supply temperature");
    warning.valueText = QStringLiteral("9.8 \u00B0C");
    warning.limitText = QStringLiteral("8 \u00B0C");
    warning.warning = true;
    place(new BreachRow(warning, ground), 640);
    place(new BreachRow(warning, ground), 420);

    BreachRow::Content at = critical;
    at.direction = BreachDirection::at;
    at.series = {10};
    place(new BreachRow(at, ground), 420);

    const QImage image = shoot("breach-rows", 640);
    // This page has no colour probe; the check is that an image was produced.
    EXPECT_FALSE(image.isNull());
}

TEST_P(AlarmCardSnapshots, CompositeCards)
{
    const auto &c = colors();
    CompositeEquipmentCard::Content chiller;
    chiller.name = QStringLiteral("Chiller 1");
    chiller.headline = {
        QStringLiteral("Supply temp"), QStringLiteral("9.8 \u00B0C"), c.warningText, false, false, true};
    chiller.supporting = {
        {QStringLiteral("Compressor"), QStringLiteral("RUNNING"), c.ok, true, false, true},
        {QStringLiteral("Trip"), QStringLiteral("TRIPPED"), c.alarm, true, false, true},
        {QStringLiteral("Return temp"), QStringLiteral("14.1 \u00B0C"), c.textPrimary, false, false, true},
        {QStringLiteral("Flow"), QStringLiteral("\u2014"), QColor(Qt::transparent), false, false, false}};
    chiller.statusColor = c.warning;
    chiller.severity = SafetySeverity::warning;
    chiller.statusLabel = QStringLiteral("WARNING");
    chiller.art = {EquipmentType::chiller, c.textSecondary};
    chiller.ornament = EquipmentOrnaments::of(EquipmentType::chiller, QSizeF(96, 96), 2);
    place(new CompositeEquipmentCard(chiller, ground), 420);

    // Severity, status label and ornament are left at their defaults, and the readings are dashes
    // in a transparent colour.
    CompositeEquipmentCard::Content empty;
    empty.name = QStringLiteral("Air compressor 2");
    empty.headline = {
        QStringLiteral("Run state"), QStringLiteral("\u2014"), QColor(Qt::transparent), true, false, false};
    empty.supporting = {{QStringLiteral("Discharge"), QStringLiteral("\u2014"), QColor(Qt::transparent),
                         false, false, false}};
    empty.statusColor = c.inactive;
    empty.art = {EquipmentType::airCompressor, c.textSecondary};
    place(new CompositeEquipmentCard(empty, ground), 420);

    // A copy of the chiller, so its supporting rows, severity and status label have to be cleared
    // one by one below.
    CompositeEquipmentCard::Content healthy = chiller;
    healthy.name = QStringLiteral("Pump 3");
    healthy.headline = {QStringLiteral("Pump state"), QStringLiteral("RUNNING"), c.ok, true, true, true};
    healthy.supporting.clear();
    healthy.severity.reset();
    healthy.statusLabel.clear();
    healthy.statusColor = c.ok;
    healthy.art = {EquipmentType::pump, c.textSecondary};
    place(new CompositeEquipmentCard(healthy, ground), 420);

    const QImage image = shoot("composite", 420);
    EXPECT_FALSE(image.isNull());
}

// The last argument names each instance after its appearance. GoogleTest needs these names to be
// unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Appearances, AlarmCardSnapshots,
                         ::testing::Values(AppearanceMode::dark, AppearanceMode::light,
                                           AppearanceMode::highContrast),
                         [](const auto &info) { return std::string(appearanceModeName(info.param)); });

} // namespace
