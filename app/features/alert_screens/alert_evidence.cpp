/*
 * Gathers what a panel can show about an alert by watching the dashboard first and the panel's
 * data second, then resolving a reading from the two. Each step that finds nothing ends with a
 * null pointer, so a non-null result always carries a resolved reading. The samples come from the
 * same frames as the reading. The provider at the end keys this work by site, dashboard and panel.
 */
#include "app/features/alert_screens/alert_evidence.h"

#include "app/data/grafana/dashboard_providers.h"
#include "app/data/grafana/panel_data.h"
#include "app/data/grafana/time_range.h"
#include "app/features/dashboard_viewer/grafana_theme_provider.h"

#include <cmath>

namespace vo::alert_screens {

// Hashes the same three fields that equality compares, so equal keys always share a hash.
size_t qHash(const AlertEvidenceKey &key, size_t seed)
{
    return qHashMulti(seed, key.siteSlug, key.dashboardUid, key.panelId);
}

// The panel id goes in by a second call because the overload that fills several markers at once
// takes strings only.
QString describe(const AlertEvidenceKey &key)
{
    return QStringLiteral("alertEvidenceProvider(%1, %2, %3)")
        .arg(key.siteSlug, key.dashboardUid)
        .arg(key.panelId);
}

std::vector<EvidenceSample> evidenceSamples(const std::vector<DataFrame> &frames)
{
    std::vector<EvidenceSample> out;
    for (const DataFrame &frame : frames) {
        const Field *values = nullptr;
        for (const Field &f : frame.fields)
            if (f.type != FieldType::time) {
                values = &f;
                break;
            }
        // A frame with nothing but time fields, or with no fields, is passed over and the next one
        // is tried.
        if (!values)
            continue;
        // This frame holds the series; its own time field or nothing.
        const Field *times = nullptr;
        for (const Field &f : frame.fields)
            if (f.type == FieldType::time) {
                times = &f;
                break;
            }
        if (!times)
            return out;
        // The two columns may differ in length: 5 times and 3 values give 3 pairs.
        const std::size_t n = std::min(times->values.size(), values->values.size());
        out.reserve(n);
        for (std::size_t i = 0; i < n; ++i) {
            // A bad entry drops its whole pair, so the remaining values stay with their own times.
            if (!times->values.isNumber(i) || !values->values.isNumber(i))
                continue;
            // A time no instant can hold is skipped, not converted.
            const std::optional<qint64> t = times->values.toInt64(i);
            const double v = values->values.toDouble(i);
            if (!t || !std::isfinite(v))
                continue;
            const QDateTime at = QDateTime::fromMSecsSinceEpoch(*t, Qt::UTC);
            if (!at.isValid())
                continue;
            out.push_back({at, v});
        }
        // Ends at the first frame that has values, even when none of its pairs were usable, so two
        // series are never mixed.
        return out;
    }
    return out;
}

AlertEvidencePtr alertEvidence(reactive::Ref &ref, const QString &siteSlug, const QString &dashboardUid,
                               qint64 panelId)
{
    // Values only: loading and error transitions that keep a value change nothing here.
    const std::optional<CachedData<Dashboard>> dashboard =
        ref.watch(dashboardProvider(DashboardKey{siteSlug, dashboardUid})
                      .select([](const reactive::AsyncValue<CachedData<Dashboard>> &v) {
                          // Copies the value out of the pointer, so that the selection does not
                          // depend on the state object it was read from.
                          return v.valueOrNull() ? std::optional(*v.valueOrNull()) : std::nullopt;
                      }));
    if (!dashboard)
        return nullptr;
    // The panel's data is watched only from here on, once the dashboard is known to hold that
    // panel.
    const std::optional<Panel> panel = findRenderablePanel(dashboard->value, panelId);
    if (!panel)
        return nullptr;
    const std::optional<PanelFrames> data =
        ref.watch(panelDataProvider(PanelKey{siteSlug, dashboardUid, panelId})
                      .select([](const reactive::AsyncValue<PanelFrames> &v) {
                          return v.valueOrNull() ? std::optional(*v.valueOrNull()) : std::nullopt;
                      }));
    if (!data)
        return nullptr;
    std::optional<overview::PanelReading> reading =
        overview::resolvePanelReading(data->value, *panel, ref.watch(grafanaThemeProvider));
    if (!reading)
        return nullptr;
    auto evidence = std::make_shared<AlertEvidence>();
    // The breach must be worked out first, because the next line moves the reading away.
    evidence->breach = overview::breachInfoFor(*reading);
    evidence->reading = std::move(*reading);
    evidence->samples = evidenceSamples(data->value);
    evidence->panelTitle = panel->title;
    if (!dashboard->value.title.isEmpty())
        evidence->dashboardTitle = dashboard->value.title;
    // Both come from the panel's data and not from the dashboard, so the age is that of the values
    // shown.
    evidence->fromCache = data->fromCache;
    evidence->fetchedAt = data->fetchedAt;
    return evidence;
}

const reactive::Family<AlertEvidencePtr, AlertEvidenceKey>
    alertEvidenceProvider(QStringLiteral("alertEvidenceProvider"),
                          [](reactive::Ref &ref, const AlertEvidenceKey &key) {
                              return alertEvidence(ref, key.siteSlug, key.dashboardUid, key.panelId);
                          });

} // namespace vo::alert_screens
