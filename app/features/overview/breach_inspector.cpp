#include "app/design_system/motion/fade_opacity.h"
#include "app/features/overview/drill_location.h"
#include "app/features/overview/breach_inspector.h"

#include "app/core/config/freshness_clock.h"
#include "app/data/grafana/dashboard_providers.h"
#include "app/design_system/art/safety_glyph.h"
#include "app/design_system/components/alarm_cards/breach_row.h"
#include "app/design_system/components/alarm_cards/breach_sparkline.h"
#include "app/design_system/components/controls/control_animation.h"
#include "app/design_system/components/controls/plain_tool_tip.h"
#include "app/design_system/components/controls/solvane_accessible.h"
#include "app/design_system/components/controls/solvane_control.h"
#include "app/design_system/components/instruments/threshold_ribbon.h"
#include "app/design_system/components/overlays/overlay_stack.h"
#include "app/design_system/components/overlays/solvane_modal_body.h"
#include "app/design_system/components/paint/solvane_paint.h"
#include "app/design_system/components/paint/styled_text.h"
#include "app/design_system/components/paint/wrap_layout.h"
#include "app/design_system/formats/solvane_formats.h"
#include "app/design_system/theme/text_scale.h"
#include "app/design_system/theme/theme_access.h"
#include "app/design_system/theme/ui_context.h"
#include "app/features/dashboard_viewer/grafana_theme_provider.h"
#include "app/features/overview/overview_snapshot.h"
#include "app/rendering/readings/reading_state.h"
#include "lib/async/shared_task.h"
#include "lib/http/url.h"
#include "lib/reactive/widget_subscription.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

