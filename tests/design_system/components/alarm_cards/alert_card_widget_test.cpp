// The alert card as a widget: the row and focus bodies at the widths where
// they switch arrangement, the parts they show, the controls and their busy
// state, and the announcements of a live card.

#include "app/design_system/art/safety_glyph.h"
#include "app/design_system/components/alarm_cards/alarm_card_parts.h"
#include "app/design_system/components/alarm_cards/alert_card.h"
#include "app/design_system/components/alarm_cards/breach_sparkline.h"
#include "app/design_system/components/controls/solvane_button.h"

#include "tests/design_system/components/alarm_cards/alert_cards_fixture.h"
#include "tests/support/event_loop.h"
#include "tests/support/find_by_key.h"
#include "tests/support/snapshot.h"

#include <QAccessible>
#include <QGraphicsOpacityEffect>
#include <QTest>

namespace vo {
namespace {

using test::findByKey;

AlertCardProps firingCritical()
{
    AlertCardProps p;
    p.title = QStringLiteral("Boiler 1 pressure high");
    p.summary = QStringLiteral("Drum pressure above the alarm limit for more than a minute.");
    p.valueText = QStringLiteral("12.4 bar");
    p.limitText = QStringLiteral("10 bar");
    p.series = std::vector<double>{8, 8.5, 9.2, 9.8, 10.4, 11.2, 12.4};
    p.limit = 10;
    p.breachIndex = 4;
    p.startedText = QStringLiteral("10:02 AM · 5 min");
    p.onAcknowledge = [] {};
    p.onShelve = [] {};
    p.onMute = [] {};
    return p;
}

class AlertCardWidget : public test::AlertCardsTest {
protected:
    AlertCard *card(AlertCardProps props, int width) { return place(new AlertCard(std::move(props)), width); }
    // The body's width for a card of `width` (the stripe and the insets taken off).
    static int bodyWidth(AlertCard *c) { return c->body()->width(); }
    static bool shown(QWidget *root, const char *key)
    {
        QWidget *w = findByKey(root, QString::fromLatin1(key));
        return w && w->isVisibleTo(root);
    }
};

TEST_F(AlertCardWidget, RowStacksBelow480AndSitsSideBySideFrom480)
{
    AlertCard *c = card(firingCritical(), 600);
    const int extra = c->width() - bodyWidth(c); // stripe and insets
    for (int body : {479, 480}) {
        c->setGeometry(40, 40, body + extra, c->heightForWidth(body + extra));
        QApplication::processEvents();
        ASSERT_EQ(bodyWidth(c), body);
        QWidget *title = findByKey(c, QStringLiteral("alert-card-title"));
        QWidget *spark = findByKey(c, QStringLiteral("alert-card-sparkline"));
        QWidget *actions = findByKey(c, QStringLiteral("alert-card-actions"));
        ASSERT_TRUE(title && spark && actions);
        const QRect t = title->geometry();
        const QRect s = spark->geometry();
        if (body >= 480) {
            // Side by side: the trailing sparkline is 132 wide at the right edge, level with the title.
            EXPECT_EQ(s.width(), 132) << body;
            EXPECT_EQ(s.right(), body - 1) << body;
            EXPECT_LT(s.top(), t.bottom()) << body;
            EXPECT_LT(t.right(), s.left()) << body;
        } else {
            // Stacked: the sparkline runs under the text, indented to line up with it.
            EXPECT_GT(s.top(), t.bottom()) << body;
            EXPECT_EQ(s.left(), 26) << body;
            EXPECT_EQ(s.right(), body - 1) << body;
            EXPECT_GT(actions->mapTo(c->body(), QPoint()).y(), s.bottom()) << body;
        }
        EXPECT_EQ(s.height(), 44);
    }
}

TEST_F(AlertCardWidget, RowShowsOnlyThePartsItHasInputsFor)
{
    // Empty summary and started, no evidence, nothing to do: no lines, no gaps.
    AlertCardProps bare = firingCritical();
    bare.summary.clear();
    bare.startedText.clear();
    bare.series = std::vector<double>{};
    bare.onAcknowledge = bare.onShelve = bare.onMute = nullptr;
    AlertCard *c = card(bare, 700);
    EXPECT_FALSE(shown(c, "alert-card-summary"));
    EXPECT_FALSE(shown(c, "alert-card-started"));
    EXPECT_FALSE(shown(c, "alert-card-sparkline"));
    EXPECT_EQ(findByKey(c, QStringLiteral("alert-card-actions")), nullptr);
    QWidget *title = findByKey(c, QStringLiteral("alert-card-title"));
    QWidget *breach = findByKey(c, QStringLiteral("alert-card-breach"));
    EXPECT_EQ(breach->geometry().top(), title->geometry().bottom() + 1 + 4);

    // A series without a limit shows no sparkline either.
    AlertCardProps noLimit = firingCritical();
    noLimit.limit.reset();
    EXPECT_FALSE(shown(card(noLimit, 700), "alert-card-sparkline"));

    // The breach line reads value, arrow, "limit ", limit; at the limit it says so.
    auto *line = findByKey<CardText>(card(firingCritical(), 700), QStringLiteral("alert-card-breach"));
    EXPECT_EQ(line->text(), QStringLiteral("12.4 bar \u25b2 limit 10 bar"));
    AlertCardProps at = firingCritical();
    at.direction = BreachDirection::at;
    EXPECT_EQ(findByKey<CardText>(card(at, 700), QStringLiteral("alert-card-breach"))->text(),
              QStringLiteral("12.4 bar \u00b7 at limit"));

    // Shelved and muted: both chips, shelving first; attribution only while acknowledged.
    AlertCardProps both = firingCritical();
    both.lifecycle = AlertLifecycle::acknowledged;
    both.ackAttribution = QStringLiteral("Acked by Ana · 10:07 AM");
    both.shelvedText = QStringLiteral("Shelved by Ana until 2:00 PM");
    both.mutedText = QStringLiteral("Muted for you");
    AlertCard *chips = card(both, 700);
    QWidget *shelved = findByKey(chips, QStringLiteral("alert-card-shelved"));
    QWidget *muted = findByKey(chips, QStringLiteral("alert-card-muted"));
    ASSERT_TRUE(shelved->isVisibleTo(chips) && muted->isVisibleTo(chips));
    EXPECT_LT(shelved->y(), muted->y());
    EXPECT_TRUE(shown(chips, "alert-card-ack-attribution"));
    both.lifecycle = AlertLifecycle::resolved;
    chips->setProps(both);
    EXPECT_FALSE(shown(chips, "alert-card-ack-attribution"));
}

TEST_F(AlertCardWidget, ResolvedCardIsDimmedGreyAndHollowButKeepsItsLifts)
{
    AlertCardProps p = firingCritical();
    p.lifecycle = AlertLifecycle::resolved;
    p.shelvedText = QStringLiteral("Shelved");
    p.mutedText = QStringLiteral("Muted for you");
    p.onUnshelve = [] {};
    p.onUnmute = [] {};
    AlertCard *c = card(p, 700);
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(c->body()->graphicsEffect());
    ASSERT_NE(effect, nullptr);
    EXPECT_DOUBLE_EQ(effect->opacity(), 0.72);
    auto *glyph = findByKey<SafetyGlyph>(c, QStringLiteral("alert-card-glyph"));
    EXPECT_FALSE(glyph->filled());
    EXPECT_EQ(glyph->effectiveColor(), voColors(c).inactive);
    EXPECT_TRUE(shown(c, "alert-card-unshelve"));
    EXPECT_TRUE(shown(c, "alert-card-unmute"));
    for (const char *key : {"alert-card-acknowledge", "alert-card-shelve", "alert-card-mute"})
        EXPECT_FALSE(shown(c, key)) << key;
    EXPECT_EQ(c->glowLayer()->isVisible(), false);
}

TEST_F(AlertCardWidget, ControlsCallOnlyTheirOwnCallbackAndBusyTakesNoSecondPress)
{
    QStringList calls;
    AlertCardProps p = firingCritical();
    p.onAcknowledge = [&] { calls << QStringLiteral("ack"); };
    p.onShelve = [&] { calls << QStringLiteral("shelve"); };
    p.onMute = [&] { calls << QStringLiteral("mute"); };
    p.onTap = [&] { calls << QStringLiteral("tap"); };
    AlertCard *c = card(p, 700);
    for (const char *key : {"alert-card-shelve", "alert-card-mute", "alert-card-acknowledge"}) {
        auto *b = findByKey<CardButton>(c, QString::fromLatin1(key));
        ASSERT_NE(b, nullptr) << key;
        QTest::mouseClick(b, Qt::LeftButton);
    }
    QTest::mouseClick(findByKey(c, QStringLiteral("alert-card-title")), Qt::LeftButton);
    EXPECT_EQ(calls, (QStringList{"shelve", "mute", "ack", "tap"}));

    // While an acknowledge runs the button shows it and ignores presses.
    p.acknowledgeBusy = true;
    c->setProps(p);
    calls.clear();
    auto *ack = findByKey<CardButton>(c, QStringLiteral("alert-card-acknowledge"));
    EXPECT_TRUE(ack->isBusy());
    QTest::mouseClick(ack, Qt::LeftButton);
    ack->activate();
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_TRUE(ack->accessibleName() == QStringLiteral("Acknowledge"));

    // Without onTap the card is inert and takes no focus.
    p.onTap = nullptr;
    c->setProps(p);
    EXPECT_FALSE(c->isActivatable());
    EXPECT_EQ(c->focusPolicy(), Qt::NoFocus);
}

TEST_F(AlertCardWidget, ActionsOffKeepTheControlsDisabledSayWhyAndOpenNothing)
{
    const QString why = QStringLiteral("You're viewing as Dana — actions are off.");
    struct Case {
        AlertCardVariant variant;
        int width;
        std::vector<const char *> cardButtons; // the card's own buttons
        std::vector<const char *> buttons;     // the design system's buttons
    };
    const std::vector<Case> cases{
        {AlertCardVariant::row, 700, {"alert-card-shelve", "alert-card-mute", "alert-card-acknowledge"}, {}},
        {AlertCardVariant::row, 400, {"alert-card-shelve", "alert-card-mute", "alert-card-acknowledge"}, {}},
        {AlertCardVariant::focus,
         1000,
         {"alert-focus-acknowledge"},
         {"alert-focus-quiet-shelve", "alert-focus-quiet-muteforyou"}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.width);
        QStringList calls;
        AlertCardProps p = firingCritical();
        p.variant = k.variant;
        p.onAcknowledge = [&] { calls << QStringLiteral("ack"); };
        p.onShelve = [&] { calls << QStringLiteral("shelve"); };
        p.onMute = [&] { calls << QStringLiteral("mute"); };
        p.onTap = [&] { calls << QStringLiteral("tap"); };
        p.actionsOff = why;
        AlertCard *c = card(p, k.width);
        const VorantisColors &colors = voColors(c);
        for (const char *key : k.cardButtons) {
            auto *b = findByKey<CardButton>(c, QString::fromLatin1(key));
            ASSERT_TRUE(b && b->isVisibleTo(c)) << key << ": in its place, not taken away";
            EXPECT_TRUE(b->isOff()) << key;
            EXPECT_FALSE(b->isActivatable()) << key;
            EXPECT_EQ(b->paintedLook().foreground, colors.textTertiary) << key;
            EXPECT_TRUE(b->toolTip().contains(QStringLiteral("actions are off"))) << key;
            EXPECT_EQ(b->accessibleDescription(), why) << key;
            QTest::mouseClick(b, Qt::LeftButton);
            b->activate();
        }
        for (const char *key : k.buttons) {
            auto *b = findByKey<SolvaneButton>(c, QString::fromLatin1(key));
            ASSERT_TRUE(b && b->isVisibleTo(c)) << key;
            EXPECT_TRUE(b->isDisabledButton()) << key;
            EXPECT_TRUE(b->toolTip().contains(QStringLiteral("actions are off"))) << key;
            EXPECT_EQ(b->accessibleDescription(), why) << key;
            QTest::mouseClick(b, Qt::LeftButton);
        }
        EXPECT_TRUE(calls.isEmpty()) << "a press on an off control neither acts nor opens the panel: "
                                     << calls.join(u',').toStdString();

        // Actions turned on: the same controls act again.
        p.actionsOff.reset();
        c->setProps(p);
        test::drainEvents(); // the old quiet buttons go

        for (const char *key : k.cardButtons) {
            auto *b = findByKey<CardButton>(c, QString::fromLatin1(key));
            EXPECT_FALSE(b->isOff()) << key;
            EXPECT_TRUE(b->toolTip().isEmpty()) << key;
            EXPECT_NE(b->paintedLook().foreground, colors.textTertiary) << key;
            b->activate();
        }
        for (const char *key : k.buttons)
            findByKey<SolvaneButton>(c, QString::fromLatin1(key))->activate();
        EXPECT_EQ(calls.size(), qsizetype(k.cardButtons.size() + k.buttons.size()));
        EXPECT_FALSE(calls.contains(QStringLiteral("tap")));
        delete c;
    }
}

TEST_F(AlertCardWidget, FocusBodySwitchesAt560And944)
{
    AlertCardProps p = firingCritical();
    p.variant = AlertCardVariant::focus;
    // A headline the wide form's main column holds on one line from 944.
    p.valueText = QStringLiteral("12");
    p.limitText = QStringLiteral("10");
    p.comparisonWord = QStringLiteral("above");
    p.evidenceWindowText = QStringLiteral("Last 30 min");
    p.evidenceLimitText = QStringLiteral("Crossed 10 bar at 10:02 AM");
    AlertCard *c = card(p, 1000);
    struct Case {
        int body;
        const char *form;
        int spark;
    };
    const Case cases[] = {{559, "narrow", 72}, {560, "medium", 84}, {943, "medium", 84}, {944, "wide", 84}};
    for (const Case &k : cases) {
        // The inset grows from a card of 560: find the card width that offers this body width.
        int w = k.body + 32 + 3;
        while (true) {
            c->setGeometry(0, 0, w, c->heightForWidth(w));
            QApplication::processEvents();
            if (bodyWidth(c) >= k.body)
                break;
            ++w;
        }
        ASSERT_EQ(bodyWidth(c), k.body);
        QWidget *title = findByKey(c, QStringLiteral("alert-card-title"));
        QWidget *evidence = findByKey(c, QStringLiteral("alert-focus-evidence"));
        QWidget *actions = findByKey(c, QStringLiteral("alert-focus-actions"));
        ASSERT_TRUE(title && evidence && actions);
        const QRect t = title->geometry();
        const QRect e = evidence->geometry();
        const QRect a(actions->mapTo(c->body(), QPoint()), actions->size());
        EXPECT_EQ(
            findByKey<BreachSparkline>(evidence, QStringLiteral("alert-card-sparkline"))->props().height,
            k.spark)
            << k.form;
        if (QString::fromLatin1(k.form) == QStringLiteral("narrow")) {
            EXPECT_EQ(e.width(), k.body);
            EXPECT_GT(e.top(), t.bottom());
            EXPECT_GE(a.top(), e.bottom() + 16);
            EXPECT_EQ(a.width(), k.body);
        } else if (QString::fromLatin1(k.form) == QStringLiteral("medium")) {
            EXPECT_EQ(e.width(), 260) << k.body;
            EXPECT_EQ(e.right(), k.body - 1) << k.body;
            EXPECT_EQ(a.width(), 260) << k.body;
            EXPECT_GE(a.top(), e.bottom() + 16) << k.body;
        } else {
            EXPECT_EQ(e.width(), 320);
            EXPECT_EQ(a.width(), 304 - 0);
            EXPECT_EQ(a.right(), k.body - 1);
            EXPECT_GT(a.left(), e.right() + 24 - 1);
        }
    }
    // The inset: 16 below a card of 560, 20 from it.
    c->setGeometry(0, 0, 559, c->heightForWidth(559));
    EXPECT_EQ(c->body()->y(), 16);
    c->setGeometry(0, 0, 560, c->heightForWidth(560));
    EXPECT_EQ(c->body()->y(), 20);
}

// Past 944 the wide form puts the evidence and the actions beside the main
// column: a headline and a panel link that do not fit there whole (tank 2 on
// the alerts screen of a 1280 px window) keep the medium form, where the limit
// stands beside the value and the link is not cut; with the room they need,
// the card is wide.
TEST_F(AlertCardWidget, FocusCardIsWideOnlyWhereItsHeadlineAndLinkFitBesideTheEvidence)
{
    AlertCardProps p = firingCritical();
    p.variant = AlertCardVariant::focus;
    p.title = QStringLiteral("Tank 2 level high");
    p.summary = QStringLiteral("Tank 2 level at 92.5% (limit 90.0%)");
    p.valueText = QStringLiteral("92.6%");
    p.limitText = QStringLiteral("90.0%");
    p.comparisonWord = QStringLiteral("above alarm limit");
    p.startedText = QStringLiteral("4:15 PM · 32m ago");
    p.evidenceWindowText = QStringLiteral("Last 1 h");
    p.evidenceLimitText = QStringLiteral("limit 90.0% · crossed 4:15 PM");
    p.evidenceSource = QStringLiteral("Tank 2 level · North Works Water Treatment overview");
    p.onOpenPanel = [] {};
    for (const int width : {996, 1600}) {
        AlertCard *c = card(p, width);
        QWidget *value = findByKey(c, QStringLiteral("alert-focus-value"));
        auto *link = findByKey<CardButton>(c, QStringLiteral("alert-focus-open-panel"));
        QWidget *evidence = findByKey(c, QStringLiteral("alert-focus-evidence"));
        ASSERT_TRUE(value && link && evidence);
        EXPECT_EQ(value->height(), value->heightForWidth(4000)) << width << ": the limit wrapped";
        EXPECT_GE(link->width(), link->sizeHint().width()) << width << ": the link is cut";
        // 996 offers a body of 944 and more, yet only 1600 is wide enough for the wide form.
        EXPECT_EQ(evidence->width(), width == 1600 ? 320 : 260) << width;
        vo::test::snapshot(c, QStringLiteral("alert_focus_tank2_%1").arg(width));
        delete c;
    }
}

TEST_F(AlertCardWidget, FocusHeadlineMetaAndQuietActions)
{
    AlertCardProps p = firingCritical();
    p.variant = AlertCardVariant::focus;
    p.evidenceSource = QStringLiteral("Drum pressure");
    bool opened = false;
    p.onOpenPanel = [&] { opened = true; };
    AlertCard *c = card(p, 1200);

    // No comparison word: the arrow and "limit".
    auto *header = findByKey<CardText>(c, QStringLiteral("alert-focus-header"));
    EXPECT_EQ(header->text(), QStringLiteral("CRITICAL \u00b7 unacknowledged"));
    auto *link = findByKey<CardButton>(c, QStringLiteral("alert-focus-open-panel"));
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->accessibleName(), QStringLiteral("Open Drum pressure"));
    EXPECT_GE(link->height(), voSpacing(c).minTapTarget);
    link->activate();
    EXPECT_TRUE(opened);
    EXPECT_TRUE(shown(c, "alert-focus-started"));
    EXPECT_EQ(findByKey<IconCaption>(c, QStringLiteral("alert-focus-started"))->text(),
              QStringLiteral("Started 10:02 AM · 5 min"));

