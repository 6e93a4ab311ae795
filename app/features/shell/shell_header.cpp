/*
 * Fills the generic header bar with live values. Listeners set up in the constructor push the site
 * name, the switch action and the freshness into the base class, while syncTimeRange creates and
 * drops the range control. Branch changes and resizes both run through resizeEvent into
 * syncToWindow, which settles the compact state before the range control. The selected preset is
 * not stored: it is worked out from the span in timeRangeProvider, so pressing a preset only
 * writes the provider and the highlight follows through a listener.
 */
#include "app/features/shell/shell_header.h"

#include "app/core/config/config_providers.h"
#include "app/core/config/freshness_clock.h"
#include "app/core/sites/site_providers.h"
#include "app/data/freshness/freshness.h"
#include "app/data/grafana/dashboard_providers.h"
#include "app/design_system/components/controls/standard_keys.h"
#include "app/design_system/components/instruments/freshness_cluster.h"
#include "app/design_system/tokens/appearance.h"
#include "app/features/alerts/alert_provider.h"
#include "app/features/sites/site_switcher.h"
#include "lib/async/spawn.h"
#include "lib/reactive/reactive.h"

namespace vo {

namespace {

constexpr double kCompactTimeRangeBelow = 760;

} // namespace

const QList<TimeRangePreset> &shellTimeRangePresets()
{
    return standardTimeRangePresets();
}

std::optional<QString> activePresetId(const TimeRange &range)
{
    // Only the difference of the two ends counts: 10:00 to 11:00 is 3,600,000 ms on whatever day
    // it lies.
    return standardPresetIdForSpan(range.to.toMSecsSinceEpoch() - range.from.toMSecsSinceEpoch());
}

bool branchShowsTimeRange(int branch)
{
    return branch == 0 || branch == 1;
}

TimeRangeControlVariant timeRangeVariantFor(double windowWidth)
{
    const SolvaneFormFactor form = formFactorFor(windowWidth);
    // The width is tested first, so a 759 px window gets the compact control even when its form
    // factor is medium.
    if (windowWidth < kCompactTimeRangeBelow || form == SolvaneFormFactor::compact)
        return TimeRangeControlVariant::compact;
    return form == SolvaneFormFactor::medium ? TimeRangeControlVariant::medium
                                             : TimeRangeControlVariant::expanded;
}

void ShellHeader::refresh(reactive::Container &container)
{
    if (const auto id = activePresetId(container.read(timeRangeProvider))) {
        // The preset is looked up again by its id because setRelative takes the duration.
        for (const TimeRangePreset &p : shellTimeRangePresets()) {
            if (p.id == *id) {
                container.notifier(timeRangeProvider).setRelative(p.duration);
                break;
            }
        }
    }
    // Reached for a custom range too, so a refresh reloads both lists even when the range stays
    // put.
    container.invalidate(alerts::activeAlertsProvider);
    container.invalidate(siteDashboardsProvider);
}

ShellHeader::ShellHeader(reactive::Container &container, int branch, QWidget *parent)
    : SolvaneHeader(parent), m_container(container), m_branch(branch)
{
    setObjectName(QStringLiteral("solvane-shell-header"));
    reactive::Container &c = container;
    reactive::listen(c, activeSiteProvider, this, [this](const std::optional<Site> &site) {
        // A site with an empty name shows its slug; no active site clears the text.
        setSiteName(!site ? QString() : site->name.isEmpty() ? site->slug : site->name);
    });
    reactive::listen(c, canSwitchSitesProvider, this, [this, &c](bool canSwitch) {
        if (!canSwitch) {
            setOnSwitchSite({});
            return;
        }
        // The callback is kept beyond this call, so it checks that the header still exists before
        // using it as the dialog's anchor. The container is held by reference and must outlive the
        // header.
        QPointer<ShellHeader> self(this);
        setOnSwitchSite([self, &c] {
            if (self)
                async::spawn(showSiteSwitcher(c, self), QStringLiteral("site-switcher"));
        });
    });
    // How fresh the data on screen is, flush right.
    auto *freshness = new FreshnessCluster;
    // The range control stands beside it: it stays put as the label changes.
    freshness->setStableWidth(true);
    freshness->setTimers(c.read(appTimersProvider));
    reactive::listen(c, freshnessClockProvider, freshness,
                     [freshness](const FreshnessClock &clock) { freshness->setNow(clock); });
    reactive::listen(c, freshnessProvider, freshness, [this, freshness](const Freshness &f) {
        freshness->setStatus(f.status, f.lastUpdated);
    });
    setStatus(freshness);
    // Runs the first layout pass by hand. The null event is handed on to the base class, here and
    // in setBranch, so the base handler must not read it.
    resizeEvent(nullptr);
}

void ShellHeader::setBranch(int branch)
{
    if (branch == m_branch)
        return;
    m_branch = branch;
    resizeEvent(nullptr);
}

void ShellHeader::resizeEvent(QResizeEvent *event)
{
    syncToWindow();
    SolvaneHeader::resizeEvent(event);
}

void ShellHeader::syncToWindow()
{
    // The setters below lay the base out again, which lands here: once per pass.
    if (m_syncing)
        return;
    m_syncing = true;
    const bool compact = formFactorOf(this) == SolvaneFormFactor::compact;
    // m_compactShown starts empty and an empty optional differs from both true and false, so the
    // first pass always calls setCompact.
    if (compact != m_compactShown) {
        m_compactShown = compact;
        setCompact(compact);
    }
    syncTimeRange();
    m_syncing = false;
}

void ShellHeader::rebuildTimeRange()
{
    // Forgetting the variant makes the comparison in syncTimeRange fail, which forces a new
    // control; on a branch without the range there is still nothing to build.
    m_variant.reset();
    syncTimeRange();
}

void ShellHeader::syncTimeRange()
{
    const QWidget *w = window();
    const double windowWidth = w ? w->width() : width();
    const bool shown = branchShowsTimeRange(m_branch);
    const std::optional<TimeRangeControlVariant> variant =
        shown ? std::optional(timeRangeVariantFor(windowWidth)) : std::nullopt;
    // The variant tells which control was built, the guarded pointer whether it still exists. A
    // control destroyed elsewhere is thus rebuilt even when the variant is unchanged.
    if (variant == m_variant && bool(m_timeRange) == shown)
        return;
    m_variant = variant;
    if (!variant) {
        m_timeRange = nullptr;
        setTrailing({});
        return;
    }
    auto *control = new TimeRangeControl(*variant);
    control->setPresets(shellTimeRangePresets());
    reactive::Container &c = m_container;
    control->setOnSelected(
        [&c](const TimeRangePreset &p) { c.notifier(timeRangeProvider).setRelative(p.duration); });
    control->setOnRefresh([&c] { refresh(c); });
    // The shell answers F5 and Ctrl+R with the same refresh.
    setAccessibleShortcut(control->findChild<QWidget *>(QStringLiteral("solvane-time-range-refresh")),
                          QStringLiteral("F5"));
    // The range is followed only while the control shows it.
    reactive::listen(c, timeRangeProvider, control,
                     [control](const TimeRange &range) { control->setActiveId(activePresetId(range)); });
    m_timeRange = control;
    setTrailing({control});
}

} // namespace vo

#include "moc_shell_header.cpp"
