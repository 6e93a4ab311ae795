// The composite equipment card as a widget: its headline by kind and data, the
// loud or calm pills of status members, the roll-up mark, and the ornament
// that only the dark appearance shows.

#include "tests/design_system/components/alarm_cards/alarm_card_fixture.h"
#include "tests/support/find_by_key.h"
#include "tests/support/pixel_probe.h"
#include "tests/support/snapshot.h"

#include "app/design_system/color/contrast.h"

#include "app/design_system/components/instruments/status_tile.h"

#include <QApplication>

namespace {

using namespace vo;
using namespace vo::test;

QString compositeKey(const char *part)
{
    return QStringLiteral("solvane-composite-equipment-card-") + QLatin1String(part);
}

class CompositeCardWidget : public AlarmCardTest {
protected:
    // The baseline content: a warning roll-up with a word, and neither supporting readings nor an
    // ornament, which the tests add themselves. Its colours are read from the current appearance
    // on each call, so a test that switches appearance has to do so before calling this.
    CompositeEquipmentCard::Content chiller() const
    {
        const auto &k = colors();
        CompositeEquipmentCard::Content c;
        c.name = QStringLiteral("Chiller 1");
        c.headline = {
            QStringLiteral("Supply temp"), QStringLiteral("9.8 \u00B0C"), k.warningText, false, true, true};
        c.statusColor = k.warning;
        c.severity = SafetySeverity::warning;
        c.statusLabel = QStringLiteral("WARNING");
        c.art = {EquipmentType::chiller, k.textSecondary};
        return c;
    }
    // Places the card at a fixed width of 420 px and at the height it asks for there, then shows
    // the window. The tests delete each card before building the next at the same spot.
    CompositeEquipmentCard *card(CompositeEquipmentCard::Content content)
    {
        auto *c = new CompositeEquipmentCard(std::move(content), window.get());
        c->setGeometry(20, 20, 420, c->heightForWidth(420));
        show();
        return c;
    }
};

TEST_F(CompositeCardWidget, StatusMembersArePillsLoudOnlyForTheExactRed)
{
    const auto &k = colors();
    QColor nearRed = k.alarm;
    // Flipping the lowest bit moves red by exactly one step and cannot leave the 0 to 255 range:
    // 255 becomes 254 and 0 becomes 1. The result looks like the alarm colour but must not count
    // as it.
    nearRed.setRed(nearRed.red() ^ 1);
    struct Case {
        QColor color;
        StatusEmphasis emphasis;
    };
    // Both alarm and alarmDeep are loud. The near miss has to stay calm just as the ok colour
    // does, so the match is by exact value and not by closeness.
    const Case cases[] = {{k.alarm, StatusEmphasis::loud},
                          {k.alarmDeep, StatusEmphasis::loud},
                          {nearRed, StatusEmphasis::calm},
                          {k.ok, StatusEmphasis::calm}};
    for (const Case &c : cases) {
        auto content = chiller();
        // The first member has data and carries the colour under test; the second has none, and
        // its dash must not add to the pill count.
        content.supporting = {
            {QStringLiteral("Trip"), QStringLiteral("tripped"), c.color, true, false, true},
            {QStringLiteral("Flow"), QStringLiteral("\u2014"), QColor(), true, false, false}};
        // The local variable hides the fixture method of the same name, hence the explicit this.
        auto *card = this->card(content);
        const auto pills = card->findChildren<StatusPill *>(compositeKey("pill"));
        // The member without data shows a grey dash, not a pill.
        ASSERT_EQ(pills.size(), 1);
        EXPECT_EQ(pills.front()->recipe().flooded, c.emphasis == StatusEmphasis::loud)
            << c.color.name().toStdString();
        // Both members keep their place in the list, with or without a pill.
        EXPECT_EQ(findAllByKey(card, compositeKey("supporting-item")).size(), 2);
        delete card;
    }
}

TEST_F(CompositeCardWidget, TheHeadlineIsATileForStatusMembersAndAFigureOtherwise)
{
    struct Case {
        const char *name;
        bool isStatus, hasData, stale;
    };
    // The two headline forms are each tried fresh, stale and without data. Which form is built
    // depends on isStatus alone, so missing data must not turn a tile into a figure or the
    // reverse.
    const Case cases[] = {
        {"figure", false, true, false},
        {"stale figure looks fresh", false, true, true},
        {"figure without data", false, false, false},
        {"status", true, true, false},
        {"stale status", true, true, true},
        {"status without data", true, false, false},
    };
    for (const Case &c : cases) {
        auto content = chiller();
        content.headline.isStatus = c.isStatus;
        content.headline.hasData = c.hasData;
        content.headline.stale = c.stale;
        auto *card = this->card(content);
        auto *tile = findByKey<StatusTile>(card, compositeKey("headline-tile"));
        EXPECT_EQ(tile != nullptr, c.isStatus) << c.name;
        EXPECT_EQ(findByKey(card, compositeKey("headline-value")) != nullptr, !c.isStatus) << c.name;
        if (tile) {
            EXPECT_EQ(tile->content().hasData, c.hasData) << c.name;
            // Staleness is expected only where there is data to be stale.
            EXPECT_EQ(tile->content().stale, c.stale && c.hasData) << c.name;
            // Without data the tile shows a dash in place of the headline value that the content
            // still holds.
            EXPECT_EQ(tile->content().status, c.hasData ? content.headline.value : QStringLiteral("\u2014"));
        }
        // The spoken label says "no data" in exactly the cases that lack it, whichever form the
        // headline takes.
        EXPECT_EQ(card->accessibleName().contains(QStringLiteral("Supply temp: no data")), !c.hasData)
            << c.name;
        // No supporting readings: header, gap and headline only.
        EXPECT_EQ(findByKey(card, compositeKey("supporting")), nullptr) << c.name;
        delete card;
    }
}

TEST_F(CompositeCardWidget, TheRollUpIsAGlyphWithASeverityAndADotWithout)
{
    struct Case {
        std::optional<SafetySeverity> severity;
        QString label;
        bool glyph, dot, word;
    };
    // Glyph and dot exclude each other, and the severity decides between them. The word depends on
    // the label instead: a critical severity with an empty label still gets its glyph, but no word
    // beside it.
    const Case cases[] = {
        {SafetySeverity::warning, QStringLiteral("WARNING"), true, false, true},
        {SafetySeverity::critical, QString(), true, false, false},
        {std::nullopt, QString(), false, true, false},
    };
    for (const Case &c : cases) {
        auto content = chiller();
        content.severity = c.severity;
        content.statusLabel = c.label;
        auto *card = this->card(content);
        EXPECT_EQ(findByKey(card, compositeKey("glyph")) != nullptr, c.glyph);
        EXPECT_EQ(findByKey<StatusDot>(card, compositeKey("dot")) != nullptr, c.dot);
        EXPECT_EQ(findByKey(card, compositeKey("status-label")) != nullptr, c.word);
        if (!c.word) {
            // The mark alone ends the header.
            const QRect mark = findByKey(card, compositeKey(c.glyph ? "glyph" : "dot"))->geometry();
            // QRect::right() is the last pixel inside the rectangle, so adding 1 gives the true
            // edge. On the 420 px card the mark has to end at 404, which leaves the 16 px inset.
            EXPECT_EQ(mark.right() + 1, card->width() - 16);
        }
        delete card;
    }
}

TEST_F(CompositeCardWidget, TheRollUpWordReadsOnTheCardInEveryAppearance)
{
    for (AppearanceMode mode : {AppearanceMode::dark, AppearanceMode::light, AppearanceMode::highContrast}) {
        useAppearance(mode);
        auto content = chiller(); // amber, as the slot tile passes for a warning
        auto *card = this->card(content);
        const QImage image = snapshot(card, QStringLiteral("composite-rollup"));
        const QRect word = findByKey(card, compositeKey("status-label"))->geometry();
        // The strongest ink of the word against the card surface.
        double best = 1;
        // Smoothed glyph edges blend into the surface and score low, so each pixel in the word's
        // rectangle is tried and the highest ratio kept. The half-pixel offset samples pixel
        // centres. Starting from 1 is harmless, as no contrast ratio is lower.
        for (int y = word.top(); y <= word.bottom(); ++y)
            for (int x = word.left(); x <= word.right(); ++x)
                best = std::max(best,
                                contrastRatio(pixelAt(image, QPointF(x + 0.5, y + 0.5)), colors().surface));
        EXPECT_GE(best, 4.0) << appearanceModeName(mode);
        delete card;
    }
}

TEST_F(CompositeCardWidget, OnlyTheDarkAppearanceShowsTheOrnament)
{
    for (AppearanceMode mode : {AppearanceMode::dark, AppearanceMode::light, AppearanceMode::highContrast}) {
        useAppearance(mode);
        auto content = chiller();
        // The content carries an ornament in every appearance, so the card itself has to hold it
        // back outside dark.
        content.ornament = EquipmentOrnaments::of(EquipmentType::chiller, QSizeF(96, 96));
        auto *card = this->card(content);
        EXPECT_EQ(card->showsOrnament(), mode == AppearanceMode::dark);
        // Taking the ornament out of the content must also remove it from a dark card that was
        // already showing it.
        content.ornament.reset();
        card->setContent(content);
        EXPECT_FALSE(card->showsOrnament());
        delete card;
    }
}

} // namespace
