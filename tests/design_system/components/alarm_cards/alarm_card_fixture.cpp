/*
 * Builds the surroundings an alarm card test runs in and the sample cards it starts from. Set-up
 * loads the fonts, applies the dark theme and puts the animation clock under manual control, so
 * time moves only through step(). A test then makes its content, places a card in the window and
 * calls show(). Tear-down destroys the window before the shared interface state is put back.
 */
#include "tests/design_system/components/alarm_cards/alarm_card_fixture.h"

#include "app/design_system/theme/theme_access.h"
#include "app/design_system/theme/vorantis_theme.h"
#include "app/design_system/tokens/font_files.h"

#include <QApplication>
#include <QPainter>

namespace vo::test {

void AlarmCardTest::SetUp()
{
    loadBundledFonts();
    setApplicationTheme(vorantisTheme(AppearanceMode::dark));
    clock().setManual(true);
    UiContext::current().setAnimationsDisabled(false);
    window = std::make_unique<QWidget>();
    window->resize(1200, 900);
    setTheme(window.get(), vorantisTheme(AppearanceMode::dark));
    ledger = new AmbientMotionLedger(window.get());
    AmbientMotionScope::provide(window.get(), ledger);
}

void AlarmCardTest::TearDown()
{
    // The widgets go first, while the interface context they were built under still exists; the
    // events left in the queue run last.
    window.reset();
    UiContext::current().setAnimationsDisabled(false);
    QApplication::processEvents();
}

// The theme is set on the application and on the window, as in SetUp(), because colors() reads the
// window's. Content made by boiler() before a switch keeps the old palette's colours.
void AlarmCardTest::useAppearance(AppearanceMode mode)
{
    setApplicationTheme(vorantisTheme(mode));
    setTheme(window.get(), vorantisTheme(mode));
}

async::AnimationClock &AlarmCardTest::clock()
{
    return UiContext::current().animationClock();
}

void AlarmCardTest::step(int ms)
{
    clock().step(std::chrono::milliseconds(ms));
}

void AlarmCardTest::show()
{
    window->show();
    // Qt does not show a child added to a window that is already visible, so each direct child is
    // shown here. The two named overlays are skipped and keep whatever visibility they have.
    for (QWidget *child : window->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (child->objectName() != QStringLiteral("solvane-equipment-alarm-card-glow") &&
            child->objectName() != QStringLiteral("solvane-focus-ring"))
            child->show();
    QApplication::processEvents();
}

const VorantisColors &AlarmCardTest::colors() const
{
    return voColors(window.get());
}

EquipmentAlarmCard::Content AlarmCardTest::boiler() const
{
    const VorantisColors &k = colors();
    EquipmentAlarmCard::Content c;
    c.equipmentName = QStringLiteral("Boiler 2");
    c.valueText = QStringLiteral("12.4 bar");
    c.limitText = QStringLiteral("10 bar");
    c.sinceText = QStringLiteral("5 min");
    c.direction = BreachDirection::above;
    // The trend first passes the limit of 10 at index 4 (10.4), which is the breach index below,
    // and ends on the 12.4 of the value text. Change them together.
    c.series = {8.1, 8.6, 9.2, 9.8, 10.4, 11.3, 12.0, 12.4};
    c.limit = 10;
    c.breachIndex = 4;
    c.supportingMetrics = {
        {QStringLiteral("Feed pump"), QStringLiteral("3.1 bar"), k.alarmText, true},
        {QStringLiteral("Stack temp"), QStringLiteral("212 \u00B0C"), k.textPrimary, false}};
    c.art = EquipmentType::boiler;
    c.chipLabel = QStringLiteral("ALARM");
    c.lifecycleLabel = QStringLiteral("UNACKNOWLEDGED");
    c.onAcknowledge = [] {};
    return c;
}

// The window is the card's parent and deletes it, so the pointer is not valid after TearDown().
EquipmentAlarmCard *AlarmCardTest::card(EquipmentAlarmCard::Content content, int width)
{
    auto *c = new EquipmentAlarmCard(std::move(content), window.get());
    c->setGeometry(40, 40, width, c->heightForWidth(width));
    return c;
}

void SnapshotGround::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), voColors(this).background);
}

} // namespace vo::test
