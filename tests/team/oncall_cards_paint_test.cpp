// The painted on-call pieces drawn on an image: the stepper's rail, the order
// strip on either side of 680 px, and the week as a grid from 840 px of card
// body, else a list whose rest of the week opens only through the view.

#include "app/design_system/components/controls/solvane_disclose_row.h"
#include "app/design_system/theme/theme_access.h"
#include "app/features/team/escalation_step_card.h"
#include "app/features/team/escalation_stepper.h"
#include "app/features/team/oncall_week_card.h"
#include "app/features/team/rotation_order_strip.h"
#include "tests/support/event_loop.h"
#include "tests/support/find_by_key.h"
#include "tests/support/snapshot.h"
#include "tests/team/team_rig.h"

#include <QLabel>
#include <QPainter>

#include <gtest/gtest.h>

namespace vo::test {
namespace oncall_paint {

const QDateTime kNow(QDate(2026, 12, 16), QTime(10, 0), QTimeZone::utc());

struct Painted : ::testing::Test {
    TeamUi theme;
    QWidget window;
    Painted()
    {
        window.resize(1200, 900);
        setTheme(&window, vorantisTheme(AppearanceMode::dark));
    }
    template <typename W> W *place(W *w, int width)
    {
        w->setParent(&window);
        w->resize(width, w->heightForWidth(width));
        w->show();
        window.show();
        drainEvents();
        return w;
    }
    static ChainStep step(const char *id, std::optional<qint64> delay)
    {
        ChainStep s;
        s.id = QString::fromLatin1(id);
        s.delayMinutes = delay;
        s.targets = {{QStringLiteral("user"), QStringLiteral("u1"), QStringLiteral("Ada"), false, {}}};
        return s;
    }
};

TEST_F(Painted, TheRailRunsFromTheFirstDiscDownToTheRepeatRow)
{
    OnCallBoard board;
    board.unknown = false;
    ChainPolicy p;
    p.steps = {step("a", 5), step("b", 10), step("c", 15)};
    p.repeat = 2;
    auto *stepper = place(new EscalationStepper(p, board, kNow), 640);
    for (const char *key : {"step-row-0", "wait-row-0", "step-row-1", "wait-row-1", "step-row-2", "wait-row-2", "repeat-row"})
        EXPECT_TRUE(findByKey(stepper, QString::fromLatin1(key))) << key;
    auto *wait = findByKey<EscalationStepCard>(stepper, "wait-text");
    ASSERT_TRUE(wait);
    EXPECT_EQ(wait->currentLayout().text(QStringLiteral("wait-text"))->text,
              QStringLiteral("Waits 5 minutes for an acknowledgement, then moves to step 2"));
    const QImage image = snapshot(stepper, QStringLiteral("oncall_stepper"));
    const double dpr = image.devicePixelRatio();
    const int cx = int(10 * voSpacing(stepper).xs / 2 * dpr);
    // The rail is drawn where the pixel differs from the background beside it.
    const auto railAt = [&](int y) {
        const int py = int(y * dpr);
        return image.pixelColor(cx, py) != image.pixelColor(cx + int(8 * dpr), py);
    };
    const auto at = [&](const char *key, double fraction) {
        QWidget *row = findByKey(stepper, QString::fromLatin1(key));
        return railAt(row->y() + int(row->height() * fraction));
    };
    EXPECT_FALSE(railAt(1)) << "no line above the first disc";
    EXPECT_TRUE(at("step-row-0", 0.95)) << "a line down from the first disc";
    EXPECT_TRUE(at("wait-row-0", 0.02)) << "joins the wait row";
    EXPECT_TRUE(at("step-row-2", 0.95));

    // Without a repeat the last step has no wait row, and the chain's label omits a start it cannot tell.
    p.repeat = 0;
    p.steps[0].delayMinutes.reset();
    auto *plain = place(new EscalationStepper(p, board, kNow), 640);
    EXPECT_FALSE(findByKey(plain, "wait-row-2"));
    auto *second = findByKey<EscalationStepCard>(findByKey(plain, "step-row-1"), "step-card");
    ASSERT_TRUE(second);
    EXPECT_FALSE(second->currentLayout().text(QStringLiteral("step-at")));
}

// A chain with every kind of line a step card holds: chips that wrap, people
// reachable and not, a demo account, empty steps and one that reaches nobody.
ChainPolicy everyLinePolicy(OnCallBoard &board)
{
    board.unknown = false;
    BoardPerson ada{QStringLiteral("u1"), QStringLiteral("Ada Lovelace"), std::nullopt, true, true, {QStringLiteral("sms")}};
    BoardPerson ben{QStringLiteral("u2"), QStringLiteral("Ben Okafor"), std::nullopt, false, true, {}};
    BoardPerson demo{QStringLiteral("u3"), QStringLiteral("Demo Operator"), std::nullopt, true, true, {}};
    demo.demoAccount = true;
    demo.notPaged = true;
    board.people = {ada, ben, demo};
    const auto user = [](const char *id, const char *label) {
        return ChainTarget{QStringLiteral("user"), QString::fromLatin1(id), QString::fromLatin1(label), false, {}};
    };
    ChainPolicy p;
    ChainStep a;
    a.id = QStringLiteral("a");
    a.delayMinutes = 5;
    a.targets = {user("u1", "Ada Lovelace"), user("u2", "Ben Okafor")};
    ChainStep b;
    b.id = QStringLiteral("b");
    b.delayMinutes = 10;
    b.reachesNobody = true;
    ChainStep c;
    c.id = QStringLiteral("c");
    c.delayMinutes = 15;
    for (int i = 0; i < 6; ++i)
        c.targets.push_back({QStringLiteral("schedule"), QStringLiteral("s%1").arg(i),
                             QStringLiteral("Boiler house night rota %1").arg(i), false, {}});
    ChainStep d;
    d.id = QStringLiteral("d");
    d.delayMinutes = 20;
    d.targets = {user("u3", "Demo Operator")};
    d.pagesNobody = true;
    p.steps = {a, b, c, d};
    p.repeat = 2;
    return p;
}

TEST_F(Painted, AStepperWithEveryKindOfLine)
{
    OnCallBoard board;
    const ChainPolicy p = everyLinePolicy(board);
    auto *stepper = place(new EscalationStepper(p, board, kNow), 640);
    snapshot(stepper, QStringLiteral("oncall_stepper_every_line"));
    // Narrow, every box gets the height its wrapped lines need: none is cut
    // off by the row beside the rail.
    auto *narrow = place(new EscalationStepper(p, board, kNow), 320);
    const QList<EscalationStepCard *> cards = narrow->findChildren<EscalationStepCard *>();
    ASSERT_EQ(cards.size(), 4 + 4 + 1) << "four steps, four waits, the repeat box";
    for (EscalationStepCard *card : cards)
        EXPECT_EQ(card->height(), card->heightForWidth(card->width())) << card->objectName().toStdString();
    snapshot(narrow, QStringLiteral("oncall_stepper_every_line_narrow"));
}

TEST_F(Painted, AStepBoxIsLaidOutWithoutAWidgetAndPaintedOnAnImage)
{
    OnCallBoard board;
    const ChainPolicy p = everyLinePolicy(board);
    const ThemePtr theme = themeOf(&window);
    const VorantisColors &c = *theme->colors;
    const std::vector<std::optional<qint64>> starts = stepStartMinutes(p);
    std::vector<StepCardContent> steps;
    for (int i = 0; i < 4; ++i)
        steps.push_back(stepCardContent(p.steps[size_t(i)], i, starts[size_t(i)], board, kNow));
    const auto layoutAt = [&](const StepCardContent &content, double width) {
        return stepCardLayout({theme, QSizeF(width, 0), &content});
    };

    // Heading and start side by side, the chips, and one line per person: a
    // dot for whoever can be reached, the mark for whoever cannot.
    const StepCardLayout first = layoutAt(steps[0], 600);
    ASSERT_TRUE(first.text(QStringLiteral("step-heading")) && first.text(QStringLiteral("step-at")));
    EXPECT_EQ(first.text(QStringLiteral("step-at"))->text, QStringLiteral("Straight away"));
    EXPECT_GT(first.text(QStringLiteral("step-at"))->rect.left(), first.text(QStringLiteral("step-heading"))->rect.right());
    EXPECT_EQ(first.chips.size(), 2u);
    EXPECT_EQ(first.count(QStringLiteral("step-person")), 2);
    EXPECT_EQ(first.dots.size(), 1u);
    EXPECT_EQ(first.marks.size(), 1u);
    EXPECT_EQ(steps[0].spokenText().split(u'\n').size(), 1 + 1 + 2 + 2) << steps[0].spokenText().toStdString();

    // Narrower, the six chips take more lines and the box grows; none leaves the box.
    const StepCardLayout wide = layoutAt(steps[2], 600), tight = layoutAt(steps[2], 260);
    EXPECT_GT(tight.height, wide.height);
    for (const StepCardLayout::Chip &chip : tight.chips)
        EXPECT_LE(chip.rect.right(), 260 - voSpacing(&window).md);
    EXPECT_TRUE(tight.text(QStringLiteral("step-nobody-now")));

    // Painted: the plain box's border is the hairline, the one that reaches
    // nobody has the warning colour, and the dot is the reachable green.
    const auto paint = [&](const StepCardContent &content, const StepCardLayout &l) {
        QImage image(600, int(std::ceil(l.height)), QImage::Format_ARGB32_Premultiplied);
        image.fill(c.background);
        QPainter painter(&image);
        paintStepCard(painter, {theme, QSizeF(image.size()), &content}, l);
        return image;
    };
    const QImage plain = paint(steps[0], first);
    const StepCardLayout nobody = layoutAt(steps[1], 600);
    const QImage warned = paint(steps[1], nobody);
    // The 1 px border is antialiased across the first two pixels: the warning
    // one is told by lying far nearer to the warning colour.
    const auto distance = [](const QColor &a, const QColor &b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
    };
    const auto nearestToWarning = [&](const QImage &image) {
        int best = std::numeric_limits<int>::max();
        for (int x = 0; x < 3; ++x)
            best = std::min(best, distance(image.pixelColor(x, image.height() / 2), c.warning));
        return best;
    };
    EXPECT_GT(nearestToWarning(plain), nearestToWarning(warned) + 150)
        << nearestToWarning(plain) << " against " << nearestToWarning(warned);
    EXPECT_EQ(plain.pixelColor(first.dots.front().center().toPoint()).rgb(), c.ok.rgb());
    EXPECT_EQ(nobody.marks.size(), 2u) << "nothing on it, and it reaches nobody";

    // The wait is bare text at least a tap target high; the repeat value ends the line.
    const StepCardContent wait = waitCardContent(p.steps[0], 0, false);
    EXPECT_GE(layoutAt(wait, 600).height, voSpacing(&window).minTapTarget);
    const StepCardContent repeat = repeatCardContent(p);
    const StepCardLayout r = layoutAt(repeat, 600);
    ASSERT_TRUE(r.text(QStringLiteral("repeat-title-value")));
    EXPECT_EQ(r.text(QStringLiteral("repeat-title-value"))->text, QStringLiteral("2 times"));
    EXPECT_DOUBLE_EQ(r.text(QStringLiteral("repeat-title-value"))->rect.right(), 600 - int(voSpacing(&window).md));
}

TEST_F(Painted, TheStripStandsInARowFrom680PxAndInAColumnBelow)
{
    OnCallBoard board;
    board.unknown = false;
    BoardRotation r;
    for (int i = 0; i < 3; ++i)
        r.participants.push_back({QStringLiteral("u%1").arg(i), QStringLiteral("Person %1").arg(i), i});
    r.activeParticipant = r.participants[0];
    r.nextHandoffTimes = {kNow.addSecs(86'400)};
    int tapped = 0;
    auto *strip = place(new RotationOrderStrip(r, board, kNow, [&](const RotationParticipant &) { ++tapped; }), 680);
    ASSERT_EQ(strip->cards().size(), 3);
    EXPECT_TRUE(strip->inRow());
    EXPECT_EQ(strip->cards()[0]->y(), strip->cards()[2]->y());
    EXPECT_EQ(strip->cards()[0]->height(), strip->cards()[1]->height()) << "equal heights";
    EXPECT_EQ(strip->cards()[1]->accessibleName(), QStringLiteral("Position 2, Person 1, next, Whether they can be reached is unknown"));
    snapshot(strip, QStringLiteral("oncall_strip_row"));
    strip->resize(679, strip->heightForWidth(679));
    drainEvents();
    EXPECT_FALSE(strip->inRow());
    EXPECT_GT(strip->cards()[1]->y(), strip->cards()[0]->y());
    snapshot(strip, QStringLiteral("oncall_strip_column"));
    qobject_cast<SolvaneControl *>(strip->cards()[1])->activate();
    EXPECT_EQ(tapped, 1);

    // Without the callback the cards are plain.
    auto *inert = place(new RotationOrderStrip(r, board, kNow), 680);
    EXPECT_EQ(qobject_cast<SolvaneControl *>(inert->cards()[0]), nullptr);
}

TEST_F(Painted, TheWeekIsAGridFrom840PxOfBodyAndAListBelow)
{
    OnCallBoard board;
    board.unknown = false;
    BoardSchedule s;
    s.id = QStringLiteral("s");
    s.name = QStringLiteral("Day rota");
    board.schedules = {s};
    std::vector<bool> opened;
    auto *card = place(new OnCallWeekCard(board, kNow, false, [&](bool open) { opened.push_back(open); }), 1000);
    QWidget *body = findByKey(card, "oncall-week-body");
    ASSERT_TRUE(body);
    const int pad = int(voSpacing(card).cardPadding);
    const int frame = card->width() - body->width();
    const auto bodyWidth = [&](int inner) {
        card->resize(inner + 2 * pad + frame, card->heightForWidth(inner + 2 * pad + frame));
        drainEvents();
        ASSERT_EQ(body->width(), inner + 2 * pad);
    };
    bodyWidth(840);
    EXPECT_TRUE(card->gridShown());
    snapshot(card, QStringLiteral("oncall_week_grid"));
    bodyWidth(839);
    EXPECT_FALSE(card->gridShown());
    auto *rest = findByKey<SolvaneDiscloseRow>(card, "oncall-week-rest");
    ASSERT_TRUE(rest);
    EXPECT_FALSE(rest->isExpanded());
    rest->header()->activate();
    drainEvents();
    EXPECT_EQ(opened, std::vector<bool>{true});
    EXPECT_FALSE(rest->isExpanded()) << "the view keeps the open state";
    snapshot(card, QStringLiteral("oncall_week_list"));
}

} // namespace oncall_paint
} // namespace vo::test
