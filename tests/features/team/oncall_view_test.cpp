// The on-call board view: who may see it, the cards that stand in for a
// board it cannot read or has not read yet, the header's freshness, the
// coverage and on-call-now cards, the places the cards of later sections
// take, jumps to a card on either tab, and the two runners with every answer
// the backend and the user can give.

#include "app/core/session/acting_as.h"
#include "app/core/session/acting_as_providers.h"
#include "app/design_system/components/controls/solvane_button.h"
#include "app/design_system/components/controls/solvane_disclose_row.h"
#include "app/design_system/components/controls/solvane_setting_row.h"
#include "app/design_system/components/instruments/status_pill.h"
#include "app/design_system/components/overlays/snack_host.h"
#include "app/features/auth/demo_session.h"
#include "app/features/team/oncall_board_providers.h"
#include "app/features/team/oncall_board_view.h"
#include "app/features/team/oncall_card.h"
#include "app/features/team/oncall_modals.h"
#include "lib/async/spawn.h"
#include "tests/support/find_by_key.h"
#include "tests/support/qt_printers.h"
#include "tests/support/snapshot.h"
#include "tests/features/team/team_rig.h"

#include <QAccessible>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace vo::test {
namespace oncall_view {

// The site id the view is built with. A recorded write must carry it too: the three-send test
// compares a whole SentWrite with kNorth in it. The operator's message and the header use
// kSiteName instead, so the two constants are not interchangeable.
const QString kNorth = QStringLiteral("north-works");
const QString kSiteName = QStringLiteral("North Works Water Treatment");

// The code and its wire text are set apart from each other, so a verdict can be unrecognised and
// still carry a word such as rota_on_holiday, which the view is expected to repeat. Nothing checks
// that the two agree; a caller that pairs them wrongly gets a verdict that contradicts itself.
CoverageVerdict verdict(CoverageCode code, const char *wire, bool blocking,
                        QList<CoverageSubject> subjects = {}, const char *fix = "", const char *target = "")
{
    CoverageVerdict v;
    v.code = code;
    v.codeText = QString::fromLatin1(wire);
    v.blocking = blocking;
    v.subjects = std::vector<CoverageSubject>(subjects.begin(), subjects.end());
    v.fixIntent = QString::fromLatin1(fix);
    v.fixTarget = QString::fromLatin1(target);
    return v;
}

BoardPerson personOf(const char *id, const char *label, bool onCall, bool reachable,
                     QStringList channels = {}, std::optional<PushState> push = std::nullopt,
                     bool demo = false)
{
    BoardPerson p;
    p.goalertUserId = QString::fromLatin1(id);
    p.label = QString::fromLatin1(label);
    p.email = QString::fromLatin1(id) + QStringLiteral("@plant.test");
    p.onCall = onCall;
    p.reachable = reachable;
    p.channels = std::move(channels);
    p.pushState = push;
    p.demoAccount = demo;
    return p;
}

// A board as North Works might give it, read three minutes before the rig's now.
OnCallBoard sampleBoard(const QDateTime &now)
{
    OnCallBoard b;
    b.unknown = false;
    // The age drives the freshness test: 180 s reads as 3m, 120 s more makes exactly 300 s, which
    // still counts as fresh, and one second beyond that is stale. Another offset here would shift
    // all of those expectations.
    b.asOf = now.addSecs(-180);
    b.days = 14;
    b.siteReachable = true;
    // Three are on call and Lena is not, so the on-call-now list must leave her out and keep the
    // other three in this order. Sam and the demo account are both unreachable, yet just Sam's row
    // is to ask for attention.
    b.people = {personOf("max", "Max Manager", true, true, {"sms", "push"}),
                personOf("sam", "Sam Night", true, false, {}, PushState::noDevice),
                personOf("demo", "Demo account", true, false, {}, PushState::demoAccount, true),
                personOf("lena", "Lena Shift", false, true, {"email"})};
    BoardSchedule nights;
    nights.id = QStringLiteral("sc-nights");
    nights.name = QStringLiteral("Nights");
    // Nights is marked as free to delete, and the delete test takes it with schedules.front(). It
    // must therefore stay first in the list below.
    nights.deletable = Deletable{true, {}};
    BoardSchedule days;
    days.id = QStringLiteral("sc-days");
    days.name = QStringLiteral("Days");
    BoardSchedule weekend;
    weekend.id = QStringLiteral("sc-weekend");
    weekend.name = QStringLiteral("Weekend");
    // The order is relied on in several places: the large layout expects Nights and Days in one
    // row with Weekend beneath, and the scroll test inserts at begin() + 2 to land between Days
    // and Weekend.
    b.schedules = {nights, days, weekend};
    ChainPolicy main;
    main.id = QStringLiteral("p-main");
    main.name = QStringLiteral("Main");
    main.live = true;
    ChainStep first;
    // A fix for a step names the step alone. The repair test gives "st-1" and expects "p-main"
    // back with it, so this step has to hang on that policy.
    first.id = QStringLiteral("st-1");
    main.steps = {first};
    b.policies = {main};
    BoardRotation week;
    week.id = QStringLiteral("r-week");
    week.name = QStringLiteral("Supervisor week");
    b.rotations = {week};
    b.verdicts = {verdict(CoverageCode::personOnCallUnreachable, "person_on_call_unreachable", true,
                          {{QStringLiteral("person"), QStringLiteral("Sam Night")}})};
    return b;
}

// Cards that a later section would draw: labelled boxes that say what they stand for.
class StandInCards final : public OnCallBoardCards {
public:
    // Counts how often the returned flow was run, not how often the view asked for one. A redraw
    // may ask again without changing the count.
    int schedulesCreated = 0;
    bool flows = true;
    // The box itself bears the key oncall-week. When a board without schedules has no widget of
    // that key, the view has therefore left the week out and not merely emptied it.
    QWidget *weekCard(OnCallBoardView &, const OnCallBoard &, const QDateTime &) override
    {
        return box(QStringLiteral("oncall-week"), QStringLiteral("THIS WEEK"));
    }
    // The key begins with "card-", apart from the "oncall-schedule-" key of the place the view
    // keeps for it. The lazy-drawing test needs both: the place of a far schedule exists while its
    // card does not. At 160 pixels a box, 17 schedules fill 9 rows even two abreast, 9 x 160 =
    // 1440 pixels, well past a viewport 800 high.
    QWidget *scheduleCard(OnCallBoardView &, const OnCallBoard &, const BoardSchedule &s,
                          const QDateTime &) override
    {
        return box(QStringLiteral("card-") + s.id, s.name, 160);
    }
    QWidget *rotationCard(OnCallBoardView &, const OnCallBoard &, const BoardRotation &r,
                          const QDateTime &) override
    {
        return box(QStringLiteral("card-") + r.id, r.name);
    }
    // Draws each policy of the board and attaches its block to the key the view hands out for that
    // policy id. That attachment ties the block to its id on the view's side; the object name
    // serves the tests' own lookups.
    QWidget *escalationSection(OnCallBoardView &view, const OnCallBoard &board, bool,
                               const QDateTime &) override
    {
        auto *section = new QWidget();
        section->setObjectName(QStringLiteral("escalation-section"));
        auto *column = new QVBoxLayout(section);
        // Twice the viewport's 800 pixels, so the block cannot be in sight with the bar at 0, and
        // a jump that finds it has to have scrolled.
        column->addSpacing(1600); // the policy stands far down the page
        for (const ChainPolicy &p : board.policies) {
            QWidget *block = box(QStringLiteral("policy-") + p.id, p.name);
            view.policyKey(p.id).attach(block);
            column->addWidget(block);
        }
        return section;
    }
    // The view gets a function to run on a press, or an empty one when there is no flow to offer.
    // The function captures this, so the cards must outlive any button that holds it; the
    // fixture's shared pointer keeps them for the whole test.
    std::function<void()> createSchedule(OnCallBoardView &, const OnCallBoard &) override
    {
        if (!flows)
            return {};
        return [this] { ++schedulesCreated; };
    }

private:
    // The label is returned without a parent; whoever puts it in a layout under a widget takes it
    // over. The object name is the key the tests find it by, and the minimum height stops a layout
    // from squeezing the pages that must be long enough to scroll.
    static QWidget *box(const QString &key, const QString &text, int height = 80)
    {
        auto *label = new QLabel(text);
        label->setObjectName(key);
        label->setMinimumHeight(height);
        return label;
    }
};

// The bench for the view's tests. A test sets the answers on the rig's fake client, calls show()
// to put a view in a scroll area, acts, lets the rig settle, and then reads the widgets by key or
// the client's record of reads and writes. The scroll area belongs to the rig's window and the
// view to the scroll area, so both pointers are plain borrowed ones.
struct BoardView : ::testing::Test {
    BoardRig rig;
    std::shared_ptr<StandInCards> cards = std::make_shared<StandInCards>();
    QScrollArea *scroll = nullptr;
    OnCallBoardView *view = nullptr;
    // Routes the view asked for, in order. Recording is all that happens to them: no tab changes
    // until the test calls setSection itself.
    QStringList went;