namespace vo::overview {

// ---- pure decisions ------------------------------------------------------

std::vector<double> inspectorHistorySamples(const std::vector<double> &samples)
{
    if (samples.size() <= kInspectorHistorySamples)
        return samples;
    return std::vector<double>(samples.end() - std::ptrdiff_t(kInspectorHistorySamples), samples.end());
}

std::optional<BreachHistoryStats> breachHistoryStats(const std::vector<double> &all)
{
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
    s.mean = sum / double(n);
    return s;
}

namespace {

bool sameNumber(double a, double b)
{
    return !std::isnan(a) && !std::isnan(b) && a == b;
}

QString formatted(const PanelReading &reading, double v)
{
    return reading.formatValue ? reading.formatValue(v) : QString::number(v);
}

} // namespace

std::optional<QString> breachDistanceText(const PanelReading &reading,
                                          const std::optional<BreachInfo> &boundary, bool critical)
{
    if (!boundary || std::isnan(reading.value))
        return std::nullopt;
    const QString tone = critical ? QStringLiteral("red") : QStringLiteral("amber");
    if (sameNumber(reading.value, boundary->limit))
        return QStringLiteral("At the ") + tone + QStringLiteral(" limit");
    return formatted(reading, std::abs(reading.value - boundary->limit)) + QStringLiteral(" ") +
           (boundary->isUpper ? QStringLiteral("above") : QStringLiteral("below")) + QStringLiteral(" the ") +
           tone + QStringLiteral(" limit");
}

BreachLimitLine breachLimitLine(const PanelReading &reading, const BreachInfo &boundary)
{
    if (sameNumber(reading.value, boundary.limit))
        return {QString(), QStringLiteral("at limit")};
    return {(boundary.isUpper ? QStringLiteral("▲") : QStringLiteral("▼")) + QStringLiteral(" "),
            QStringLiteral("limit ") + formatted(reading, boundary.limit)};
}

std::optional<QDateTime> nextBackInsideTime(std::optional<QDateTime> previous, HealthLevel level,
                                            const QDateTime &now)
{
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

// ---- small widgets --------------------------------------------------------

namespace {

// Plain text in runs of styles and colours; at most `maxLines` lines, or
// scaled down to one line that fits.
class InspectorText final : public ThemedWidget {
public:
    InspectorText(const QString &key, std::vector<StyledRun> runs, int maxLines, bool fitOneLine,
                  QWidget *parent)
        : ThemedWidget(parent), m_runs(std::move(runs)), m_maxLines(maxLines), m_fit(fitOneLine)
    {
        setObjectName(key);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        QString plain;
        for (const StyledRun &r : m_runs)
            plain += r.text;
        m_plain = plain;
        setAccessibleName(plain);
    }
    QString text() const { return m_plain; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return int(std::ceil(laidOut(width).second)); }
    QSize sizeHint() const override
    {
        StyledText t(m_runs, TextScale::of(this), m_fit ? 1 : m_maxLines);
        t.layout(std::numeric_limits<double>::max() / 4);
        return {int(std::ceil(t.naturalWidth())), int(std::ceil(t.height()))};
    }
    QSize minimumSizeHint() const override { return {0, heightForWidth(std::max(1, width()))}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const auto [text, height, scale] = laid(width());
        Q_UNUSED(height);
        p.scale(scale, scale);
        text->paint(p, QPointF(0, 0));
    }

private:
    struct Laid {
        std::shared_ptr<StyledText> text;
        double height;
        double scale;
    };
    Laid laid(int width) const
    {
        const int lines = m_fit ? 1 : m_maxLines;
        auto t = std::make_shared<StyledText>(m_runs, TextScale::of(this), lines);
        if (m_fit) {
            t->layout(std::numeric_limits<double>::max() / 4);
            const double natural = t->naturalWidth();
            const double scale =
                natural > width && natural > 0 ? std::max(0.0, double(width)) / natural : 1.0;
            return {t, t->height() * scale, scale};
        }
        t->layout(std::max(1, width));
        return {t, t->height(), 1.0};
    }
    std::pair<int, double> laidOut(int width) const
    {
        const Laid l = laid(width);
        return {width, l.height};
    }

    std::vector<StyledRun> m_runs;
    int m_maxLines;
    bool m_fit;
    QString m_plain;
};

// A fixed gap of a token size.
QWidget *gap(double px, QWidget *parent)
{
    auto *g = new QWidget(parent);
    g->setFixedHeight(int(std::round(px)));
    g->setAttribute(Qt::WA_TransparentForMouseEvents);
    return g;
}

// A text that fades in when first shown, and stays at full opacity after.
class FadeInOnce final : public QWidget {
public:
    FadeInOnce(QWidget *child, bool animate, std::chrono::milliseconds duration, QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("breach-inspector-back-inside"));
        auto *l = new QVBoxLayout(this);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(child);
        if (!animate || duration.count() <= 0)
            return;
        setFadeOpacity(this, 0);
        m_anim = std::make_unique<ControlAnimation>([this] { setFadeOpacity(this, m_anim->value()); }, 0);
        m_anim->animateTo(1, duration, QEasingCurve(QEasingCurve::OutCubic));
        if (!m_anim->isRunning())
            setFadeOpacity(this, 1);
    }
    double opacity() const
    {
        auto *e = qobject_cast<QGraphicsOpacityEffect *>(graphicsEffect());
        return e ? e->opacity() : 1.0;
    }

private:
    std::unique_ptr<ControlAnimation> m_anim;
};

// "Open panel": outlined in the severity's colour.
class OpenPanelButton final : public SolvaneControl {
public:
    explicit OpenPanelButton(bool critical, QWidget *parent) : SolvaneControl(parent), m_critical(critical)
    {
        setObjectName(QStringLiteral("breach-inspector-open-panel"));
        setAccessibleName(QStringLiteral("Open panel"));
        setAccessibleRole(this, QAccessible::Button);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    void setEnabledAction(std::function<void()> action)
    {
        const bool enabled = bool(action);
        setOnActivate(std::move(action));
        setAccessibleDisabled(this, !enabled);
        update();
    }
    QSize sizeHint() const override
    {
        const VorantisSpacing &sp = spacing();
        const QFontMetricsF fm(typography().labelStrong.font(TextScale::of(this)));
        const double w = std::max(sp.controlHeight * 2, fm.horizontalAdvance(label()) + sp.lg * 2);
        return {int(std::ceil(w)), int(std::ceil(sp.controlHeight))};
    }
    static QString label() { return QStringLiteral("Open panel"); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const VorantisColors &c = colors();
        const bool enabled = isActivatable();
        QColor text = m_critical ? c.alarmText : c.warningText;
        QColor border = m_critical ? c.alarm : c.warning;
        if (!enabled) {
            text = c.textTertiary;
            border = c.border;
        }
        const double bw = elevation().borderWidth * 1.5;
        const QRectF box = QRectF(rect()).adjusted(bw / 2, bw / 2, -bw / 2, -bw / 2);
        if (enabled && (isHovered() || isPressed()))
            paintRoundedBox(p, box, elevation().radiusControl, withAlpha(border, isPressed() ? 0.16 : 0.08));
        QPen pen(border, bw);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box, elevation().radiusControl, elevation().radiusControl);
        p.setFont(typography().labelStrong.font(TextScale::of(this)));
        p.setPen(text);
        p.drawText(QRectF(rect()), Qt::AlignCenter, label());
    }

private:
    bool m_critical;
};

// Statistics in wrapping lines, 20 px apart in a line and 8 px between lines.
class StatWrap final : public ThemedWidget {
public:
    explicit StatWrap(QWidget *parent) : ThemedWidget(parent)
    {
        setObjectName(QStringLiteral("breach-inspector-stats"));
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    void add(QWidget *stat)
    {
        stat->setParent(this);
        m_stats << stat;
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return int(std::ceil(arranged(width).size.height())); }
    QSize sizeHint() const override
    {
        const WrapLayout w = arranged(QWIDGETSIZE_MAX);
        return w.size.toSize();
    }
    QSize minimumSizeHint() const override { return {0, heightForWidth(std::max(1, width()))}; }

protected:
    void resizeEvent(QResizeEvent *e) override
    {
        ThemedWidget::resizeEvent(e);
        const WrapLayout w = arranged(width());
        for (int i = 0; i < m_stats.size() && i < w.rects.size(); ++i)
            m_stats[i]->setGeometry(w.rects[i].toRect());
    }

private:
    WrapLayout arranged(int width) const
    {
        QList<QSizeF> sizes;
        for (QWidget *s : m_stats)
            sizes << QSizeF(s->sizeHint());
        const VorantisSpacing &sp = spacing();
        WrapLayout w = wrapLayout(sizes, width, sp.xs * 5, sp.sm, false);
        // Lines start at the left edge.
        return w;
    }
    QList<QWidget *> m_stats;
};

// The sheet's surface; dragging its top edge resizes it.
class InspectorSurface final : public SheetSurfaceBox {
public:
    explicit InspectorSurface(QWidget *parent)
        : SheetSurfaceBox(QStringLiteral("breach-inspector-sheet"), parent)
    {}
};

// The modal layer of the inspector: a bottom sheet that starts at 0.66 of
// the window's height and is dragged between 0.4 and 0.92 of it.
class InspectorRoute final : public OverlayEntry {
public:
    static Settings settings()
    {
        Settings s;
        s.enter = std::chrono::milliseconds(250);
        s.exit = std::chrono::milliseconds(200);
        return s;
    }

    explicit InspectorRoute(QWidget *opener) : OverlayEntry(opener, settings())
    {
        setObjectName(QStringLiteral("breach-inspector-route"));
        m_surface = new InspectorSurface(this);
        m_sheet = new SheetWithDismissHandle(m_surface);
        m_surface->setChild(m_sheet);
        m_sheet->handle()->setOnActivate([this] { finish(); });
        m_sheet->handle()->installEventFilter(this);
        m_sheet->installEventFilter(this);
    }
    ~InspectorRoute() override { settleLater(); }

    SheetWithDismissHandle *sheet() const { return m_sheet; }
    double extent() const { return m_extent; }
    void setExtent(double extent)
    {
        m_extent = std::clamp(extent, kInspectorMinExtent, kInspectorMaxExtent);
        layoutEntry();
    }
    void open() { present(); }
    void finish()
    {
        if (isClosing())
            return;
        close();
        settleLater();
    }
    async::SharedTask<bool> done() const { return m_done.task(); }

protected:
    void dismissed() override { finish(); }
    QRect surface() const override { return m_surface->geometry(); }
    void layoutEntry() override
    {
        const QRect r = rect();
        const int h = int(std::round(r.height() * m_extent));
        m_rest = QRect(r.left(), r.bottom() + 1 - h, r.width(), h);
        progressChanged();
    }
    void progressChanged() override
    {
        update();
        const double t = std::clamp(progress(), 0.0, 1.0);
        m_surface->setGeometry(m_rest.translated(0, int(std::round((1 - t) * m_rest.height()))));
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A vertical drag on the handle or the strip beside it resizes the sheet.
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto *e = static_cast<QMouseEvent *>(event);
            const QPoint at = static_cast<QWidget *>(watched)->mapTo(m_surface, e->position().toPoint());
            if (e->button() == Qt::LeftButton && at.y() < int(spacing().controlHeight)) {
                m_pressY = e->globalPosition().y();
                m_pressExtent = m_extent;
                m_dragging = false;
                m_tracking = true;
            }
            break;
        }
        case QEvent::MouseMove: {
            auto *e = static_cast<QMouseEvent *>(event);
            if (!m_tracking || height() <= 0)
                break;
            const double dy = e->globalPosition().y() - m_pressY;
            if (!m_dragging && std::abs(dy) >= spacing().xs)
                m_dragging = true;
            if (m_dragging) {
                setExtent(m_pressExtent - dy / height());
                return true;
            }
            break;
        }
        case QEvent::MouseButtonRelease:
            if (m_tracking) {
                m_tracking = false;
                if (m_dragging) {
                    m_dragging = false;
                    return true; // a drag is not a tap on the handle
                }
            }
            break;
        default:
            break;
        }
        return OverlayEntry::eventFilter(watched, event);
    }

private:
    void settleLater()
    {
        if (m_done.isCompleted())
            return;
        auto done = m_done;
        if (auto *app = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                app, [done] { done.complete(true); }, Qt::QueuedConnection);
    }

    InspectorSurface *m_surface;
    SheetWithDismissHandle *m_sheet;
    double m_extent = kInspectorInitialExtent;
    QRect m_rest;
    async::Completer<bool> m_done;
    double m_pressY = 0;
    double m_pressExtent = kInspectorInitialExtent;
    bool m_tracking = false;
    bool m_dragging = false;
};

} // namespace

