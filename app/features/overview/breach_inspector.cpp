/*
 * Decides what the page about one panel's threshold breach says, and builds it. A provider keyed
 * by panel id folds the snapshot, the drill target and the theme into one comparable view; the
 * inspector listens to it, drops equal views and rebuilds the whole page for a changed one. State
 * carries what must outlive a page: the last title, the time the reading came back inside and
 * whether that line was already shown. The free functions make their decisions without widgets,
 * and the section builders use several of them too.
 */
#include "app/features/overview/breach_inspector.h"

#include "app/core/config/freshness_clock.h"
#include "app/data/grafana/dashboard_providers.h"
#include "app/design_system/formats/solvane_formats.h"
#include "app/design_system/theme/ui_context.h"
#include "app/features/dashboard_viewer/grafana_theme_provider.h"
#include "app/features/overview/breach_inspector_sections.h"
#include "app/features/overview/breach_inspector_widgets.h"
#include "app/features/overview/drill_location.h"
#include "app/features/overview/overview_snapshot.h"
#include "lib/reactive/widget_subscription.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>

namespace vo::overview {

// ---- pure decisions ------------------------------------------------------

std::vector<double> inspectorHistorySamples(const std::vector<double> &samples)
{
    if (samples.size() <= kInspectorHistorySamples)
        return samples;
    // Keeps the newest samples, which are at the end: of 250 samples, those from index 50 on.
    return std::vector<double>(samples.end() - std::ptrdiff_t(kInspectorHistorySamples), samples.end());
}

std::optional<BreachHistoryStats> breachHistoryStats(const std::vector<double> &all)
{
    // Finds the tail itself, so a full list and one already cut by inspectorHistorySamples() give
    // the same figures. With 250 samples, from is 50 and n is 200.
    const std::size_t from =
        all.size() > kInspectorHistorySamples ? all.size() - kInspectorHistorySamples : 0;
    const std::size_t n = all.size() - from;
    if (n < 2)
        return std::nullopt;
    // One pass; a NaN sample never replaces the extremes.
    BreachHistoryStats s;
    s.count = n;
    s.min = s.max = all[from];
    double sum = 0;
    for (std::size_t i = from; i < all.size(); ++i) {
        const double v = all[i];
        if (i > from) {
            if (v < s.min)
                s.min = v;
            if (v > s.max)
                s.max = v;
        }
        sum += v;
    }
    // n is at least 2 here, so the division is sound: 2, 4 and 9 give min 2, max 9 and mean 5.
    s.mean = sum / double(n);
    return s;
}

std::optional<QString> breachDistanceText(const PanelReading &reading,
                                          const std::optional<BreachInfo> &boundary, bool critical)
{
    if (!boundary || std::isnan(reading.value))
        return std::nullopt;
    const QString tone = critical ? QStringLiteral("red") : QStringLiteral("amber");
    // Tested before the distance is formatted, so a reading on the limit never reads as zero above
    // or below it.
    if (inspector::sameNumber(reading.value, boundary->limit))
        return QStringLiteral("At the ") + tone + QStringLiteral(" limit");
    const QString side = boundary->isUpper ? QStringLiteral("above") : QStringLiteral("below");
    // The distance has no sign because the side word carries the direction, and that word comes
    // from the boundary's kind. A value of 7.5 against a lower amber limit of 10 gives "2.5 below
    // the amber limit" with plain number formatting.
    const QString distance = inspector::formattedValue(reading, std::abs(reading.value - boundary->limit));
    return distance + QStringLiteral(" ") + side + QStringLiteral(" the ") + tone + QStringLiteral(" limit");
}

BreachLimitLine breachLimitLine(const PanelReading &reading, const BreachInfo &boundary)
{
    if (inspector::sameNumber(reading.value, boundary.limit))
        return {QString(), QStringLiteral("at limit")};
    // The arrow is a separate string so that the caller can colour it apart from the limit text.
    return {(boundary.isUpper ? QStringLiteral("▲") : QStringLiteral("▼")) + QStringLiteral(" "),
            QStringLiteral("limit ") + inspector::formattedValue(reading, boundary.limit)};
}

std::optional<QDateTime> nextBackInsideTime(std::optional<QDateTime> previous, HealthLevel level,
                                            const QDateTime &now)
{
    // A healthy build at 10:00 stores 10:00; an unknown level and a healthy build at 10:05 both
    // keep it; a warning clears it, so the next healthy build starts a new time.
    switch (level) {
    case HealthLevel::alarm:
    case HealthLevel::warning:
        return std::nullopt;
    case HealthLevel::healthy:
        return previous ? previous : std::optional(now);
    case HealthLevel::unknown:
        break;
    }
    return previous;
}

QString backInsideLine(const QDateTime &at)
{
    return QStringLiteral("Back inside limits · ") + SolvaneFormats::clockTime(at);
}

QString inspectorTitle(const std::optional<QString> &panelTitle, const std::optional<QString> &lastTitle)
{
    // An empty panel title counts as none, so the heading falls back instead of going blank.
    if (panelTitle && !panelTitle->isEmpty())
        return *panelTitle;
    if (lastTitle)
        return *lastTitle;
    return QStringLiteral("Equipment");
}

QString focusPanelLocation(const QString &dashboardUid, qint64 panelId)
{
    return dashboardDrillLocation(dashboardUid, panelId);
}

// ---- the inspector --------------------------------------------------------

namespace {

// A reading as the inspector shows it: its figure, colour, grade, limits and
// history. A new reading object of the same values (the same frames pushed
// again) compares equal.
struct InspectedReading {
    PanelReadingPtr reading;
    bool operator==(const InspectedReading &o) const
    {
        // The same object needs no field comparison; this also covers two null readings.
        if (reading == o.reading)
            return true;
        if (!reading || !o.reading)
            return false;
        const PanelReading &a = *reading;
        const PanelReading &b = *o.reading;
        // NaN is unequal to itself, so without the second test two readings with no number would
        // differ on each push and rebuild the page for nothing.
        const bool sameValue = a.value == b.value || (std::isnan(a.value) && std::isnan(b.value));
        // A field the page starts to show must be compared here as well, or a change in it alone
        // will not reach the page.
        return sameValue && a.displayText == b.displayText && a.color == b.color && a.health == b.health &&
               a.thresholds == b.thresholds && a.samples == b.samples;
    }
};

// Everything the inspector of one panel shows from the providers: a new
// snapshot for another panel's data leaves it equal.
struct InspectorView {
    std::optional<Panel> panel; // as the overview dashboard has it; none once it is gone
    InspectedReading reading;
    bool hasTarget = false; // "Open panel" has somewhere to go
    std::optional<SolvaneGrafanaTheme> theme;
    bool operator==(const InspectorView &) const = default;
};

// Watches three providers, so a change in one of them computes the view again; the view's equality
// then decides whether the page is rebuilt.
const reactive::Family<InspectorView, qint64> breachInspectorViewProvider(
    "breachInspectorViewProvider", [](reactive::Ref &ref, qint64 panelId) -> InspectorView {
        const OverviewSnapshotPtr snapshot = ref.watch(overviewSnapshotProvider);
        InspectorView v;
        if (snapshot && snapshot->renderable)
            for (const Panel &candidate : *snapshot->renderable)
                if (candidate.id == panelId) {
                    // Copied, so the view stays valid after the snapshot it came from is released.
                    v.panel = candidate;
                    break;
                }
        // Looked up apart from the panel: a panel can be listed without a reading, and the page
        // handles either one missing.
        if (snapshot)
            v.reading.reading = snapshot->readings.shared(panelId);
        // Only the presence of a target is kept. A switch from one target to another needs no
        // rebuild, because openPanel() reads the target at the click.
        v.hasTarget = ref.watch(overviewTargetProvider).has_value();
        v.theme = ref.watch(grafanaThemeProvider);
        return v;
    });

} // namespace

struct BreachInspector::State {
    // Empty until the listener delivers its first view; rebuild() does nothing before that.
    std::optional<InspectorView> view;
    // Keeps the heading when the panel leaves the dashboard while the sheet is open.
    std::optional<QString> lastTitle;
    std::optional<QDateTime> backInside;
    bool backInsideShown = false; // the line for this time was built already
    QScrollArea *scroll = nullptr;
    // The page widget inside the scroll area, not the width-limited column within it; the size
    // queries are answered from it.
    QWidget *column = nullptr;
    QString title;
};

BreachInspector::BreachInspector(reactive::Container &container, qint64 panelId,
                                 std::function<void(const QString &)> go, std::function<void()> close,
                                 QWidget *parent)
    : ThemedWidget(parent), m_container(container), m_panelId(panelId), m_go(std::move(go)),
      m_close(std::move(close)), m_state(std::make_unique<State>())
{
    setObjectName(QStringLiteral("breach-inspector"));
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    m_state->scroll = new QScrollArea(this);
    m_state->scroll->setObjectName(QStringLiteral("breach-inspector-scroll"));
    // Its content takes focus and is scrolled into view; the scroll area itself takes none.
    m_state->scroll->setFocusPolicy(Qt::NoFocus);
    m_state->scroll->setFrameShape(QFrame::NoFrame);
    // The page follows the viewport's width, so its content is laid out to fit, with no sideways
    // scrolling.
    m_state->scroll->setWidgetResizable(true);
    m_state->scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_state->scroll->setAutoFillBackground(false);
    m_state->scroll->viewport()->setAutoFillBackground(false);
    l->addWidget(m_state->scroll);

    reactive::listen(m_container, breachInspectorViewProvider(m_panelId), this,
                     [this](const InspectorView &v) {
                         // Equal views stop here, which spares the page and a running fade from
                         // needless rebuilds.
                         if (m_state->view && *m_state->view == v)
                             return;
                         m_state->view = v;
                         rebuild();
                     });
}

BreachInspector::~BreachInspector() = default;

QString BreachInspector::title() const
{
    return m_state->title;
}

const std::optional<QDateTime> &BreachInspector::backInsideTime() const
{
    return m_state->backInside;
}

int BreachInspector::heightForWidth(int width) const
{
    // Asks the page rather than the scroll area, so the holder learns the full content height; 0
    // before the first build.
    return m_state->column ? m_state->column->heightForWidth(width) : 0;
}

QSize BreachInspector::sizeHint() const
{
    // QScrollArea caps its own size hint, so the page's hint is passed on instead.
    return m_state->column ? m_state->column->sizeHint() : QSize(0, 0);
}

void BreachInspector::appearanceChanged()
{
    // Colours, spacing and fonts are handed to the widgets as they are built, so a new appearance
    // needs a new page.
    rebuild();
    ThemedWidget::appearanceChanged();
}

void BreachInspector::openPanel()
{
    // Read at the click, since the target may have gone after the button was built.
    const std::optional<OverviewTarget> target = m_container.read(overviewTargetProvider);
    if (!target)
        return;
    const QString location = focusPanelLocation(target->uid, m_panelId);
    // Close first: the sheet is gone before the route changes.
    auto go = m_go;
    // Closing may destroy this inspector, so the location and the callback are already locals, and
    // no member may be used after this call.
    if (m_close)
        m_close();
    if (go)
        go(location);
}

// The moment the reading came back inside its limits, taken from the clock
// on the first healthy build.
void BreachInspector::followBackInside(HealthLevel level)
{
    State &s = *m_state;
    const std::optional<QDateTime> before = s.backInside;
    // The clock is read only when a time is about to be stored. An empty clock function falls back
    // to the system's UTC time.
    if (level == HealthLevel::healthy && !s.backInside) {
        const FreshnessClock clock = m_container.read(freshnessClockProvider);
        s.backInside =
            nextBackInsideTime(s.backInside, level, clock ? clock() : QDateTime::currentDateTimeUtc());
    } else {
        // The invalid date is never stored: on this path the level is not healthy or a time is
        // already held, so "now" goes unused.
        s.backInside = nextBackInsideTime(s.backInside, level, QDateTime());
    }
    // A cleared or new time makes its line count as unseen, so the next return inside the limits
    // can fade in again.
    if (s.backInside != before)
        s.backInsideShown = false;
}

void BreachInspector::rebuild()
{
    State &s = *m_state;
    // An appearance change can arrive before the first view.
    if (!s.view)
        return;
    ++m_rebuilds;
    const InspectorView &view = *s.view;
    const VorantisColors &c = colors();
    const VorantisSpacing &sp = spacing();
    const VorantisTypography &type = typography();

    const Panel *panel = view.panel ? &*view.panel : nullptr;
    const PanelReading *reading = view.reading.reading.get();

    const QString title = inspectorTitle(panel ? std::optional(panel->title) : std::nullopt, s.lastTitle);
    // Stored on each build, so a later build without a panel shows the same heading.
    s.lastTitle = title;
    s.title = title;
    // Must run before the widgets are made, because the back-inside line below reads the time and
    // the shown flag it updates. A missing reading counts as unknown and keeps the time.
    followBackInside(reading ? reading->health : HealthLevel::unknown);
    const inspector::ReadingTone tone = inspector::readingToneFor(reading, c);

    // Rebuilt whole; the scroll position is kept.
    const int scrolled = s.scroll->verticalScrollBar()->value();
    // Has no parent until the scroll area takes ownership of it below.
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("breach-inspector-page"));
    auto *outer = new QHBoxLayout(page);
    outer->setContentsMargins(int(sp.lg), int(sp.sm), int(sp.lg), int(sp.sm));
    auto *column = new QWidget(page);
    column->setMaximumWidth(int(sp.dialogMaxWidth));
    // The column is centred and stops growing at the dialog width, so lines stay readable on a
    // wide sheet.
    outer->addWidget(column, 1, Qt::AlignTop | Qt::AlignHCenter);
    auto *col = new QVBoxLayout(column);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    const inspector::PageContext context{c, sp, type, column};
    const auto text = [&](const QString &key, const QString &t, const TextStyle &style) {
        return inspector::styledText(key, {{t, style, c.textSecondary}}, 0, false, column);
    };

