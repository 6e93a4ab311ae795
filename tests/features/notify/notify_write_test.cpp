// What the document read again after a lost answer says of each write.

#include "app/features/notify/notify_write.h"

#include <gtest/gtest.h>

namespace vo::test {
namespace notify_write {

using Kind = NotifyWrite::Kind;
using Verdict = NotifyReadBack::Verdict;

// Channel and destination are the same for each method built here, so two of them differ just by
// id, label and state, plus whatever the test changes afterwards.
NotifyMethod method(const char *id, const char *label, NotifyMethodState state = NotifyMethodState::live)
{
    NotifyMethod m;
    m.id = QString::fromLatin1(id);
    m.channel = QStringLiteral("sms");
    m.label = QString::fromLatin1(label);
    m.display = QStringLiteral("+44 7700 900123");
    m.state = state;
    return m;
}

// Push defaults to on, so the cases about methods need not mention it. Passing nullopt gives a
// document that does not say.
NotifySelf documentOf(std::vector<NotifyMethod> methods, std::optional<bool> push = true)
{
    NotifySelf d;
    d.pushEnabled = push;
    d.methods = std::move(methods);
    return d;
}

// The default id is that of the cell method below, which most of the writes address.
NotifyWrite about(Kind kind, const char *id = "m1")
{
    NotifyWrite w;
    w.kind = kind;
    w.methodId = QString::fromLatin1(id);
    return w;
}

// Each case pairs a write with the document before it and the one read afterwards. The verdict has
// to come from these alone, as the answer to the write itself was lost.
TEST(NotifyReadBack, EachWriteIsJudgedByWhatTheDocumentNowHolds)
{
    const QDateTime t0 = QDateTime(QDate(2026, 12, 16), QTime(10, 0), Qt::UTC);
    NotifyMethod cell = method("m1", "Cell");
    // The timing is in the sorted form a document holds, which the setRules cases compare against.
    cell.firesAfterMinutes = {0, 5};
    cell.cooldownEndsAt = t0;
    NotifyMethod cellLater = cell;
    // A cool-down that ends a minute later is the sign that a new code went out. An unchanged one
    // proves nothing either way, so resend then gives cannotTell and not notDone.
    cellLater.cooldownEndsAt = t0.addSecs(60);
    NotifyMethod renamed = cell;
    renamed.label = QStringLiteral("Mobile");
    NotifyMethod updates = cell;
    updates.statusUpdates = true;
    // The two spares differ by id alone. With both of them new, nothing says which one the write
    // made.
    NotifyMethod spare = method("m9", "Spare", NotifyMethodState::unverified);
    NotifyMethod spareTwin = method("m10", "Spare", NotifyMethodState::unverified);
    NotifyMethod push = method("p", "Vorantis app");
    // The managed flag marks this as the push route, which a successful setPush hands back as its
    // method.
    push.managed = true;

    // An add has no method id to look up. The new method is found as one that was not there
    // before, on the same channel and under the trimmed label, so " Spare " matches "Spare".
    NotifyWrite add;
    add.kind = Kind::addMethod;
    add.channel = QStringLiteral("sms");
    add.label = QStringLiteral(" Spare ");
    NotifyWrite rules = about(Kind::setRules);
    // Sorted and without repeats, {5, 0, 5} becomes {0, 5}, which equals the timing of the cell
    // method. The write therefore counts as done although the lists differ as typed.
    rules.minutes = {5, 0, 5};
    NotifyWrite otherRules = about(Kind::setRules);
    otherRules.minutes = {15};
    NotifyWrite rename = about(Kind::rename);
    // The trailing space has to be trimmed before comparing, or a rename that succeeded would read
    // as not done.
    rename.label = QStringLiteral("Mobile ");
    NotifyWrite statusOn = about(Kind::setStatusUpdates);
    statusOn.on = true;
    NotifyWrite pushOn;
    pushOn.kind = Kind::setPush;
    pushOn.on = true;
    NotifyWrite pushOff = pushOn;
    pushOff.on = false;

    // The cell method is the one method known beforehand, so a spare in the later document is new
    // unless a case puts it in both.
    const NotifySelf before = documentOf({cell});
    struct Case {
        const char *name;
        NotifyWrite write;
        std::optional<NotifySelf> before;
        NotifySelf after;
        NotifyReadBack expected;
    };
    // A done verdict carries the method as the later document holds it, apart from a deletion,
    // which has none left to carry. The other two verdicts carry no method. A vanished method
    // means done for a deletion but cannotTell for a verification, since its absence says nothing
    // about the code.
    const std::vector<Case> cases{
        {"a removed method is gone", about(Kind::deleteMethod), before, documentOf({}), {Verdict::done, {}}},
        {"a method still listed was not removed",
         about(Kind::deleteMethod),
         before,
         documentOf({cell}),
         {Verdict::notDone, {}}},
        {"an unknown document tells nothing",
         about(Kind::deleteMethod),
         before,
         NotifySelf::unknownDocument(),
         {Verdict::cannotTell, {}}},
        {"the one new method on the channel under the name typed",
         add,
         before,
         documentOf({cell, spare}),
         {Verdict::done, spare}},
        {"no new method", add, before, documentOf({cell}), {Verdict::notDone, {}}},
        {"a method of that name that was there before is not the new one",
         add,
         documentOf({cell, spare}),
         documentOf({cell, spare}),
         {Verdict::notDone, {}}},
        {"two new ones of that name",
         add,
         before,
         documentOf({cell, spare, spareTwin}),
         {Verdict::cannotTell, {}}},
        {"a checked code leaves the method live",
         about(Kind::verify),
         before,
         documentOf({cell}),
         {Verdict::done, cell}},
        {"still waiting for its code",
         about(Kind::verify),
         before,
         documentOf({method("m1", "Cell", NotifyMethodState::unverified)}),
         {Verdict::notDone, {}}},
        {"a method gone meanwhile", about(Kind::verify), before, documentOf({}), {Verdict::cannotTell, {}}},
        {"a new code moves the cool-down on",
         about(Kind::resend),
         before,
         documentOf({cellLater}),
         {Verdict::done, cellLater}},
        {"the same code again may leave it",
         about(Kind::resend),
         before,
         documentOf({cell}),
         {Verdict::cannotTell, {}}},
        {"the timing asked for, in order and once each",
         rules,
         before,
         documentOf({cell}),
         {Verdict::done, cell}},
        {"another timing", otherRules, before, documentOf({cell}), {Verdict::notDone, {}}},
        {"the new name, trimmed", rename, before, documentOf({renamed}), {Verdict::done, renamed}},
        {"the old name", rename, before, documentOf({cell}), {Verdict::notDone, {}}},
        {"status updates on", statusOn, before, documentOf({updates}), {Verdict::done, updates}},
        {"status updates still off", statusOn, before, documentOf({cell}), {Verdict::notDone, {}}},
        {"push on, with its route", pushOn, before, documentOf({cell, push}, true), {Verdict::done, push}},
        {"push still on", pushOff, before, documentOf({cell, push}, true), {Verdict::notDone, {}}},
        {"push not said", pushOn, before, documentOf({cell}, std::nullopt), {Verdict::cannotTell, {}}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(notifyReadBackOf(c.write, c.before, c.after), c.expected) << c.name;
}

} // namespace notify_write
} // namespace vo::test