    // Starts the rig as the given role and builds the view in it. What the first read should
    // answer has to be set on the client beforehand, since the read happens in here. Without
    // withCards the provider is left alone and the view draws whatever cards it gives.
    void show(const char *role, OnCallSection section = OnCallSection::onCall,
              SolvaneFormFactor tier = SolvaneFormFactor::medium, bool withCards = false)
    {
        std::vector<reactive::Override> more;
        if (withCards)
            more.push_back(onCallBoardCardsProvider.overrideWithValue(
                std::static_pointer_cast<OnCallBoardCards>(cards)));
        rig.start(claimsAs(role), std::move(more));
        scroll = new QScrollArea(&rig.window);
        scroll->setWidgetResizable(true);
        // 1000 by 800 is the size the tests reckon with: wide enough for the week's grid, which
        // gives way to the list at 600, and low enough for the long pages to scroll.
        scroll->setGeometry(0, 0, 1000, 800);
        view = new OnCallBoardView(*rig.container, kNorth, kSiteName, section, tier,
                                   [this](const QString &to) { went << to; });
        scroll->setWidget(view);
        scroll->show();
        // Waits for the first read to be counted. An operator causes no read, and neither is one
        // awaited without claims, so those cases end the wait at once; otherwise the condition
        // could not come true. The second settle lets the answer reach the widgets.
        rig.settle([&] {
            return rig.client->reads > 0 || !claimsAs(role) || QString::fromLatin1(role) == "operator";
        });
        rig.settle();
    }
    // Looks below the view, so a sheet opened on the window is not found here. Drawing a board
    // again can replace widgets: look a part up afresh after a refresh instead of keeping the
    // pointer.
    template <typename T = QWidget> T *part(const QString &key) { return findByKey<T>(view, key); }
    // A missing label and an empty one both give an empty string. The coverage cases lean on this:
    // with nothing flagged they expect an empty summary, whether or not a label is there.
    QString text(const QString &key)
    {
        auto *label = part<QLabel>(key);
        return label ? label->text() : QString();
    }
    SolvaneSettingRow *row(const QString &key) { return part<SolvaneSettingRow>(key); }
    // A painted card has no widget for each row, so its labels come from the card itself;
    // elsewhere the setting rows at any depth are collected. A painted card nested inside the
    // named widget adds nothing, and an unknown key gives an empty list, not a failure.
    QStringList rowTitles(const QString &within)
    {
        QStringList out;
        if (QWidget *w = part(within)) {
            if (auto *card = qobject_cast<OnCallCard *>(w))
                return card->rowLabels();
            for (SolvaneSettingRow *r : w->findChildren<SolvaneSettingRow *>())
                out << r->label();
        }
        return out;
    }
    // What a row of a painted card says, by the key of its target.
    const SettingRowParts *cardRow(const QString &key)
    {
        // The key belongs to the row's target widget, which must be a direct child of the card for
        // the cast to succeed. The result points into the card and is good only while the card
        // keeps its rows, so fetch it again after a refresh. Null means no such target, parent
        // card or row.
        QWidget *target = part(key);
        auto *card = target ? qobject_cast<OnCallCard *>(target->parentWidget()) : nullptr;
        const OnCallCardRow *row = card ? card->row(key) : nullptr;
        return row ? &row->row : nullptr;
    }
    void tap(QWidget *w)
    {
        // A fatal assertion leaves just this helper, not the test that called it. After a null
        // widget the test has failed but runs on, so code behind a tap cannot assume the tap
        // happened.
        ASSERT_TRUE(w);
        QTest::mouseClick(w, Qt::LeftButton);
        rig.settle();
    }
    // Runs a write the way the board's edits will: fire and forget.
    void run(OnCallRunWrite write, const char *label = "Remove anyway", const char *success = "Saved")
    {
        // Returns while the write may still be on its way, so a test has to settle before it looks
        // at the outcome. The label turns up in the question about a refusal's consequence, and
        // the success text in the snack when the write goes through.
        async::spawn(view->_run(QString::fromLatin1(label), std::move(write), QString::fromLatin1(success)),
                     QStringLiteral("test run"));
    }
    static OnCallRunWrite participants()
    {
        // The runner may call this more than once for one edit, with other values for confirm and
        // handoff each time, so both are passed straight to the client, which records them. The
        // lambda captures nothing and takes its parameters by value: once suspended, the coroutine
        // needs nothing from the function object.
        return [](std::shared_ptr<OrbendOnCallBoardClient> client, QString site, bool confirm,
                  bool handoff) -> QCoro::Task<void> {
            QString rotation = QStringLiteral("r-week");
            QStringList order{QStringLiteral("lena")};
            std::optional<QString> keep;
            QString print = QStringLiteral("fp");
            co_await client->setRotationParticipants(std::move(site), std::move(rotation), std::move(order),
                                                     std::move(keep), std::move(print), confirm, handoff);
        };
    }
};

TEST_F(BoardView, AnOperatorIsToldItIsForManagersAndNothingIsRead)
{
    show("operator");
    SolvaneSettingRow *r = row(QStringLiteral("oncall-no-access-row"));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->label(), QStringLiteral("On call is for managers"));
    EXPECT_EQ(r->subtitle(),
              QStringLiteral("Only managers and client admins can see this site's on-call setup. "
                             "Ask a manager at North Works Water Treatment if you need access."));
    // Hiding the board would not be enough: for this role it must not be asked for at all.
    EXPECT_EQ(rig.client->reads, 0);
    snapshot(scroll, QStringLiteral("oncall-operator"));
}

TEST_F(BoardView, ABoardThatCannotBeReadSaysSoAndOffersTryAgain)
{
    show("manager"); // the fake's board is the unknown board
    SolvaneSettingRow *r = row(QStringLiteral("oncall-unreadable-row"));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->label(), QStringLiteral("We could not read the alerting system"));
    EXPECT_EQ(r->subtitle(),
              QStringLiteral("This page cannot say who is on call right now \u2014 not that nobody "
                             "is. Nothing has changed at the plant."));
    EXPECT_TRUE(r->attention());
    snapshot(scroll, QStringLiteral("oncall-unreadable"));
    // The new answer has to be in place before the tap, because the tap starts the read that is to
    // pick it up.
    rig.client->board = sampleBoard(rig.clock.now());
    tap(part(QStringLiteral("oncall-try-again")));
    rig.settle([&] { return part(QStringLiteral("oncall-section")) != nullptr; });
    // One read from show() and one from the button. A higher count would mean the view also reads
    // again by itself after a failure.
    EXPECT_EQ(rig.client->reads, 2);
    EXPECT_TRUE(part(QStringLiteral("oncall-section")));
}

TEST_F(BoardView, OnlyTheFirstReadShowsProgressLaterOnesKeepTheBoard)
{
    // Held reads stay open until the test completes them by hand, which gives it time to look at
    // the page while a read is still under way.
    rig.client->holdReads = true;
    show("manager");
    EXPECT_TRUE(part(QStringLiteral("oncall-loading")));
    rig.client->heldReads.front().complete(sampleBoard(rig.clock.now()));
    rig.settle([&] { return part(QStringLiteral("oncall-section")) != nullptr; });
    view->refresh();
    // The checks below are worth something only while the second read is pending, so this waits
    // until the client holds it. At that point the old board must still stand and the loading card
    // must be absent.
    rig.settle([&] { return rig.client->heldReads.size() == 2; });
    EXPECT_FALSE(part(QStringLiteral("oncall-loading")));
    EXPECT_TRUE(part(QStringLiteral("oncall-section")));
    // The second read is completed too, so that none is left waiting when the rig is torn down.
    rig.client->heldReads.back().complete(sampleBoard(rig.clock.now()));
    rig.settle();
}

TEST_F(BoardView, TheHeaderSaysHowOldTheReadIsAndAgesInPlace)
{
    rig.client->board = sampleBoard(rig.clock.now());
    show("manager", OnCallSection::onCall, SolvaneFormFactor::large, true);
    EXPECT_EQ(text(QStringLiteral("oncall-title")), QStringLiteral("On call at North Works Water Treatment"));
    EXPECT_EQ(text(QStringLiteral("oncall-stamp")), QStringLiteral("Read 3m ago \u00B7 next 14 days"));
    auto *dot = part<StatusDot>(QStringLiteral("oncall-read-dot"));
    ASSERT_TRUE(dot);
    EXPECT_EQ(dot->color(), voColors(view).ok);
    snapshot(scroll, QStringLiteral("oncall-board"));

    rig.clock.advance(120s); // 300 s: still fresh
    // There is no settle between moving the clock and reading the label: the stamp has to follow
    // the clock by itself, without a new read of the board.
    EXPECT_EQ(text(QStringLiteral("oncall-stamp")), QStringLiteral("Read 5m ago \u00B7 next 14 days"));
    EXPECT_EQ(part<StatusDot>(QStringLiteral("oncall-read-dot"))->color(), voColors(view).ok);
    // Now 301 s old, one past the limit, and the dot loses its colour. With the check at 300 s
    // this fixes the boundary: the limit itself still belongs to fresh.
    rig.clock.advance(1s);
    EXPECT_EQ(part<StatusDot>(QStringLiteral("oncall-read-dot"))->color(), voColors(view).inactive);

    OnCallBoard b = sampleBoard(rig.clock.now());
    // Without a time of reading there is no age to state. The stamp falls back to a sentence
    // without one, and staleness is neither true nor false but unknown, which a caller must handle
    // as a third answer.
    b.asOf.reset();
    EXPECT_EQ(OnCallBoardView::_readStamp(b, rig.clock.now()),
              QStringLiteral("Read from the alerting system"));
    EXPECT_EQ(OnCallBoardView::readIsStale(b, rig.clock.now(), 300s), std::nullopt);
    b.asOf = rig.clock.now().addSecs(-45);
    // The last argument drops the part about the days ahead, leaving the age alone. Under a minute
    // the age is given in seconds.
    EXPECT_EQ(OnCallBoardView::_readStamp(b, rig.clock.now(), false), QStringLiteral("Read 45s ago"));
}