// ---- the inspector --------------------------------------------------------

namespace {

// A reading as the inspector shows it: its figure, colour, grade, limits and
// history. A new reading object of the same values (the same frames pushed
// again) compares equal.
struct InspectedReading {
    PanelReadingPtr reading;
    bool operator==(const InspectedReading &o) const
    {
        if (reading == o.reading)
            return true;
        if (!reading || !o.reading)
            return false;
        const PanelReading &a = *reading;
        const PanelReading &b = *o.reading;
        const bool sameValue = a.value == b.value || (std::isnan(a.value) && std::isnan(b.value));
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

const reactive::Family<InspectorView, qint64> breachInspectorViewProvider(
    "breachInspectorViewProvider", [](reactive::Ref &ref, qint64 panelId) -> InspectorView {
        const OverviewSnapshotPtr snapshot = ref.watch(overviewSnapshotProvider);
        InspectorView v;
        if (snapshot && snapshot->renderable)
            for (const Panel &candidate : *snapshot->renderable)
                if (candidate.id == panelId) {
                    v.panel = candidate;
                    break;
                }
        if (snapshot)
            v.reading.reading = snapshot->readings.shared(panelId);
        v.hasTarget = ref.watch(overviewTargetProvider).has_value();
        v.theme = ref.watch(grafanaThemeProvider);
        return v;
    });

} // namespace

struct BreachInspector::State {
    std::optional<InspectorView> view;
    std::optional<QString> lastTitle;
    std::optional<QDateTime> backInside;
    bool backInsideShown = false; // the line for this time was built already
    QScrollArea *scroll = nullptr;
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
    m_state->scroll->setWidgetResizable(true);
    m_state->scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_state->scroll->setAutoFillBackground(false);
    m_state->scroll->viewport()->setAutoFillBackground(false);
    l->addWidget(m_state->scroll);

