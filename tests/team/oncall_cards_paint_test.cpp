// The painted on-call pieces drawn on an image: the stepper's rail, the order
// strip on either side of 680 px, and the week as a grid from 840 px of card
// body, else a list whose rest of the week opens only through the view.

#include "app/design_system/components/controls/solvane_disclose_row.h"
#include "app/design_system/components/controls/solvane_setting_row.h"
#include "app/design_system/theme/theme_access.h"
#include "app/features/team/escalation_side_card.h"
#include "app/features/team/escalation_step_card.h"
#include "app/features/team/escalation_stepper.h"
#include "app/features/team/oncall_week_card.h"
#include "app/features/team/rotation_order_strip.h"
#include "app/features/team/team_tap_target.h"
#include "tests/support/event_loop.h"
#include "tests/support/find_by_key.h"
#include "tests/support/snapshot.h"
#include "tests/team/team_rig.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QTest>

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

// Persons 0, 1 and 2 in turn, the holder at `holder`, the next hand-off tomorrow.
BoardRotation threeInRotation(int holder)
{
    BoardRotation r;
    for (int i = 0; i < 3; ++i)
        r.participants.push_back({QStringLiteral("u%1").arg(i), QStringLiteral("Person %1").arg(i), i});
    r.activeParticipant = r.participants[size_t(holder)];
    r.nextHandoffTimes = {kNow.addSecs(86'400)};
    return r;
}

TEST_F(Painted, TheStripStandsInARowFrom680PxAndInAColumnBelow)
{
    OnCallBoard board;
    board.unknown = false;
    const BoardRotation r = threeInRotation(0);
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

// How near the nearest pixel inside the rect (logical pixels) comes to the colour.
int nearest(const QImage &image, const QRectF &rect, const QColor &colour)
{
    const double dpr = image.devicePixelRatio();
    int best = std::numeric_limits<int>::max();
    for (int y = int(rect.top() * dpr); y < int(rect.bottom() * dpr); ++y)
        for (int x = int(rect.left() * dpr); x < int(rect.right() * dpr); ++x) {
            const QColor c = image.pixelColor(x, y);
            best = std::min(best, std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
                                      std::abs(c.blue() - colour.blue()));
        }
    return best;
}

// The largest difference of two pixels in any channel: text blended in
// another order may land a level away.
int channelGap(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b)),
                     std::abs(qAlpha(a) - qAlpha(b))});
}

// The side cards of a policy whose second step has nothing on it and whose
// chain repeats: every kind of row the two cards hold.
ChainPolicy sidePolicy()
{
    ChainPolicy p;
    p.live = true;
    p.repeat = 1;
    p.steps = {Painted::step("a", 5), Painted::step("b", 10), Painted::step("c", 15)};
    p.steps[1].targets.clear();
    p.steps[1].reachesNobody = true;
    p.deletable = Deletable{false, {{QStringLiteral("service"), QStringLiteral("s1"), QStringLiteral("North Works alarms")}}};
    return p;
}

// The same card as a titled card of setting rows, as the policy's side cards
// were built before they were painted in one piece.
QWidget *cardOfRows(const SideCardContent &content)
{
    auto *card = new SolvaneSettingCard(content.title);
    if (!content.description.isEmpty())
        card->setDescription(content.description);
    QList<QWidget *> rows;
    for (const SideCardRow &r : content.rows) {
        auto *row = new SolvaneSettingRow(r.label);
        row->setKind(SolvaneRowKind::readOnly);
        if (!r.subtitle.isEmpty())
            row->setSubtitle(r.subtitle);
        row->setValue(r.value);
        row->setIndent(r.indent);
        row->setAttention(r.attention);
        row->setLeadingWidth(r.leadingWidth);
        rows << row;
    }
    card->addRows(rows);
    return card;
}

