// Row headers: the section counts, their chips and spoken suffix, and where
// the header line puts its title, rule and chips.

#include "app/design_system/components/instruments/instrument_scope.h"
#include "app/design_system/components/instruments/severity_glyph.h"
#include "app/design_system/theme/theme_access.h"
#include "app/design_system/theme/ui_context.h"
#include "app/rendering/grafana_theme.h"
#include "app/rendering/panel_router.h"
#include "app/rendering/panels/row_panel.h"
#include "tests/support/snapshot.h"

#include <QAccessible>
#include <QLayout>
#include <QLabel>

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace vo;

// An empty optional leaves the key out, so a row that says nothing about collapsing can be told
// apart from one that says false.
Panel rowPanel(const QString &title, std::optional<bool> collapsed)
{
    boost::json::object o{{"type", "row"},
                          {"id", 9},
                          {"title", title.toStdString()},
                          {"gridPos", {{"h", 1}, {"w", 24}, {"x", 0}, {"y", 0}}}};
    if (collapsed)
        o["collapsed"] = *collapsed;
    return Panel::fromJson(json::Reader(boost::json::value(o)));
}

TEST(SectionCounts, ChipsAndSuffixFollowTheShownCounts)
{
    using F = InstrumentFamily;
    struct Case {
        // The numbers stand in the order alarm, warning, stale, no data, no limits, readings.
        SectionCounts counts;
        std::vector<SectionChip> chips;
        QString suffix;
    };
    // Alarm and warning chips show the bare number, while the neutral ones spell out their
    // meaning. The spoken suffix names all of them and uses the plural from two on. For {1, 0, 0,
    // 4, 0, 5} that makes the chips "1" and "4 no data" and the suffix ", 1 alarm, 4 no data".
    // Seven readings without limits give neither chip nor suffix.
    const Case cases[] = {
        {{}, {}, {}},
        {{0, 0, 2, 0, 0, 2}, {{F::neutral, "2 stale"}}, ", 2 stale"},
        {{1, 0, 0, 4, 0, 5}, {{F::alarm, "1"}, {F::neutral, "4 no data"}}, ", 1 alarm, 4 no data"},
        {{0, 1, 0, 0, 0, 1}, {{F::warning, "1"}}, ", 1 warning"},
        {{2, 2, 0, 0, 0, 4}, {{F::alarm, "2"}, {F::warning, "2"}}, ", 2 alarms, 2 warnings"},
        {{1, 3, 0, 2, 0, 6},
         {{F::alarm, "1"}, {F::warning, "3"}, {F::neutral, "2 no data"}},
         ", 1 alarm, 3 warnings, 2 no data"},
        {{0, 0, 0, 0, 7, 7}, {}, {}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(sectionChipsFor(c.counts), c.chips) << c.counts.toString().toStdString();
        EXPECT_EQ(c.counts.semanticsSuffix(), c.suffix) << c.counts.toString().toStdString();
        // hasChips has to agree with the list itself, because the header test further down uses it
        // to decide whether a chips widget must exist.
        EXPECT_EQ(c.counts.hasChips(), !c.chips.empty());
    }
}

TEST(SectionCounts, SumEqualityHashAndText)
{
    const SectionCounts a{1, 0, 2, 0, 1, 3};
    const SectionCounts b{0, 1, 0, 1, 0, 2};
    // Every field is added on its own, readings included: 3 + 2 = 5.
    EXPECT_EQ(a + b, (SectionCounts{1, 1, 2, 1, 1, 5}));
    EXPECT_EQ(a + SectionCounts::zero, a);
    EXPECT_EQ(a + b, b + a);
    // Only the count that never makes a chip is set. Equality must still see it, even though the
    // header would look the same as for zero.
    const SectionCounts onlyLimits{0, 0, 0, 0, 7, 0};
    EXPECT_NE(onlyLimits, SectionCounts::zero);
    // Equal counts must hash alike for use as a hash key. Different counts may collide in general,
    // so the second check speaks for this pair only.
    EXPECT_EQ(qHash(a), qHash(SectionCounts{1, 0, 2, 0, 1, 3}));
    EXPECT_NE(qHash(a), qHash(b));
    EXPECT_EQ(
        (SectionCounts{1, 2, 3, 4, 5, 6}).toString(),
        QStringLiteral("SectionCounts(alarm: 1, warning: 2, stale: 3, noData: 4, noLimits: 5, readings: 6)"));
}

TEST(RowPanel, HeaderGeometry)
{
    // Everything is centred on the height of 31: the title at (31 - 17) / 2 = 7, the chips at (31
    // - 15) / 2 = 8 and the rule at 15. Chips are pushed to the right end, 400 - 60 = 340.
    struct Case {
        bool compact;
        bool chips;
        QSizeF title;
        // Title, chips and rule in this order; an empty rectangle means that the part is not
        // shown. The rule appears only in compact rows. It starts 12 after the title and stops 8
        // before the chips: 112 to 332 is 220. A title of 900 is cut to 340 - 8 = 332, or in a
        // compact row to 320, which leaves the rule a width of 0.
        RowHeaderGeometry expected;
    };
    // A 400 × 31 line; chips want 60 × 15.
    const Case cases[] = {
        {false, false, {100, 17}, {{0, 7, 100, 17}, {}, {}}},
        {true, false, {100, 17}, {{0, 7, 100, 17}, {}, {112, 15, 288, 1}}},
        {true, true, {100, 17}, {{0, 7, 100, 17}, {340, 8, 60, 15}, {112, 15, 220, 1}}},
        // A long title takes what is left; the chips keep their width.
        {false, true, {900, 17}, {{0, 7, 332, 17}, {340, 8, 60, 15}, {}}},
        {true, true, {900, 17}, {{0, 7, 320, 17}, {340, 8, 60, 15}, {332, 15, 0, 1}}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(rowHeaderGeometryFor(c.compact, c.chips, 400, 31, c.title, {60, 15}), c.expected)
            << c.compact << c.chips << c.title.width();
}

TEST(RowPanel, HeaderShowsTagTitleChipsAndOneLabel)
{
    ScopedUiContext ui;
    setApplicationTheme(vorantisTheme(AppearanceMode::dark));
    // Too long for a row 320 wide, so the visible title has to be shortened in both cases.
    const QString title = QStringLiteral("Boiler house, north wing, feed water and condensate return");
    struct Case {
        std::optional<bool> collapsed;
        SectionCounts counts;
        QString label;
        QString state;
    };
    const Case cases[] = {
        {std::nullopt, {}, title, "expanded"},
        {true, {1, 0, 0, 4, 0, 5}, title + ", 1 alarm, 4 no data", "collapsed"},
    };
    int index = 0;
    for (const Case &c : cases) {
        RowPanel row(rowPanel(title, c.collapsed), c.counts);
        row.resize(320, 32);
        row.show();
        // The spoken name keeps the full title and adds the counts, even though the label on
        // screen is cut.
        EXPECT_EQ(row.accessibleName(), c.label);
        // A row without the collapsed key is announced as expanded.
        EXPECT_EQ(row.accessibleDescription(), c.state);
        auto *hidden = row.findChild<QLabel *>(QStringLiteral("row-hidden-tag"));
        // The tag is created only for a collapsed row; for the others the child must not exist at
        // all, not merely be hidden.
        EXPECT_EQ(hidden != nullptr, c.collapsed.value_or(false));
        auto *titleLabel = row.findChild<QLabel *>(QStringLiteral("title"));
        ASSERT_TRUE(titleLabel);
        // The character 0x2026 is the single ellipsis that marks a shortened text.
        EXPECT_TRUE(titleLabel->text().endsWith(QChar(0x2026))) << titleLabel->text().toStdString();
        auto *chips = row.findChild<SectionCountChips *>(QStringLiteral("chips"));
        EXPECT_EQ(chips != nullptr, c.counts.hasChips());
        if (chips) {
            // QRect::right() is the last column inside the rectangle, left + width - 1, so chips
            // that end flush with a row of 320 report 319.
            EXPECT_EQ(chips->geometry().right(), row.width() - 1);
            EXPECT_LE(titleLabel->geometry().right() + 8, chips->geometry().left());
        }
        if (hidden) {
            EXPECT_LT(hidden->geometry().right(), titleLabel->geometry().left());
        }
        // The running index gives each case a snapshot name of its own.
        test::snapshot(&row, QStringLiteral("row-panel-%1").arg(index++));
    }
}

TEST(RowPanel, PartsInsideTheHeaderSayNothingOfTheirOwn)
{
    ScopedUiContext ui;
    setApplicationTheme(vorantisTheme(AppearanceMode::dark));
    RowPanel row(rowPanel(QStringLiteral("Boiler house"), true), {1, 2, 0, 4, 0, 7});
    row.resize(480, 32);
    row.show();
    QAccessibleInterface *a = QAccessible::queryAccessibleInterface(&row);
    ASSERT_TRUE(a);
    // The row alone speaks for the whole line, so title and counts must both be in this one name.
    EXPECT_EQ(a->text(QAccessible::Name), QStringLiteral("Boiler house, 1 alarm, 2 warnings, 4 no data"));
    // Tag, title, rule and chips are hidden together: no node beneath the line is announced.
    for (int i = 0; i < a->childCount(); ++i) {
        QAccessibleInterface *child = a->child(i);
        ASSERT_TRUE(child);
        EXPECT_TRUE(child->state().invisible) << i;
        EXPECT_EQ(child->childCount(), 0) << i;
    }
    // Counts the announced nodes at every depth. A lambda cannot refer to itself by name, so it is
    // handed itself as an argument. A node marked invisible ends the search there, and nothing
    // below it is counted.
    const auto spoken = [](QAccessibleInterface *node, const auto &self) -> int {
        int n = 0;
        for (int i = 0; i < node->childCount(); ++i)
            if (QAccessibleInterface *c = node->child(i); c && !c->state().invisible)
                n += 1 + self(c, self);
        return n;
    };
    EXPECT_EQ(spoken(a, spoken), 0);
    // Title and chips must really exist; otherwise the silence checked above could come from an
    // empty header.
    ASSERT_TRUE(row.findChild<QLabel *>(QStringLiteral("title")));
    ASSERT_TRUE(row.findChild<QWidget *>(QStringLiteral("chips")));
}

TEST(RowPanel, FollowsADensityChangeOfItsPresentation)
{
    ScopedUiContext ui;
    setApplicationTheme(vorantisTheme(AppearanceMode::dark));
    QWidget grid;
    // Provided on the parent before the row is created, so the row starts out with the comfortable
    // density.
    InstrumentPresentationScope::provide(&grid, {InstrumentDensity::comfortable, false});
    // The grid is the row's parent and deletes it, so the plain pointer needs no owner of its own.
    auto *row = new RowPanel(rowPanel(QStringLiteral("Utilities"), false), SectionCounts::zero, &grid);
    row->resize(480, 32);
    grid.resize(480, 32);
    grid.show();
    // The rule exists in the comfortable density too and is only hidden. This one pointer is used
    // throughout, so the later checks also need the widget to survive the change.
    auto *rule = row->findChild<QWidget *>(QStringLiteral("rule"));
    ASSERT_TRUE(rule);
    EXPECT_TRUE(rule->isHidden());

    // Compact draws a rule after the title, without the header being rebuilt or resized.
    InstrumentPresentationScope::provide(&grid, {InstrumentDensity::compact, false});
    // isHidden tells whether this widget itself was hidden, whatever the state of its parents.
    EXPECT_FALSE(rule->isHidden());
    // The row keeps its 480 pixels, so a wide rule means that the line was laid out again on the
    // density change and the rule not just made visible at an old size.
    EXPECT_GT(rule->width(), 300);
    InstrumentPresentationScope::provide(&grid, {InstrumentDensity::comfortable, false});
    EXPECT_TRUE(rule->isHidden());
}

TEST(RowPanel, ChipsLeadWithADotOnlyWithoutASeverity)
{
    ScopedUiContext ui;
    setApplicationTheme(vorantisTheme(AppearanceMode::light));
    SectionCountChips stale({0, 0, 2, 0, 0, 2});
    EXPECT_TRUE(stale.findChild<QLabel *>(QStringLiteral("section-chips-leading")));
    SectionCountChips alarm({1, 0, 0, 4, 0, 5});
    EXPECT_FALSE(alarm.findChild<QLabel *>(QStringLiteral("section-chips-leading")));
    // Two chips have one separator between them. It goes by another object name than the leading
    // dot, so each can be counted alone.
    EXPECT_EQ(alarm.findChildren<QLabel *>(QStringLiteral("section-chips-separator")).size(), 1);
    SectionCountChips none(SectionCounts::zero);
    // Without chips the widget asks for no room at all.
    EXPECT_EQ(none.sizeHint(), QSize(0, 0));
}

// The chips line read left to right: texts as shown, a glyph as its family.
QString chipsLine(const SectionCountChips &chips)
{
    // Stays empty when the widget has no layout, which is how a line without chips is expected to
    // read.
    QString line;
    QLayout *layout = chips.layout();
    for (int i = 0; layout && i < layout->count(); ++i) {
        // Null for a layout item that is only space; both casts below then give null and the item
        // adds nothing to the line. A glyph of any family but alarm is written as a warning.
        QWidget *w = layout->itemAt(i)->widget();
        if (auto *label = qobject_cast<QLabel *>(w))
            line += label->text();
        else if (auto *glyph = qobject_cast<SeverityGlyph *>(w))
            line += glyph->props().family == InstrumentFamily::alarm ? QStringLiteral("[alarm]")
                                                                     : QStringLiteral("[warning]");
    }
    return line;
}

// A dot leads the line only when its first chip is neutral; a count of zero
// leaves no chip and no separator behind, wherever it stands.
TEST(RowPanel, ChipsLineReadsInOrderWithoutStraySeparators)
{
    ScopedUiContext ui;
    struct Case {
        SectionCounts counts;
        const char *line;
    };
    // Each dot stands between two chips or before a first neutral one. A leading alarm or warning
    // has its glyph instead, and the glyph comes before the number. A negative count is treated
    // like zero and leaves no chip.
    const Case cases[] = {
        {{}, ""},
        {{0, 0, 0, 0, 7, 7}, ""},
        {{0, 0, 2, 0, 0, 2}, "· 2 stale"},
        {{0, 0, 0, 3, 0, 3}, "· 3 no data"},
        {{0, 0, 2, 3, 0, 5}, "· 2 stale · 3 no data"},
        {{1, 0, 0, 4, 0, 5}, "[alarm]1 · 4 no data"},
        {{0, 2, 0, 0, 0, 2}, "[warning]2"},
        {{0, 2, 1, 0, 0, 3}, "[warning]2 · 1 stale"},
        {{1, 2, 0, 0, 0, 3}, "[alarm]1 · [warning]2"},
        {{1, 2, 3, 4, 0, 10}, "[alarm]1 · [warning]2 · 3 stale · 4 no data"},
        {{-1, 0, 2, 0, 0, 2}, "· 2 stale"},
    };
    const AppearanceMode modes[] = {AppearanceMode::dark, AppearanceMode::light,
                                    AppearanceMode::highContrast};
    for (AppearanceMode mode : modes) {
        // Set before the chips are built, so every line is checked under all three appearances.
        setApplicationTheme(vorantisTheme(mode));
        for (const Case &c : cases) {
            SectionCountChips chips(c.counts);
            EXPECT_EQ(chipsLine(chips), QString::fromUtf8(c.line)) << c.counts.toString().toStdString();
            // The middle dot is the two bytes C2 B7 in UTF-8, so the first byte tells whether the
            // expected line begins with one. For the empty line it is the terminating zero, and no
            // leading dot is expected.
            EXPECT_EQ(chips.findChildren<QLabel *>(QStringLiteral("section-chips-leading")).size(),
                      c.line[0] == '\xc2' ? 1 : 0);
        }
    }
    // Built again for another appearance, the line is the same, with one dot.
    setApplicationTheme(vorantisTheme(AppearanceMode::dark));
    SectionCountChips chips({0, 0, 2, 3, 0, 5});
    // The widget is already alive when the theme changes, so it has to renew its own content.
    setApplicationTheme(vorantisTheme(AppearanceMode::light));
    EXPECT_EQ(chipsLine(chips), QStringLiteral("· 2 stale · 3 no data"));
    // The leading dot, "2 stale", the separator and "3 no data" make four labels. Labels left over
    // from the first build would still be children and raise the count.
    EXPECT_EQ(chips.findChildren<QLabel *>().size(), 4);
}

TEST(RowPanel, RouterBuildsARowWithZeroCounts)
{
    ScopedUiContext ui;
    setApplicationTheme(vorantisTheme(AppearanceMode::dark));
    const SolvaneGrafanaTheme theme = SolvaneGrafanaTheme::forAppearance(AppearanceMode::dark);
    const TimeRange range{QDateTime::fromMSecsSinceEpoch(0, Qt::UTC),
                          QDateTime::fromMSecsSinceEpoch(3'600'000, Qt::UTC), std::nullopt};
    // No frames are passed, as a row draws only its title and counts.
    std::unique_ptr<QWidget> w(buildPanel({}, rowPanel(QStringLiteral("Utilities"), false), theme, range));
    auto *row = dynamic_cast<RowPanel *>(w.get());
    ASSERT_TRUE(row);
    EXPECT_EQ(row->counts(), SectionCounts::zero);
    // With all counts at zero the name is the bare title, without a suffix.
    EXPECT_EQ(row->accessibleName(), QStringLiteral("Utilities"));
}

} // namespace
