#pragma once

// Set-up of the alarm card tests: bundled fonts, one appearance, a manual
// animation clock, a window with a motion budget, and the card inputs the
// tests start from.

#include "app/design_system/components/alarm_cards/breach_row.h"
#include "app/design_system/components/alarm_cards/composite_equipment_card.h"
#include "app/design_system/components/alarm_cards/equipment_alarm_card.h"
#include "app/design_system/motion/ambient_motion.h"
#include "app/design_system/theme/ui_context.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace vo::test {

class AlarmCardTest : public ::testing::Test {
protected:
    ScopedUiContext ui;
    std::unique_ptr<QWidget> window;
    AmbientMotionLedger *ledger = nullptr;

    void SetUp() override;
    void TearDown() override;
    void useAppearance(AppearanceMode mode);
    static async::AnimationClock &clock();
    static void step(int ms);
    // Shows the window and whatever was placed in it.
    void show();
    const VorantisColors &colors() const;

    // A boiler over its limit, unacknowledged, with a breach trend and one other reading.
    EquipmentAlarmCard::Content boiler() const;
    // A card in the window, `width` wide at its own height.
    EquipmentAlarmCard *card(EquipmentAlarmCard::Content content, int width);
};

// Paints the screen background behind the cards of a snapshot.
class SnapshotGround : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override;
};

} // namespace vo::test
