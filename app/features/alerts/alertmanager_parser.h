#pragma once

// Readers of the alert manager's v2 alert and silence lists, and the instant
// texts it and the silences the client writes use.

#include "app/features/alerts/alert.h"

#include <boost/json/value.hpp>

#include <QDateTime>
#include <QHash>

#include <optional>
#include <vector>

namespace vo::alerts {

// One alert per element, in list order. Throws json::JsonError on a shape
// error (no list, null included; an element that is no object; text where
// text belongs that is not).
std::vector<Alert> parseAlertmanagerAlerts(const boost::json::value &list);

struct ActiveSilence {
    std::optional<QString> createdBy;
    QDateTime endsAt;
    std::optional<QDateTime> startsAt;
    bool operator==(const ActiveSilence &) const = default;
};

// Silence id to silence, for the active and pending silences that have an id
// and a readable end; other elements are skipped. Throws json::JsonError when
// the answer is no list at all.
QHash<QString, ActiveSilence> parseActiveSilences(const boost::json::value &list);

// The silence of `ids` (known to `silences`) that ends last, the first on a tie.
std::optional<ActiveSilence> latestSilence(const QStringList &ids,
                                           const QHash<QString, ActiveSilence> &silences);

// A JSON integer, or a decimal integer text; none for anything else (a
// number with a fraction included).
std::optional<qint64> intFrom(const boost::json::value *value);

} // namespace vo::alerts
