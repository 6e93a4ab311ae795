// The overview's section header and its count pill.

#include "app/design_system/components/alarm_cards/alarm_card_parts.h"
#include "app/design_system/components/instruments/status_pill.h"
#include "app/design_system/components/alarm_cards/section_header.h"

#include "tests/design_system/components/alarm_cards/alert_cards_fixture.h"
#include "tests/support/find_by_key.h"

#include <QAccessible>

namespace vo {
namespace section_header_test {

using test::findByKey;

// The spoken label is the title in sentence case, then a comma and the count if there is one. A
// count of 0 is still spoken as "Trends, 0"; only an absent count drops the comma and number.
TEST(SectionHeaderLabel, CapitalisedTitleAndCount)
{
    struct Case {
        const char *title;
        std::optional<int> count;
        const char *spoken;
    };
    // The markup row shows that tags get no special treatment: "<" is the first character and has
    // no capital form, so every letter after it ends up lower case and the tags stay in the label
    // as text.
    const Case cases[] = {
        {"ACTIVE ALARMS", 3, "Active alarms, 3"},
        {"SYSTEM GROUPS", std::nullopt, "System groups"},
        {"TRENDS", 0, "Trends, 0"},
        {"", std::nullopt, ""},
        {"<B>COMMANDS</B>", 1, "<b>commands</b>, 1"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(OverviewSectionHeader::semanticLabel(QString::fromUtf8(c.title), c.count),
                  QString::fromUtf8(c.spoken))
            << c.title;
}

TEST(SectionCountPillLook, ToneSelectsTheRecipePerAppearance)
{
    const ThemePtr dark = vorantisTheme(AppearanceMode::dark);
    // Refers into the theme's own colours, so dark must stay alive as long as c is used.
    const auto &c = *dark->colors;
    EXPECT_EQ(sectionCountPillLook(*dark, CountTone::neutral),
              (SectionCountPillLook{c.surfaceOverlay, c.textPrimary, {}}));
    // The expected look comes from the shared recipe for the alarm colour, so a change to that
    // recipe moves both sides and only a pill that departs from it fails.
    const StatusRecipe red = StatusRecipe::resolve(*dark, c.alarm);
    EXPECT_EQ(sectionCountPillLook(*dark, CountTone::critical),
              (SectionCountPillLook{red.fill, red.foreground, red.border}));
    EXPECT_EQ(red.fill, c.alarm); // a filled red pill
    const SectionCountPillLook amber = sectionCountPillLook(*dark, CountTone::warning);
    EXPECT_NE(amber.fill, c.warning); // a tint with an outline
    ASSERT_TRUE(amber.outline.has_value());

    // High contrast: card surface, primary text, a 2 px primary outline, whatever the tone.
    const ThemePtr hc = vorantisTheme(AppearanceMode::highContrast);
    const auto &h = *hc->colors;
    // Both tones must collapse into one look here, so in high contrast the pill's colours no
    // longer tell critical from warning.
    for (CountTone tone : {CountTone::critical, CountTone::warning})
        EXPECT_EQ(sectionCountPillLook(*hc, tone),
                  (SectionCountPillLook{h.surface, h.textPrimary, BorderSide{h.textPrimary, 2}}));

    // A stadium at least 20 × 20; wide counts grow it with 6 px at each side.
    EXPECT_EQ(sectionCountPillSize(*dark, 3, 1), QSizeF(20, 20));
    // Only the width follows the digits: six of them push it past twice the minimum of 20 while
    // the height stays put.
    const QSizeF wide = sectionCountPillSize(*dark, 123456, 1);
    EXPECT_GT(wide.width(), 40);
    EXPECT_EQ(wide.height(), 20);
}

class SectionHeaderWidget : public test::AlertCardsTest {
protected:
    // Props are taken by value, so a test keeps its own copy to alter and hand back through
    // setProps.
    OverviewSectionHeader *header(OverviewSectionHeaderProps props, int width)
    {
        return place(new OverviewSectionHeader(std::move(props)), width);
    }
    // False both for a part that was never built and for one that is hidden, so the tests do not
    // depend on how the header drops it. Visibility is asked relative to the root, which works
    // even if the root itself is not on screen.
    static bool shown(QWidget *root, const char *key)
    {
        QWidget *w = findByKey(root, QString::fromLatin1(key));
        return w && w->isVisibleTo(root);
    }
};

TEST_F(SectionHeaderWidget, PillCaptionAndActionShowByTheirInputs)
{
    OverviewSectionHeaderProps p{
        QStringLiteral("ACTIVE ALARMS"),       SolvaneFormFactor::large,     0,     CountTone::neutral,
        QStringLiteral("2 of 3 acknowledged"), QStringLiteral("All alerts"), [] {}, false};
    OverviewSectionHeader *h = header(p, 800);
    // A count of 0 still shows its pill; the caption stands beside the heading.
    ASSERT_TRUE(shown(h, "section-count-pill"));
    EXPECT_EQ(findByKey<SectionCountPill>(h, QStringLiteral("section-count-pill"))->count(), 0);
    EXPECT_TRUE(shown(h, "overview-section-caption"));
    EXPECT_EQ(findByKey(h, QStringLiteral("overview-section-heading"))->accessibleName(), "Active alarms, 0");
    // Space: 8 above, 4 below.
    QWidget *action = findByKey(h, QStringLiteral("overview-section-action"));
    // QRect::right() is left + width - 1, so 799 means flush with the edge of a header 800 wide.
    EXPECT_EQ(action->geometry().right(), 799);
    EXPECT_EQ(action->accessibleName(), QStringLiteral("All alerts"));
    EXPECT_GE(action->height(), voSpacing(h).minTapTarget);
    // The action sets the header's height here; a heading or caption taller than it would break
    // this sum.
    EXPECT_EQ(h->height(), 8 + action->height() + 4);

    // No count: no pill; compact or empty caption: none.
    p.count.reset();
    // The caption still has its text at this point, so it is the compact form factor alone that
    // hides it.
    p.formFactor = SolvaneFormFactor::compact;
    h->setProps(p);
    EXPECT_FALSE(shown(h, "section-count-pill"));
    EXPECT_FALSE(shown(h, "overview-section-caption"));
    // Back to a size that is not compact, so the empty caption set next is the only reason left
    // for hiding it.
    p.formFactor = SolvaneFormFactor::medium;
    p.caption = QString();
    h->setProps(p);
    EXPECT_FALSE(shown(h, "overview-section-caption"));
    // No action: no link.
    p.onAction = nullptr;
    // The action's label is still set; the missing callback alone takes the link away.
    h->setProps(p);
    EXPECT_FALSE(shown(h, "overview-section-action"));
}

TEST_F(SectionHeaderWidget, LongTitleAndCaptionWrapWhileTheActionKeepsTheRightEdge)
{
    OverviewSectionHeaderProps p{
        QStringLiteral("ACTIVE ALARMS"),
        SolvaneFormFactor::large,
        12,
        CountTone::critical,
        QStringLiteral("3 unacknowledged, 9 acknowledged by the night shift after the trip"),
        QStringLiteral("All alerts"),
        [] {},
        false};
    // Same parts as at 800, but too narrow for one line: the caption has to move below the
    // heading, and both must end left of the action.
    OverviewSectionHeader *h = header(p, 360);
    QWidget *heading = findByKey(h, QStringLiteral("overview-section-heading"));
    QWidget *caption = findByKey(h, QStringLiteral("overview-section-caption"));
    QWidget *action = findByKey(h, QStringLiteral("overview-section-action"));
    EXPECT_EQ(action->geometry().right(), 359);
    EXPECT_GT(caption->y(), heading->geometry().bottom());
    EXPECT_LT(caption->geometry().right(), action->x());
    EXPECT_LT(heading->geometry().right(), action->x());
    auto *text = findByKey<CardText>(h, QStringLiteral("overview-section-caption"));
    // At 10000 px the caption fits on one line, so a greater height at its real width proves that
    // it wrapped.
    EXPECT_GT(text->heightAt(caption->width()), text->heightAt(10000));
}

// Shared by the whole program, so a test clears it before counting. The pointers are only counted,
// never followed, and may outlast their widgets.
QList<QObject *> g_events; // what announced a new name
void record(QWidget *announced)
{
    g_events.push_back(announced);
}

TEST_F(SectionHeaderWidget, LiveHeadingAnnouncesItsNewLabel)
{
    // The hook is global and is put back at the end. The checks in between are EXPECTs, which
    // carry on after a failure; an ASSERT would return early and leave record installed.
    const auto previous = setAnnouncementHook(record);
    OverviewSectionHeaderProps p{QStringLiteral("ACTIVE ALARMS"),
                                 SolvaneFormFactor::large,
                                 2,
                                 CountTone::warning,
                                 std::nullopt,
                                 std::nullopt,
                                 nullptr,
                                 true};
    OverviewSectionHeader *h = header(p, 600);
    // Drops whatever building and placing the header announced, so that only later changes count.
    g_events.clear();
    p.count = 3;
    h->setProps(p);
    EXPECT_EQ(g_events.size(), 1);
    h->setProps(p); // the same label: nothing to announce
    EXPECT_EQ(g_events.size(), 1);
    // The label does change again, from 3 to 4, so the silence that follows is down to the flag
    // and not to an unchanged name.
    p.liveRegion = false;
    p.count = 4;
    h->setProps(p);
    EXPECT_EQ(g_events.size(), 1);
    setAnnouncementHook(previous);
}

} // namespace section_header_test
} // namespace vo
