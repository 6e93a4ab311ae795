// The on-call cards painted in one piece, laid out without a widget and
// drawn on an image: the policy's side cards (THIS POLICY, IF NOBODY
// ACKNOWLEDGES) as the cards of rows they stand for, in every look, and the
// rotation's participant cards with their targets for the mouse, the keys
// and assistive technology.

#include "app/design_system/components/controls/solvane_setting_row.h"
#include "app/design_system/theme/theme_access.h"
#include "app/features/team/escalation_side_card.h"
#include "app/features/team/rotation_order_strip.h"
#include "app/features/team/team_tap_target.h"
#include "tests/support/event_loop.h"
#include "tests/features/team/team_rig.h"

#include <QApplication>
#include <QPainter>
#include <QTest>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <limits>

namespace vo::test {
namespace oncall_painted_cards {

const QDateTime kNow(QDate(2026, 12, 16), QTime(10, 0), QTimeZone::utc());

struct PaintedCards : ::testing::Test {
    TeamUi theme;
    QWidget window;
    PaintedCards()
    {
        window.resize(1200, 900);
        setTheme(&window, vorantisTheme(AppearanceMode::dark));
    }
};

// A step that pages one person after `delay` minutes.
ChainStep personStep(const char *id, qint64 delay)
{
    ChainStep s;
    s.id = QString::fromLatin1(id);
    s.delayMinutes = delay;
    s.targets = {{QStringLiteral("user"), QStringLiteral("u1"), QStringLiteral("Ada"), false, {}}};
    return s;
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
    p.steps = {personStep("a", 5), personStep("b", 10), personStep("c", 15)};
    p.steps[1].targets.clear();
    p.steps[1].reachesNobody = true;
    p.deletable = Deletable{false, {{QStringLiteral("service"), QStringLiteral("s1"), QStringLiteral("North Works alarms"), {}}}};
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

TEST_F(PaintedCards, ASideCardIsLaidOutWithoutAWidgetAndPaintsAsItsCardOfRows)
{
    OnCallBoard board;
    board.unknown = false;
    const ChainPolicy p = sidePolicy();
    const ThemePtr theme = themeOf(&window);
    const VorantisSpacing &s = *theme->spacing;
    const SideCardContent facts = chainFactsContent(board, p), timeline = chainTimelineContent(board, p, kNow);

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
    EXPECT_DOUBLE_EQ(t.rows[0].label.left(), t.rows[1].label.left()) << "the titles line up with the marked row's";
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

TEST_F(PaintedCards, AParticipantCardIsLaidOutWithoutAWidgetAndPaintedOnAnImage)
{
    const ThemePtr theme = themeOf(&window);
    const VorantisSpacing &s = *theme->spacing;
    BoardPerson unreachable;
    unreachable.goalertUserId = QStringLiteral("u1");
    unreachable.label = QStringLiteral("Sam Night");
    unreachable.reachable = false;
    const RotationParticipant p{QStringLiteral("u1"), QStringLiteral("Sam Night"), 1};
    BoardPerson reachable = unreachable;
    reachable.reachable = true;
    const ParticipantCardContent holder = participantCardContent(0, p, &reachable, true, true, std::nullopt);
    const ParticipantCardContent next =
        participantCardContent(1, p, nullptr, false, false, QStringLiteral("Next \u00B7 takes over Thu 10:00"));
    const ParticipantCardContent silent = participantCardContent(0, p, &unreachable, true, true, std::nullopt);
    const ParticipantCardContent turn = participantCardContent(0, p, &reachable, true, false, std::nullopt);
    EXPECT_EQ(holder.holding, RotationHolding::onCall);
    EXPECT_EQ(silent.holding, RotationHolding::onCallUnreachable);
    EXPECT_EQ(turn.holding, RotationHolding::turnNotPaged);
    EXPECT_EQ(turn.spokenText(), QStringLiteral("1\nSam Night\nHas the turn \u00B7 not paged right now"));
    EXPECT_TRUE(silent.reachWarning);
    EXPECT_EQ(silent.reach, QStringLiteral("No working way to be reached"));
    EXPECT_FALSE(holder.reachWarning);
    EXPECT_EQ(holder.reach, QString());
    EXPECT_FALSE(next.reachWarning);
    EXPECT_EQ(next.reach, QStringLiteral("Whether they can be reached is unknown"));
    EXPECT_EQ(next.spokenText(), QStringLiteral("2\nSam Night\nNext \u00B7 takes over Thu 10:00\nWhether they can be reached is unknown"));

    // The number and the avatar at the top left, the lines beside them; the
    // dot centred on its line. A holder a page cannot reach carries the mark
    // on its "On call now" line instead of the dot, and no second one.
    const ParticipantCardLayout l = participantCardLayout({theme, QSizeF(220, 0), &holder});
    EXPECT_EQ(l.number.top(), l.avatar.top());
    EXPECT_GT(l.label.left(), l.avatar.right());
    EXPECT_GT(l.now.top(), l.label.top());
    EXPECT_DOUBLE_EQ(l.dot.center().y(), std::floor(l.now.top() + (l.now.height() - 8) / 2) + 4);
    EXPECT_TRUE(l.mark.isEmpty());
    EXPECT_GE(l.height, int(s.minTapTarget + 4 * s.xs));
    const ParticipantCardLayout u = participantCardLayout({theme, QSizeF(220, 0), &silent});
    EXPECT_TRUE(u.dot.isEmpty());
    EXPECT_DOUBLE_EQ(u.mark.top(), u.now.top());
    EXPECT_GT(u.reach.top(), u.now.bottom());
    EXPECT_LE(u.reach.right(), 220 - s.md);
    const ParticipantCardLayout tl = participantCardLayout({theme, QSizeF(220, 0), &turn});
    EXPECT_TRUE(tl.dot.isEmpty() && tl.mark.isEmpty());
    EXPECT_FALSE(tl.now.isEmpty());
    // Narrow, the lines wrap and the card grows.
    EXPECT_GT(participantCardLayout({theme, QSizeF(130, 0), &silent}).height, u.height);
    const ParticipantCardLayout n = participantCardLayout({theme, QSizeF(220, 0), &next});
    EXPECT_TRUE(n.dot.isEmpty() && n.mark.isEmpty());
    EXPECT_GT(n.reach.top(), n.next.bottom());

    // Painted: the holder's border in the ok colour with the green dot; one
    // a page cannot reach in the warning colour, with the mark, never the dot.
    const auto paint = [&](const ParticipantCardContent &content, int height) {
        QImage image(220, height, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        QPainter painter(&image);
        paintParticipantCard(painter, {theme, QSizeF(image.size()), &content});
        return image;
    };
    const QImage image = paint(holder, l.height);
    EXPECT_EQ(image.pixelColor(int(l.dot.center().x()), int(l.dot.center().y())).rgb(), theme->colors->ok.rgb());
    const QImage warned = paint(silent, u.height);
    EXPECT_LT(nearest(warned, u.mark, theme->colors->warningText), 40);
    const QRectF topEdge(image.width() / 2 - 4, 0, 8, 2);
    EXPECT_GT(nearest(warned, QRectF(u.now.left() - 14, u.now.top(), 12, u.now.height()), theme->colors->ok), 60)
        << "no green dot beside a holder nobody can reach";
    QImage plain(220, n.height, QImage::Format_ARGB32_Premultiplied);
    plain.fill(Qt::black);
    {
        QPainter painter(&plain);
        paintParticipantCard(painter, {theme, QSizeF(plain.size()), &next});
    }
    // The holder's border is in the ok colour, one nobody can reach in the
    // warning colour, a plain card's and a turn's that pages nobody in neither.
    const QColor ok = theme->colors->ok, warning = theme->colors->warning;
    EXPECT_LT(nearest(image, topEdge, ok), nearest(plain, topEdge, ok) - 60)
        << nearest(image, topEdge, ok) << " against " << nearest(plain, topEdge, ok);
    EXPECT_LT(nearest(warned, topEdge, warning), nearest(plain, topEdge, warning) - 60)
        << nearest(warned, topEdge, warning) << " against " << nearest(plain, topEdge, warning);
    const QImage quiet = paint(turn, tl.height);
    EXPECT_GT(nearest(quiet, topEdge, ok), nearest(image, topEdge, ok) + 60);
}

TEST_F(PaintedCards, EachParticipantCardIsATargetForTheMouseTheKeysAndAssistiveTechnology)
{
    OnCallBoard board;
    board.unknown = false;
    BoardRotation r;
    for (const char *name : {"Person 0", "Person 1", "Person 2"})
        r.participants.push_back({QStringLiteral("u%1").arg(r.participants.size()), QString::fromLatin1(name),
                                  qint64(r.participants.size())});
    r.id = QStringLiteral("rota");
    r.activeParticipant = r.participants[1];
    r.nextHandoffTimes = {kNow.addSecs(86'400)};
    // A live chain pages the rota, so its holder is on call.
    ChainPolicy chain;
    chain.live = true;
    chain.steps = {personStep("x", 5)};
    chain.steps[0].targets = {{QStringLiteral("rotation"), r.id, QStringLiteral("Rota"), false, {}}};
    board.policies = {chain};
    std::vector<QString> handed;
    auto *strip = new RotationOrderStrip(r, board, kNow,
                                         [&](const RotationParticipant &p) { handed.push_back(p.goalertUserId); }, &window);
    strip->resize(680, strip->heightForWidth(680));
    window.show();
    drainEvents();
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

} // namespace oncall_painted_cards
} // namespace vo::test
