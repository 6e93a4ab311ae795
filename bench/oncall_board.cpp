// The on-call board of a large site: 30 schedules with 14 days of shifts, 20
// rotations and 20 policies of five steps. From the backend's answer to both
// sections drawn (the document parsed, the on-call tab laid out at 1280 px,
// then the escalation tab): budget 50 ms. The on-call week derived and the
// THIS WEEK card laid out again across its 840 px switch: budget 8 ms. The
// reload is measured twice: in a scroll area as the team page holds it, where
// the cards are made as they come into view (the budget's case), and, for
// comparison, with the window grown to the whole board, every card made and
// painted at once.

#include "app/core/config/config_providers.h"
#include "app/core/config/freshness_clock.h"
#include "app/core/config/preferences.h"
#include "app/core/session/session_providers.h"
#include "app/design_system/components/paint/solvane_paint.h"
#include "app/design_system/theme/theme_access.h"
#include "app/design_system/theme/ui_context.h"
#include "app/design_system/theme/vorantis_theme.h"
#include "app/design_system/tokens/font_files.h"
#include "app/features/team/oncall_board_providers.h"
#include "app/features/team/oncall_board_view.h"
#include "app/features/team/oncall_week.h"
#include "app/features/team/oncall_week_card.h"
#include "bench/bench_main.h"
#include "lib/async/shared_task.h"
#include "lib/json/reader.h"
#include "tests/support/event_loop.h"

#include <boost/json/serialize.hpp>

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

