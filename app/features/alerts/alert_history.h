#pragma once

// The site's alert history as the backend records it, read page by page for
// one of the timeline's preset ranges.

#include "app/features/alerts/alert_source.h"
#include "app/features/alerts/alert_timeline.h"
#include "lib/http/client.h"

#include <boost/json/value.hpp>

#include <chrono>

namespace vo::alerts {

struct HistoryPreset {
    QString id;
    QString label;
    std::chrono::seconds duration;
    bool operator==(const HistoryPreset &) const = default;
};

// "6h", "24h", "7d", "30d", "3mo", "1y", in this order.
QList<HistoryPreset> historyPresets();

// One history record as a timeline event; none for an unknown kind or a
// record without a time. Throws json::JsonError when text fields hold another type.
std::optional<AlertTimelineEvent> parseHistoryEvent(const boost::json::value &value);

// GET "/me/alerts/history" on the backend client, following "nextCursor"
// for at most maxPages pages of 200.
class OrbendAlertHistorySource final : public AlertHistorySource {
public:
    OrbendAlertHistorySource(std::shared_ptr<http::Client> http, int maxPages)
        : m_http(std::move(http)), m_maxPages(maxPages)
    {}
    QCoro::Task<AlertTimeline> history(QString slug, QDateTime from, QDateTime to) override;

private:
    std::shared_ptr<http::Client> m_http;
    int m_maxPages;
};

// The active site's history over the preset's range, keyed by preset id (an
// unknown id fails). Disposed when unwatched.
extern const reactive::FutureFamily<AlertTimeline, QString> alertHistoryProvider;

// Time for the history ranges; the process clock unless a test overrides it.
extern const reactive::Provider<async::Clock *> alertClockProvider;

} // namespace vo::alerts
