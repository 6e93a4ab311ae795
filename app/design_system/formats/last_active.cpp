/*
 * Words a person's last activity for lists, screen readers and detail views, and picks the
 * avatar's presence state. lastActiveLabel() makes the core wording, and rowTextOf() and
 * spokenOf() put it into a phrase, so the variants agree on the same instant. Under a day the
 * wording follows elapsed time and needs no zone; from then on it follows calendar dates in the
 * given zone.
 */
#include "app/design_system/formats/last_active.h"

#include "app/design_system/components/controls/solvane_avatar.h"

#include <QDate>
#include <QTime>

namespace vo {

const QDateTime kActivityTrackedSince(QDate(2026, 10, 12), QTime(0, 0), QTimeZone::utc());

namespace {

constexpr qint64 kMinute = 60;
constexpr qint64 kHour = 3600;
constexpr qint64 kDay = 86400;
// In milliseconds, unlike the constants above, because it is compared with msecsTo() directly.
constexpr qint64 kPresenceWindowMs = 10 * 60 * 1000;

using F = SolvaneFormats;

QString trackedSince(bool withYear)
{
    // Read in UTC on purpose: it is a fixed date, not a moment of the viewer's day.
    const QDate d = kActivityTrackedSince.toTimeZone(QTimeZone::utc()).date();
    return withYear ? F::monthDay(d) + QStringLiteral(", ") + QString::number(d.year()) : F::monthDay(d);
}

QString unrecorded(bool neverSignedIn, bool withYear)
{
    return neverSignedIn ? QStringLiteral("Never") : QStringLiteral("Before ") + trackedSince(withYear);
}

// Lowers the first letter of labels that can follow other words.
QString mid(const QString &label)
{
    // Month names and numbers keep their form: "Just now" turns into "just now", but "Mar 4"
    // stays.
    if (label.startsWith(QLatin1String("Just")) || label.startsWith(QLatin1String("Yesterday")))
        return label.left(1).toLower() + label.mid(1);
    return label;
}

} // namespace

QString lastActiveLabel(const OptionalInstant &at, const QDateTime &now, bool neverSignedIn, const QTimeZone &zone)
{
    if (!at)
        return unrecorded(neverSignedIn, false);
    const qint64 s = at->msecsTo(now) / 1000; // whole seconds, truncated toward zero
    // An instant later than now gives a negative age and also reads "Just now". Larger units round
    // down, so 119 seconds is "1m ago".
    if (s < kMinute)
        return QStringLiteral("Just now");
    if (s < kHour)
        return QString::number(s / kMinute) + QStringLiteral("m ago");
    if (s < kDay)
        return QString::number(s / kHour) + QStringLiteral("h ago");
    const QDateTime atLocal = at->toTimeZone(zone);
    const QDate nowDate = now.toTimeZone(zone).date();
    // Only ages of 24 hours or more get here. For someone seen yesterday at 2:05 PM, the label at
    // 1 PM today is still "22h ago" and at 3 PM it is "Yesterday 2:05 PM".
    if (atLocal.date() == nowDate.addDays(-1))
        return QStringLiteral("Yesterday ") + SolvaneFormats::wallClockFields(atLocal);
    QString text = F::monthDay(atLocal.date());
    if (atLocal.date().year() != nowDate.year())
        text += QStringLiteral(", ") + QString::number(atLocal.date().year());
    return text;
}

namespace {

QString rowTextOf(const QString &label, const OptionalInstant &at, const QDateTime &now)
{
    // Uses the same truncated seconds as the label, so the prefix goes with exactly the labels
    // that tell an age: 86399 seconds has it, 86400 doesn't.
    if (at && at->msecsTo(now) / 1000 <= kDay - 1)
        return QStringLiteral("Active ") + mid(label);
    return label;
}

QString spokenOf(const QString &label, const OptionalInstant &at, bool neverSignedIn)
{
    if (at)
        return QStringLiteral("last active ") + mid(label);
    if (neverSignedIn)
        return QStringLiteral("never active");
    return QStringLiteral("not active since ") + trackedSince(false);
}

} // namespace

QString lastActiveRowText(const OptionalInstant &at, const QDateTime &now, bool neverSignedIn, const QTimeZone &zone)
{
    return rowTextOf(lastActiveLabel(at, now, neverSignedIn, zone), at, now);
}

QString lastActiveSpoken(const OptionalInstant &at, const QDateTime &now, bool neverSignedIn, const QTimeZone &zone)
{
    // spokenOf() reads the label only when there is an instant, so none is worked out otherwise.
    return spokenOf(at ? lastActiveLabel(at, now, neverSignedIn, zone) : QString(), at, neverSignedIn);
}

LastActiveWords lastActiveWords(const OptionalInstant &at, const QDateTime &now, bool neverSignedIn,
                                const QTimeZone &zone)
{
    const QString label = lastActiveLabel(at, now, neverSignedIn, zone);
    return {rowTextOf(label, at, now), spokenOf(label, at, neverSignedIn)};
}

QString lastActiveAbsolute(const OptionalInstant &at, const QDateTime &now, bool neverSignedIn, const QTimeZone &zone)
{
    Q_UNUSED(now);
    if (!at)
        return unrecorded(neverSignedIn, true);
    const QDateTime local = at->toTimeZone(zone);
    return F::monthDay(local.date()) + QStringLiteral(", ") + QString::number(local.date().year()) +
           SolvaneFormats::separator() + SolvaneFormats::wallClockFields(local);
}

AvatarPresence avatarPresenceFor(bool enabled, const OptionalInstant &lastSeen, const QDateTime &now,
                                 AccountState state)
{
    // This test comes first so that a disabled account shows as inactive even if it was seen a
    // minute ago or never.
    if (!enabled || state == AccountState::disabled)
        return AvatarPresence::inactive;
    if (state == AccountState::unknown || !lastSeen)
        return AvatarPresence::none;
    // An age of exactly ten minutes still counts as active, and so does an instant later than now,
    // whose difference is negative.
    return lastSeen->msecsTo(now) > kPresenceWindowMs ? AvatarPresence::none : AvatarPresence::active;
}

} // namespace vo