TEST_F(BoardView, CoverageSaysWhatIsFlaggedAndFoldsBeyondThree)
{
    const QDateTime now = rig.clock.now();
    struct Case {
        const char *name;
        std::vector<CoverageVerdict> verdicts;
        std::optional<bool> reachable;
        QStringList titles;
        const char *more; // the fold's label; empty: none
        const char *summary;
    };
    const CoverageVerdict chain = verdict(CoverageCode::chainEmpty, "chain_empty", true);
    const CoverageVerdict empty = verdict(CoverageCode::scheduleEmpty, "schedule_empty", false);
    const CoverageVerdict pending =
        verdict(CoverageCode::methodPendingNeverVerified, "method_pending_never_verified", false);
    const CoverageVerdict nobody = verdict(CoverageCode::noOneOnCall, "no_one_on_call", true);
    // Up to three verdicts are all shown; with four, two are shown and two folded. They keep the
    // order they came in, so in the last case a blocking one ends up in the fold, and the fold's
    // label has to admit it: "2 more · 1 blocking". The summary counts shown and folded together,
    // there 1 blocking and 3 warnings. With nothing flagged, "Everything is covered" needs the
    // site known to be reachable; unknown gets the weaker sentence.
    const std::vector<Case> cases{
        {"nothing flagged, reach unknown", {}, std::nullopt, {"No coverage problems found"}, "", ""},
        {"nothing flagged, reachable", {}, true, {"Everything is covered"}, "", ""},
        {"three",
         {chain, empty, pending},
         true,
         {"The escalation chain is empty", "A schedule has nobody on it",
          "Someone never finished setting up"},
         "",
         "1 blocking \u00B7 2 warnings"},
        {"four, the fold all warnings",
         {chain, nobody, empty, pending},
         true,
         {"The escalation chain is empty", "Nobody is on call"},
         "2 more warnings",
         "2 blocking \u00B7 2 warnings"},
        {"four, one folded blocking",
         {empty, pending, chain, pending},
         true,
         {"A schedule has nobody on it", "Someone never finished setting up"},
         "2 more \u00B7 1 blocking",
         "1 blocking \u00B7 3 warnings"},
    };
    OnCallBoard first = sampleBoard(now);
    rig.client->board = first;
    show("manager");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
            OnCallBoard b = sampleBoard(now);
        b.verdicts = c.verdicts;
        b.siteReachable = c.reachable;
        rig.client->board = b;
        view->refresh();
        rig.settle([&] { return rig.client->board == b; });
        rig.settle();
            auto *more = part<SolvaneDiscloseRow>(QStringLiteral("oncall-coverage-more"));
        QStringList shown;
        // The folded rows are children of the coverage card even while the fold is closed, so they
        // have to be sifted out by ancestry to leave those a user sees at first.
        for (SolvaneSettingRow *r :
             part(QStringLiteral("oncall-coverage"))->findChildren<SolvaneSettingRow *>())
            if (!more || !more->content()->isAncestorOf(r))
                shown << r->label();
        EXPECT_EQ(shown, c.titles);
        // No fold reads as an empty string, so a case that expects none fails if one appears, and
        // the other way round.
        EXPECT_EQ(more ? more->header()->accessibleName() : QString(), QString::fromUtf8(c.more));
        EXPECT_EQ(text(QStringLiteral("oncall-coverage-summary")), QString::fromUtf8(c.summary));
    }
    // An opened fold stays open when the board is read again.
    ASSERT_TRUE(part<SolvaneDiscloseRow>(QStringLiteral("oncall-coverage-more")));
    // This relies on the last case of the table leaving a board with a fold behind. A case without
    // one, added at the end, would stop the test at the assertion above.
    tap(part<SolvaneDiscloseRow>(QStringLiteral("oncall-coverage-more"))->header());
    EXPECT_TRUE(view->_coverageOpen());
    view->refresh();
    rig.settle();
    // Looked up again because the refresh may have drawn a new fold. Its state must then come from
    // the view, which is what _coverageOpen() reports, and not from the old widget.
    auto *fold = part<SolvaneDiscloseRow>(QStringLiteral("oncall-coverage-more"));
    ASSERT_TRUE(fold);
    EXPECT_TRUE(fold->isExpanded());
}

