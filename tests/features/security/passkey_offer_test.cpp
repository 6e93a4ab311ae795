// The passkey offer after a sign-in: each check in its order, what is read,
// reported and marked on the way, and what the user's answer leads to.

#include "app/core/config/config_providers.h"
#include "app/core/error/report_error.h"
#include "app/core/session/acting_as_providers.h"
#include "app/features/auth/demo_session.h"
#include "app/features/security/passkey_offer.h"
#include "tests/features/security/security_fixture.h"
#include "tests/support/event_loop.h"
#include "tests/support/snapshot.h"
#include "tests/support/task_probe.h"

#include <QLabel>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vo::test {
namespace {

// Keeps the context of each report and drops the exception and the last argument, so a test can
// compare the whole list at once: a missing, extra or misplaced report fails it.
struct OfferReports final : ErrorReporter {
    QStringList contexts;
    void report(const std::exception_ptr &, const QString &context, const QString &) override
    {
        contexts << context;
    }
};

// The body and the button are checked for false, the title for both values of the flag.
TEST(PasskeyOffer, TheQuestionUsesThePasskeyWordingHere)
{
    const SolvaneConfirmSpec spec = passkeyOfferSpec(false);
    EXPECT_EQ(spec.title, "Use a passkey next time?");
    EXPECT_EQ(spec.body, "Sign in with a passkey instead of typing your password, and use it to verify plant "
                         "commands. You can change this in Settings.");
    EXPECT_EQ(spec.confirmLabel, "Set up");
    EXPECT_EQ(passkeyOfferSpec(true).title, "Use a passkey next time?");
}

TEST(PasskeyOffer, ChecksInOrderAndMarksTheDeviceOnce)
{
    enum class Overview { none, withPasskey, fails };
    enum class Answer { none, decline, accept };
    // The defaults describe a password sign-in that nothing stops: not offered before, an
    // authenticator at hand, no passkey yet. A row names what differs from that, and the expected
    // fields default to an offer that ends early, with no question, mark, read or report.
    struct Case {
        const char *name;
        SignInMethod method = SignInMethod::password;
        bool shownBefore = false;
        bool demo = false;
        bool acting = false;
        bool authenticator = true;
        Overview overview = Overview::none;
        bool rootGone = false;
        // expected
        bool result = false;
        Answer answer = Answer::none; // none: not asked
        bool marked = false;
        int reads = 0;
        QStringList reports = {};
    };
    // Rows are assigned by index into a vector of fixed size, so a new row needs a larger count
    // here. An index left out would still run, as the default sign-in with a null name.
    std::vector<Case> cases(12);
    cases[0] = {.name = "a password sign-in, declined",
                .result = true,
                .answer = Answer::decline,
                .marked = true,
                .reads = 1};
    // The enrolment flow reads the overview once more for itself.
    cases[1] = {.name = "a password sign-in, accepted",
                .result = true,
                .answer = Answer::accept,
                .marked = true,
                .reads = 2};
    cases[2] = {.name = "a passkey sign-in", .method = SignInMethod::passkey};
    cases[3] = {.name = "an identity-provider sign-in", .method = SignInMethod::idp};
    cases[4] = {.name = "a session restored at start", .method = SignInMethod::restored};
    // The mark expected here is the one the test stored itself. Zero reads shows that the mark is
    // looked at before the overview is asked for.
    cases[5] = {.name = "offered before", .shownBefore = true, .marked = true};
    cases[6] = {.name = "the demo account", .demo = true};
    cases[7] = {.name = "viewing as someone else", .acting = true};
    cases[8] = {.name = "no platform authenticator", .authenticator = false};
    // A failed read is reported but leaves no mark, so the offer is not used up and a later
    // sign-in can make it.
    cases[9] = {.name = "the overview read fails",
                .overview = Overview::fails,
                .reads = 1,
                .reports = {"passkey offer"}};
    // The device is marked here although no question was shown: the one read found a passkey, and
    // later sign-ins stop at the mark.
    cases[10] = {
        .name = "the account has a passkey", .overview = Overview::withPasskey, .marked = true, .reads = 1};
    // The missing widget matters after the read, hence one read, and before the mark, hence none:
    // the user has not been asked.
    cases[11] = {.name = "nowhere to ask", .rootGone = true, .reads = 1};

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto reports = std::make_shared<OfferReports>();
        setErrorReporter(reports);
        // A new directory for each case keeps a mark from reaching the next one. It is declared
        // before the preferences and the rig, so it is removed after both are gone.
        QTemporaryDir dir;
        auto prefs = std::make_shared<Preferences>(dir.filePath(QStringLiteral("prefs.ini")));
        if (c.shownBefore)
            prefs->set(kPasskeyOfferShown, true);
        SecurityRig rig;
        rig.bridge->available = c.authenticator;
        rig.start("admin@demo.vorantis.test", {sharedPreferencesProvider.overrideWithValue(prefs)});
        // Capturing the case by reference holds because the rig ends with this pass of the loop. A
        // call that throws counts as a read too, as the failing row expects one.
        rig.client->onGet = [&c]() -> SecurityOverview {
            if (c.overview == Overview::fails)
                throw StepUpException::unexpectedAnswer();
            SecurityOverview o;
            if (c.overview == Overview::withPasskey)
                o.passkeys.push_back(PasskeySummary{QStringLiteral("pk-1"), QStringLiteral("Laptop"),
                                                    std::nullopt, std::nullopt, false});
            return o;
        };
        if (c.demo)
            rig.container->notifier(demoSessionProvider).set(true);
        if (c.acting)
            rig.viewAs(true);

        // The window owns root as its parent. Deleting a child directly is allowed in Qt, which
        // takes it off the parent's list; after that the pointer dangles, so the call below passes
        // null in its place.
        auto *root = new QWidget(&rig.window);
        root->resize(rig.window.size());
        root->show();
        if (c.rootGone)
            delete root;
        auto out = probe(
            offerPasskeySignIn(*rig.container, c.method, QPointer<QWidget>(c.rootGone ? nullptr : root)));
        if (c.answer != Answer::none) {
            ASSERT_TRUE(
                processUntil([&] { return rig.part(QStringLiteral("passkey-offer-accept")) != nullptr; }));
            // The question is still open here and the mark is already stored, so closing the app
            // without an answer uses up the offer as well.
            EXPECT_TRUE(prefs->get(kPasskeyOfferShown)) << "marked before asking";
            EXPECT_EQ(rig.text(QStringLiteral("passkey-offer-title")), "Use a passkey next time?");
            if (c.answer == Answer::accept) {
                // Lets pending layout and paint events run, so that the picture shows the finished
                // question.
                drainEvents();
                snapshot(&rig.window, QStringLiteral("passkey-offer"));
                ASSERT_TRUE(rig.tap(QStringLiteral("passkey-offer-accept")));
                // The enrolment starts at the passkey, with Cancel to leave.
                ASSERT_TRUE(
                    processUntil([&] { return rig.part(QStringLiteral("enrollment-cancel")) != nullptr; }));
                // The offer's task stays open while the enrolment runs and ends once that is
                // cancelled. The result is still true, so it tells that the user was asked, not
                // that a passkey was made.
                EXPECT_FALSE(out->done) << "waits for the flow";
                ASSERT_TRUE(rig.tap(QStringLiteral("enrollment-cancel")));
            } else {
                ASSERT_TRUE(rig.tap(QStringLiteral("passkey-offer-cancel")));
            }
        }
        ASSERT_TRUE(processUntil([&] { return out->done; }));
        ASSERT_FALSE(out->failed()) << out->errorText();
        EXPECT_EQ(*out->value, c.result);
        // Asking contains first makes a missing key count as unmarked, whatever default get would
        // give.
        EXPECT_EQ(prefs->contains(kPasskeyOfferShown) && prefs->get(kPasskeyOfferShown), c.marked);
        // The provider has to agree with the stored value, also where the mark was written during
        // the offer.
        EXPECT_EQ(rig.container->read(passkeyOfferShownProvider), c.marked);
        EXPECT_EQ(rig.client->gets, c.reads);
        EXPECT_EQ(reports->contexts, c.reports);
        if (c.answer == Answer::none) {
            EXPECT_EQ(rig.part(QStringLiteral("passkey-offer-title")), nullptr) << "nothing shown";
        }
        // The reporter is set outside the rig's container and would outlive this case, so it is
        // taken out again.
        setErrorReporter(nullptr);
    }
}