    reactive::listen(m_container, breachInspectorViewProvider(m_panelId), this,
                     [this](const InspectorView &v) {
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
    return m_state->column ? m_state->column->heightForWidth(width) : 0;
}

QSize BreachInspector::sizeHint() const
{
    return m_state->column ? m_state->column->sizeHint() : QSize(0, 0);
}

void BreachInspector::appearanceChanged()
{
    rebuild();
    ThemedWidget::appearanceChanged();
}

void BreachInspector::openPanel()
{
    const std::optional<OverviewTarget> target = m_container.read(overviewTargetProvider);
    if (!target)
        return;
    const QString location = focusPanelLocation(target->uid, m_panelId);
    // Close first: the sheet is gone before the route changes.
    auto go = m_go;
    if (m_close)
        m_close();
    if (go)
        go(location);
}

void BreachInspector::rebuild()
{
    State &s = *m_state;
    if (!s.view)
        return;
    ++m_rebuilds;
    const InspectorView &view = *s.view;
    const SolvaneGrafanaTheme &grafana = *view.theme;
    const VorantisColors &c = colors();
    const VorantisSpacing &sp = spacing();
    const VorantisTypography &type = typography();

    const Panel *panel = view.panel ? &*view.panel : nullptr;
    const PanelReading *reading = view.reading.reading.get();

    const QString title = inspectorTitle(panel ? std::optional(panel->title) : std::nullopt, s.lastTitle);
    s.lastTitle = title;
    s.title = title;

    const HealthLevel level = reading ? reading->health : HealthLevel::unknown;
    const bool critical = level == HealthLevel::alarm;
    const bool breached = level == HealthLevel::alarm || level == HealthLevel::warning;

    const std::optional<QDateTime> before = s.backInside;
    if (level == HealthLevel::healthy && !s.backInside) {
        const FreshnessClock clock = m_container.read(freshnessClockProvider);
        s.backInside =
            nextBackInsideTime(s.backInside, level, clock ? clock() : QDateTime::currentDateTimeUtc());
    } else {
        s.backInside = nextBackInsideTime(s.backInside, level, QDateTime());
    }
    if (s.backInside != before)
        s.backInsideShown = false;

    const QColor severity = critical ? c.alarmText : c.warningText;
    const QColor readingColor =
        breached ? severity
                 : parseDisplayColor(reading ? reading->color.value_or(QString()) : QString())
                       .value_or(c.textPrimary);
    const std::optional<BreachInfo> boundary = reading ? boundaryInfoFor(*reading) : std::nullopt;
    const std::optional<QString> distance =
        reading ? breachDistanceText(*reading, boundary, critical) : std::nullopt;

    // Rebuilt whole; the scroll position is kept.
    const int scrolled = s.scroll->verticalScrollBar()->value();
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("breach-inspector-page"));
    auto *outer = new QHBoxLayout(page);
    outer->setContentsMargins(int(sp.lg), int(sp.sm), int(sp.lg), int(sp.sm));
    auto *column = new QWidget(page);
    column->setMaximumWidth(int(sp.dialogMaxWidth));
    outer->addWidget(column, 1, Qt::AlignTop | Qt::AlignHCenter);
    auto *col = new QVBoxLayout(column);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    const auto text = [&](const QString &key, const QString &t, const TextStyle &style, const QColor &color,
                          int maxLines = 0) {
        return new InspectorText(key, {{t, style, color}}, maxLines, false, column);
    };

    // Identity.
    auto *identity = new QWidget(column);
    identity->setObjectName(QStringLiteral("breach-inspector-identity"));
    setAccessibleRole(identity, QAccessible::Heading);
    identity->setAccessibleName(title);
    auto *idLine = new QHBoxLayout(identity);
    idLine->setContentsMargins(0, 0, 0, 0);
    idLine->setSpacing(int(sp.sm));
    auto *glyph = new SafetyGlyph(critical ? SafetySeverity::critical : SafetySeverity::warning, true,
                                  sp.xs * 5, identity);
    glyph->setObjectName(QStringLiteral("breach-inspector-glyph"));
    glyph->setSemanticLabel(critical ? QStringLiteral("critical threshold breach")
                                     : QStringLiteral("warning threshold breach"));
    auto *titleText = new InspectorText(QStringLiteral("breach-inspector-title"),
                                        {{title, type.title, c.textPrimary}}, 2, false, identity);
    titleText->setToolTip(plainToolTip(title));
    idLine->addWidget(glyph, 0, Qt::AlignTop);
    idLine->addWidget(titleText, 1);
    idLine->addWidget(new NoRuleChip(identity), 0, Qt::AlignTop);
    col->addWidget(identity);

    col->addWidget(gap(sp.sm, column));
    col->addWidget(text(QStringLiteral("breach-inspector-note"),
                        QStringLiteral("Outside configured limits with no alert rule watching it — no one is "
                                       "paged for this."),
                        type.body, c.textSecondary));
    col->addWidget(gap(sp.lg, column));

    if (!reading) {
        col->addWidget(text(QStringLiteral("breach-inspector-no-reading"),
                            QStringLiteral("No current reading — this panel is no longer reporting."),
                            type.body, c.textSecondary));
    } else {
        // The reading block.
        col->addWidget(new InspectorText(QStringLiteral("breach-inspector-value"),
                                         {{reading->displayText, type.figureLarge, readingColor}}, 1, true,
                                         column));
        if (breached && boundary) {
            const BreachLimitLine line = breachLimitLine(*reading, *boundary);
            std::vector<StyledRun> runs;
            if (!line.arrow.isEmpty())
                runs.push_back({line.arrow, type.body, readingColor});
            runs.push_back({line.text, type.body, c.textSecondary});
            col->addWidget(gap(sp.xs, column));
            col->addWidget(
                new InspectorText(QStringLiteral("breach-inspector-limit"), runs, 0, false, column));
        }
        if (breached && distance) {
            col->addWidget(gap(sp.xs, column));
            col->addWidget(
                text(QStringLiteral("breach-inspector-distance"), *distance, type.body, c.textSecondary));
        }
        if (s.backInside) {
            col->addWidget(gap(sp.sm, column));
            auto *line = new InspectorText(QStringLiteral("breach-inspector-back-inside-text"),
                                           {{backInsideLine(*s.backInside), type.caption, c.textSecondary}},
                                           0, false, nullptr);
            const bool animate = !s.backInsideShown && !UiContext::current().animationsDisabled();
            col->addWidget(new FadeInOnce(line, animate, motion().fade, column));
            s.backInsideShown = true;
        }
        col->addWidget(gap(sp.lg, column));

        // The ribbon over the threshold bands.
        std::vector<ThresholdStep> steps =
            reading->thresholds ? reading->thresholds->steps : std::vector<ThresholdStep>{};
        const double inf = std::numeric_limits<double>::infinity();
        std::stable_sort(steps.begin(), steps.end(), [inf](const ThresholdStep &a, const ThresholdStep &b) {
            return a.value.value_or(-inf) < b.value.value_or(-inf);
        });
        ThresholdRibbonProps ribbon;
        for (std::size_t i = 0; i < steps.size(); ++i) {
            const double from = steps[i].value.value_or(-inf);
            const double to = i + 1 < steps.size() ? steps[i + 1].value.value_or(-inf) : inf;
            ribbon.bands.push_back(
                {from, to,
                 parseDisplayColor(grafana.getColorByName(steps[i].color)).value_or(c.textSecondary)});
            if (steps[i].value) {
                RibbonLabel label{*steps[i].value, formatted(*reading, *steps[i].value), std::nullopt};
                if (breached && boundary && sameNumber(boundary->limit, *steps[i].value))
                    label.color = severity;
                ribbon.labels.push_back(label);
            }
        }
        ribbon.value = reading->value;
        ribbon.color = readingColor;
        ribbon.samples = reading->samples;
        ribbon.semanticLabel = QStringLiteral("Threshold bands: ") + reading->displayText +
                               (distance ? QStringLiteral(", ") + *distance : QString());
        auto *ribbonWidget = new ThresholdRibbon(std::move(ribbon), column);
        ribbonWidget->setObjectName(QStringLiteral("breach-inspector-ribbon"));
        col->addWidget(ribbonWidget);
        col->addWidget(gap(sp.lg, column));

        // The history.
        const auto stat = [&](const QString &key, const QString &label, const QString &value,
                              std::optional<QColor> color) {
            auto *w = new QWidget;
            w->setObjectName(key);
            auto *l = new QVBoxLayout(w);
            l->setContentsMargins(0, 0, 0, 0);
            l->setSpacing(0);
            l->addWidget(new InspectorText(key + QStringLiteral("-label"),
                                           {{label, type.micro, c.textSecondary}}, 1, false, w));
            l->addWidget(gap(sp.xs / 2, w));
            l->addWidget(new InspectorText(key + QStringLiteral("-value"),
                                           {{value, type.figureSmall, color.value_or(c.textPrimary)}}, 1,
                                           false, w));
            w->setAccessibleName(label + QStringLiteral(" ") + value);
            return w;
        };
        const std::vector<double> samples = inspectorHistorySamples(reading->samples);
        const std::optional<BreachHistoryStats> stats = breachHistoryStats(samples);
        auto *history = new QWidget(column);
        history->setObjectName(QStringLiteral("breach-inspector-history"));
        auto *h = new QVBoxLayout(history);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(0);
        auto *wrap = new StatWrap(history);
        wrap->add(stat(QStringLiteral("breach-inspector-stat-last"), QStringLiteral("LAST"),
                       reading->displayText, readingColor));
        if (stats) {
            BreachSparklineProps spark;
            spark.values = samples;
            spark.limit = boundary ? boundary->limit : std::numeric_limits<double>::quiet_NaN();
            spark.color = readingColor;
            spark.breachIndex = boundary ? breachIndexFor(samples, *boundary) : std::nullopt;
            spark.height = sp.xs * 24;
            auto *sparkline = new BreachSparkline(std::move(spark), history);
            sparkline->setObjectName(QStringLiteral("breach-inspector-sparkline"));
            h->addWidget(sparkline);
            h->addWidget(gap(sp.xs, history));
            h->addWidget(new InspectorText(
                QStringLiteral("breach-inspector-sample-count"),
                {{QStringLiteral("LAST ") + QString::number(stats->count) + QStringLiteral(" SAMPLES"),
                  type.micro, c.textSecondary}},
                0, false, history));
            h->addWidget(gap(sp.sm, history));
            wrap->add(stat(QStringLiteral("breach-inspector-stat-min"), QStringLiteral("MIN"),
                           formatted(*reading, stats->min), std::nullopt));
            wrap->add(stat(QStringLiteral("breach-inspector-stat-max"), QStringLiteral("MAX"),
                           formatted(*reading, stats->max), std::nullopt));
            wrap->add(stat(QStringLiteral("breach-inspector-stat-mean"), QStringLiteral("MEAN"),
                           formatted(*reading, stats->mean), std::nullopt));
        }
        h->addWidget(wrap);
        col->addWidget(history);
    }

    col->addWidget(gap(sp.lg, column));
    col->addWidget(text(QStringLiteral("breach-inspector-onset"),
                        QStringLiteral("No onset recorded — an alert rule would time-stamp this breach."),
                        type.caption, c.textSecondary));
    col->addWidget(gap(sp.lg, column));

    auto *open = new OpenPanelButton(critical, column);
    if (view.hasTarget)
        open->setEnabledAction([self = QPointer<BreachInspector>(this)] {
            if (self)
                self->openPanel();
        });
    else
        open->setEnabledAction({});
    col->addWidget(open, 0, Qt::AlignLeft);
    col->addStretch(1);

    QWidget *old = s.scroll->takeWidget();
    s.scroll->setWidget(page);
    page->setAutoFillBackground(false); // the sheet's surface shows through
    s.column = page;
    if (old)
        old->deleteLater();
    s.scroll->verticalScrollBar()->setValue(scrolled);
    updateGeometry();
}

QCoro::Task<void> showBreachInspector(QWidget *anchor, reactive::Container &container, qint64 panelId,
                                      std::function<void(const QString &)> go)
{
    if (!anchor)
        co_return;
    QPointer<InspectorRoute> route = new InspectorRoute(anchor);
    auto close = [route] {
        if (route)
            route->finish();
    };
    auto *inspector = new BreachInspector(container, panelId, std::move(go), close, route->sheet());
    route->sheet()->setContent(inspector);
    // A sheet whose opener went away closes.
    QObject::connect(
        anchor, &QObject::destroyed, route.data(), [close] { close(); }, Qt::QueuedConnection);
    route->open();
    const async::SharedTask<bool> done = route->done();
    co_await done;
}

} // namespace vo::overview

#include "moc_breach_inspector.cpp"
