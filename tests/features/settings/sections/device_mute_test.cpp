// Muting this device: the stored end, the clock that ends it on screen, the
// options and their wording, and writing it to the backend before the device.

#include "app/core/config/config_providers.h"
#include "app/core/session/acting_as_providers.h"
#include "app/features/settings/sections/device_mute.h"
#include "app/features/settings/sections/mute_sheet.h"
#include "app/design_system/components/controls/solvane_button.h"
#include "app/design_system/formats/solvane_formats.h"
#include "tests/features/settings/notify_fixture.h"
#include "tests/support/event_loop.h"
#include "tests/support/find_by_key.h"
#include "tests/support/run_task.h"
#include "tests/support/snapshot.h"

#include "lib/http/transport_error.h"

#include "app/design_system/components/controls/solvane_calendar.h"

#include <stdexcept>

#include <boost/json.hpp>

namespace vo::test {
namespace {

TEST(DeviceMute, OptionsAreFixedSpansFromNow)
{
    // Working in UTC keeps the expected ends plain multiples of a day: 86'400 s is one day,
    // 259'200 three, 604'800 seven and 2'592'000 thirty, with no clock change to shift them.
    const QDateTime now(QDate(2026, 3, 3), QTime(14, 5), QTimeZone::utc());
    const std::vector<MuteOption> expected{
        {QStringLiteral("1 day"), now.addSecs(86'400)},
        {QStringLiteral("3 days"), now.addSecs(259'200)},
        {QStringLiteral("7 days"), now.addSecs(604'800)},
        {QStringLiteral("30 days"), now.addSecs(2'592'000)},
    };
    // The vectors are compared element by element, so the order counts too: the sheet test below
    // taps option 0 and expects it to be one day.
    EXPECT_EQ(muteOptions(now), expected);
}

TEST(DeviceMute, UntilLabelIsMonthDayAndClockTimeInTheZone)
{
    const QTimeZone berlin("Europe/Berlin");
    struct Case {
        QDateTime end;
        QTimeZone zone;
        QString label;
    };
    // Ends are given in UTC and read in the case's zone. 23:30 UTC on 31 December is 00:30 on 1
    // January in Berlin, an hour ahead in winter, so month, day and hour all change. Midnight must
    // read 12:00 AM, not 0:00.
    const std::vector<Case> cases{
        {QDateTime(QDate(2026, 3, 4), QTime(14, 5), QTimeZone::utc()), QTimeZone::utc(), "Mar 4, 2:05 PM"},
        {QDateTime(QDate(2026, 12, 31), QTime(23, 30), QTimeZone::utc()), berlin, "Jan 1, 12:30 AM"},
        {QDateTime(QDate(2026, 1, 9), QTime(0, 0), QTimeZone::utc()), QTimeZone::utc(), "Jan 9, 12:00 AM"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(muteUntilLabel(c.end, c.zone), c.label);
}

TEST(DeviceMute, ActiveOnlyStrictlyBeforeTheEnd)
{
    const QDateTime end(QDate(2026, 3, 4), QTime(14, 5), QTimeZone::utc());
    EXPECT_EQ(activeMuteExpiry(end, end.addSecs(-1)), end);
    // The end itself is already outside the mute: one second earlier gives the end back, the exact
    // instant gives nothing.
    EXPECT_EQ(activeMuteExpiry(end, end), std::nullopt);
    EXPECT_EQ(activeMuteExpiry(std::nullopt, end), std::nullopt);
    // The day ends at 23:59:00, its last whole minute, not at the next day's midnight, so the
    // label still names the chosen day.
    EXPECT_EQ(muteEndOfDay(QDate(2026, 3, 10), QTimeZone::utc()),
              QDateTime(QDate(2026, 3, 10), QTime(23, 59), QTimeZone::utc()));
}

// Starts a flow and tells when it has ended.
std::shared_ptr<bool> start(QCoro::Task<> task)
{
    // The flag is shared because the caller and the wrapping coroutine both hold it, and either
    // may let go first.
    auto done = std::make_shared<bool>(false);
    // The task and the flag come in as parameters, not captures: a coroutine keeps its parameters
    // in its own frame, while captures would die with this temporary lambda. If the task throws,
    // the flag stays false.
    [](QCoro::Task<> t, std::shared_ptr<bool> d) -> QCoro::Task<> {
        co_await std::move(t);
        *d = true;
    }(std::move(task), done);
    return done;
}

TEST(DeviceMute, ErrorTextIsTheDetailOfAConflictOnly)
{
    // Builds the error with both a status and a parsed body, since the text under test depends on
    // the two together. The body must be valid JSON, or parse throws inside the helper.
    auto answered = [](int status, const char *body) {
        http::TransportError error(http::TransportError::Kind::BadResponse,
                                   http::Request::put(QUrl(QStringLiteral("/me/devices/mute"))));
        http::Response response;
        response.status = status;
        response.json = boost::json::parse(body);
        error.response = response;
        return std::make_exception_ptr(error);
    };
    const QString general = QStringLiteral("Couldn't update the mute. Please try again.");
    // A detail is shown when the status is 409 and the text is not blank. A blank detail, a 500,
    // an exception of another type and a null pointer all get the general line.
    EXPECT_EQ(deviceMuteErrorText(answered(409, R"({"detail":"Taken."})")), QStringLiteral("Taken."));
    EXPECT_EQ(deviceMuteErrorText(answered(409, R"({"detail":"  "})")), general);
    EXPECT_EQ(deviceMuteErrorText(answered(500, R"({"detail":"Taken."})")), general);
    EXPECT_EQ(deviceMuteErrorText(std::make_exception_ptr(std::runtime_error("offline"))), general);
    EXPECT_EQ(deviceMuteErrorText(nullptr), general);
}

class DeviceMuteWrite : public NotifyTest {
protected:
    int status = 200;
    QByteArray answer = "{}";
    DeviceMuteWrite()
    {
        // The handler reads status and answer at the time of the call, so a test can change them
        // between two writes without routing again.
        server.route("PUT", QStringLiteral("/me/devices/mute"),
                     [this](const sim::Call &) { return sim::Reply::json(status, answer); });
        auto *anchor = new QWidget;
        show(anchor);
        context = anchor;
    }
    // Runs the write to its end before returning, then settles so that snacks and providers have
    // caught up. An empty end asks for the mute to be removed.
    void apply(std::optional<QDateTime> end)
    {
        runTask(applyDeviceMute(*container, context, std::move(end)));
        settle();
    }
    // Needs at least one recorded request, because back() must not be called on an empty list.
    boost::json::object lastBody() const
    {
        return boost::json::parse(server.requests().back().body.toStdString()).as_object();
    }
    QWidget *context = nullptr;
};

TEST_F(DeviceMuteWrite, AnAcceptedMuteIsStoredAsTheSecondsSent)
{
    // The subscription is held to the end of the test, so the provider is followed from before the
    // write until after the mute has run out.
    auto keep = container->listen(deviceMutedUntilProvider, [](const auto &) {});
    // The extra 750 ms show that fractions are dropped: toSecsSinceEpoch gives whole seconds, and
    // the sent, stored and provided ends must all agree on that value.
    const QDateTime end = clock.now().addSecs(86'400).addMSecs(750);
    apply(end);
    ASSERT_EQ(server.requests().size(), 1);
    const std::int64_t sent = lastBody().at("mutedUntil").as_int64();
    EXPECT_EQ(sent, end.toSecsSinceEpoch());
    EXPECT_EQ(lastBody().at("deviceId").as_string().size(), 32u);
    EXPECT_EQ(prefs->get(kDeviceMutedUntilPref), sent);
    EXPECT_EQ(container->read(deviceMutedUntilProvider),
              QDateTime::fromSecsSinceEpoch(sent, QTimeZone::utc()));
    EXPECT_EQ(snackText(), QString());

    // The clock ends it on screen within 30 s of its end, without a write.
    clock.advance(std::chrono::seconds(86'400 + 29));
    // The clock is now roughly 29 s past the stored end, so an expiry check that runs at least
    // every 30 s may not have come round by luck alone.
    settle();
    EXPECT_EQ(container->read(deviceMutedUntilProvider), std::nullopt);
    EXPECT_EQ(server.requests().size(), 1);

    // Removing the mute sends an explicit null under mutedUntil and takes the key out of the
    // store, rather than storing a zero or an old end.
    apply(std::nullopt);
    EXPECT_TRUE(lastBody().at("mutedUntil").is_null());
    EXPECT_FALSE(prefs->contains(kDeviceMutedUntilPref));
}

TEST_F(DeviceMuteWrite, AFailedWriteLeavesTheStoreAndSaysWhy)
{
    // A mute ending in an hour is stored first and set just once, so a failed write that replaced
    // or removed it would show in that case and the ones after it.
    const qint64 stored = clock.now().addSecs(3600).toSecsSinceEpoch();
    prefs->set(kDeviceMutedUntilPref, stored);
    struct Case {
        int status;
        QByteArray body;
        QString text;
    };
    const std::vector<Case> cases{
        {409, R"({"detail":"This device was removed from your account."})",
         QStringLiteral("This device was removed from your account.")},
        {409, R"({"detail":{"code":"gone","detail":"Registered again elsewhere."}})",
         QStringLiteral("Registered again elsewhere.")},
        {409, "{}", QStringLiteral("Couldn't update the mute. Please try again.")},
        // Not 5xx here: the mute write opts into transport retry, whose back-off runs on real time.
        {422, R"({"detail":"boom"})", QStringLiteral("Couldn't update the mute. Please try again.")},
    };
    // Both directions are tried per case, setting a mute and removing one, and they must give the
    // same text and leave the same stored end.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.status);
        status = c.status;
        answer = c.body;
        apply(clock.now().addSecs(86'400));
        EXPECT_EQ(snackText(), c.text);
        apply(std::nullopt);
        EXPECT_EQ(snackText(), c.text);
        EXPECT_EQ(prefs->get(kDeviceMutedUntilPref), stored);
    }
}

TEST_F(DeviceMuteWrite, AnEndThatHasPassedIsRefusedWithoutAWrite)
{
    // An end equal to now is refused like one a minute ago, which agrees with activeMuteExpiry
    // treating the end itself as over.
    for (const QDateTime &end : {clock.now(), clock.now().addSecs(-60)}) {
        apply(end);
        EXPECT_EQ(snackText(), kMuteEndPassedText);
    }
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_FALSE(prefs->contains(kDeviceMutedUntilPref));
}

TEST_F(DeviceMuteWrite, GoesAsTheRealUserWhileViewingAsSomeoneElse)
{
    ActingAs acting;
    acting.username = QStringLiteral("jo.target");
    container->notifier(actingAsProvider).adopt(acting);
    apply(clock.now().addSecs(3600));
    ASSERT_EQ(server.requests().size(), 1);
    // The adopted user must not reach the request: the mute goes out without the X-Acting-As
    // header and is still stored on this device.
    EXPECT_TRUE(server.requests().back().header("X-Acting-As").isEmpty());
    EXPECT_TRUE(prefs->contains(kDeviceMutedUntilPref));
}

TEST_F(DeviceMuteWrite, TheSheetClosesWithTheChosenEnd)
{
    window->resize(560, 900);
    settle();
    // A fixed span.
    auto chosen = start(showMuteSheet(*container, context));
    // The flow waits for a choice here, so it was started rather than run to its end: running it
    // would block before a row could be tapped.
    settle();
    auto *sheet = findByKey<MuteSheetBody>(window.get(), QStringLiteral("mute-sheet"));
    ASSERT_NE(sheet, nullptr);
    snapshot(window.get(), QStringLiteral("settings-mute-sheet"));
    findByKey<MuteOptionRow>(sheet, QStringLiteral("mute-option-0"))->activate();
    settle();
    ASSERT_TRUE(processUntil([&] { return *chosen; }));
    EXPECT_EQ(prefs->get(kDeviceMutedUntilPref), clock.now().addSecs(86'400).toSecsSinceEpoch());

    // A date: that day at 23:59 in the user's zone; the picker opens a week ahead.
    auto picked = start(showMuteSheet(*container, context));
    settle();
    // The newest sheet (the first one may still be on its way out).
    const QList<QWidget *> sheets = findAllByKey(window.get(), QStringLiteral("mute-sheet"));
    ASSERT_FALSE(sheets.isEmpty());
    findByKey<MuteOptionRow>(sheets.last(), QStringLiteral("mute-option-pick-date"))->activate();
    settle();
    auto *calendar = findByKey<SolvaneCalendar>(window.get(), QStringLiteral("solvane-date-picker-calendar"));
    ASSERT_NE(calendar, nullptr);
    // Today is taken in the zone the formats use, because near midnight the UTC date can be a day
    // off from the one the calendar shows.
    const QDate today = clock.now().toTimeZone(SolvaneFormats::localZone()).date();
    EXPECT_EQ(calendar->minimumDate(), today);
    EXPECT_EQ(calendar->selectedDate(),
              clock.now().addSecs(604'800).toTimeZone(SolvaneFormats::localZone()).date());
    // Replaces the preselected day, so the stored end must come from the picked date: 23:59 local
    // time three days ahead.
    calendar->setSelectedDate(today.addDays(3));
    findByKey<SolvaneButton>(window.get(), QStringLiteral("solvane-date-picker-ok"))->activate();
    settle();
    ASSERT_TRUE(processUntil([&] { return *picked; }));
    EXPECT_EQ(prefs->get(kDeviceMutedUntilPref),
              muteEndOfDay(today.addDays(3), SolvaneFormats::localZone()).toSecsSinceEpoch());
}

} // namespace
} // namespace vo::test
