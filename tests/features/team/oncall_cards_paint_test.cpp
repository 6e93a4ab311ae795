// The painted on-call pieces drawn on an image: the stepper's rail, the order
// strip on either side of 680 px, the week as a grid from 840 px of card
// body, else a list whose rest of the week opens only through the view, and
// the schedule card: laid out without a widget, drawn as the same card made
// of rows, and its tap targets.

#include "app/design_system/components/controls/solvane_avatar.h"
#include "app/design_system/components/controls/solvane_button.h"
#include "app/design_system/components/controls/solvane_disclose_row.h"
#include "app/design_system/components/controls/solvane_setting_row.h"
#include "app/design_system/components/paint/wrap_layout.h"
#include "app/features/team/oncall_card.h"
#include "app/design_system/theme/theme_access.h"
#include "app/features/team/escalation_step_card.h"
#include "app/features/team/escalation_stepper.h"
#include "app/features/team/oncall_week_card.h"
#include "app/features/team/rotation_order_strip.h"
#include "tests/support/event_loop.h"
#include "tests/support/find_by_key.h"
#include "tests/support/snapshot.h"
#include "tests/features/team/team_rig.h"

#include <QAccessible>
#include <QLabel>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

namespace vo::test {
namespace oncall_paint {

// Draws the on-call widgets and checks their geometry, pixels and targets against data built in
// the tests and this one fixed moment. Painted supplies a themed window, and its place function
// parents, sizes and shows a widget and lets events settle before a test measures it. Step and
// schedule cards can also be laid out without a widget: a content record goes into a layout
// function, and the layout is then handed to the matching paint function. For the schedule card
// the same content is built from ordinary rows and buttons as well, and the pictures must agree
// pixel for pixel.
const QDateTime kNow(QDate(2026, 12, 16), QTime(10, 0), QTimeZone::utc());

// Widgets given to place become children of the window and are destroyed with it. Members are
// destroyed in reverse order, so theme, declared first, outlives the window and everything in it.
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
        // Parenting comes first, so that the height asked for below can already depend on the
        // window's theme. Qt hides a widget when its parent changes, hence the explicit show.
        w->setParent(&window);
        w->resize(width, w->heightForWidth(width));
        w->show();
        window.show();
        // Pending show, resize and layout events are delivered here; geometry read by the caller
        // before this could be out of date.
        drainEvents();
        return w;
    }
    static ChainStep step(const char *id, std::optional<qint64> delay)
    {
        ChainStep s;
        s.id = QString::fromLatin1(id);
        s.delayMinutes = delay;
        // One named target, so that the step is not an empty one, which would add other lines to
        // its box.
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
    // With a repeat the chain goes on after its last step, so step 2, the third, has a wait row
    // too.
    for (const char *key : {"step-row-0", "wait-row-0", "step-row-1", "wait-row-1", "step-row-2", "wait-row-2", "repeat-row"})
        EXPECT_TRUE(findByKey(stepper, QString::fromLatin1(key))) << key;
    auto *wait = findByKey<EscalationStepCard>(stepper, "wait-text");
    ASSERT_TRUE(wait);
    EXPECT_EQ(wait->currentLayout().text(QStringLiteral("wait-text"))->text,
              QStringLiteral("Waits 5 minutes for an acknowledgement, then moves to step 2"));
    const QImage image = snapshot(stepper, QStringLiteral("oncall_stepper"));
    const double dpr = image.devicePixelRatio();
    // The x of the rail in image pixels: half of ten xs units, scaled by the device pixel ratio.
    // If xs were 4, that would be 20 px on a plain screen and 40 at a ratio of 2.
    const int cx = int(10 * voSpacing(stepper).xs / 2 * dpr);
    // The rail is drawn where the pixel differs from the background beside it.
    const auto railAt = [&](int y) {
        // The comparison pixel lies 8 px to the right at the same height, so the test needs to
        // know neither the rail's colour nor the background's.
        const int py = int(y * dpr);
        return image.pixelColor(cx, py) != image.pixelColor(cx + int(8 * dpr), py);
    };
    const auto at = [&](const char *key, double fraction) {
        // The y of a row is relative to its parent, so this sum works for rows placed directly in
        // the stepper.
        QWidget *row = findByKey(stepper, QString::fromLatin1(key));
        return railAt(row->y() + int(row->height() * fraction));
    };
    EXPECT_FALSE(railAt(1)) << "no line above the first disc";
    // 0.95 samples just above the lower edge of the row and 0.02 just below the upper edge of the
    // next, so a gap in the rail where the two rows meet would show.
    EXPECT_TRUE(at("step-row-0", 0.95)) << "a line down from the first disc";
    EXPECT_TRUE(at("wait-row-0", 0.02)) << "joins the wait row";
    EXPECT_TRUE(at("step-row-2", 0.95));

    // Without a repeat the last step has no wait row, and the chain's label omits a start it cannot tell.
    p.repeat = 0;
    p.steps[0].delayMinutes.reset();
    auto *plain = place(new EscalationStepper(p, board, kNow), 640);
    EXPECT_FALSE(findByKey(plain, "wait-row-2"));
    // The key step-card is looked up inside the second row because the other steps have a card of
    // that key too.
    auto *second = findByKey<EscalationStepCard>(findByKey(plain, "step-row-1"), "step-card");
    ASSERT_TRUE(second);
    EXPECT_FALSE(second->currentLayout().text(QStringLiteral("step-at")));
}

// A chain with every kind of line a step card holds: chips that wrap, people
// reachable and not, a demo account, empty steps and one that reaches nobody.
ChainPolicy everyLinePolicy(OnCallBoard &board)
{
    // Fills the caller's board as well as returning the policy. The two belong together, since the
    // user targets refer to people on this board by id.
    board.unknown = false;
    BoardPerson ada{QStringLiteral("u1"), QStringLiteral("Ada Lovelace"), std::nullopt, true, true, {QStringLiteral("sms")},
                    std::nullopt};
    BoardPerson ben{QStringLiteral("u2"), QStringLiteral("Ben Okafor"), std::nullopt, false, true, {}, std::nullopt};
    BoardPerson demo{QStringLiteral("u3"), QStringLiteral("Demo Operator"), std::nullopt, true, true, {},
                     std::nullopt};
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
    // The step has no targets either, so its box shows both the line for an empty step and the one
    // for reaching nobody.
    b.reachesNobody = true;
    ChainStep c;
    c.id = QStringLiteral("c");
    c.delayMinutes = 15;
    // Six long labels, enough to need more lines when the box gets narrow. The schedules they name
    // are not put on the board.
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
    // Waits and the repeat box are of the same class as the steps, so the search finds them all.
    // There are four waits, not three, because the policy repeats.
    ASSERT_EQ(cards.size(), 4 + 4 + 1) << "four steps, four waits, the repeat box";
    // A card squeezed by its row would be lower than the height it asks for at its own width.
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
    // Worked out for the whole policy at once, because a step's start depends on the delays of the
    // steps before it.
    const std::vector<std::optional<qint64>> starts = stepStartMinutes(p);
    std::vector<StepCardContent> steps;
    for (int i = 0; i < 4; ++i)
        steps.push_back(stepCardContent(p, i, starts[size_t(i)], board, kNow));
    // Only the width matters going in; the height of 0 is a placeholder, and the height needed
    // comes back in the layout. The content is passed by address and must exist during the call.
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
    // One person can be reached and one cannot, which gives exactly one dot and one mark.
    EXPECT_EQ(first.dots.size(), 1u);
    EXPECT_EQ(first.marks.size(), 1u);
    // Six lines are expected, the same number as the heading, the start, two chips and two people
    // checked above.
    EXPECT_EQ(steps[0].spokenText().split(u'\n').size(), 1 + 1 + 2 + 2) << steps[0].spokenText().toStdString();

    // Narrower, the six chips take more lines and the box grows; none leaves the box.
    const StepCardLayout wide = layoutAt(steps[2], 600), tight = layoutAt(steps[2], 260);
    EXPECT_GT(tight.height, wide.height);
    for (const StepCardLayout::Chip &chip : tight.chips)
        EXPECT_LE(chip.rect.right(), 260 - voSpacing(&window).md);
    // None of the six schedules is on the board, so nobody can be found behind them and the box
    // says so.
    EXPECT_TRUE(tight.text(QStringLiteral("step-nobody-now")));

    // Painted: the plain box's border is the hairline, the one that reaches
    // nobody has the warning colour, and the dot is the reachable green.
    const auto paint = [&](const StepCardContent &content, const StepCardLayout &l) {
        // The height is rounded up so that a fractional layout is not cut off at the bottom. The
        // image is 600 wide like the layouts painted on it, since paintStepCard is given a
        // finished layout.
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
    // Looks at three pixels from the left edge at half height, where the border runs straight, and
    // keeps the smallest distance.
    const auto nearestToWarning = [&](const QImage &image) {
        int best = std::numeric_limits<int>::max();
        for (int x = 0; x < 3; ++x)
            best = std::min(best, distance(image.pixelColor(x, image.height() / 2), c.warning));
        return best;
    };
    // The margin keeps antialiasing from deciding the result. If the warned box were 20 away from
    // the warning colour, the plain one would have to be more than 170 away.
    EXPECT_GT(nearestToWarning(plain), nearestToWarning(warned) + 150)
        << nearestToWarning(plain) << " against " << nearestToWarning(warned);
    // The centre of the dot is sampled, as its rim is blended with the background.
    EXPECT_EQ(plain.pixelColor(first.dots.front().center().toPoint()).rgb(), c.ok.rgb());
    EXPECT_EQ(nobody.marks.size(), 2u) << "nothing on it, and it reaches nobody";

    // The wait is bare text at least a tap target high; the repeat value ends the line.
    const StepCardContent wait = waitCardContent(p.steps[0], 0, false);
    EXPECT_GE(layoutAt(wait, 600).height, voSpacing(&window).minTapTarget);
    const StepCardContent repeat = repeatCardContent(p);
    const StepCardLayout r = layoutAt(repeat, 600);
    ASSERT_TRUE(r.text(QStringLiteral("repeat-title-value")));
    EXPECT_EQ(r.text(QStringLiteral("repeat-title-value"))->text, QStringLiteral("2 times"));
    // The inset is cut to whole pixels before it is subtracted, so the value's right edge falls on
    // a whole pixel.
    EXPECT_DOUBLE_EQ(r.text(QStringLiteral("repeat-title-value"))->rect.right(), 600 - int(voSpacing(&window).md));
}

TEST_F(Painted, ALongRotationScrollsInsideItsCardOpenedAtWhoIsOnCall)
{
    OnCallBoard board;
    board.unknown = false;
    // Builds a rotation of the given size with the person at index holder on call. The holder must
    // be below the number of people, as the list is indexed with it unchecked.
    const auto rotationOf = [](int people, int holder) {
        BoardRotation r;
        for (int i = 0; i < people; ++i)
            r.participants.push_back({QStringLiteral("u%1").arg(i), QStringLiteral("Person %1").arg(i), i});
        r.activeParticipant = r.participants[size_t(holder)];
        r.nextHandoffTimes = {kNow.addSecs(86'400)};
        return r;
    };
    // A short rotation stands whole, as it always did.
    const BoardRotation few = rotationOf(RotationStripScroll::kShownCards, 2);
    auto *fewStrip = new RotationOrderStrip(few, board, kNow);
    // The same pointer comes back, so nothing was wrapped around the strip. It was given no parent
    // here, hence the delete.
    EXPECT_EQ(rotationStripForCard(fewStrip, few, kNow), fewStrip);
    delete fewStrip;

    // Index 40 of 60 lies far down the column and would be out of view if the list opened at its
    // top.
    const BoardRotation many = rotationOf(60, 40);
    auto *strip = new RotationOrderStrip(many, board, kNow);
    // The function returns a general type; the cast gives null if the long strip was not wrapped,
    // and the assertion below stops the test.
    auto *shown = dynamic_cast<RotationStripScroll *>(rotationStripForCard(strip, many, kNow));
    ASSERT_TRUE(shown);
    place(shown, 600);
    const int whole = strip->heightForWidth(strip->width());
    EXPECT_GT(whole, 3000) << "sixty cards in a column";
    // The visible part may be at most the share of the column that kShownCards has of sixty. With
    // a column of 6000 px and 6 cards, say, the limit would be 601; the added 1 makes up for the
    // integer division.
    EXPECT_LE(shown->height(), whole * RotationStripScroll::kShownCards / 60 + 1);
    EXPECT_GT(shown->height(), 4 * strip->cards()[0]->height()) << "several people in view";
    // The card on call now is in view.
    const QRect inView(QPoint(0, shown->area()->verticalScrollBar()->value()), shown->area()->viewport()->size());
    EXPECT_TRUE(inView.intersects(strip->cards()[40]->geometry())) << inView.y();
    // The first card being out of view confirms that the list was really scrolled, not merely tall
    // enough to show both.
    EXPECT_FALSE(inView.intersects(strip->cards()[0]->geometry()));
    snapshot(shown, QStringLiteral("oncall_strip_sixty"));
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
    // The callback refers to the local counter, which therefore has to exist for as long as a card
    // may be activated.
    auto *strip = place(new RotationOrderStrip(r, board, kNow, [&](const RotationParticipant &) { ++tapped; }), 680);
    ASSERT_EQ(strip->cards().size(), 3);
    EXPECT_TRUE(strip->inRow());
    EXPECT_EQ(strip->cards()[0]->y(), strip->cards()[2]->y());
    EXPECT_EQ(strip->cards()[0]->height(), strip->cards()[1]->height()) << "equal heights";
    // Positions count from 0 in the data and from 1 in speech, so index 1 is Position 2. Person 0
    // is on call, which makes this one next, and the board lists no people, so reachability is
    // unknown.
    EXPECT_EQ(strip->cards()[1]->accessibleName(), QStringLiteral("Position 2, Person 1, next, Whether they can be reached is unknown"));
    snapshot(strip, QStringLiteral("oncall_strip_row"));
    // One pixel under the limit. The height is asked for anew because a column needs more of it
    // than a row.
    strip->resize(679, strip->heightForWidth(679));
    drainEvents();
    EXPECT_FALSE(strip->inRow());
    EXPECT_GT(strip->cards()[1]->y(), strip->cards()[0]->y());
    snapshot(strip, QStringLiteral("oncall_strip_column"));
    // With a callback the cards are controls, and activate sets off the tap without a pointer; the
    // cast to the same type gives null for the plain cards below.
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
    // The callback merely notes what was asked for and does not open anything, which the last
    // check of this test depends on.
    auto *card = place(new OnCallWeekCard(board, kNow, false, [&](bool open) { opened.push_back(open); }), 1000);
    QWidget *body = findByKey(card, "oncall-week-body");
    ASSERT_TRUE(body);
    const int pad = int(voSpacing(card).cardPadding);
    // The width the card adds around its body, measured once and taken to be the same at the other
    // widths.
    const int frame = card->width() - body->width();
    // Takes the width inside the padding, the one the limit of 840 refers to, and adds both
    // paddings and the frame to get the card's width. The assertion inside leaves only this
    // lambda, not the test, when it fails.
    const auto bodyWidth = [&](int inner) {
        card->resize(inner + 2 * pad + frame, card->heightForWidth(inner + 2 * pad + frame));
        drainEvents();
        ASSERT_EQ(body->width(), inner + 2 * pad);
    };
    bodyWidth(840);
    EXPECT_TRUE(card->gridShown());
    snapshot(card, QStringLiteral("oncall_week_grid"));
    // A single pixel less switches to the list, so the limit itself still belongs to the grid.
    bodyWidth(839);
    EXPECT_FALSE(card->gridShown());
    auto *rest = findByKey<SolvaneDiscloseRow>(card, "oncall-week-rest");
    ASSERT_TRUE(rest);
    EXPECT_FALSE(rest->isExpanded());
    rest->header()->activate();
    drainEvents();
    // Activating the header only sends the request to open; the row stays closed until it is told
    // otherwise.
    EXPECT_EQ(opened, std::vector<bool>{true});
    EXPECT_FALSE(rest->isExpanded()) << "the view keeps the open state";
    snapshot(card, QStringLiteral("oncall_week_list"));
}

// ---- the schedule card -------------------------------------------------------------------

OnCallCardRow cardRow(const char *key, const char *label, const char *subtitle, bool tappable = true)
{
    // A tappable row gets an empty callback, so it counts as usable without doing anything. One
    // that is not tappable is read only and has no callback.
    OnCallCardRow r;
    r.key = QString::fromLatin1(key);
    // Read as UTF-8 because labels and subtitles contain arrows and dashes; the key is plain Latin
    // text.
    r.row.label = QString::fromUtf8(label);
    r.row.subtitle = QString::fromUtf8(subtitle);
    r.row.kind = tappable ? SolvaneRowKind::action : SolvaneRowKind::readOnly;
    if (tappable)
        r.onTap = [] {};
    return r;
}

// A card with every part: people (one never on call), a rotation, the list
// of shifts, both buttons and a delete that is blocked.
OnCallCardContent everyPart(bool open)
{
    OnCallCardContent c;
    c.title = QStringLiteral("NIGHT SHIFT (NEW YORK)");
    c.description = QStringLiteral("Times in New York (America/New_York)");
    c.rows.push_back(cardRow("schedule-person-jonas", "Jonas Field", "Weekdays 22:00 \u2192 06:00"));
    OnCallCardRow never = cardRow("schedule-person-priya", "Priya Patel", "Never \u2014 no days selected");
    never.row.attention = true;
    c.rows.push_back(std::move(never));
    OnCallCardRow rotation = cardRow("schedule-rotation-boiler", "Boiler house rota",
                                     "Whoever holds this rotation is on call here.", false);
    rotation.row.value = QStringLiteral("Rotation");
    c.rows.push_back(std::move(rotation));
    // The label is set even for a closed card, so the header of the list stays while its rows are
    // left out.
    c.listLabel = QStringLiteral("Next 14 days");
    c.listKey = QStringLiteral("schedule-shifts");
    c.listOpen = open;
    if (open)
        for (const char *key : {"schedule-shift-0", "schedule-shift-1"}) {
            OnCallCardRow shift = cardRow(key, "Jonas Field", "Today 22:00 \u2192 Thu 06:00");
            shift.row.indent = true;
            c.listRows.push_back(std::move(shift));
        }
    c.buttons.push_back({QStringLiteral("schedule-add-person"), QStringLiteral("Add someone"), char16_t(0xE13D), [] {}});
    c.buttons.push_back({QStringLiteral("schedule-cover"), QStringLiteral("Cover a shift"), std::nullopt, [] {}});
    // The blocked delete is still a tappable row; attention and the value tell the reader that it
    // cannot be done yet.
    OnCallCardRow del = cardRow("oncall-delete-row", "Delete this schedule",
                                "Step 1 of Main escalation pages this schedule.");
    del.row.leadingGlyph = char16_t(0xE18E);
    del.row.attention = true;
    del.row.value = QStringLiteral("Can't delete yet");
    c.lastRow = std::move(del);
    return c;
}

// The same card made of a setting card, setting rows, a disclose row and
// buttons, as the board drew it before it was painted in one piece.
QWidget *madeOfWidgets(const OnCallCardContent &c, int width)
{
    // The buttons are placed by hand for the given width, so the card must afterwards be shown at
    // that same width or they would wrap differently from the painted ones.
    const bool withList = !c.listLabel.isEmpty();
    const auto rowOf = [](const OnCallCardRow &r) {
        auto *row = new SolvaneSettingRow(r.row.label);
        row->setKind(r.row.kind);
        row->setSubtitle(r.row.subtitle);
        row->setValue(r.row.value);
        row->setAttention(r.row.attention);
        row->setIndent(r.row.indent);
        row->setLeadingGlyph(r.row.leadingGlyph);
        if (r.avatar) {
            // Coloured by the e-mail, initialled from the name, as every avatar of a person.
            auto *avatar = new SolvaneAvatar(*r.avatar, 40);
            avatar->setMonogram(SolvaneAvatar::monogramOf(r.row.label));
            row->setLeading(avatar);
        }
        row->setOnTap(r.onTap);
        return row;
    };
    auto *card = new SolvaneSettingCard(c.title);
    card->setDescription(c.description);
    QList<QWidget *> rows;
    for (const OnCallCardRow &r : c.rows)
        rows << rowOf(r);
    auto *list = new QWidget();
    auto *column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (size_t i = 0; i < c.listRows.size(); ++i) {
        // Dividers go between rows only, so a list of two shifts gets one and none stands above
        // the first.
        if (i > 0)
            column->addWidget(new SolvaneRowDivider());
        column->addWidget(rowOf(c.listRows[i]));
    }
    if (withList) {
        auto *disclose = new SolvaneDiscloseRow(c.listLabel, list);
        disclose->setExpanded(c.listOpen);
        rows << disclose;
    } else {
        // Nothing has taken over the list when there is no disclose row, so it is deleted here.
        delete list;
    }
    card->addRows(rows);
    if (c.buttons.empty())
        return card;
    auto *buttons = new QWidget();
    QList<QSizeF> sizes;
    QList<SolvaneButton *> made;
    for (const OnCallCardButton &b : c.buttons) {
        auto *button = new SolvaneButton(b.label, buttons);
        button->setVariant(SolvaneButtonVariant::secondary);
        button->setIcon(b.icon);
        button->setOnPressed(b.onPressed);
        // The sizes are collected in the order of the buttons, as the rectangles from wrapLayout
        // are matched to them by index.
        sizes << QSizeF(button->sizeHint());
        made << button;
    }
    const VorantisSpacing &s = voSpacing(buttons);
    // The room for the buttons is the card's width less the padding on both sides. If the padding
    // were 16, a card of 560 would leave 528.
    const WrapLayout wrapped = wrapLayout(sizes, width - 2 * int(s.cardPadding), s.sm, s.sm, false);
    for (int i = 0; i < made.size(); ++i)
        made[i]->setGeometry(wrapped.rects.value(i).toRect());
    // No layout manages these buttons, so without a fixed height the card would not know how much
    // space they take.
    buttons->setFixedHeight(int(std::ceil(wrapped.size.height())));
    card->addRow(buttons);
    if (c.lastRow)
        card->addRow(rowOf(*c.lastRow));
    return card;
}

TEST_F(Painted, AScheduleCardIsLaidOutWithoutAWidgetAndPaintedOnAnImage)
{
    const ThemePtr theme = vorantisTheme(AppearanceMode::dark);
    const OnCallCardContent open = everyPart(true);
    // The context holds the address of the content, so open has to outlive it. Here the list is
    // fully open and its chevron fully turned.
    const OnCallCardPaint ctx{.theme = theme, .size = QSizeF(560, 0), .content = &open, .listOpen = 1, .chevronTurn = 1};
    const OnCallCardLayout l = onCallCardLayout(ctx);
    // The heading above the body, the rows one under the other with a hairline
    // between, the shifts inside the open list, the buttons on one line, the
    // delete row last.
    EXPECT_LT(l.title.bottom(), l.description.top() + 1);
    EXPECT_LE(l.description.bottom(), l.body.top());
    ASSERT_EQ(l.rows.size(), 3u);
    // Two dividers separate the three rows and the third stands above the list header, so each row
    // has a divider below it.
    ASSERT_EQ(l.dividers.size(), 3u) << "between the rows, and above the list's header";
    for (size_t i = 0; i < l.rows.size(); ++i) {
        EXPECT_TRUE(l.body.contains(l.rows[i].rect)) << i;
        EXPECT_EQ(l.dividers[i].top(), l.rows[i].rect.bottom());
        // For the last row the neighbour is the list header. The edges have to be equal, which
        // rules out both gaps and overlaps.
        EXPECT_EQ(i + 1 < l.rows.size() ? l.rows[i + 1].rect.top() : l.listHeader.top(), l.dividers[i].bottom());
    }
    EXPECT_TRUE(l.rows[2].layout.valueInline);
    ASSERT_EQ(l.listRows.size(), 2u);
    EXPECT_EQ(l.listBody.top(), l.listHeader.bottom());
    // The list ends with its last shift, without a divider or margin below it.
    EXPECT_EQ(l.listBody.bottom(), l.listRows[1].rect.bottom());
    EXPECT_GT(l.listRows[0].layout.label.left(), l.rows[0].layout.label.left()) << "shifts are indented";
    ASSERT_EQ(l.buttons.size(), 2u);
    EXPECT_EQ(l.buttons[0].top(), l.listBody.bottom());
    EXPECT_EQ(l.buttons[1].top(), l.buttons[0].top());
    EXPECT_GT(l.buttons[1].left(), l.buttons[0].right());
    ASSERT_TRUE(l.lastRow);
    EXPECT_EQ(l.lastRow->rect.top(), l.buttons[0].bottom());
    EXPECT_EQ(l.height, l.body.bottom());
    // The only space left under the last row is the xs step, cut to whole pixels.
    EXPECT_EQ(l.body.bottom() - l.lastRow->rect.bottom(), int(theme->spacing->xs));

    // Half open: the list shows half of itself and what follows moves up.
    OnCallCardPaint half = ctx;
    half.listOpen = 0.5;
    const OnCallCardLayout h = onCallCardLayout(half);
    // Half the height is rounded up. If the open list were 101 high, 51 would show, and a card of
    // 500 would shrink to 450, as the next line demands.
    EXPECT_EQ(h.listBody.height(), std::ceil(l.listBody.height() / 2));
    EXPECT_EQ(h.height, l.height - l.listBody.height() + h.listBody.height());
    // Closed, with no rows in the list.
    const OnCallCardContent closed = everyPart(false);
    // No listOpen is given here, and the list body is expected to have no height.
    const OnCallCardLayout c = onCallCardLayout({.theme = theme, .size = QSizeF(560, 0), .content = &closed});
    EXPECT_EQ(c.listBody.height(), 0);
    EXPECT_EQ(c.buttons[0].top(), c.listHeader.bottom());
    // Narrow: the buttons wrap, and the value moves under the label.
    const OnCallCardLayout n = onCallCardLayout({.theme = theme, .size = QSizeF(200, 0), .content = &closed});
    EXPECT_GT(n.buttons[1].top(), n.buttons[0].top());
    EXPECT_FALSE(n.lastRow->layout.valueInline);

    // Painted on an image, the card is the card its widget draws, and the card
    // made of rows, disclose row and buttons draws the same pixels.
    for (const bool isOpen : {false, true})
        for (const int width : {560, 380, 300}) {
            SCOPED_TRACE(testing::Message() << (isOpen ? "open " : "closed ") << width);
            const OnCallCardContent content = everyPart(isOpen);
            auto *painted = place(new OnCallCard(content), width);
            auto *made = place(madeOfWidgets(content, width), width);
            ASSERT_EQ(painted->height(), made->heightForWidth(width));
            // The height is asked for again now that the widget has been shown and its events
            // delivered, and the later answer is the one used.
            made->resize(width, made->heightForWidth(width));
            drainEvents();
            // Both grabs and the image below use the same pixel format, so that whole images can
            // be compared.
            const QImage widget = painted->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
            const QImage rows = made->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
            QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
            // With the widget's ratio, painting in logical coordinates covers the same pixels as
            // the grab, also on screens scaled up.
            image.setDevicePixelRatio(widget.devicePixelRatio());
            image.fill(widget.pixel(0, 0)); // the window behind the card
            {
                // The painter lives in its own block so that it has finished with the image before
                // the comparison reads it.
                QPainter p(&image);
                paintOnCallCard(p, {.theme = theme,
                                    .size = QSizeF(painted->size()),
                                    .content = &painted->content(),
                                    .listOpen = isOpen ? 1.0 : 0.0,
                                    .chevronTurn = isOpen ? 1.0 : 0.0});
            }
            EXPECT_EQ(widget, image);
            EXPECT_EQ(widget, rows);
            if (isOpen && width == 560)
                saveSnapshot(widget, QStringLiteral("oncall_schedule_card"));
            // Both are children of the window, so without the deletes the widgets of all six
            // combinations would stay there until the test ends.
            delete painted;
            delete made;
        }
}

// ON CALL NOW: people with their monogram discs, one of them unreachable.
TEST_F(Painted, APaintedCardOfPeopleDrawsTheirDiscsAsRowsWithAvatarsDo)
{
    OnCallCardContent people;
    people.title = QStringLiteral("ON CALL NOW");
    people.description = QStringLiteral("Who an alarm at North Works is escalating to.");
    // The board colours each disc by the person's e-mail; the initials are their name's (MM, not MD).
    for (const auto &[key, name, email, attention] :
         std::vector<std::tuple<const char *, const char *, const char *, bool>>{
             {"oncall-now-max", "Max Manager", "manager@demo.vorantis.test", false},
             {"oncall-now-sam", "Sam Night", "sam.night@north-works.example", true},
             {"oncall-now-demo", "Demo account", "demo@vorantis.test", false}}) {
        OnCallCardRow r = cardRow(key, name, "Paged by text message and this app", false);
        r.avatar = QString::fromLatin1(email);
        // Reserves the room for the disc in the painted row and has to equal the size of the
        // avatar in madeOfWidgets.
        r.row.leading = QSize(40, 40);
        r.row.value = attention ? QStringLiteral("Cannot be reached") : QStringLiteral("Reachable");
        r.row.attention = attention;
        people.rows.push_back(std::move(r));
    }
    auto *painted = place(new OnCallCard(people), 560);
    auto *made = place(madeOfWidgets(people, 560), 560);
    made->resize(560, made->heightForWidth(560));
    drainEvents();
    ASSERT_EQ(painted->height(), made->height());
    // Covers the discs too: their colour depends on the e-mail and their letters on the name, in
    // both ways of drawing.
    EXPECT_EQ(painted->grab().toImage(), made->grab().toImage());
    EXPECT_EQ(painted->rowLabels(), (QStringList{"Max Manager", "Sam Night", "Demo account"}));
    ASSERT_TRUE(painted->row(QStringLiteral("oncall-now-sam")));
    EXPECT_TRUE(painted->row(QStringLiteral("oncall-now-sam"))->row.attention);
    EXPECT_EQ(painted->target(QStringLiteral("oncall-now-max"))->focusPolicy(), Qt::NoFocus) << "read only";
    delete made;
}

TEST_F(Painted, AScheduleCardsTargetsTakeThePointerTheKeysAndAssistiveTechnology)
{
    OnCallCardContent content = everyPart(true);
    QStringList tapped;
    // The pointers lead into content, so the callbacks are replaced before the card is made from
    // it. The key is captured by value because the loop variable is gone when a callback runs.
    for (OnCallCardRow *r : {&content.rows[0], &content.rows[1], &content.listRows[0], &*content.lastRow})
        r->onTap = [&tapped, key = r->key] { tapped << key; };
    content.buttons[0].onPressed = [&tapped] { tapped << QStringLiteral("add"); };
    // Without a callback the button is disabled; the checks below expect no tap, no focus and the
    // disabled state.
    content.buttons[1].onPressed = nullptr; // busy
    std::optional<bool> opened;
    content.onListOpen = [&](bool open) { opened = open; };
    auto *card = place(new OnCallCard(content), 560);
    const OnCallCardLayout &l = card->currentLayout();

    // Each part has its target where it is drawn; the pointer reaches it there.
    const std::vector<std::pair<const char *, QRectF>> where{
        {"schedule-person-jonas", l.rows[0].rect},   {"schedule-person-priya", l.rows[1].rect},
        {"schedule-rotation-boiler", l.rows[2].rect}, {"schedule-shifts", l.listHeader},
        {"schedule-shift-0", l.listRows[0].rect},     {"schedule-shift-1", l.listRows[1].rect},
        {"schedule-add-person", l.buttons[0]},        {"schedule-cover", l.buttons[1]},
        {"oncall-delete-row", l.lastRow->rect}};
    for (const auto &[key, rect] : where) {
        auto *target = qobject_cast<SolvaneControl *>(card->target(QString::fromLatin1(key)));
        ASSERT_TRUE(target) << key;
        // Rectangles of the layout can have fractions, so the target is the smallest whole-pixel
        // rectangle that contains the drawn part.
        EXPECT_EQ(target->geometry(), rect.toAlignedRect()) << key;
        // Asking the card which child lies at the centre also shows that no other target covers
        // this one.
        EXPECT_EQ(card->childAt(rect.center().toPoint()), target) << key;
    }
    QTest::mouseClick(card->target(QStringLiteral("schedule-person-jonas")), Qt::LeftButton);
    QTest::mouseClick(card->target(QStringLiteral("schedule-add-person")), Qt::LeftButton);
    QTest::mouseClick(card->target(QStringLiteral("schedule-cover")), Qt::LeftButton); // disabled: nothing
    QTest::mouseClick(card->target(QStringLiteral("schedule-rotation-boiler")), Qt::LeftButton); // read only
    EXPECT_EQ(tapped, (QStringList{QStringLiteral("schedule-person-jonas"), QStringLiteral("add")}));

    // Tab goes through what can be used, in reading order; Return and Space use it.
    QStringList order;
    QWidget *w = card->target(QStringLiteral("schedule-person-jonas"));
    do {
        // The focus chain is a ring that runs through the whole window, so the loop stops when it
        // is back at the start, and widgets that are not direct children of the card are passed
        // over.
        if (w->focusPolicy() & Qt::TabFocus && w->parentWidget() == card)
            order << w->objectName();
        w = w->nextInFocusChain();
    } while (w && w != card->target(QStringLiteral("schedule-person-jonas")));
    EXPECT_EQ(order, (QStringList{QStringLiteral("schedule-person-jonas"), QStringLiteral("schedule-person-priya"),
                                  QStringLiteral("schedule-shifts"), QStringLiteral("schedule-shift-0"),
                                  QStringLiteral("schedule-shift-1"), QStringLiteral("schedule-add-person"),
                                  QStringLiteral("oncall-delete-row")}))
        << "the rotation and the busy button take no focus";
    tapped.clear();
    QTest::keyClick(card->target(QStringLiteral("schedule-person-priya")), Qt::Key_Return);
    QTest::keyClick(card->target(QStringLiteral("schedule-shift-0")), Qt::Key_Space);
    // Qt gives the Enter key of the number pad its own code, apart from Return, so it is tried
    // separately.
    QTest::keyClick(card->target(QStringLiteral("oncall-delete-row")), Qt::Key_Enter);
    EXPECT_EQ(tapped, (QStringList{QStringLiteral("schedule-person-priya"), QStringLiteral("schedule-shift-0"),
                                   QStringLiteral("oncall-delete-row")}));
    // The card was made with its list open, so using the header asks for false. The card reports
    // the wish through onListOpen.
    QTest::keyClick(card->target(QStringLiteral("schedule-shifts")), Qt::Key_Space);
    EXPECT_EQ(opened, false) << "the open list asks to close";

    // What assistive technology reads: role, name, value, state.
    struct Spoken {
        const char *key;
        QAccessible::Role role;
        const char *name;
        const char *value;
    };
    // The value spoken for a row is its own value if it has one, else its subtitle: Rotation for
    // the rotation, but the hours for the person, whose row has no value.
    for (const Spoken &s : std::vector<Spoken>{
             {"schedule-person-jonas", QAccessible::Button, "Jonas Field", "Weekdays 22:00 \u2192 06:00"},
             {"schedule-rotation-boiler", QAccessible::StaticText, "Boiler house rota", "Rotation"},
             {"schedule-shifts", QAccessible::Button, "Next 14 days", ""},
             {"schedule-add-person", QAccessible::Button, "Add someone", ""},
             {"oncall-delete-row", QAccessible::Button, "Delete this schedule", "Can't delete yet"}}) {
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(card->target(QString::fromLatin1(s.key)));
        ASSERT_TRUE(a) << s.key;
        EXPECT_EQ(a->role(), s.role) << s.key;
        EXPECT_EQ(a->text(QAccessible::Name), QString::fromUtf8(s.name)) << s.key;
        // An empty value in the table means that nothing is checked for that part, not that the
        // spoken value must be empty.
        if (*s.value) {
            EXPECT_EQ(a->text(QAccessible::Value), QString::fromUtf8(s.value)) << s.key;
        }
    }
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(card->target(QStringLiteral("schedule-shifts")))->state().expanded);
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(card->target(QStringLiteral("schedule-cover")))->state().disabled);
    EXPECT_EQ(card->accessibleName(), QStringLiteral("NIGHT SHIFT (NEW YORK)"));

    // The pointer over a row lights it, drawn by the card under its text.
    const QImage still = card->grab().toImage();
    QWidget *jonas = card->target(QStringLiteral("schedule-person-jonas"));
    // The event is sent straight to the target, so the real pointer of the machine plays no part.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(jonas, &enter);
    const QImage lit = card->grab().toImage();
    // The point lies in the middle of the row, 3 px below its top, and is then turned into image
    // pixels. For a row 500 wide at (20, 60) that is (270, 63), or (540, 126) at a ratio of 2.
    const QPoint inside = (l.rows[0].rect.topLeft() + QPointF(l.rows[0].rect.width() / 2, 3)).toPoint() *
                          card->devicePixelRatio();
    EXPECT_NE(still.pixel(inside), lit.pixel(inside));
    const QPoint other = (l.rows[1].rect.topLeft() + QPointF(l.rows[1].rect.width() / 2, 3)).toPoint() *
                         card->devicePixelRatio();
    // The same spot in the second row must stay as it was, so a highlight spread over the whole
    // card would be noticed.
    EXPECT_EQ(still.pixel(other), lit.pixel(other)) << "only that row";
}

} // namespace oncall_paint
} // namespace vo::test