// Three offers share one rig and one preferences file. The first read fails and is reported, the
// second offer reads, asks and marks, and the third stops at the mark. That makes two reads and
// one report, not three reads.
TEST(PasskeyOffer, AfterAMarkItIsNotOfferedAgainAndAFailedReadTriesAgain)
{
    QTemporaryDir dir;
    auto prefs = std::make_shared<Preferences>(dir.filePath(QStringLiteral("prefs.ini")));
    auto reports = std::make_shared<OfferReports>();
    setErrorReporter(reports);
    SecurityRig rig;
    rig.start("admin@demo.vorantis.test", {sharedPreferencesProvider.overrideWithValue(prefs)});
    // Captured by reference below, so that flipping it changes the answer to the next read.
    bool fail = true;
    rig.client->onGet = [&fail]() -> SecurityOverview {
        if (fail)
            throw StepUpException::unexpectedAnswer();
        return SecurityOverview{};
    };
    // Makes one offer and declines it if a question appears. It waits for either the end or the
    // question, because two of the three calls show nothing and would otherwise hang on the
    // button. A task that failed counts as false.
    const auto offer = [&] {
        auto out =
            probe(offerPasskeySignIn(*rig.container, SignInMethod::password, QPointer<QWidget>(&rig.window)));
        if (processUntil([&] { return out->done || rig.part(QStringLiteral("passkey-offer-cancel")); }) &&
            !out->done)
            rig.tap(QStringLiteral("passkey-offer-cancel"));
        EXPECT_TRUE(processUntil([&] { return out->done; }));
        return out->value.value_or(false);
    };
    EXPECT_FALSE(offer());
    fail = false;
    EXPECT_TRUE(offer()) << "the next password sign-in is offered";
    EXPECT_FALSE(offer()) << "once per device";
    EXPECT_EQ(rig.client->gets, 2);
    EXPECT_EQ(reports->contexts, QStringList{"passkey offer"});
    setErrorReporter(nullptr);
}

} // namespace
} // namespace vo::test