    col->addWidget(inspector::identitySection(context, title, tone.critical));
    col->addWidget(inspector::gap(sp.sm, column));
    col->addWidget(text(QStringLiteral("breach-inspector-note"),
                        QStringLiteral("Outside configured limits with no alert rule watching it — no one is "
                                       "paged for this."),
                        type.body));
    col->addWidget(inspector::gap(sp.lg, column));

    if (!reading) {
        col->addWidget(text(QStringLiteral("breach-inspector-no-reading"),
                            QStringLiteral("No current reading — this panel is no longer reporting."),
                            type.body));
    } else {
        inspector::addReadingFigures(context, col, *reading, tone);
        if (s.backInside) {
            col->addWidget(inspector::gap(sp.sm, column));
            QWidget *line = inspector::styledText(
                QStringLiteral("breach-inspector-back-inside-text"),
                {{backInsideLine(*s.backInside), type.caption, c.textSecondary}}, 0, false, nullptr);
            // Animates only on the first build that shows this time; otherwise each new sample
            // would replay the fade.
            const bool animate = !s.backInsideShown && !UiContext::current().animationsDisabled();
            col->addWidget(inspector::fadeInOnce(line, animate, motion().fade, column));
            // Set even when animations are off, so turning them on later does not fade in a line
            // already seen.
            s.backInsideShown = true;
        }
        col->addWidget(inspector::gap(sp.lg, column));
        col->addWidget(inspector::ribbonSection(context, *reading, tone, *view.theme));
        col->addWidget(inspector::gap(sp.lg, column));
        col->addWidget(inspector::historySection(context, *reading, tone));
    }