TEST(OnCallVerdictCopy, EachCodeHasItsSentencesWithFallbacksForMissingSubjects)
{
    const QString S = QStringLiteral("North Works");
    struct Case {
        CoverageVerdict v;
        const char *title;
        const char *body;
        bool siteUncovered = true; // nobody paged is on call at the site now
    };
    const CoverageSubject step{QStringLiteral("step"), QStringLiteral("Step 3")};
    const CoverageSubject effluent{QStringLiteral("policy"), QStringLiteral("Effluent pumps")};
    const CoverageSubject policy{QStringLiteral("policy"), QStringLiteral("Main")};
    // Each code is tried with its subjects and, for some, without, where general words such as "A
    // step" and "the chain" take over. For nobody on call two things decide: the subject names the
    // chain or schedule in the title, and siteUncovered chooses the body. With Effluent pumps
    // named and others on call, the body speaks of that chain; with the whole site uncovered it
    // says an alarm would reach nobody, though the title still names the chain.
    const Case cases[] = {
        {verdict(CoverageCode::chainEmpty, "chain_empty", true), "The escalation chain is empty",
         "the chain has no steps, so an alarm at North Works would be raised and nobody would be told. The "
         "alerting "
         "system raises no warning about this on its own."},
        {verdict(CoverageCode::stepReachesNobody, "step_reaches_nobody", true, {step, policy}),
         "Step 3 reaches nobody",
         "This leg of Main has no destination that resolves to a person, so the escalation stops here."},
        {verdict(CoverageCode::stepReachesNobody, "step_reaches_nobody", true), "A step reaches nobody",
         "This leg of the chain has no destination that resolves to a person, so the escalation stops here."},
        {verdict(CoverageCode::scheduleEmpty, "schedule_empty", false,
                 {{QStringLiteral("schedule"), QStringLiteral("Weekend")}}),
         "Weekend has nobody on it",
         "A step of the chain points at this schedule and nobody is on it, so that leg pages no one."},
        {verdict(CoverageCode::noOneOnCall, "no_one_on_call", true), "Nobody is on call",
         "An alarm at North Works would not reach anybody right now \u2014 nobody is scheduled."},
        // About one chain, while others at the site are on call: the line
        // names the chain and says nothing of the whole site.
        {verdict(CoverageCode::noOneOnCall, "no_one_on_call", true, {effluent}),
         "Nobody is on call for Effluent pumps",
         "An alarm that escalates through Effluent pumps would not reach anybody right now \u2014 nobody on its "
         "chain is on call. Others at North Works are on call through other chains.",
         false},
        {verdict(CoverageCode::noOneOnCall, "no_one_on_call", true, {effluent}),
         "Nobody is on call for Effluent pumps",
         "An alarm at North Works would not reach anybody right now \u2014 nobody is scheduled."},
        {verdict(CoverageCode::noOneOnCall, "no_one_on_call", true,
                 {{QStringLiteral("schedule"), QStringLiteral("Effluent standby")}}),
         "Nobody is on call for Effluent standby",
         "A step that pages Effluent standby would not reach anybody right now \u2014 nobody on it is on call. "
         "Others at North Works are on call elsewhere.",
         false},
        {verdict(CoverageCode::noOneOnCall, "no_one_on_call", true), "Nobody is on call",
         "An escalation chain at North Works would not reach anybody right now \u2014 nobody on it is on call. "
         "Others there are on call through other chains.",
         false},
        {verdict(CoverageCode::personOnCallUnreachable, "person_on_call_unreachable", true),
         "Someone is on call and cannot be reached",
         "They have no confirmed way to be alerted. Only they can add one: a phone number is confirmed by a "
         "code "
         "sent to that phone, so nobody here can do it for them."},
        {verdict(CoverageCode::methodPendingNeverVerified, "method_pending_never_verified", false,
                 {{QStringLiteral("person"), QStringLiteral("Priya")}}),
         "Priya never finished setting up",
         "A contact method is still waiting for its confirmation code, so nothing is routed to it yet."},
        {verdict(CoverageCode::unrecognised, "rota_on_holiday", false), "Coverage warning: rota_on_holiday",
         "The alerting system flagged something this build does not have words for yet."},
        {verdict(CoverageCode::unrecognised, "rota_on_holiday", false,
                 {{QStringLiteral("rotation"), QStringLiteral("Boilers")}, policy}),
         "Coverage warning: rota_on_holiday", "About: Boilers, Main."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        // The empty board holds no chain in which to look for a following step, so the sentences
        // about a step that reaches nobody end with the escalation stopping. The wording that
        // depends on the chain has its own test below.
        EXPECT_EQ(OnCallBoardView::_verdictCopy(c.v, S, c.siteUncovered, OnCallBoard{}),
                  (VerdictCopy{QString::fromUtf8(c.title), QString::fromUtf8(c.body)}));
    }
}

TEST(OnCallVerdictCopy, AStepThatReachesNobodySaysWhereTheChainGoesAfterIt)
{
    // Main's third step reaches nobody; what the verdict says follows the
    // chain the board holds, found by the step the fix points at.
    const auto boardWith = [](int steps, qint64 repeat) {
        ChainPolicy main;
        main.id = QStringLiteral("main");
        main.name = QStringLiteral("Main");
        main.live = true;
        main.repeat = repeat;
        // Builds steps s1 to sN, of which s3 alone has no target and is marked as reaching nobody.
        // With two steps there is no s3 at all, which gives the case of a verdict that points at a
        // step the board lacks.
        for (int i = 1; i <= steps; ++i) {
            ChainStep s;
            s.id = QStringLiteral("s%1").arg(i);
            s.delayMinutes = 5;
            s.reachesNobody = i == 3;
            if (i != 3)
                s.targets = {{QStringLiteral("user"), QStringLiteral("u1"), QStringLiteral("Ada"), false, {}}};
            main.steps.push_back(s);
        }
        OnCallBoard b;
        b.unknown = false;
        b.policies = {main};
        return b;
    };
    CoverageVerdict v = verdict(CoverageCode::stepReachesNobody, "step_reaches_nobody", true,
                                {{QStringLiteral("step"), QStringLiteral("Step 3")},
                                 {QStringLiteral("policy"), QStringLiteral("Main")}});
    v.fixIntent = QStringLiteral("escalation.addTarget");
    // This id links the verdict to the chain. The subject "Step 3" is text for the title; what
    // follows the step is worked out from the place of s3 in the board's policy.
    v.fixTarget = QStringLiteral("s3");
    const QString lead = QStringLiteral("This leg of Main has no destination that resolves to a person, so ");
    struct Case {
        const char *name;
        OnCallBoard board;
        const char *after;
    };
    // What comes after s3 decides the ending. With four steps, step 4 has Ada as its target, so
    // the silence lasts until then. With three and a repeat of 2, the next to be told are those at
    // the start of the chain. With three and no repeat, or no s3 on the board, nothing follows and
    // the text says the escalation stops.
    const Case cases[] = {
        {"the last step, no repeat", boardWith(3, 0), "the escalation stops here."},
        {"a step 4 added behind it", boardWith(4, 0), "nobody is told until step 4."},
        {"the last step of a chain that repeats", boardWith(3, 2), "nobody is told until the chain starts again."},
        {"a step the board does not hold", boardWith(2, 0), "the escalation stops here."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const VerdictCopy copy = OnCallBoardView::_verdictCopy(v, QStringLiteral("North Works"), true, c.board);
        EXPECT_EQ(copy.title, QStringLiteral("Step 3 reaches nobody"));
        EXPECT_EQ(copy.body, lead + QString::fromUtf8(c.after));
    }
}

TEST(OnCallVerdictCopy, TheWholeSiteIsUncoveredOnlyWhenNobodyPagedIsOnCallNow)
{
    struct Case {
        const char *name;
        std::vector<BoardPerson> people;
        std::optional<bool> siteReachable;
        QSet<QString> notPaged;
        bool uncovered;
    };
    // People count as cover when they are on call and are paged: the demo account and anyone in
    // notPaged do not. Reachability does not enter into it, so Sam, on call but unreachable, still
    // leaves the site covered in this sense; that he cannot be reached is a separate verdict. A
    // backend that reports the site reachable settles it even when no person is listed.
    const Case cases[] = {
        {"nobody on call", {personOf("lena", "Lena", false, true)}, std::nullopt, {}, true},
        {"only the demo account",
         {personOf("demo", "Demo account", true, false, {}, PushState::demoAccount, true)}, false, {}, true},
        {"only someone the backend does not page", {personOf("ada", "Ada", true, true)}, std::nullopt,
         {QStringLiteral("ada")}, true},
        {"Sam, on call and unreachable", {personOf("sam", "Sam", true, false)}, false, {}, false},
        {"Max, reachable", {personOf("max", "Max", true, true, {"sms"})}, true, {}, false},
        {"nobody listed, yet the backend finds the site reachable", {}, true, {}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        OnCallBoard b;
        b.unknown = false;
        b.people = c.people;
        b.siteReachable = c.siteReachable;
        b.notPaged = c.notPaged;
        EXPECT_EQ(OnCallBoardView::siteUncovered(b), c.uncovered);
    }
}

TEST(OnCallRepairs, AFixIsOfferedOnlyWithTheRightAndWhatItNamesOnTheBoard)
{
    const OnCallBoard b = sampleBoard(QDateTime::currentDateTimeUtc());
    const CoverageVerdict addStep =
        verdict(CoverageCode::chainEmpty, "chain_empty", true, {}, "escalation.addStep", "p-main");
    const CoverageVerdict addTarget = verdict(CoverageCode::stepReachesNobody, "step_reaches_nobody", true,
                                              {}, "escalation.addTarget", "st-1");
    const CoverageVerdict addPerson =
        verdict(CoverageCode::scheduleEmpty, "schedule_empty", false, {}, "schedule.addPerson", "sc-weekend");
    struct Case {
        const char *name;
        CoverageVerdict v;
        bool chain, manage, busy;
        std::optional<OnCallRepair> repair;
    };
    // The two rights are separate: steps and their targets need the chain right, adding a person
    // to a schedule needs the manage right, and neither stands in for the other. A running write
    // withholds the repair whatever the rights. The expected value also shows what gets filled in:
    // for a target on st-1 the policy p-main is found from the board, and st-9, on no policy
    // there, yields no repair.
    const Case cases[] = {
        {"a step, client admin", addStep, true, true, false,
         OnCallRepair{OnCallRepairKind::addStep, "p-main", {}, {}}},
        {"a step, manager", addStep, false, true, false, std::nullopt},
        {"a step, while a write runs", addStep, true, true, true, std::nullopt},
        {"a step to a policy not on the board",
         verdict(CoverageCode::chainEmpty, "chain_empty", true, {}, "escalation.addStep", "p-gone"), true,
         true, false, std::nullopt},
        {"a target, client admin", addTarget, true, true, false,
         OnCallRepair{OnCallRepairKind::addStepTarget, "p-main", "st-1", {}}},
        {"a target to a step not on the board",
         verdict(CoverageCode::stepReachesNobody, "step_reaches_nobody", true, {}, "escalation.addTarget",
                 "st-9"),
         true, true, false, std::nullopt},
        {"a person, manager", addPerson, false, true, false,
         OnCallRepair{OnCallRepairKind::addPersonToSchedule, {}, {}, "sc-weekend"}},
        {"a person, without managing", addPerson, true, false, false, std::nullopt},
        {"no fix", verdict(CoverageCode::noOneOnCall, "no_one_on_call", true), true, true, false,
         std::nullopt},
        {"a fix this build does not know",
         verdict(CoverageCode::noOneOnCall, "no_one_on_call", true, {}, "people.page", "x"), true, true,
         false, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OnCallBoardView::_repairFor(b, c.chain, c.manage, c.busy, c.v), c.repair);
    }
}

TEST(OnCallNowReadings, EachPersonReadsAsPagedNotPagedOrUnreachable)
{
    OnCallBoard b;
    // There are two ways to be left out of paging: by being in the board's set, as Ben is, or by
    // the person's own flag, as Ann is. Both must read exactly like the demo account.
    b.notPaged = {QStringLiteral("ben")};
    struct Case {
        const char *name;
        BoardPerson p;
        OnCallNowReading reading;
    };
    const QString unreachable = QStringLiteral("Cannot be reached");
    const QString demo =
        QStringLiteral("A shared demo sign-in, so it isn't paged. Alarms reach the rest of the rota.");
    BoardPerson flagged = personOf("ann", "Ann", true, true, {"sms"});
    flagged.notPaged = true;
    // Being left out of paging is judged first. Ben and Ann are reachable by text message but are
    // not described as paged, and the unreachable demo account does not ask for attention. After
    // that reachability decides, and the channels become a spoken list: sms, voice and push give
    // "text message, phone call and this app". For the unreachable, the push state picks the
    // reason, with "Nothing is routed to them" where neither a missing device nor muting explains
    // it.
    const Case cases[] = {
        {"a demo account, even unreachable",
         personOf("d", "Demo", true, false, {}, PushState::demoAccount, true),
         {false, demo, QStringLiteral("Demo account")}},
        {"not paged by the board's set",
         personOf("ben", "Ben", true, true, {"sms"}),
         {false, demo, QStringLiteral("Demo account")}},
        {"not paged by its own flag", flagged, {false, demo, QStringLiteral("Demo account")}},
        {"reachable",
         personOf("c", "Cy", true, true, {"sms", "voice", "push"}),
         {false, QStringLiteral("Paged by text message, phone call and this app"),
          QStringLiteral("Reachable")}},
        {"reachable without channels",
         personOf("c", "Cy", true, true),
         {false, QStringLiteral("Paged by a set-up channel"), QStringLiteral("Reachable")}},
        {"no device",
         personOf("e", "Ed", true, false, {}, PushState::noDevice),
         {true, QStringLiteral("Push is on, but they have no device receiving it."), unreachable}},
        {"muted",
         personOf("e", "Ed", true, false, {}, PushState::muted),
         {true, QStringLiteral("Push is on, but every device of theirs is muted right now."), unreachable}},
        {"nothing routed",
         personOf("e", "Ed", true, false, {}, PushState::receiving),
         {true, QStringLiteral("Nothing is routed to them, so a page would go nowhere."), unreachable}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(onCallNowReading(c.p, b), c.reading);
    }
}

// A board read into a wide window makes only the week's grid, on every
// reload; narrowed, the week becomes the list.
TEST_F(BoardView, TheWeekMakesOnlyTheFormItsWidthShows)
{
    show("manager");
    for (int reload = 0; reload < 2; ++reload) {
        SCOPED_TRACE(reload);
        OnCallBoard board = sampleBoard(rig.clock.now());
        // First 14 days, then 13: an identical board might not be drawn again, and the loop is
        // there to catch a list made during a redraw.
        board.days = 14 - reload; // a different board each time, drawn anew
        rig.client->board = board;
        view->refresh();
        rig.settle();
        ASSERT_TRUE(part(QStringLiteral("oncall-week-grid")));
        EXPECT_TRUE(part(QStringLiteral("oncall-week-grid"))->isVisible());
        // The list must be absent, not just hidden: building both forms and hiding one would pass
        // a visibility check but fail here.
        EXPECT_EQ(part(QStringLiteral("oncall-week-list")), nullptr) << "no list made for a width it never has";
    }
    scroll->setGeometry(0, 0, 600, 800);
    rig.settle();
    ASSERT_TRUE(part(QStringLiteral("oncall-week-list")));
    EXPECT_TRUE(part(QStringLiteral("oncall-week-list"))->isVisible());
    // Once made, the grid is kept and hidden when the window narrows. The line depends on that,
    // since it looks the grid up and uses it without a null check.
    EXPECT_FALSE(part(QStringLiteral("oncall-week-grid"))->isVisible());
}

TEST_F(BoardView, OnCallNowListsWhoAnAlarmReachesOrSaysNobody)
{
    rig.client->board = sampleBoard(rig.clock.now());
    show("manager");
    EXPECT_EQ(rowTitles(QStringLiteral("oncall-now")),
              (QStringList{"Max Manager", "Sam Night", "Demo account"}));
    const SettingRowParts *sam = cardRow(QStringLiteral("oncall-now-sam"));
    ASSERT_TRUE(sam);
    EXPECT_EQ(sam->value, QStringLiteral("Cannot be reached"));
    EXPECT_TRUE(sam->attention);
    // Not being paged is how the demo account is meant to be, so its row stays calm, although like
    // Sam it is not reachable.
    EXPECT_FALSE(cardRow(QStringLiteral("oncall-now-demo"))->attention);
    // The row is painted, so a screen reader has no label widgets to read. The target over the row
    // has to supply the name and the value itself, and both must match what is painted.
    QAccessibleInterface *spoken = QAccessible::queryAccessibleInterface(part(QStringLiteral("oncall-now-sam")));
    ASSERT_TRUE(spoken);
    EXPECT_EQ(spoken->text(QAccessible::Name), QStringLiteral("Sam Night"));
    EXPECT_EQ(spoken->text(QAccessible::Value), QStringLiteral("Cannot be reached"));

    // The same people with nobody on call. The card may not simply go empty: it must say so in a
    // row that asks for attention.
    OnCallBoard quiet = sampleBoard(rig.clock.now());
    for (BoardPerson &p : quiet.people)
        p.onCall = false;
    rig.client->board = quiet;
    view->refresh();
    rig.settle([&] { return cardRow(QStringLiteral("oncall-now-nobody")) != nullptr; });
    const SettingRowParts *nobody = cardRow(QStringLiteral("oncall-now-nobody"));
    ASSERT_TRUE(nobody);
    EXPECT_TRUE(nobody->attention);
    EXPECT_EQ(
        nobody->subtitle,
        QStringLiteral("Every schedule this site\u2019s chain points at resolves to no one at this moment."));
}

TEST_F(BoardView, LaterSectionsCardsTakeTheirPlacesAndEditsShowOnlyWithTheRight)
{
    rig.client->board = sampleBoard(rig.clock.now());
    show("manager", OnCallSection::onCall, SolvaneFormFactor::large, true);
    auto *create = part<SolvaneButton>(QStringLiteral("oncall-new-schedule"));
    ASSERT_TRUE(create);
    EXPECT_TRUE(create->isEnabledButton());
    EXPECT_FALSE(part(QStringLiteral("oncall-new-rotation"))) << "no flow offers it yet";
    tap(create);
    EXPECT_EQ(cards->schedulesCreated, 1);
    EXPECT_TRUE(part(QStringLiteral("oncall-week")));
    // On a large window two schedules stand side by side; the third on its own row.
    QWidget *nights = part(QStringLiteral("oncall-schedule-sc-nights"));
    QWidget *days = part(QStringLiteral("oncall-schedule-sc-days"));
    QWidget *weekend = part(QStringLiteral("oncall-schedule-sc-weekend"));
    ASSERT_TRUE(nights && days && weekend);
    EXPECT_EQ(nights->y(), days->y());
    EXPECT_LT(nights->x(), days->x());
    EXPECT_GT(weekend->y(), nights->y());
    // Weekend is alone in its row but must not stretch across it; it keeps a column's width. The
    // tolerance of one pixel allows for an odd width split between two columns.
    EXPECT_NEAR(weekend->width(), nights->width(), 1);
    EXPECT_TRUE(part(QStringLiteral("card-r-week")));
    snapshot(scroll, QStringLiteral("oncall-board-with-cards"));

    // A site without schedules or rotations says so, and has no week.
    OnCallBoard bare = sampleBoard(rig.clock.now());
    bare.schedules.clear();
    bare.rotations.clear();
    rig.client->board = bare;
    view->refresh();
    rig.settle([&] { return part(QStringLiteral("oncall-week")) == nullptr; });
    EXPECT_FALSE(part(QStringLiteral("oncall-week")));
    // This gathers rows from the whole section, other cards' included, so the checks ask whether a
    // title is among them and do not compare the full list.
    const QStringList titles = rowTitles(QStringLiteral("oncall-section"));
    EXPECT_TRUE(titles.contains(QStringLiteral("No schedules yet")));
    EXPECT_TRUE(titles.contains(QStringLiteral("No rotations yet")));
}

TEST_F(BoardView, WhileAWriteIsOnItsWayEveryEditIsOff)
{
    rig.client->board = sampleBoard(rig.clock.now());
    show("client_admin", OnCallSection::onCall, SolvaneFormFactor::medium, true);
    auto *create = part<SolvaneButton>(QStringLiteral("oncall-new-schedule"));
    ASSERT_TRUE(create && create->isEnabledButton());
    // Keeps the first write suspended for as long as the test needs to look at the busy view;
    // complete() then lets it finish.
    async::Completer<void> release;
    OnCallRunWrite held = [release](std::shared_ptr<OrbendOnCallBoardClient>, QString, bool,
                                    bool) -> QCoro::Task<void> {
        // The captured completer is used before the coroutine suspends, and the task it waits on
        // is kept in a local. After the wait nothing is read through the lambda, so it does not
        // matter whether the function object still exists.
        async::SharedTask<void> wait = release.task();
        co_await wait;
    };
    run(held);
    rig.settle([&] { return view->busy(); });
    EXPECT_TRUE(view->busy());
    EXPECT_FALSE(part<SolvaneButton>(QStringLiteral("oncall-new-schedule"))->isEnabledButton());
    // This run is dropped, not queued. The held write does not call the client, so the empty list
    // of writes further down, read after the first run has ended, proves that the second was not
    // merely delayed.
    run(participants()); // a second run while busy sends nothing
    release.complete();
    rig.settle([&] { return !view->busy(); });
    EXPECT_TRUE(rig.client->writes.empty());
    EXPECT_TRUE(part<SolvaneButton>(QStringLiteral("oncall-new-schedule"))->isEnabledButton());
    EXPECT_EQ(rig.snack(), QStringLiteral("Saved"));
}

TEST_F(BoardView, ViewingAsSomeoneWithActionsOffTheHeaderSaysSoBeforeAnythingIsFilledIn)
{
    rig.client->board = sampleBoard(rig.clock.now());
    show("client_admin", OnCallSection::onCall, SolvaneFormFactor::medium, true);
    // The allowActions flag is not set here, which leaves the session read-only. It is switched on
    // further down in the same object and adopted again.
    ActingAs acting;
    acting.username = QStringLiteral("olivia");
    acting.email = QStringLiteral("operator@demo.vorantis.test");
    acting.name = QStringLiteral("Olivia Operator");
    rig.container->notifier(actingAsProvider).adopt(acting);
    rig.settle([&] { return !part<SolvaneButton>(QStringLiteral("oncall-new-schedule"))->isEnabledButton(); });
    auto *create = part<SolvaneButton>(QStringLiteral("oncall-new-schedule"));
    ASSERT_TRUE(create);
    EXPECT_FALSE(create->isEnabledButton());
    // A disabled button alone would leave the user guessing. The reason has to be there for a
    // screen reader in the description and for a pointer in the tooltip, and the tooltip must go
    // once actions are allowed.
    EXPECT_EQ(create->accessibleDescription(), actingReadOnlyMessage(QStringLiteral("Olivia Operator")));
    EXPECT_FALSE(create->toolTip().isEmpty());
    tap(create);
    EXPECT_EQ(cards->schedulesCreated, 0) << "no form the gate would refuse at its end";

    // Turned on from the strip: the header offers it again, at once.
    acting.allowActions = true;
    rig.container->notifier(actingAsProvider).adopt(acting);
    rig.settle([&] { return part<SolvaneButton>(QStringLiteral("oncall-new-schedule"))->isEnabledButton(); });
    // The button is fetched again, since the change of session may have drawn a new one and the
    // earlier pointer would then be stale.
    create = part<SolvaneButton>(QStringLiteral("oncall-new-schedule"));
    EXPECT_TRUE(create->toolTip().isEmpty());
    tap(create);
    EXPECT_EQ(cards->schedulesCreated, 1);
}

TEST_F(BoardView, AJumpSwitchesTabsAndBringsTheCardIntoViewOnceDrawn)
{
    OnCallBoard b = sampleBoard(rig.clock.now());
    rig.client->board = b;
    show("client_admin", OnCallSection::onCall, SolvaneFormFactor::medium, true);

    // An empty function means there is nothing to jump to: a service has no card on this page, and
    // sc-gone is not on the board. Callers can test the result before they offer the jump.
    EXPECT_FALSE(view->_jumpTo(b, DeleteBlocker{"service", "v1", "Main line", ""}));
    EXPECT_FALSE(view->_jumpTo(b, DeleteBlocker{"schedule", "sc-gone", "Gone", ""}));
    std::function<void()> toPolicy = view->_jumpTo(b, DeleteBlocker{"policy", "p-main", "Main", "step 1"});
    ASSERT_TRUE(toPolicy);
    toPolicy();
    // The policy stands on the other tab, so running the jump merely asks for the route and stays
    // pending. Scrolling has to wait until that tab has been drawn.
    EXPECT_EQ(went, QStringList{"/team?tab=escalation"});
    EXPECT_TRUE(view->hasPendingJump());
    view->setSection(OnCallSection::escalation); // the host follows the route
    rig.settle([&] { return !view->hasPendingJump(); });
    QWidget *block = part(QStringLiteral("policy-p-main"));
    ASSERT_TRUE(block);
    // The block's rectangle in the viewport's coordinates. An overlap is enough, so the block need
    // not be fully in sight or at any set height.
    const QRect seen(block->mapTo(scroll->viewport(), QPoint(0, 0)), block->size());
    EXPECT_TRUE(scroll->viewport()->rect().intersects(seen))
        << "scrolled to " << scroll->verticalScrollBar()->value();
    EXPECT_GT(scroll->verticalScrollBar()->value(), 0);

    // Back on the first tab before the jump is drawn: it is dropped.
    view->setSection(OnCallSection::onCall);
    rig.settle();
    // Puts the bar back to the top, so that any later movement must come from the dropped jump.
    scroll->verticalScrollBar()->setValue(0);
    EXPECT_TRUE(view->_jumpTo(b, DeleteBlocker{"schedule", "sc-nights", "Nights", ""}));
    // The pending jump is started and then given up by leaving the tab before a frame is drawn.
    // The attempt already queued must find nothing to do, and a later visit to the tab must not
    // revive it, or the page would move under a user who had gone elsewhere.
    view->_jumpTo(b, DeleteBlocker{"policy", "p-main", "Main", ""})();
    view->setSection(OnCallSection::escalation); // queues an attempt for the drawn frame
    view->setSection(OnCallSection::onCall);
    rig.settle();
    EXPECT_FALSE(view->hasPendingJump());
    view->setSection(OnCallSection::escalation);
    rig.settle();
    EXPECT_EQ(scroll->verticalScrollBar()->value(), 0) << "the dropped jump does not come back";
}

TEST_F(BoardView, CardsFarDownThePageAreMadeAsTheyComeIntoViewAndAJumpFindsThem)
{
    // Fourteen more schedules after the sample's three put sc-far-13 last of 17, far enough down
    // for its card to be left unmade at first.
    OnCallBoard b = sampleBoard(rig.clock.now());
    for (int i = 0; i < 14; ++i) {
        BoardSchedule far;
        far.id = QStringLiteral("sc-far-%1").arg(i);
        far.name = QStringLiteral("Far %1").arg(i);
        b.schedules.push_back(far);
    }
    rig.client->board = b;
    show("client_admin", OnCallSection::onCall, SolvaneFormFactor::medium, true);
    EXPECT_TRUE(part(QStringLiteral("card-sc-nights")));
    EXPECT_FALSE(part(QStringLiteral("card-sc-far-13"))) << "a card far below the view is not made";
    ASSERT_TRUE(part(QStringLiteral("oncall-schedule-sc-far-13"))) << "its place is";

    // Asks for three things at once: the card has been made, it is visible, and it overlaps the
    // viewport. The mere existence of the card would not show that the page had scrolled to it.
    const auto inView = [&](const QString &key) {
        QWidget *w = part(key);
        return w && w->isVisible() &&
               scroll->viewport()->rect().intersects(QRect(w->mapTo(scroll->viewport(), QPoint(0, 0)), w->size()));
    };
    std::function<void()> toFar = view->_jumpTo(b, DeleteBlocker{"schedule", "sc-far-13", "Far 13", ""});
    ASSERT_TRUE(toFar);
    toFar();
    // The card does not exist when the jump starts, so the jump has to go by its place and let the
    // card be made on arrival. Settling with a condition gives that time and reports whether it
    // came true.
    EXPECT_TRUE(rig.settle([&] { return inView(QStringLiteral("card-sc-far-13")); }))
        << "scrolled to " << scroll->verticalScrollBar()->value();

    // Read again, the page keeps the cards where they stood.
    const int top = part(QStringLiteral("card-sc-far-13"))->mapTo(scroll->viewport(), QPoint(0, 0)).y();
    const int reads = rig.client->reads;
    view->refresh();
    // Waits for the count to rise, so that what follows looks at the page after the new read and
    // does not pass on the old one.
    ASSERT_TRUE(rig.settle([&] { return rig.client->reads > reads; }));
    rig.settle();
    ASSERT_TRUE(part(QStringLiteral("card-sc-far-13")));
    EXPECT_EQ(part(QStringLiteral("card-sc-far-13"))->mapTo(scroll->viewport(), QPoint(0, 0)).y(), top);
}

TEST_F(BoardView, ABoardReadAgainKeepsWhatTheUserLooksAtWhereItStood)
{
    // Scrolled so that the Days card heads the view: someone more on call
    // above it moves nothing; a schedule added after Days (under the top of
    // the view, above the focused Weekend card) pushes Weekend on down, and
    // the view still starts at Days.
    struct Case {
        const char *name;
        std::function<void(OnCallBoard &)> change;
    };
    const Case cases[] = {
        {"a person more on call, above the view",
         [](OnCallBoard &b) {
             // Two more people on call make the card above Days taller. For Days to stay put on
             // the screen, the bar has to move down by the same amount; keeping the bar's value
             // would let Days slip.
             b.people.push_back(personOf("ada", "Ada Admin", true, true, {"email"}));
             b.people.push_back(personOf("olivia", "Olivia Operator", true, true, {"voice"}));
         }},
        {"a schedule more, below the top of the view",
         [](OnCallBoard &b) {
             BoardSchedule extra;
             extra.id = QStringLiteral("sc-extra");
             extra.name = QStringLiteral("Extra");
             b.schedules.insert(b.schedules.begin() + 2, extra);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        rig.client->board = sampleBoard(rig.clock.now());
        show("client_admin", OnCallSection::onCall, SolvaneFormFactor::medium, true);
        // A lower viewport gives the page enough travel to bring Days to its top.
        scroll->resize(1000, 400);
        rig.settle();
        QWidget *days = part(QStringLiteral("card-sc-days"));
        ASSERT_TRUE(days);
        QScrollBar *bar = scroll->verticalScrollBar();
        // Days' distance from the top of the view less 10 puts its upper edge 10 pixels below the
        // viewport's. The assertion after it makes sure the bar had room to go that far; a clamped
        // value would leave the test measuring some other position.
        bar->setValue(days->mapTo(view, QPoint(0, 0)).y() - 10);
        rig.settle();
        const int top = days->mapTo(scroll->viewport(), QPoint(0, 0)).y();
        ASSERT_EQ(top, 10);
        // The focus lower down, on Weekend, holds nothing in place.
        QWidget *weekend = part(QStringLiteral("card-sc-weekend"));
        ASSERT_TRUE(weekend);
        weekend->setFocusPolicy(Qt::StrongFocus);
        rig.window.activateWindow();
        weekend->setFocus(Qt::TabFocusReason);
        // Changes the client's board in place, so the next read returns it. The view goes on
        // showing the earlier one until the refresh.
        c.change(rig.client->board);
        const int reads = rig.client->reads;
        view->refresh();
        ASSERT_TRUE(rig.settle([&] { return rig.client->reads > reads; }));
        rig.settle();
        ASSERT_TRUE(part(QStringLiteral("card-sc-days")));
        EXPECT_EQ(part(QStringLiteral("card-sc-days"))->mapTo(scroll->viewport(), QPoint(0, 0)).y(), top);
        // Deleting the scroll area deletes the view with it, so the next case starts from a fresh
        // page with its own bar. Both pointers are cleared because they would otherwise point at
        // freed widgets.
        delete scroll;
        scroll = nullptr;
        view = nullptr;
    }
}

// Tests of the runners, with each answer scripted. The client takes its outcomes in order, one to
// a write, and writes beyond the list succeed; the prompts take their answers in the same way and
// keep a log of what was asked. SetUp has already drawn the board as a client admin, so a test can
// begin with the edit.
struct Runs : BoardView {
    void SetUp() override
    {
        rig.client->board = sampleBoard(rig.clock.now());
        show("client_admin");
    }
    void settleRun()
    {
        rig.settle([&] { return !view->busy(); });
    }
};

TEST_F(Runs, AConfirmedRefusalIsSentAgainWithItsFlagOnce)
{
    // The third argument names the flag that a second send must carry. It is what turns a refusal
    // into a question; without it the refusal is only explained.
    OnCallRefusal dark = refusalOf("would_reach_nobody", "Nobody after this.", QStringLiteral("confirm"));
    rig.client->outcomes = {[dark] { throw dark; }};
    rig.prompts->answers = {true};
    run(participants());
    settleRun();
    // First sent without the flag, refused, asked about, then sent again with it. The size is
    // asserted fatally because the lines below index into the list.
    ASSERT_EQ(rig.client->writes.size(), 2u);
    EXPECT_FALSE(rig.client->writes[0].confirm);
    EXPECT_TRUE(rig.client->writes[1].confirm);
    EXPECT_EQ(rig.prompts->asked, QStringList{"consequence: would_reach_nobody Remove anyway"});
    EXPECT_EQ(rig.snack(), QStringLiteral("Saved"));
}

TEST_F(Runs, AParticipantsChangeAskedForBothFlagsSendsThreeTimes)
{
    OnCallRefusal dark = refusalOf("would_reach_nobody", "Nobody after this.", QStringLiteral("confirm"));
    OnCallRefusal pager =
        refusalOf("handoff_required", "Max holds the pager.", QStringLiteral("confirmHandoff"));
    // With subjects the question names who loses the pager. The declined case further down has
    // none, and there the backend's own message leads instead.
    pager.subjects = {QStringLiteral("Max Manager")};
    rig.client->outcomes = {[dark] { throw dark; }, [pager] { throw pager; }};
    rig.prompts->answers = {true, true};
    run(participants());
    settleRun();
    ASSERT_EQ(rig.client->writes.size(), 3u);
    // Flags add up over a run: the sends carry neither, then confirm, then confirm and handoff.
    // Were the first consent forgotten on the third send, the backend could refuse for the first
    // reason again.
    EXPECT_EQ(rig.client->writes[2], (SentWrite{"setRotationParticipants r-week", kNorth, true, true}));
    EXPECT_EQ(rig.prompts->asked.last(), QStringLiteral("confirm: Hand the pager over?"));
    EXPECT_EQ(rig.prompts->confirms.back().confirmLabel, QStringLiteral("Hand over"));
    EXPECT_EQ(rig.prompts->confirms.back().body,
              QStringLiteral(
                  "Max Manager is on call in this rotation right now and is not in the new order. Saving "
                  "hands the pager to whoever is first in the list, immediately."));
}

TEST_F(Runs, ADeclinedQuestionEndsTheRunSilently)
{
    OnCallRefusal pager =
        refusalOf("handoff_required", "Saving moves the pager.", QStringLiteral("confirmHandoff"));
    rig.client->outcomes = {[pager] { throw pager; }};
    rig.prompts->answers = {false};
    run(participants());
    settleRun();
    // Declining is an answer and not a failure: the one refused write remains, no message appears,
    // and the view must stop being busy or its edits would stay switched off.
    EXPECT_EQ(rig.client->writes.size(), 1u);
    EXPECT_EQ(rig.snack(), QString());
    EXPECT_FALSE(view->busy());
    EXPECT_EQ(
        rig.prompts->confirms.back().body,
        QStringLiteral(
            "Saving moves the pager.\n\nWhoever is first in the new order takes the pager immediately."));
}

TEST_F(Runs, AStalePlanIsReadAgainBeforeItIsExplained)
{
    rig.client->outcomes = {
        [] { throw refusalOf("plan_stale", "This rotation changed since the board was read."); }};
    const int reads = rig.client->reads;
    QStringList order; // what had happened when the message came
    // The hook is used here as a marker for the moment of the read and throws nothing, so the read
    // still succeeds. Together with the entry made once the snack appears, it shows which came
    // first.
    rig.client->failRead = [&] { order << QStringLiteral("read"); };
    run(participants());
    rig.settle([&] { return !rig.snack().isEmpty(); });
    order << QStringLiteral("message");
    settleRun();
    EXPECT_EQ(rig.client->writes.size(), 1u);
    // One read beyond those made by show(). The write is not repeated, since the plan it was based
    // on no longer holds; the user gets to see the new board along with the message.
    EXPECT_EQ(rig.client->reads, reads + 1);
    EXPECT_EQ(order, (QStringList{"read", "message"}));
    EXPECT_EQ(rig.snack(), QStringLiteral("This rotation changed since the board was read."));
    EXPECT_TRUE(rig.prompts->asked.isEmpty());
}

TEST_F(Runs, ARefusalAfterTheThirdSendIsExplainedNotAsked)
{
    const auto again = [](const char *message) {
        return [r = refusalOf("would_reach_nobody", message, QStringLiteral("confirm"))] { throw r; };
    };
    rig.client->outcomes = {again("First."), again("Second."), again("Still nobody after this.")};
    // A third yes is at hand, so the limit and not a lack of answers must be what ends the run.
    // Three sends lead to two questions, and the third refusal is shown as a message although it
    // names a flag.
    rig.prompts->answers = {true, true, true};
    run(participants());
    settleRun();
    EXPECT_EQ(rig.client->writes.size(), 3u);
    EXPECT_EQ(rig.prompts->asked.size(), 2);
    EXPECT_EQ(rig.snack(), QStringLiteral("Still nobody after this."));
}

TEST_F(Runs, ViewingReadOnlySendsNothingAndSaysWhy)
{
    ActingAs acting;
    acting.username = QStringLiteral("olivia");
    acting.email = QStringLiteral("operator@demo.vorantis.test");
    acting.name = QStringLiteral("Olivia Operator");
    rig.container->notifier(actingAsProvider).adopt(acting);
    rig.settle();
    // This goes straight to the runner, past any disabled button. The runner has to check the
    // session itself, because the right to act can change after a form was opened.
    run(participants());
    settleRun();
    EXPECT_TRUE(rig.client->writes.empty());
    EXPECT_EQ(rig.snack(), actingReadOnlyMessage(QStringLiteral("Olivia Operator")));
}

TEST_F(Runs, AnOutcomeIsShownWhenTheViewWentMeanwhile)
{
    // The view goes while its own write is being answered. It is deleteLater and not delete
    // because the run is still in the midst of a call that began in the view.
    rig.client->outcomes = {[this] { view->deleteLater(); }};
    run(participants());
    // Waits for the snack, as settleRun() would ask a view that may be gone whether it is busy.
    // The message belongs to the window's host and so can outlive the view.
    rig.settle([&] { return !rig.snack().isEmpty(); });
    EXPECT_EQ(rig.snack(), QStringLiteral("Saved"));
    EXPECT_EQ(rig.client->writes.size(), 1u);
}

TEST_F(Runs, ADeleteIsConfirmedAndExplainsWhatStillDependsOnIt)
{
    const OnCallBoard b = sampleBoard(rig.clock.now());
    const BoardSchedule nights = b.schedules.front();
    rig.prompts->answers = {true};
    async::spawn(view->_deleteSchedule(b, nights), QStringLiteral("test delete"));
    settleRun();
    ASSERT_EQ(rig.client->writes.size(), 1u);
    EXPECT_EQ(rig.client->writes[0].operation, QStringLiteral("deleteSchedule sc-nights"));
    EXPECT_EQ(rig.prompts->confirms.front().title, QStringLiteral("Delete the Nights schedule?"));
    EXPECT_EQ(rig.prompts->confirms.front().body,
              QStringLiteral("Nobody is pointing at it, so nothing else changes."));
    EXPECT_EQ(rig.snack(), QStringLiteral("Nights deleted"));

    // The backend found a dependent the board did not show: its list, with a jump.
    SolvaneSnackHost::of(&rig.window)->hideMessage();
    OnCallRefusal used = refusalOf("has_dependents", "Still used.");
    used.dependents = {DeleteBlocker{"policy", "p-main", "Main", "step 1"}};
    // The user's yes comes before the backend's refusal, so both have to be scripted. The refusal
    // opens the sheet with its dependents in place of a snack; p-main is on the board, so its row
    // can offer a jump.
    rig.client->outcomes = {[used] { throw used; }};
    rig.prompts->answers = {true};
    async::spawn(view->_deleteSchedule(b, nights), QStringLiteral("test delete"));
    settleRun();
    EXPECT_EQ(rig.prompts->asked.last(), QStringLiteral("can't delete: Can't delete Nights yet"));
    ASSERT_EQ(rig.prompts->cantDeleteRows.back().size(), 1u);
    EXPECT_EQ(rig.prompts->cantDeleteRows.back()[0].blocker.name, QStringLiteral("Main"));
    EXPECT_TRUE(rig.prompts->cantDeleteRows.back()[0].jumpTo);
    EXPECT_EQ(rig.snack(), QString());

    // Blocked on the board: the sheet, nothing sent; declined: nothing at all.
    BoardSchedule blocked = nights;
    // Blocked with nothing named. The sheet opens with no rows, and no confirmation is asked for
    // first, as the board already shows that the delete would fail.
    blocked.deletable = Deletable{false, {}};
    const size_t sent = rig.client->writes.size();
    async::spawn(view->_deleteSchedule(b, blocked), QStringLiteral("test delete"));
    rig.settle();
    EXPECT_TRUE(rig.prompts->cantDeleteRows.back().empty());
    rig.prompts->answers = {false};
    async::spawn(view->_deleteSchedule(b, nights), QStringLiteral("test delete"));
    rig.settle();
    EXPECT_EQ(rig.client->writes.size(), sent);

    // The shared demo account is told so, and nothing is asked or sent.
    rig.container->notifier(demoSessionProvider).set(true);
    // The number of questions is noted as well as the writes: the demo session must be turned away
    // before the confirmation, not after the user has agreed.
    const qsizetype asked = rig.prompts->asked.size();
    async::spawn(view->_deleteSchedule(b, nights), QStringLiteral("test delete"));
    rig.settle();
    EXPECT_EQ(rig.prompts->asked.size(), asked);
    EXPECT_EQ(rig.client->writes.size(), sent);
    EXPECT_TRUE(rig.snack().startsWith(QStringLiteral("This is a shared demo account")));
}

TEST_F(Runs, TheDeleteRowSaysWhatBlocksIt)
{
    const DeleteBlocker one{"policy", "p1", "Night", "step 2"};
    const DeleteBlocker other{"service", "v1", "Main line", ""};
    struct Case {
        const char *name;
        Deletable d;
        std::optional<QString> value;
        const char *subtitle;
    };
    // The first blocker is spelt out and the rest are counted, so three blockers give one sentence
    // and "And 2 more." A schedule blocked with nothing named still shows the value, with no
    // subtitle to explain it.
    const Case cases[] = {
        {"free", {true, {}}, std::nullopt, ""},
        {"blocked, nothing named", {false, {}}, QStringLiteral("Can't delete yet"), ""},
        {"one blocker",
         {false, {one}},
         QStringLiteral("Can't delete yet"),
         "The Night escalation policy still pages it at step 2."},
        {"three",
         {false, {one, other, other}},
         QStringLiteral("Can't delete yet"),
         "The Night escalation policy still pages it at step 2. And 2 more."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        int taps = 0;
        // The row comes back without a parent, so the test owns it and frees it after each case.
        std::unique_ptr<QWidget> w(
            view->_deleteRow(c.d, QStringLiteral("Delete this schedule"), [&] { ++taps; }));
        auto *r = qobject_cast<SolvaneSettingRow *>(w.get());
        ASSERT_TRUE(r);
        EXPECT_EQ(r->value(), c.value);
        EXPECT_EQ(r->attention(), !c.d.ok);
        EXPECT_EQ(r->subtitle(), QString::fromLatin1(c.subtitle));
        EXPECT_TRUE(r->isTappable()) << "blocked too: the flow says by what";
    }
}

// The choices of a sheet (a step's wait, the kinds of cover and how long it
// lasts) are groups the arrow keys move through, each apart from the others,
// Home and End to their ends; moving picks nothing.
TEST(OnCallSheetKeys, TheArrowKeysMoveThroughEachGroupOfChoices)
{
    BoardRig rig;
    rig.start(claimsAs("client_admin"));
    rig.window.resize(900, 900);
    rig.window.show();
    // Keys are sent to the application's focus widget, and there is none without an active window.
    QApplication::setActiveWindow(&rig.window);
    // Sends the key to whatever has the focus and returns what has it afterwards, so each
    // expectation reads as one move. The next call goes on from there, which makes the order of
    // the lines matter.
    const auto key = [](Qt::Key k) {
        QTest::keyClick(QApplication::focusWidget(), k);
        return QApplication::focusWidget();
    };
    const auto find = [&](const QString &k) { return findByKey(&rig.window, k); };

    std::optional<int> picked;
    bool answered = false;
    async::spawn(
        [](QWidget *at, std::optional<int> &out, bool &done) -> QCoro::Task<> {
            out = co_await showDelayPicker(at, 5);
            done = true;
        }(&rig.window, picked, answered),
        QStringLiteral("test"));
    ASSERT_TRUE(rig.settle([&] { return find(QStringLiteral("oncall-choice-0")) != nullptr; }));
    const int waits = int(OnCallSheetRules::delayValues(5).size());
    QWidget *first = find(QStringLiteral("oncall-choice-0"));
    QWidget *last = find(QStringLiteral("oncall-choice-%1").arg(waits - 1));
    ASSERT_TRUE(first && last);
    first->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(key(Qt::Key_Down), find(QStringLiteral("oncall-choice-1")));
    EXPECT_EQ(key(Qt::Key_End), last);
    // End goes to index waits - 1, so one step up must be waits - 2. The number comes from the
    // sheet's own rules, and the test holds if the list of delays changes length.
    EXPECT_EQ(key(Qt::Key_Up), find(QStringLiteral("oncall-choice-%1").arg(waits - 2)));
    EXPECT_EQ(key(Qt::Key_Home), first);
    EXPECT_FALSE(answered) << "moving picks nothing";
    // From the first choice one step down is index 1, and Space picks it. The expected value is
    // therefore the second delay, not the 5 the picker was opened with.
    key(Qt::Key_Down);
    key(Qt::Key_Space);
    ASSERT_TRUE(rig.settle([&] { return answered; }));
    EXPECT_EQ(picked, OnCallSheetRules::delayValues(5)[1]);

    BoardSchedule schedule;
    schedule.id = QStringLiteral("s-day");
    schedule.name = QStringLiteral("Day");
    schedule.timeZone = QStringLiteral("Europe/London");
    async::spawn(showCoverSheet(&rig.window, std::nullopt, rig.clock.now(),
                                {personOf("lena", "Lena Shift", false, true)}, schedule),
                 QStringLiteral("test"));
    ASSERT_TRUE(rig.settle([&] { return find(QStringLiteral("cover-kind-replace")) != nullptr; }));
    QWidget *replace = find(QStringLiteral("cover-kind-replace"));
    QWidget *off = find(QStringLiteral("cover-kind-off"));
    QWidget *add = find(QStringLiteral("cover-kind-add"));
    QWidget *firstPreset = find(QStringLiteral("cover-preset-0"));
    QWidget *custom = find(QStringLiteral("cover-custom"));
    ASSERT_TRUE(replace && off && add && firstPreset && custom);
    replace->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(key(Qt::Key_Down), off);
    EXPECT_EQ(key(Qt::Key_End), add);
    // Pressing Down at the end of a group stays put: it neither wraps to the start nor crosses
    // into the next group.
    EXPECT_EQ(key(Qt::Key_Down), add) << "the people are not a kind of cover";
    EXPECT_EQ(key(Qt::Key_Home), replace);
    // A pick draws the sheet anew: the focus stays on the choice picked, and
    // the keys go on from there.
    key(Qt::Key_Down);
    key(Qt::Key_Space);
    rig.settle();
    auto *kind = qobject_cast<SolvaneSettingRow *>(QApplication::focusWidget());
    ASSERT_TRUE(kind);
    EXPECT_EQ(kind->objectName(), "cover-kind-off");
    EXPECT_TRUE(kind->isSelected());
    EXPECT_EQ(key(Qt::Key_Down), find(QStringLiteral("cover-kind-add")));
    // The pick has drawn the sheet anew, so the pointers taken before it may be stale and are
    // fetched again.
    firstPreset = find(QStringLiteral("cover-preset-0"));
    custom = find(QStringLiteral("cover-custom"));
    firstPreset->setFocus(Qt::TabFocusReason);
    // The presets are a group of their own: Up from the first does not reach back into the kinds
    // of cover, and End stops at the custom choice.
    EXPECT_EQ(key(Qt::Key_Up), firstPreset);
    EXPECT_EQ(key(Qt::Key_End), custom);
    // Leaves the sheet without choosing and lets the key take effect before the rig and its window
    // go.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    rig.settle();
}

} // namespace oncall_view
} // namespace vo::test