    // Two quiet actions share a row when the column allows twice the wider plus 8, else they wrap.
    auto *shelve = findByKey<SolvaneButton>(c, QStringLiteral("alert-focus-quiet-shelve"));
    auto *mute = findByKey<SolvaneButton>(c, QStringLiteral("alert-focus-quiet-muteforyou"));
    ASSERT_TRUE(shelve && mute);
    EXPECT_EQ(mute->label(), QStringLiteral("Mute for you"));
    EXPECT_EQ(shelve->y(), mute->y());
    EXPECT_EQ(shelve->width(), mute->width());
    const double widest = std::max(SolvaneButton::measuredWidth(c, QStringLiteral("Shelve"), true),
                                   SolvaneButton::measuredWidth(c, QStringLiteral("Mute for you"), true));
    QWidget *quiet = findByKey(c, QStringLiteral("alert-focus-quiet-actions"));
    for (int w : {int(std::ceil(2 * widest + 8)), int(std::floor(2 * widest + 8)) - 1}) {
        quiet->resize(w, quiet->heightForWidth(w));
        QApplication::processEvents();
        // Sharing, both take half the row; wrapping, each keeps its own width.
        EXPECT_EQ(shelve->width() == mute->width(), w >= 2 * widest + 8) << w;
    }

    // No link without its callback; nothing for the meta line leaves no gap.
    p.onOpenPanel = nullptr;
    p.startedText.clear();
    c->setProps(p);
    EXPECT_FALSE(shown(c, "alert-focus-open-panel"));
    EXPECT_FALSE(shown(c, "alert-focus-meta"));
}

TEST_F(AlertCardWidget, FocusValueScalesToFitAndKeepsOneBaseline)
{
    AlertCardProps p = firingCritical();
    p.variant = AlertCardVariant::focus;
    p.valueText = QStringLiteral("123456789012345.678 kPa");
    AlertCard *c = card(p, 400);
    QWidget *value = findByKey(c, QStringLiteral("alert-focus-value"));
    ASSERT_NE(value, nullptr);
    EXPECT_LE(value->width(), c->body()->width());
    // One run would not hold the big value: it is scaled, not broken.
    EXPECT_LT(value->height(), 3 * 48);

    // At the limit the word is "at limit" and the limit is not shown.
    p.valueText = QStringLiteral("10 bar");
    p.direction = BreachDirection::at;
    c->setProps(p);
    const QString spoken = c->accessibleName();
    EXPECT_TRUE(spoken.endsWith(QStringLiteral("10 bar at limit"))) << spoken.toStdString();
}

TEST_F(AlertCardWidget, AcknowledgingFadesTheActionColumnThenClosesTheSpace)
{
    AlertCardProps p = firingCritical();
    p.variant = AlertCardVariant::focus;
    p.onShelve = p.onMute = nullptr; // "Acknowledge" is the only action
    AlertCard *c = card(p, 500);
    auto *slot = findByKey<FocusActionSlot>(c, QStringLiteral("alert-focus-action-slot"));
    ASSERT_NE(slot, nullptr);
    const int tall = c->heightForWidth(500);

    p.lifecycle = AlertLifecycle::acknowledged;
    c->setProps(p);
    ASSERT_NE(slot->leavingChild(), nullptr);
    EXPECT_TRUE(slot->leavingChild()->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(c->heightForWidth(500), tall); // the space stays while it fades
    step(100);
    EXPECT_NEAR(slot->childOpacity(), 0.5, 0.1);
    step(120);
    QApplication::processEvents();
    EXPECT_EQ(slot->leavingChild(), nullptr);
    EXPECT_LT(c->heightForWidth(500), tall);

    // A new child during the fade ends it; with animations off the child goes at once.
    p.lifecycle = AlertLifecycle::firing;
    c->setProps(p);
    p.lifecycle = AlertLifecycle::acknowledged;
    c->setProps(p);
    p.lifecycle = AlertLifecycle::firing;
    c->setProps(p);
    EXPECT_EQ(slot->leavingChild(), nullptr);
    EXPECT_NE(slot->child(), nullptr);
    UiContext::current().setAnimationsDisabled(true);
    p.lifecycle = AlertLifecycle::acknowledged;
    c->setProps(p);
    EXPECT_TRUE(slot->isEmpty());
}

TEST_F(AlertCardWidget, FocusAcknowledgeButtonPerAppearance)
{
    for (auto mode : {AppearanceMode::dark, AppearanceMode::highContrast}) {
        setTheme(window.get(), vorantisTheme(mode));
        AlertCardProps p = firingCritical();
        p.variant = AlertCardVariant::focus;
        AlertCard *c = card(p, 500);
        auto *ack = findByKey<CardButton>(c, QStringLiteral("alert-focus-acknowledge"));
        ASSERT_NE(ack, nullptr);
        const auto &colors = voColors(c);
        EXPECT_EQ(ack->height(), 48);
        EXPECT_EQ(ack->width(), c->body()->width());
        EXPECT_EQ(ack->look().outline, colors.alarm);
        EXPECT_GE(ack->look().outlineWidth, 1.5);
        EXPECT_EQ(ack->look().fill.isValid(), mode == AppearanceMode::dark) << int(mode);
        delete c;
    }
}

TEST_F(AlertCardWidget, RowActionsCrossFadeUnlessMotionIsOff)
{
    AlertCardProps p = firingCritical();
    p.onShelve = p.onMute = nullptr;
    AlertCard *c = card(p, 700);
    auto *slot = findByKey<FocusActionSlot>(c, QStringLiteral("alert-card-action-switcher"));
    ASSERT_NE(slot, nullptr);
    p.lifecycle = AlertLifecycle::acknowledged;
    c->setProps(p);
    ASSERT_NE(slot->leavingChild(), nullptr);
    EXPECT_TRUE(slot->isFading());
    step(200);
    QApplication::processEvents();
    EXPECT_TRUE(slot->isEmpty());

    // Coming back, the actions fade in.
    p.lifecycle = AlertLifecycle::firing;
    c->setProps(p);
    EXPECT_TRUE(slot->isFading());
    EXPECT_LT(slot->childOpacity(), 0.1);
    step(200);
    EXPECT_DOUBLE_EQ(slot->childOpacity(), 1);

    // With animations off the area changes at once, both ways.
    UiContext::current().setAnimationsDisabled(true);
    p.lifecycle = AlertLifecycle::acknowledged;
    c->setProps(p);
    EXPECT_TRUE(slot->isEmpty());
    p.lifecycle = AlertLifecycle::firing;
    c->setProps(p);
    EXPECT_FALSE(slot->isFading());
    EXPECT_NE(slot->child(), nullptr);
}

TEST_F(AlertCardWidget, CallerMayRebuildTheCardFromInsideAPress)
{
    // The screen answers a press by giving the card new inputs at once; the
    // pressed button may go away under the press, with or without motion.
    for (bool motion : {true, false}) {
        UiContext::current().setAnimationsDisabled(!motion);
        AlertCardProps p = firingCritical();
        p.variant = AlertCardVariant::focus;
        AlertCard *c = card(p, 700);
        p.onShelve = [&] {
            AlertCardProps next = p;
            next.shelvedText = QStringLiteral("Shelved by you");
            next.onUnshelve = [] {};
            c->setProps(next);
        };
        p.onAcknowledge = [&] {
            AlertCardProps next = p;
            next.lifecycle = AlertLifecycle::acknowledged;
            next.variant = AlertCardVariant::row;
            c->setProps(next);
        };
        c->setProps(p);
        // What the rebuild replaced is gone once the event loop has turned.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTest::mouseClick(findByKey(c, QStringLiteral("alert-focus-quiet-shelve")), Qt::LeftButton);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(shown(c, "alert-focus-quiet-unshelve")) << motion;
        QTest::mouseClick(findByKey(c, QStringLiteral("alert-focus-acknowledge")), Qt::LeftButton);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(c->props().lifecycle, AlertLifecycle::acknowledged) << motion;
        EXPECT_NE(findByKey(c, QStringLiteral("alert-card-row-body")), nullptr) << motion;
        step(300);
        QApplication::processEvents();
        delete c;
    }
}

TEST_F(AlertCardWidget, OddInputsShowWithoutFault)
{
    // Inputs a caller should not give: each still lays out and paints.
    std::vector<AlertCardProps> odd;
    AlertCardProps p = firingCritical();
    p.limitText.reset(); // a value without its limit
    odd.push_back(p);
    p = firingCritical();
    p.breachIndex = 99; // beyond the series
    p.series = std::vector<double>{std::nan(""), 1, std::numeric_limits<double>::infinity()};
    odd.push_back(p);
    p = firingCritical();
    p.title.clear();
    p.valueText = QString();
    p.series = std::vector<double>{5};
    odd.push_back(p);
    p = firingCritical();
    p.title = QString(2000, u'W');
    p.valueText = QString(300, u'9');
    p.variant = AlertCardVariant::focus;
    odd.push_back(p);
    for (AlertCardProps &props : odd) {
        for (AlertCardVariant variant : {AlertCardVariant::row, AlertCardVariant::focus}) {
            props.variant = variant;
            AlertCard *c = card(props, 600);
            for (int w : {0, 1, 60, 479, 944, 3000}) {
                c->setGeometry(0, 0, w, c->heightForWidth(w));
                QApplication::processEvents();
                const QPixmap painted = c->grab();
                if (w > 0) {
                    EXPECT_FALSE(painted.isNull()) << w;
                }
            }
            delete c;
        }
    }
}

QList<QObject *> g_events; // what announced a new name
void record(QWidget *announced)
{
    g_events.push_back(announced);
}

TEST_F(AlertCardWidget, LiveCardAnnouncesALabelChangeAndStaysPlainText)
{
    const auto previous = setAnnouncementHook(record);
    g_events.clear();
    AlertCardProps p = firingCritical();
    p.title = QStringLiteral("<img src=x>Tank & <b>vent</b>");
    AlertCard *c = card(p, 700);
    EXPECT_EQ(c->accessibleName(),
              QStringLiteral("Critical alert, unacknowledged: <img src=x>Tank & <b>vent</b>"));
    EXPECT_EQ(findByKey<CardText>(c, QStringLiteral("alert-card-title"))->text(), p.title);

    g_events.clear();
    p.mutedText = QStringLiteral("Muted for you");
    c->setProps(p);
    ASSERT_EQ(g_events.size(), 1);
    EXPECT_EQ(g_events.front(), c);
    // A warning is no live region: its changes are not announced.
    p.severity = AlertSeverity::warning;
    c->setProps(p);
    g_events.clear();
    p.mutedText.reset();
    c->setProps(p);
    EXPECT_TRUE(g_events.isEmpty());
    setAnnouncementHook(previous);

    // A cut title offers the whole title as a plain tool tip.
    p.title = QStringLiteral("<b>A very long alert title</b> ") + QString(40, u'x') + QStringLiteral(" end");
    c->setProps(p);
    c->setGeometry(40, 40, 300, c->heightForWidth(300));
    QApplication::processEvents();
    const QString tip = findByKey(c, QStringLiteral("alert-card-title"))->toolTip();
    EXPECT_TRUE(tip.contains(QStringLiteral("&lt;b&gt;"))) << tip.toStdString();
}

} // namespace
} // namespace vo