TEST_F(Painted, ASideCardIsLaidOutWithoutAWidgetAndPaintsAsItsCardOfRows)
{
    OnCallBoard board;
    board.unknown = false;
    const ChainPolicy p = sidePolicy();
    const ThemePtr theme = themeOf(&window);
    const VorantisSpacing &s = *theme->spacing;
    const SideCardContent facts = chainFactsContent(p), timeline = chainTimelineContent(board, p);

    // The facts: each value at the row's end on the label's line, the count
    // of steps reaching nobody marked; narrow, a long value moves under its label.
    const SideCardLayout wide = sideCardLayout({theme, QSizeF(340, 0), &facts});
    ASSERT_EQ(wide.rows.size(), 4u);
    const SideCardLayout::Row *nobody = wide.row(QStringLiteral("facts-nobody"));
    ASSERT_TRUE(nobody);
    EXPECT_EQ(facts.rows[2].value, QStringLiteral("1"));
    EXPECT_FALSE(nobody->mark.isEmpty());
    EXPECT_TRUE(wide.row(QStringLiteral("facts-steps"))->mark.isEmpty());
    EXPECT_EQ(facts.rows[3].value, QStringLiteral("North Works alarms"));
    for (const SideCardLayout::Row &r : wide.rows) {
        EXPECT_TRUE(r.valueInline) << r.key.toStdString();
        EXPECT_NEAR(r.value.right(), 340 - s.cardPadding, 0.01) << r.key.toStdString();
        EXPECT_GE(r.rect.height(), s.minTapTarget);
    }
    EXPECT_EQ(wide.dividers.size(), 3u);
    const SideCardLayout narrow = sideCardLayout({theme, QSizeF(150, 0), &facts});
    EXPECT_FALSE(narrow.row(QStringLiteral("facts-used"))->valueInline);
    EXPECT_GT(narrow.height, wide.height);

    // The timeline: one row per step from the alarm, the empty step marked and
    // the others standing in by the same leading column, then the repeat.
    const SideCardLayout t = sideCardLayout({theme, QSizeF(340, 0), &timeline});
    ASSERT_EQ(timeline.rows.size(), 4u);
    EXPECT_EQ(timeline.rows[1].label, QStringLiteral("After 5 minutes"));
    EXPECT_EQ(timeline.rows[1].subtitle, QStringLiteral("Step 2 pages nobody"));
    EXPECT_EQ(timeline.rows[3].key, QStringLiteral("timeline-repeat"));
    EXPECT_EQ(timeline.rows[3].label, QStringLiteral("After 30 minutes"));
    EXPECT_FALSE(t.rows[1].mark.isEmpty());
    EXPECT_TRUE(t.rows[0].mark.isEmpty());
    EXPECT_DOUBLE_EQ(t.rows[0].label.left(), t.rows[3].label.left());
    EXPECT_DOUBLE_EQ(t.rows[0].label.left(), t.rows[2].label.left());
    EXPECT_GT(t.rows[1].label.left(), t.rows[1].mark.right());
    EXPECT_FALSE(t.description.isEmpty());
    EXPECT_GT(t.body.top(), t.description.bottom());
    EXPECT_EQ(timeline.spokenText().split(u'\n').size(), 1 + 4);

    // Painted on an image, each card is the card of rows it stands for, at a
    // side column's width and narrower, in every look: alike to the pixel but
    // for text antialiasing a level away.
    for (AppearanceMode mode : {AppearanceMode::dark, AppearanceMode::light, AppearanceMode::highContrast}) {
        for (const SideCardContent *content : {&facts, &timeline})
            for (int width : {340, 220}) {
                // Cards are made before they are placed: the old one took its
                // title's and description's fonts and colours from the application's look.
                setApplicationTheme(vorantisTheme(mode));
                setTheme(&window, vorantisTheme(mode));
                const ThemePtr look = themeOf(&window);
                const std::string where = content->title.toStdString() + " at " + std::to_string(width) + " in " +
                                          appearanceModeName(mode);
                QWidget *old = cardOfRows(*content);
                auto *painted = new EscalationSideCard(*content, QStringLiteral("side"));
                for (QWidget *w : {old, static_cast<QWidget *>(painted)}) {
                    w->setParent(&window);
                    w->resize(width, w->heightForWidth(width));
                    w->show();
                }
                window.show();
                drainEvents();
                ASSERT_EQ(painted->height(), old->height()) << where;
                const QImage before = old->grab().toImage(), after = painted->grab().toImage();
                QImage direct(after.size(), after.format());
                direct.setDevicePixelRatio(after.devicePixelRatio());
                direct.fill(Qt::transparent);
                {
                    QPainter p(&direct);
                    p.fillRect(QRect(QPoint(), painted->size()), window.palette().color(QPalette::Window));
                    paintSideCard(p, {look, QSizeF(painted->size()), content});
                }
                qsizetype differ = 0;
                QPoint first;
                for (int y = 0; y < before.height(); ++y)
                    for (int x = 0; x < before.width(); ++x)
                        if (channelGap(before.pixel(x, y), after.pixel(x, y)) > 2 && differ++ == 0)
                            first = QPoint(x, y);
                EXPECT_EQ(differ, 0) << where << ", first at " << first.x() << "," << first.y() << ": "
                                     << std::hex << before.pixel(first) << " against " << after.pixel(first) << std::dec;
                const QRectF mark = content == &facts ? painted->currentLayout().row(QStringLiteral("facts-nobody"))->mark
                                                      : painted->currentLayout().rows[1].mark;
                EXPECT_LT(nearest(direct, mark, look->colors->warning), 40) << "the mark, drawn on any painter, " << where;
                delete old;
                delete painted;
            }
    }
    setApplicationTheme(vorantisTheme(AppearanceMode::dark));
    setTheme(&window, vorantisTheme(AppearanceMode::dark));
}

