#pragma once

// A site's snapshot by e-mail address, and what it says of one member: on
// call now and reachable, on call but unreachable, off duty, or unknown (the
// snapshot does not know the address, failed, or is not there yet).

#include "app/features/team/oncall_client.h"

#include <QDateTime>
#include <QHash>
#include <QString>

#include <chrono>
#include <optional>

namespace vo {

enum class MemberOnCallState { unknown, offDuty, onCall, onCallUnreachable };

struct MemberOnCall {
    MemberOnCallState state = MemberOnCallState::unknown;
    std::optional<bool> reachable;
    QStringList channels;
    std::optional<QDateTime> asOf;
    bool demoAccount = false;
    bool operator==(const MemberOnCall &) const = default;
};

// The people of a snapshot by normalised e-mail address. Two records of one
// address merge: on call or reachable when either is, the channels of both
// (the first's first), the first's push state unless it has none, and a demo
// account only when both are.
struct OnCallIndex {
    QHash<QString, OnCallPerson> byEmail;
    std::optional<OnCallSnapshot> snapshot;

    // The empty index for none or an unknown snapshot.
    static OnCallIndex of(const std::optional<OnCallSnapshot> &snapshot);
    MemberOnCall forEmail(const QString &email) const;
    MemberOnCall forEmail(const boost::json::value *email) const;
    bool operator==(const OnCallIndex &) const = default;
};

// How old the snapshot is at now: none without asOf, never negative.
std::optional<std::chrono::milliseconds> onCallSnapshotAge(const std::optional<QDateTime> &asOf,
                                                           const QDateTime &now);

} // namespace vo
