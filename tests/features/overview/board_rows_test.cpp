// The equal-height row measuring its cards, and the group card's lines on
// the board: line heights with and without mini columns, tiles of a mini
// column, a composite line, and wrapping against the board width.

#include "app/design_system/components/instruments/panel_chrome.h"
#include "app/features/overview/board_packing.h"
#include "app/features/overview/board_type_scale.h"
#include "app/features/overview/overview_snapshot.h"
#include "app/features/overview/slot_tile.h"
#include "tests/features/overview/board_fixture.h"

#include <gtest/gtest.h>

namespace vo::overview {
namespace {

// A card of a fixed natural height.
class Block final : public QWidget {
public:
    explicit Block(int h) : m_h(h) {}
    void setNatural(int h)
    {
        m_h = h;
        updateGeometry();
    }
    QSize sizeHint() const override { return {100, m_h}; }

private:
    int m_h;
};

class EqualHeightRowTest : public test::BoardWidgetTest {};

TEST_F(EqualHeightRowTest, MeasuresOncePerSetOfCards)
{
    auto *row = new EqualHeightRow;
    auto *a = new Block(100);
    auto *b = new Block(150);
    row->setCards({a, b}, {"card:0", "card:1"}, {560, 776});
    EXPECT_FALSE(row->measuredHeight()); // not during layout
    show(row, 1360, 400);
    ASSERT_TRUE(row->measuredHeight());
    EXPECT_EQ(*row->measuredHeight(), 150);
    EXPECT_EQ(a->height(), 150);
    EXPECT_EQ(b->height(), 150);
    // Width shares follow the flex factors, 12 px apart, ending flush.
    EXPECT_EQ(a->x(), 0);
    EXPECT_EQ(b->x(), a->width() + 12);
    EXPECT_EQ(b->geometry().right(), row->width() - 1);
    EXPECT_NEAR(double(a->width()) / b->width(), 560.0 / 776.0, 0.01);

    // The same cards and keys again: the measured height stays.
    row->setCards({a, b}, {"card:0", "card:1"}, {560, 776});
    EXPECT_EQ(row->measuredHeight(), 150);

    // A card turns into an eruption: its key changes, the row measures anew.
    auto *erupt = new Block(300);
    row->setCards({erupt, b}, {"erupt:0", "card:1"}, {560, 776});
    EXPECT_FALSE(row->measuredHeight());
    settle();
    EXPECT_EQ(row->measuredHeight(), 300);
    EXPECT_EQ(b->height(), 300);
}

TEST_F(EqualHeightRowTest, MeasuresAgainWhenTheWidthChanges)
{
    auto *row = new EqualHeightRow;
    auto *a = new Block(120);
    row->setCards({a}, {"card:0"}, {1});
    show(row, 800, 400);
    EXPECT_EQ(row->measuredHeight(), 120);
    a->setNatural(180); // as a card rewraps at another width
    window->resize(600, 400);
    settle();
    EXPECT_EQ(row->measuredHeight(), 180);
}

TEST_F(EqualHeightRowTest, MeasuresAgainWhenShownAfterACardChangedOffScreen)
{
    auto *row = new EqualHeightRow;
    auto *a = new Block(120);
    auto *b = new Block(100);
    row->setCards({a, b}, {"card:0", "card:1"}, {1, 1});
    show(row, 800, 400);
    EXPECT_EQ(row->measuredHeight(), 120);
    // A card gains lines while the board is off screen (another branch shown):
    // Qt tells only a visible parent that a child's size changed.
    window->hide();
    b->setNatural(190);
    settle();
    window->show();
    settle();
    EXPECT_EQ(row->measuredHeight(), 190);
    EXPECT_EQ(a->height(), 190);
    EXPECT_EQ(b->height(), 190);
}

class BoardGroupCardTest : public test::BoardWidgetTest {
protected:
    BoardGroupCard *cardOf(const char *title, int boardWidth)
    {
        const auto groups = composeOverviewCached(*container, dashboard);
        for (const CcGroupPtr &g : *groups)
            if (g->title == QString::fromUtf8(title)) {
                auto *card = new BoardGroupCard(
                    *container, g, test::kBoardSlug, test::kBoardUid,
                    container->read(overviewSnapshotProvider), [] {}, boardWidth);
                // Inside the board's body text scale.
                auto *scaled = new BoardTextScale(1.3, card);
                show(scaled, boardWidth, 800);
                return card;
            }
        ADD_FAILURE() << "no group " << title;
        return nullptr;
    }
};

TEST_F(BoardGroupCardTest, LinesLeaveRoomForTwoLineTitles)
{
    groups = {{"Boilers",
               {{1, "gauge", "Boiler 1 temperature", 70},
                {2, "stat", "Boiler 1 pressure", 60},
                {3, "stat", "Boiler 2 pressure", 61},
                {4, "stat", "Feedwater flow", 62}}},
              {"Pumps",
               {{11, "stat", "Pump 1 speed", 40, "pump-1"},
                {12, "stat", "Pump 1 pressure", 41, "pump-1"},
                {13, "gauge", "Header flow", 42}}}};
    start();
    settle();

    BoardGroupCard *card = cardOf("Boilers", 1348);
    ASSERT_TRUE(card);
    const int e = card->titleAllowance();
    EXPECT_EQ(e, int(std::lround(PanelChrome::standardTitleBarHeight(card, 2) -
                                 PanelChrome::standardTitleBarHeight(card, 1))));
    ASSERT_EQ(card->lineCount(), 1);
    EXPECT_EQ(card->lineWidget(0)->height(), 190 + 2 * e);
    // A pair shares the line; the lone slot is as high as each of the pair.
    const auto tiles = card->findChildren<SlotTile *>();
    ASSERT_EQ(tiles.size(), 4);
    for (SlotTile *t : tiles)
        if (t->props().slot->kind() != CcSlotKind::gauge)
            EXPECT_EQ(t->height(), 89 + e) << t->title().toStdString();
        else
            EXPECT_EQ(t->height(), 190 + 2 * e);

    // A composite line without small slots: at least 190, the gauge exactly 190.
    BoardGroupCard *pumps = cardOf("Pumps", 1348);
    ASSERT_TRUE(pumps);
    QWidget *line = pumps->lineWidget(0);
    EXPECT_GE(line->height(), 190);
    for (SlotTile *t : pumps->findChildren<SlotTile *>())
        if (t->props().slot->kind() == CcSlotKind::gauge)
            EXPECT_EQ(t->height(), 190);
        else
            EXPECT_GE(t->height(), 190);
}

TEST_F(BoardGroupCardTest, WideGroupWrapsItsCellsAgainstTheBoard)
{
    groups = {{"Press hall",
               {{1, "stat", "Press 1 force", 40, "press-1"},
                {2, "stat", "Press 1 speed", 41, "press-1"},
                {3, "stat", "Press 2 force", 42, "press-2"},
                {4, "stat", "Press 2 speed", 43, "press-2"},
                {5, "gauge", "Hydraulic pressure", 50}}}};
    start();
    settle();
    BoardGroupCard *narrow = cardOf("Press hall", 1200);
    ASSERT_TRUE(narrow);
    EXPECT_EQ(narrow->lineCount(), 2); // the two composites, then the gauge
    BoardGroupCard *wide = cardOf("Press hall", 1348);
    ASSERT_TRUE(wide);
    EXPECT_EQ(wide->lineCount(), 1);
}

} // namespace
} // namespace vo::overview
