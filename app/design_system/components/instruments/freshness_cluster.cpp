/*
 * Shows the connection mark beside a short text on how old the data is, and keeps that age moving
 * while the status is live or delayed. setStatus, setNow and the periodic timer all lead to
 * refresh, which reads the clock once, stores the labels and then brings the accessible name,
 * timer, layout and painting up to date. The size hints and shownLabel work from those stored
 * labels, so they agree on one age. The wording and the choice between full and tight form sit in
 * free functions that need no widget.
 */
#include "app/design_system/components/instruments/freshness_cluster.h"

#include "app/design_system/components/controls/solvane_accessible.h"
#include "app/design_system/components/instruments/connection_indicator.h"
#include "app/design_system/components/paint/solvane_paint.h"
#include "app/design_system/formats/solvane_formats.h"
#include "app/design_system/theme/text_scale.h"
#include "app/design_system/theme/ui_context.h"
#include "lib/async/clock.h"

#include <QAccessible>
#include <QPaintEvent>
#include <QPainter>

#include <cmath>
#include <vector>

namespace vo {

namespace {

constexpr double kGap = 6;

// Every label the cluster can show, in their widest forms: two-digit ages of
// each unit and two-digit hours of the clock.
const std::vector<FreshnessLabels> &everyFreshnessLabel()
{
    // Built once, with 5 statuses of 6 entries each. Just the texts are kept; widths are measured
    // at each use, because the font and text scale can change.
    static const std::vector<FreshnessLabels> labels = [] {
        std::vector<FreshnessLabels> out;
        const QDateTime now(QDate(2026, 1, 1), QTime(12, 59));
        const ConnectionStatus statuses[] = {ConnectionStatus::live, ConnectionStatus::delayed,
                                             ConnectionStatus::offline, ConnectionStatus::stale,
                                             ConnectionStatus::loading};
        for (const ConnectionStatus status : statuses) {
            out.push_back(freshnessLabelsFor(status, std::nullopt, now));
            for (const qint64 agoSecs : {59LL, 59LL * 60, 23LL * 3600, 99LL * 86400})
                out.push_back(freshnessLabelsFor(status, now.addSecs(-agoSecs), now));
            // Adds a clock time just after midnight, whose text can differ in width from the
            // midday ones.
            out.push_back(freshnessLabelsFor(status, QDateTime(QDate(2026, 1, 1), QTime(0, 59)), now));
        }
        return out;
    }();
    return labels;
}

} // namespace

FreshnessLabels freshnessLabelsFor(ConnectionStatus status, const std::optional<QDateTime> &lastUpdated,
                                   const QDateTime &now)
{
    switch (status) {
    case ConnectionStatus::live: {
        if (!lastUpdated)
            return {QStringLiteral("Live"), std::nullopt};
        const QString age = SolvaneFormats::relativeAgo(std::chrono::milliseconds(lastUpdated->msecsTo(now)));
        // The tight form of live is the bare age. Delayed and cached keep their word instead,
        // since an age alone would read as live data.
        return {QStringLiteral("Live \u00B7 ") + age, age};
    }
    case ConnectionStatus::delayed:
        // Reads are failing: how old the view is matters more the longer it lasts.
        if (!lastUpdated)
            return {QStringLiteral("Delayed"), std::nullopt};
        return {QStringLiteral("Delayed \u00B7 ") +
                    SolvaneFormats::relativeAgo(std::chrono::milliseconds(lastUpdated->msecsTo(now))),
                QStringLiteral("Delayed")};
    case ConnectionStatus::stale:
        if (!lastUpdated)
            return {QStringLiteral("Cached"), std::nullopt};
        return {QStringLiteral("Cached \u00B7 ") + SolvaneFormats::clockTime(*lastUpdated),
                QStringLiteral("Cached")};
    case ConnectionStatus::offline:
        return {QStringLiteral("Offline"), std::nullopt};
    case ConnectionStatus::loading:
        return {QStringLiteral("Loading\u2026"), std::nullopt};
    }
    return {};
}

FreshnessLabelForm freshnessLabelFormFor(double fullWidth, bool hasTight, double available)
{
    // With 90 px free, a full label of 120 gives way to the tight one; without a tight form it
    // stays full and is cut when painted.
    return fullWidth <= available || !hasTight ? FreshnessLabelForm::full : FreshnessLabelForm::tight;
}

FreshnessCluster::FreshnessCluster(QWidget *parent)
    : ThemedWidget(parent), m_timers(&async::systemTimers()),
      m_indicator(new ConnectionIndicator(m_status, this))
{
    setObjectName(QStringLiteral("solvane-freshness-cluster"));
    setAccessibleRole(this, QAccessible::StaticText);
    // The cluster speaks for its mark.
    hideFromAccessibility(m_indicator);
    // Turning animations off also stops the age timer, and turning them on starts it again where
    // the status calls for it.
    m_clockSwitch = UiContext::current().animationClock().onEnabledChanged([this](bool) { syncTimer(); });
    refresh();
}

FreshnessCluster::~FreshnessCluster()
{
    if (m_timer)
        m_timer->cancel();
}

void FreshnessCluster::setStatus(ConnectionStatus status, std::optional<QDateTime> lastUpdated)
{
    // There is no early return for an equal status, because the time of the last update may still
    // be new.
    m_status = status;
    m_lastUpdated = std::move(lastUpdated);
    m_indicator->setStatus(status);
    refresh();
}

void FreshnessCluster::setStableWidth(bool stable)
{
    if (stable == m_stableWidth)
        return;
    m_stableWidth = stable;
    updateGeometry();
}

void FreshnessCluster::setNow(NowFn now)
{
    // An empty function brings back the system clock.
    m_now = std::move(now);
    refresh();
}

void FreshnessCluster::setTimers(async::TimerSource *timers)
{
    // The running timer belongs to the old source, and syncTimer starts none while m_timer is set,
    // so it has to go first. The new source is not owned and must outlive its use here.
    if (m_timer) {
        m_timer->cancel();
        m_timer.reset();
    }
    m_timers = timers ? timers : &async::systemTimers();
    syncTimer();
}

void FreshnessCluster::refresh()
{
    // The age is read once here, not at each paint: a paint between two
    // refreshes would otherwise show a longer text than the room the bar gave
    // it, and fall back to the tight form.
    const QDateTime now = m_now ? m_now() : async::systemClock().now();
    m_labels = freshnessLabelsFor(m_status, m_lastUpdated, now);
    const QString name = QStringLiteral("Data status: ") + m_labels.full;
    // Most ticks can leave the text as it was, so the name is set again just when it differs.
    if (name != m_accessibleName) {
        m_accessibleName = name;
        setAccessibleName(name);
    }
    syncTimer();
    updateGeometry();
    update();
}

void FreshnessCluster::syncTimer()
{
    // The other statuses show a fixed text or a clock time, which does not age.
    const bool aging = m_status == ConnectionStatus::live || m_status == ConnectionStatus::delayed;
    const bool tick = aging && m_lastUpdated && !UiContext::current().animationsDisabled();
    if (!tick) {
        if (m_timer) {
            m_timer->cancel();
            m_timer.reset();
        }
        return;
    }
    // A refresh from the timer's own callback also ends up here and must leave that timer running.
    // A new status likewise does not restart the 10 seconds.
    if (m_timer)
        return;
    // Guards the callback should it still run after the widget is gone.
    QPointer<FreshnessCluster> self(this);
    m_timer = m_timers->periodic(kRefreshInterval, [self] {
        if (self)
            self->refresh();
    });
}

double FreshnessCluster::labelX() const
{
    return connectionMarkSize(spacing()) + kGap;
}

double FreshnessCluster::labelWidth(const QString &label) const
{
    return textWidth(typography().meta, label, TextScale::of(this));
}

QString FreshnessCluster::shownLabel() const
{
    const FreshnessLabels &l = m_labels;
    const FreshnessLabelForm form =
        freshnessLabelFormFor(labelWidth(l.full), l.tight.has_value(), width() - labelX());
    // The tight form is chosen just when there is one, so the optional holds a value here.
    return form == FreshnessLabelForm::full ? l.full : *l.tight;
}

QSize FreshnessCluster::sizeHint() const
{
    const double scale = TextScale::of(this);
    const TextStyle &style = typography().meta;
    const double h = std::max(textHeight(style, scale), connectionMarkSize(spacing()));
    // Starts from the label shown now, which can be wider than the samples, such as an age of 100
    // days.
    double label = labelWidth(m_labels.full);
    if (m_stableWidth)
        for (const FreshnessLabels &l : everyFreshnessLabel())
            label = std::max(label, labelWidth(l.full));
    return {int(std::ceil(labelX() + label)), int(std::ceil(h))};
}

QSize FreshnessCluster::minimumSizeHint() const
{
    // The least each label needs: its tight form, or the full one without.
    const auto least = [this](const FreshnessLabels &l) { return labelWidth(l.tight ? *l.tight : l.full); };
    // With neither a tight form nor a stable width, the least width is the preferred one.
    if (!m_labels.tight && !m_stableWidth)
        return sizeHint();
    double label = least(m_labels);
    if (m_stableWidth)
        for (const FreshnessLabels &l : everyFreshnessLabel())
            label = std::max(label, least(l));
    return {int(std::ceil(labelX() + label)), sizeHint().height()};
}

void FreshnessCluster::resizeEvent(QResizeEvent *)
{
    const QSize mark = m_indicator->sizeHint();
    // The mark sits at the left edge, centred in height; labelX leaves the room for it.
    m_indicator->setGeometry(0, (height() - mark.height()) / 2, mark.width(), mark.height());
}

void FreshnessCluster::appearanceChanged()
{
    // A new theme can change the mark's size without a resize, so the mark is placed again by
    // hand. The handler does not use its event, so null will do.
    resizeEvent(nullptr);
    ThemedWidget::appearanceChanged();
}

void FreshnessCluster::paintEvent(QPaintEvent *e)
{
    const double x = labelX();
    // Narrower than the mark and its gap, the widget leaves the label a box of width 0, never a
    // negative one.
    const QRectF box(x, 0, std::max(0.0, width() - x), height());
    // The breathing dot repaints its own square many times a second; the
    // label beside it is not drawn again for that (a pixel of slack for the
    // glyphs' edges).
    if (!e->region().intersects(box.adjusted(-2, 0, 0, 0).toAlignedRect()))
        return;
    QPainter p(this);
    paintTextLine(p, box, typography().meta, shownLabel(), colors().textSecondary,
                  Qt::AlignLeft | Qt::AlignVCenter, TextScale::of(this));
}

} // namespace vo

#include "moc_freshness_cluster.cpp"
