/*
 * Settles a write whose answer was lost by comparing the document shown before it with the one
 * read afterwards, and words the outcome for the user. notifyReadBackOf picks its test by the kind
 * of write and answers done, notDone or cannotTell; the two text functions share phraseOf, so both
 * name the write the same way. Nothing is sent or kept here, so the verdict is only as good as the
 * `after` document, which must be read after the write.
 */
#include "app/features/notify/notify_write.h"

#include <algorithm>

namespace vo {

namespace {

using Kind = NotifyWrite::Kind;
using Verdict = NotifyReadBack::Verdict;

// The pointer aims into `document.methods`: it holds only while that document lives and its list
// is unchanged. Null when no method has the id.
const NotifyMethod *methodIn(const NotifySelf &document, const QString &id)
{
    for (const NotifyMethod &m : document.methods)
        if (m.id == id)
            return &m;
    return nullptr;
}

NotifyReadBack doneWith(const NotifyMethod &method)
{
    return {Verdict::done, method};
}

NotifyReadBack verdictOnly(Verdict verdict)
{
    return {verdict, std::nullopt};
}

// The methods on the channel under the name typed that were not there before.
NotifyReadBack addedMethod(const NotifyWrite &write, const std::optional<NotifySelf> &before,
                           const NotifySelf &after)
{
    // Only the typed name is trimmed; the document's label is compared as it stands, so a
    // difference in case counts as no match.
    const QString label = write.label.trimmed();
    std::vector<const NotifyMethod *> added;
    // An id already in `before` rules a match out: with two methods named "Cell", one of them
    // listed before, only the other counts. Without a `before`, every match counts.
    for (const NotifyMethod &m : after.methods)
        if (m.channel == write.channel && m.label == label && (!before || !methodIn(*before, m.id)))
            added.push_back(&m);
    if (added.empty())
        return verdictOnly(Verdict::notDone);
    // Either of several new matches could be this write's, so none is picked.
    if (added.size() > 1)
        return verdictOnly(Verdict::cannotTell);
    return doneWith(*added.front());
}

// Sorting comes first because std::unique drops only neighbouring equals: {15, 0, 15} becomes {0,
// 15}, the ascending form the document's own minutes have.
std::vector<qint64> ascendingOnce(std::vector<qint64> minutes)
{
    std::sort(minutes.begin(), minutes.end());
    minutes.erase(std::unique(minutes.begin(), minutes.end()), minutes.end());
    return minutes;
}

QString methodName(const NotifyWrite &write, const std::optional<NotifySelf> &before)
{
    // A method being added has no id to look up, so the typed name stands for it. The other kinds
    // take the name from `before`, which for a rename is the old one.
    if (write.kind == Kind::addMethod)
        return write.label.trimmed();
    if (before)
        if (const NotifyMethod *m = methodIn(*before, write.methodId)) {
            if (!m->label.isEmpty())
                return m->label;
            if (!m->display.isEmpty())
                return m->display;
        }
    return QStringLiteral("This contact method");
}

// What the write is about, and what it did to it: "Cell" and "removed".
struct Phrase {
    QString subject;
    QString verb;
};

Phrase phraseOf(const NotifyWrite &write, const std::optional<NotifySelf> &before)
{
    const QString name = methodName(write, before);
    switch (write.kind) {
    case Kind::deleteMethod:
        return {name, QStringLiteral("removed")};
    case Kind::addMethod:
        return {name, QStringLiteral("added")};
    case Kind::verify:
        return {QStringLiteral("Your code"), QStringLiteral("checked")};
    case Kind::resend:
        return {QStringLiteral("A new code"), QStringLiteral("sent")};
    case Kind::setPush:
        return {QStringLiteral("Push to this app"),
                write.on ? QStringLiteral("turned on") : QStringLiteral("turned off")};
    // These three share the sentence after the switch: for a method labelled "Cell", "Your change
    // to Cell" and "saved".
    case Kind::setRules:
    case Kind::rename:
    case Kind::setStatusUpdates:
        break;
    }
    return {QStringLiteral("Your change to ") + name, QStringLiteral("saved")};
}

} // namespace

NotifyReadBack notifyReadBackOf(const NotifyWrite &write, const std::optional<NotifySelf> &before,
                                const NotifySelf &after)
{
    // An unknown document lists no methods, so without this exit a delete would pass for done.
    if (after.unknown)
        return verdictOnly(Verdict::cannotTell);
    if (write.kind == Kind::addMethod)
        return addedMethod(write, before, after);
    if (write.kind == Kind::setPush) {
        // A switch the document does not mention is not the same as one that is off.
        if (!after.pushEnabled)
            return verdictOnly(Verdict::cannotTell);
        if (*after.pushEnabled != write.on)
            return verdictOnly(Verdict::notDone);
        for (const NotifyMethod &m : after.methods)
            if (m.managed)
                return doneWith(m);
        return verdictOnly(Verdict::done);
    }
    const NotifyMethod *now = methodIn(after, write.methodId);
    // Must come before the missing-method exit below: for a delete, a missing method is the
    // success.
    if (write.kind == Kind::deleteMethod)
        return verdictOnly(now ? Verdict::notDone : Verdict::done);
    // The method went meanwhile: what the write did to it no longer shows.
    if (!now)
        return verdictOnly(Verdict::cannotTell);
    switch (write.kind) {
    case Kind::verify:
        switch (now->state) {
        case NotifyMethodState::live:
        case NotifyMethodState::silent:
            return doneWith(*now);
        case NotifyMethodState::unverified:
        case NotifyMethodState::stopped:
            return verdictOnly(Verdict::notDone);
        case NotifyMethodState::unknown:
            break;
        }
        return verdictOnly(Verdict::cannotTell);
    case Kind::resend: {
        // A new code moves the cool-down on; the same code sent again may not.
        const NotifyMethod *was = before ? methodIn(*before, write.methodId) : nullptr;
        // A cool-down moved from 10:00 to 10:05, or one where there was none, shows a new code. An
        // equal or earlier one proves nothing, so a resend never gets notDone.
        if (was && now->cooldownEndsAt &&
            (!was->cooldownEndsAt || *now->cooldownEndsAt > *was->cooldownEndsAt))
            return doneWith(*now);
        return verdictOnly(Verdict::cannotTell);
    }
    case Kind::setRules:
        return now->firesAfterMinutes == ascendingOnce(write.minutes) ? doneWith(*now)
                                                                      : verdictOnly(Verdict::notDone);
    case Kind::rename:
        return now->label == write.label.trimmed() ? doneWith(*now) : verdictOnly(Verdict::notDone);
    case Kind::setStatusUpdates:
        return now->statusUpdates == write.on ? doneWith(*now) : verdictOnly(Verdict::notDone);
    // These kinds returned above and are listed so that the switch names every kind.
    case Kind::addMethod:
    case Kind::deleteMethod:
    case Kind::setPush:
        break;
    }
    return verdictOnly(Verdict::cannotTell);
}

QString notifyNotDoneText(const NotifyWrite &write, const std::optional<NotifySelf> &before)
{
    const Phrase p = phraseOf(write, before);
    return p.subject + QStringLiteral(" was not ") + p.verb +
           QStringLiteral(": no answer came back, and nothing changed. Try again.");
}

QString notifyUnconfirmedText(const NotifyWrite &write, const std::optional<NotifySelf> &before,
                              bool listReadAgain)
{
    // The verb also fits "may have been", so one phrase serves both texts.
    const Phrase p = phraseOf(write, before);
    const QString head = p.subject + QStringLiteral(" may have been ") + p.verb;
    if (listReadAgain)
        return head + QStringLiteral(", but no answer came back. The list here is as the server has it now.");
    return head + QStringLiteral(", but no answer came back and the list could not be read again. Reload "
                                 "this screen before trying again.");
}

QString notifyServerFaultText()
{
    return QStringLiteral("The server had a problem and could not do this. Try again in a moment.");
}

} // namespace vo