namespace {

using namespace vo;

// One fixed instant, a Wednesday, serves the document, both clock overrides and the derivation, so
// the board comes out the same whichever day the benchmark runs. At 10:00 it falls inside the
// first 07:00 to 19:00 shift.
const QDateTime kNow(QDate(2026, 12, 16), QTime(10, 0), Qt::UTC);
constexpr int kSchedules = 30, kRotations = 20, kPolicies = 20, kDays = 14, kPeople = 40;

// Converting to UTC first makes Qt end the text in "Z", and ISODate leaves out milliseconds: kNow
// becomes 2026-12-16T10:00:00Z.
std::string iso(const QDateTime &t)
{
    return t.toUTC().toString(Qt::ISODate).toStdString();
}

// Returns text rather than a parsed value, so that callers go through json::parse and
// OnCallBoard::fromJson as they would with a real answer. Nothing in it is random: ids come from
// loop counters, and the people, schedules and rotations referred to by id are present in the same
// document.
std::string boardDocument()
{
    boost::json::array people, schedules, rotations, policies;
    // A braced list whose items are all pairs starting with a string becomes a JSON object in
    // Boost.JSON. The remainders mix the states: of 40 people, six (0, 7, 14 and so on) are
    // unreachable and fourteen are on call.
    for (int i = 0; i < kPeople; ++i)
        people.push_back({{"goalertUserId", "u" + std::to_string(i)},
                          {"label", "Person " + std::to_string(i)},
                          {"email", "p" + std::to_string(i) + "@north-works.example"},
                          {"reachable", i % 7 != 0},
                          {"onCall", i % 3 == 0},
                          {"channels", boost::json::array{"sms", "push"}}});
    // Shifts are counted from midnight and not from kNow, so the first one starts at 07:00, three
    // hours before the window opens, and is already running at kNow.
    const QDateTime midnight(kNow.date(), QTime(0, 0), Qt::UTC);
    for (int s = 0; s < kSchedules; ++s) {
        boost::json::array targets, shifts;
        for (int k = 0; k < 3; ++k) {
            const std::string id = "u" + std::to_string((s + k) % kPeople);
            targets.push_back({{"kind", "user"},
                               {"id", id},
                               {"label", "Person " + std::to_string((s + k) % kPeople)},
                               {"rules", boost::json::array{{{"start", "07:00"},
                                                             {"end", "19:00"},
                                                             {"allDay", false},
                                                             {"weekdays", boost::json::array{"mon", "tue", "wed", "thu", "fri"}}}}}});
        }
        // Two shifts a day make 28 for a schedule and 840 for the board. They leave no gap: k = 0
        // runs 07:00 to 19:00, and k = 1 runs from 12 + 7 = 19 hours to 12 + 19 = 31 hours after
        // midnight, which is 07:00 the next day.
        for (int d = 0; d < kDays; ++d)
            for (int k = 0; k < 2; ++k) {
                // A night shift and the following day shift fall to the same person: in schedule
                // 0, Person 1 has night 0 (0 + 0 + 1) and day 1 (0 + 1 + 0). The remainder matters
                // at the far end, where 29 + 13 + 1 = 43 wraps to person 3.
                const int who = (s + d + k) % kPeople;
                shifts.push_back({{"goalertUserId", "u" + std::to_string(who)},
                                  {"label", "Person " + std::to_string(who)},
                                  {"start", iso(midnight.addDays(d).addSecs(k * 12 * 3600 + 7 * 3600))},
                                  {"end", iso(midnight.addDays(d).addSecs(k * 12 * 3600 + 19 * 3600))},
                                  {"truncated", d == kDays - 1 && k == 1}});
            }
        // The arrays are moved in to spare a deep copy. That leaves them empty, which is harmless
        // because both are declared anew for the next schedule.
        schedules.push_back({{"id", "s" + std::to_string(s)},
                             {"name", "Schedule " + std::to_string(s)},
                             {"timeZone", "Europe/London"},
                             {"fingerprint", "f"},
                             {"targets", std::move(targets)},
                             {"temporaryBlockCount", 0},
                             {"shifts", std::move(shifts)},
                             {"deletable", {{"ok", true}, {"blockedBy", boost::json::array{}}}}});
    }
    for (int r = 0; r < kRotations; ++r) {
        boost::json::array participants;
        for (int k = 0; k < 4; ++k)
            participants.push_back({{"goalertUserId", "u" + std::to_string((r + k) % kPeople)},
                                    {"label", "Person " + std::to_string((r + k) % kPeople)},
                                    {"position", k}});
        // Copied before the array is moved into the rotation below; read after the move, element 1
        // would no longer be there. For rotation 0 the active participant is Person 1.
        boost::json::value active = participants[1];
        // The two handoffs lie seven days apart, on 18 and 25 December, in keeping with the weekly
        // cadence.
        rotations.push_back({{"id", "r" + std::to_string(r)},
                             {"name", "Rotation " + std::to_string(r)},
                             {"timeZone", "Europe/London"},
                             {"cadence", "weekly"},
                             {"shiftLength", 1},
                             {"fingerprint", "f"},
                             {"participants", std::move(participants)},
                             {"activeParticipant", active},
                             {"nextHandoffTimes", boost::json::array{iso(kNow.addDays(2)), iso(kNow.addDays(9))}}});
    }
    for (int p = 0; p < kPolicies; ++p) {
        boost::json::array steps;
        // The delays grow from 5 to 25 minutes over the five steps. Both targets move on by one
        // with the step and wrap within their own list: policy 17 at step 3 names schedule 20 and
        // rotation 0.
        for (int k = 0; k < 5; ++k)
            steps.push_back({{"id", "p" + std::to_string(p) + "s" + std::to_string(k)},
                             {"delayMinutes", 5 * (k + 1)},
                             {"targets", boost::json::array{{{"kind", "schedule"},
                                                             {"id", "s" + std::to_string((p + k) % kSchedules)},
                                                             {"label", "Schedule " + std::to_string((p + k) % kSchedules)},
                                                             {"opaque", false}},
                                                            {{"kind", "rotation"},
                                                             {"id", "r" + std::to_string((p + k) % kRotations)},
                                                             {"label", "Rotation " + std::to_string((p + k) % kRotations)},
                                                             {"opaque", false}}}},
                             {"reaches", boost::json::array{"Person 1"}}});
        policies.push_back({{"id", "p" + std::to_string(p)},
                            {"name", "Policy " + std::to_string(p)},
                            {"repeat", 2},
                            {"live", true},
                            {"fingerprint", "f"},
                            {"steps", std::move(steps)}});
    }
    // The window runs 14 days from kNow, to 10:00 on 30 December. The last night shift ends at
    // 07:00 that day and is the one marked as truncated.
    boost::json::object doc{{"clientId", "north-works"},
                            {"unknown", false},
                            {"asOf", iso(kNow)},
                            {"days", kDays},
                            {"windowStart", iso(kNow)},
                            {"windowEnd", iso(kNow.addDays(kDays))},
                            {"siteReachable", true},
                            {"people", std::move(people)},
                            {"schedules", std::move(schedules)},
                            {"rotations", std::move(rotations)},
                            {"chain", {{"policies", std::move(policies)}}}};
    return boost::json::serialize(doc);
}

// Answers the read with the document the benchmark hands it.
class HeldBoardClient final : public OrbendOnCallBoardClient {
public:
    HeldBoardClient() : OrbendOnCallBoardClient(nullptr) {}
    // Left open until the benchmark completes it, which lets the view be built and shown, its read
    // waiting, before the clock starts.
    async::Completer<OnCallBoard> answer;
    QCoro::Task<OnCallBoard> readBoard(QString) override
    {
        // A local of the coroutine, so the shared task lives in its frame for as long as the read
        // is suspended.
        const async::SharedTask<OnCallBoard> held = answer.task();
        OnCallBoard board = co_await held;
        co_return board;
    }
};

// The role is given for the same client id as the view is opened with; under another id it would
// not apply to this board.
std::optional<VoClaims> admin()
{
    VoClaims claims;
    claims.roles = {{QStringLiteral("north-works"), voRoleFromClaim(QStringLiteral("client_admin"))}};
    return claims;
}

struct Ui {
    ScopedUiContext ui;
    // The scoped context is a member and so is built before this body runs; the fonts, theme and
    // animation switch are then set with it in place. Benchmarks create a Ui before their first
    // widget, which also makes it outlive the widgets.
    Ui()
    {
        loadBundledFonts();
        setApplicationTheme(vorantisTheme(AppearanceMode::dark));
        UiContext::current().setAnimationsDisabled(true);
    }
};

// Why a tab was not drawn: the board's read failed (a provider the view now
// reads left unbound here, say), or it came but was not laid out.
std::string notDrawn(reactive::Container &container, const char *tab)
{
    std::string why = std::string("the ") + tab + " tab was not drawn";
    const reactive::AsyncValue<OnCallBoard> &board = container.read(onCallBoardDataProvider(QStringLiteral("north-works")));
    if (!board.hasError())
        return why;
    // An exception_ptr cannot be looked into directly, so it is thrown again here to reach its
    // message. Something not derived from std::exception ends in the second handler, without a
    // message.
    try {
        std::rethrow_exception(board.error());
    } catch (const std::exception &e) {
        return why + ": the board read failed: " + e.what();
    } catch (...) {
        return why + ": the board read failed";
    }
}

// Used as the condition of a wait, so a widget not yet made counts as "not yet" and not as an
// error. isVisible() also needs the parents to be shown, so a section inside a hidden tab does not
// pass.
bool laidOut(QWidget *window, const char *key)
{
    QWidget *w = window->findChild<QWidget *>(QString::fromLatin1(key));
    return w && w->isVisible() && w->width() > 0;
}

// `scrolled`: the view in a scroll area of the window, as the team page holds
// it, so that only what is in view is painted; else the window grows to the
// whole board and all of it is painted.
void reloadToDrawn(benchmark::State &state, bool scrolled)
{
    Ui ui;
    QTemporaryDir dir;
    // Made once, outside the loop: writing the document is not measured, only parsing it.
    const std::string text = boardDocument();
    for (auto _ : state) {
        state.PauseTiming();
        // A new client for each pass brings an unanswered completer, and the new container below
        // holds no board from the pass before.
        auto client = std::make_shared<HeldBoardClient>();
        auto container = std::make_unique<reactive::Container>(std::vector<reactive::Override>{
            orbendOnCallBoardClientProvider.overrideWithValue(std::static_pointer_cast<OrbendOnCallBoardClient>(client)),
            voClaimsProvider.overrideWithValue(admin()),
            // Nobody is signed in here: the board is read and kept for nobody.
            effectiveIdentityProvider.overrideWithValue(std::optional<EffectiveIdentity>()),
            onCallClockProvider.overrideWithValue(OnCallClock([] { return kNow; })),
            freshnessClockProvider.overrideWithValue(FreshnessClock([] { return kNow; })),
            sharedPreferencesProvider.overrideWithValue(std::make_shared<Preferences>(dir.filePath("prefs.ini")))});
        // Declared after the container, so that on the early returns below the window is destroyed
        // first, the same order as in the teardown at the end of the loop.
        auto window = std::make_unique<QWidget>();
        setTheme(window.get(), vorantisTheme(AppearanceMode::dark));
        window->resize(1280, 800);
        auto *layout = new QVBoxLayout(window.get());
        QWidget *page = nullptr;
        QVBoxLayout *pageColumn = nullptr;
        if (scrolled) {
            auto *scroll = new QScrollArea();
            // Lets the page follow the width of the viewport, so the board is laid out to the
            // window while its height may run past it.
            scroll->setWidgetResizable(true);
            scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            page = new QWidget();
            pageColumn = new QVBoxLayout(page);
            scroll->setWidget(page);
            layout->addWidget(scroll);
        }
        // Made without a parent: adding it to a layout gives it to the page or the window, which
        // then deletes it. It keeps working on the container passed here, so the container has to
        // outlive it.
        auto *view = new OnCallBoardView(*container, QStringLiteral("north-works"), QStringLiteral("North Works"),
                                         OnCallSection::onCall, SolvaneFormFactor::large, [](const QString &) {});
        (pageColumn ? pageColumn : layout)->addWidget(view);
        window->show();
        // Showing the window and starting the read are dealt with before the timer resumes. The
        // board cannot arrive yet, as the answer is still open.
        vo::test::drainEvents();
        // Comes after the drain, so that text measured while showing the empty view, or in an
        // earlier pass, does not shorten the timed part.
        forgetMeasuredText();
        state.ResumeTiming();

        QElapsedTimer phase;
        // Never restarted within a pass: the later figures count from here and include the earlier
        // phases. Building the escalation tab, for example, took builtMs less onCallMs.
        phase.start();
        OnCallBoard parsed = OnCallBoard::fromJson(json::parse(text), QStringLiteral("north-works"));
        const qint64 parseMs = phase.elapsed();
        // From here the waiting read can finish; the wait below runs the events that bring the
        // board into the view.
        client->answer.complete(std::move(parsed));
        if (!vo::test::processUntil([&] { return laidOut(window.get(), "oncall-section"); }, 10000)) {
            // Marks the run as failed, after which the loop must be left; hence the return instead
            // of another pass.
            state.SkipWithError(notDrawn(*container, "on-call").c_str());
            return;
        }
        const qint64 onCallMs = phase.elapsed();
        // With the variable set, counting the widgets and printing happen inside the timed
        // section, so such runs explain the phases but are not comparable with plain ones.
        if (qEnvironmentVariableIsSet("VO_BENCH_PHASES"))
            qInfo("parse %lld ms, on call %lld ms, %lld widgets", parseMs, onCallMs,
                  qint64(window->findChildren<QWidget *>().size()));
        view->setSection(OnCallSection::escalation);
        // Taken as setSection returns, so it covers only what the switch does directly; layout
        // left to the event loop shows up in laidOutMs.
        const qint64 builtMs = phase.elapsed();
        if (!vo::test::processUntil([&] { return laidOut(window.get(), "escalation-section"); }, 10000)) {
            state.SkipWithError(notDrawn(*container, "escalation").c_str());
            return;
        }
        const qint64 laidOutMs = phase.elapsed();
        // Being laid out is not yet being painted. Paint events still waiting are handled here,
        // before the timer is paused, so the drawing counts.
        vo::test::drainEvents();
        if (qEnvironmentVariableIsSet("VO_BENCH_PHASES"))
            qInfo("escalation built at %lld ms, laid out at %lld ms; both drawn %lld ms, %lld widgets, window %d px high",
                  builtMs, laidOutMs, phase.elapsed(), qint64(window->findChildren<QWidget *>().size()),
                  window->height());

        state.PauseTiming();
        // The window goes before the container because its view was given a reference to it.
        window.reset();
        vo::test::drainEvents();
        // Objects given to deleteLater() are not deleted by plain event processing outside a
        // running event loop, so their deletion is forced here, while the container they may refer
        // to still exists.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        container.reset();
        // The library expects a running timer at the end of a pass, so the teardown is closed with
        // a resume even though nothing measured follows.
        state.ResumeTiming();
    }
}
void BM_OnCallReloadToDrawn(benchmark::State &state)
{
    reloadToDrawn(state, false);
}
// The count is fixed because each pass carries an untimed setup that the library would not see
// when choosing one itself. Wall time is reported, since CPU time would leave out waits in the
// event loop.
BENCHMARK(BM_OnCallReloadToDrawn)->Unit(benchmark::kMillisecond)->Iterations(vo::bench::iterations(10))->UseRealTime();

// The same with the view in a scroll area, as on the team page.
void BM_OnCallReloadToDrawnScrolled(benchmark::State &state)
{
    reloadToDrawn(state, true);
}
BENCHMARK(BM_OnCallReloadToDrawnScrolled)->Unit(benchmark::kMillisecond)->Iterations(vo::bench::iterations(10))->UseRealTime();

void BM_OnCallWeekAcross840(benchmark::State &state)
{
    Ui ui;
    const OnCallBoard board = OnCallBoard::fromJson(json::parse(boardDocument()), QStringLiteral("north-works"));
    QWidget window;
    setTheme(&window, vorantisTheme(AppearanceMode::dark));
    // The window owns the card but has no layout, so the sizes set by hand below stay as they are.
    auto *card = new OnCallWeekCard(board, kNow, true, [](bool) {}, &window);
    window.resize(1300, 2000);
    window.show();
    // Both forms made once, as a window resized to and fro has them.
    for (int w : {1000, 700}) {
        card->resize(w, card->heightForWidth(w));
        vo::test::drainEvents();
    }
    // The warm-up ended at 700 px, so starting from false makes the first timed pass go to 1000 px
    // and cross the switch at once.
    bool wide = false;
    for (auto _ : state) {
        // The card does not take this result; it was made from the board. Derivation and layout
        // are simply timed together, as the budget covers both.
        const OnCallWeek week = deriveOnCallWeek(board, kNow);
        benchmark::DoNotOptimize(week.lanes.size());
        // Flipping on each pass is what keeps the work real: a resize to the size the card already
        // has would cause no new layout.
        wide = !wide;
        const int w = wide ? 1000 : 700; // a card body on either side of 840 px
        card->resize(w, card->heightForWidth(w));
        // The layout only: drawing is not part of the budget.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }
}
BENCHMARK(BM_OnCallWeekAcross840)->Unit(benchmark::kMillisecond)->Iterations(vo::bench::iterations(20))->UseRealTime();

// The derivation alone, for comparison.
void BM_DeriveOnCallWeek(benchmark::State &state)
{
    const OnCallBoard board = OnCallBoard::fromJson(json::parse(boardDocument()), QStringLiteral("north-works"));
    for (auto _ : state)
        benchmark::DoNotOptimize(deriveOnCallWeek(board, kNow).lanes.size());
}
// No iteration count is set: without paused setup, the library can choose one itself.
BENCHMARK(BM_DeriveOnCallWeek)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // The benchmarks make widgets, which need a QApplication and not merely a QCoreApplication.
    return vo::bench::runWithApplication<QApplication>(argc, argv);
}