TEST_F(Painted, AParticipantCardIsLaidOutWithoutAWidgetAndPaintedOnAnImage)
{
    const ThemePtr theme = themeOf(&window);
    const VorantisSpacing &s = *theme->spacing;
    BoardPerson unreachable;
    unreachable.goalertUserId = QStringLiteral("u1");
    unreachable.label = QStringLiteral("Sam Night");
    unreachable.reachable = false;
    const RotationParticipant p{QStringLiteral("u1"), QStringLiteral("Sam Night"), 1};
    const ParticipantCardContent holder = participantCardContent(0, p, &unreachable, true, std::nullopt);
    const ParticipantCardContent next =
        participantCardContent(1, p, nullptr, false, QStringLiteral("Next \u00B7 takes over Thu 10:00"));
    EXPECT_TRUE(holder.reachWarning);
    EXPECT_EQ(holder.reach, QStringLiteral("No working way to be reached"));
    EXPECT_FALSE(next.reachWarning);
    EXPECT_EQ(next.reach, QStringLiteral("Whether they can be reached is unknown"));
    EXPECT_EQ(next.spokenText(), QStringLiteral("2\nSam Night\nNext \u00B7 takes over Thu 10:00\nWhether they can be reached is unknown"));

    // The number and the avatar at the top left, the lines beside them; the
    // dot centred on its line, the mark at the top of its own.
    const ParticipantCardLayout l = participantCardLayout({theme, QSizeF(220, 0), &holder});
    EXPECT_EQ(l.number.top(), l.avatar.top());
    EXPECT_GT(l.label.left(), l.avatar.right());
    EXPECT_GT(l.now.top(), l.label.top());
    EXPECT_DOUBLE_EQ(l.dot.center().y(), std::floor(l.now.top() + (l.now.height() - 8) / 2) + 4);
    EXPECT_DOUBLE_EQ(l.mark.top(), l.reach.top());
    EXPECT_GT(l.reach.top(), l.now.bottom());
    EXPECT_LE(l.reach.right(), 220 - s.md);
    EXPECT_GE(l.height, int(s.minTapTarget + 4 * s.xs));
    // Narrow, the lines wrap and the card grows.
    EXPECT_GT(participantCardLayout({theme, QSizeF(130, 0), &holder}).height, l.height);
    const ParticipantCardLayout n = participantCardLayout({theme, QSizeF(220, 0), &next});
    EXPECT_TRUE(n.dot.isEmpty() && n.mark.isEmpty());
    EXPECT_GT(n.reach.top(), n.next.bottom());

    // Painted: the holder's border in the ok colour, the dot and the mark in theirs.
    QImage image(220, l.height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    {
        QPainter painter(&image);
        paintParticipantCard(painter, {theme, QSizeF(image.size()), &holder});
    }
    EXPECT_EQ(image.pixelColor(int(l.dot.center().x()), int(l.dot.center().y())).rgb(), theme->colors->ok.rgb());
    EXPECT_LT(nearest(image, l.mark, theme->colors->warningText), 40);
    const QRectF topEdge(image.width() / 2 - 4, 0, 8, 2);
    QImage plain(220, n.height, QImage::Format_ARGB32_Premultiplied);
    plain.fill(Qt::black);
    {
        QPainter painter(&plain);
        paintParticipantCard(painter, {theme, QSizeF(plain.size()), &next});
    }
    // The holder's border is in the ok colour, a plain card's is not.
    const QColor ok = theme->colors->ok;
    EXPECT_LT(nearest(image, topEdge, ok), nearest(plain, topEdge, ok) - 60)
        << nearest(image, topEdge, ok) << " against " << nearest(plain, topEdge, ok);
}

TEST_F(Painted, EachParticipantCardIsATargetForTheMouseTheKeysAndAssistiveTechnology)
{
    OnCallBoard board;
    board.unknown = false;
    const BoardRotation r = threeInRotation(1);
    std::vector<QString> handed;
    auto *strip = place(new RotationOrderStrip(r, board, kNow,
                                               [&](const RotationParticipant &p) { handed.push_back(p.goalertUserId); }),
                        680);
    ASSERT_EQ(strip->cards().size(), 3);
    // A click anywhere on a painted card is the card's target's.
    for (int i : {2, 0}) {
        QWidget *target = strip->cards()[i];
        const QPoint inside = strip->cardLayout(i).label.center().toPoint();
        QWidget *hit = strip->childAt(target->geometry().topLeft() + inside);
        ASSERT_TRUE(hit);
        EXPECT_TRUE(hit == target || hit->testAttribute(Qt::WA_TransparentForMouseEvents)) << i;
        QTest::mouseClick(target, Qt::LeftButton, {}, inside);
    }
    EXPECT_EQ(handed, (std::vector<QString>{QStringLiteral("u2"), QStringLiteral("u0")}));
    // Tab goes from card to card in order; Return and Space hand over.
    strip->cards()[0]->setFocus(Qt::TabFocusReason);
    drainEvents();
    EXPECT_TRUE(qobject_cast<SolvaneControl *>(strip->cards()[0])->focusRingShown() || strip->cards()[0]->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), strip->cards()[1]);
    QTest::keyClick(strip->cards()[1], Qt::Key_Return);
    QTest::keyClick(strip->cards()[1], Qt::Key_Space);
    EXPECT_EQ(handed.size(), 4u);
    EXPECT_EQ(handed[2], QStringLiteral("u1"));
    EXPECT_EQ(handed[3], QStringLiteral("u1"));
    // Each says who it is, and the card's lines are its description.
    EXPECT_EQ(strip->cards()[1]->accessibleName(),
              QStringLiteral("Position 2, Person 1, on call now, Whether they can be reached is unknown"));
    EXPECT_EQ(strip->cardContent(2).nextLine.has_value(), true);
    const QWidget *card = qobject_cast<TeamTapTarget *>(strip->cards()[2])->child();
    EXPECT_TRUE(card->accessibleDescription().contains(*strip->cardContent(2).nextLine));
    // The card's lines laid out at its size stand inside it.
    EXPECT_LE(strip->cardLayout(2).height, strip->cards()[2]->height());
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
