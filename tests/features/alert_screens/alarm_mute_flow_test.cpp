// What a mute or un-mute whose answer was lost tells the user, from the
// user's mutes read back.

#include "app/features/alert_screens/alarm_mute_flow.h"

#include <gtest/gtest.h>

namespace vo::alert_screens {
namespace {

TEST(MuteReadBack, TheMutesReadBackSayWhatBecameOfTheWrite)
{
    struct Case {
        const char *name;
        std::optional<QSet<QString>> mutes;
        QStringList keys;
        bool muting;
        // A reference, so that the check below can compare which constant was chosen; a copy kept
        // here would have its own address and no case could pass.
        const QString &words;
    };
    const QString rule = QStringLiteral("rule:HighLevel");
    const QString equipment = QStringLiteral("equipment:tank-2");
    // When both keys were to be lifted, an empty set means done and both still present means not
    // done. With only the equipment left, one of the two went, so the answer stays open, as it
    // does when nothing could be read.
    const std::vector<Case> cases = {
        {"unreadable, muting", std::nullopt, {rule}, true, kMuteMayHave},
        {"unreadable, lifting", std::nullopt, {rule, equipment}, false, kMuteMayHave},
        {"the mute is held", QSet<QString>{rule, equipment}, {rule}, true, kMuteDoneAfterAll},
        {"the mute is not held", QSet<QString>{equipment}, {rule}, true, kMuteNotDone},
        {"every mute lifted", QSet<QString>{}, {rule, equipment}, false, kUnmuteDoneAfterAll},
        {"none lifted", QSet<QString>{rule, equipment}, {rule, equipment}, false, kMuteNotDone},
        {"lifted halfway", QSet<QString>{equipment}, {rule, equipment}, false, kMuteMayHave},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(&muteReadBackWords(c.mutes, c.keys, c.muting), &c.words);
    }
}

} // namespace
} // namespace vo::alert_screens
