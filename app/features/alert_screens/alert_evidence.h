#pragma once

// Evidence from the panel an alert names: the panel's reading, the alarm
// limit it is past and the recent course of its values, read from the
// Grafana data layer as the dashboards show it. Nothing here draws.

#include "app/data/models/data_frame.h"
#include "app/features/overview/panel_reading.h"
#include "lib/reactive/reactive.h"

#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace vo::alert_screens {

struct EvidenceSample {
    QDateTime at; // UTC
    double value = 0;
    bool operator==(const EvidenceSample &) const = default;
};

struct AlertEvidence {
    overview::PanelReading reading;
    // The alarm limit the reading is past; none unless the reading is in alarm.
    std::optional<overview::BreachInfo> breach;
    std::vector<EvidenceSample> samples; // the panel's series, in frame order
    QString panelTitle;
    std::optional<QString> dashboardTitle; // none when empty
    bool fromCache = false;
    QDateTime fetchedAt;
};
using AlertEvidencePtr = std::shared_ptr<const AlertEvidence>;

// (site slug, dashboard uid, panel id)
struct AlertEvidenceKey {
    QString siteSlug;
    QString dashboardUid;
    qint64 panelId = 0;
    bool operator==(const AlertEvidenceKey &) const = default;
};
size_t qHash(const AlertEvidenceKey &key, size_t seed = 0);
// "alertEvidenceProvider(north-works, north-works-overview, 2)"
QString describe(const AlertEvidenceKey &key);

// The time series of the frames: the first frame with a field that is not a
// time field (whatever its type) gives the values, its first time field the
// times; pairs where either is not a finite number are skipped.
std::vector<EvidenceSample> evidenceSamples(const std::vector<DataFrame> &frames);

// The evidence of one panel, or none while the dashboard or the panel's data
// have no value yet, when the dashboard has no such panel or when its reading
// cannot be resolved. Watches only the values of both reads, so a failed
// refresh keeps the evidence of the last data.
AlertEvidencePtr alertEvidence(reactive::Ref &ref, const QString &siteSlug, const QString &dashboardUid,
                               qint64 panelId);

// Disposed when no alert row watches it.
extern const reactive::Family<AlertEvidencePtr, AlertEvidenceKey> alertEvidenceProvider;

} // namespace vo::alert_screens