    col->addWidget(inspector::gap(sp.lg, column));
    col->addWidget(text(QStringLiteral("breach-inspector-onset"),
                        QStringLiteral("No onset recorded — an alert rule would time-stamp this breach."),
                        type.caption));
    col->addWidget(inspector::gap(sp.lg, column));

    std::function<void()> open;
    // Without a target the button is given an empty function. The QPointer guards against a call
    // that comes after the inspector is gone.
    if (view.hasTarget)
        open = [self = QPointer<BreachInspector>(this)] {
            if (self)
                self->openPanel();
        };
    col->addWidget(inspector::openPanelButton(tone.critical, std::move(open), column), 0, Qt::AlignLeft);
    col->addStretch(1);

    // Taken out first because setWidget() deletes the widget it replaces at once. The old page
    // goes through deleteLater() instead, since a rebuild may start from an event that one of its
    // children is still handling.
    QWidget *old = s.scroll->takeWidget();
    s.scroll->setWidget(page);
    // Must follow setWidget(), which turns the background fill on.
    page->setAutoFillBackground(false); // the sheet's surface shows through
    s.column = page;
    if (old)
        old->deleteLater();
    // Restored only once the new page is in place; the bar clamps the value to its range, so a
    // shorter page ends at its bottom.
    s.scroll->verticalScrollBar()->setValue(scrolled);
    // The size hint and height now come from another page, so the parent layout has to ask again.
    updateGeometry();
}

} // namespace vo::overview

#include "moc_breach_inspector.cpp"
