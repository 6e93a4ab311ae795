// The passkey changes without the settings' sheets, against the stand-in,
// with the step-up sheet answered by the test: how the verification a change
// needs ends, and that nothing is asked of it once its owner went.

#include "app/features/security/passkey_changes.h"
#include "tests/features/security/security_fixture.h"
#include "tests/support/event_loop.h"
#include "tests/support/task_probe.h"

#include <gtest/gtest.h>

namespace vo::test {
namespace {

using ChangePhase = PasskeyChangeEnd::Phase;

TEST(PasskeyChanges, TheVerificationAChangeNeedsEndsAsTheSecondFactorAnswers)
{
    struct Case {
        const char *name;
        bool viewAs;                   // an administrator viewing as the user, actions off
        bool ownerGoes;                // the asking screen goes before the challenge arrives
        std::optional<QString> answer; // what the step-up sheet closes with: a verified challenge, or none
        ChangePhase phase;
        bool verified; // the challenge id comes back
        int sheets;    // step-up sheets shown
    };
    const std::vector<Case> cases = {
        {"verified", false, false, QStringLiteral("verified"), ChangePhase::done, true, 1},
        {"the sheet was left", false, false, std::nullopt, ChangePhase::left, false, 1},
        {"the owner went meanwhile", false, true, QStringLiteral("verified"), ChangePhase::left, false, 0},
        {"viewing as someone else: refused before any challenge", true, false, QStringLiteral("verified"),
         ChangePhase::failed, false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SecurityRig rig;
        rig.start("operator@demo.vorantis.test");
        if (c.viewAs)
            rig.viewAs(false);
        auto owner = std::make_unique<QObject>();
        int sheets = 0;
        QString asked;
        std::optional<QString> challengeId;
        const PasskeyChanges changes(
            *rig.container, owner.get(),
            [&](StepUpChallenge challenge, QString purpose) -> QCoro::Task<std::optional<StepUpResult>> {
                ++sheets;
                asked = purpose;
                challengeId = challenge.challengeId;
                if (!c.answer)
                    co_return std::nullopt;
                co_return StepUpResult{challenge.challengeId, std::nullopt};
            });
        QString purpose = QStringLiteral("Verify before adding a passkey");
        auto done = probe(changes.verify(std::move(purpose)));
        if (c.ownerGoes)
            owner.reset();
        ASSERT_TRUE(processUntil([&] { return done->done; }));
        ASSERT_TRUE(done->value);
        EXPECT_EQ(done->value->phase, c.phase);
        EXPECT_EQ(sheets, c.sheets);
        EXPECT_EQ(bool(done->value->failure), c.phase == ChangePhase::failed);
        if (c.verified) {
            ASSERT_TRUE(challengeId && !challengeId->isEmpty());
            EXPECT_EQ(done->value->stepUp, challengeId);
            EXPECT_EQ(asked, QStringLiteral("Verify before adding a passkey"));
        } else {
            EXPECT_EQ(done->value->stepUp, std::nullopt);
        }
    }
}

} // namespace
} // namespace vo::test
