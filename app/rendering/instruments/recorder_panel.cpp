/*
 * Turns a panel's data frames into a recorder tile: a framed, non-interactive chart with a legend
 * row beneath it, which opens a full-screen recorder on click or key. Frames enter through the
 * panel, pass to the trend, and are mapped there to one shared pen list that chart, legend and
 * full screen all read. The trend's rebuild is the single path for new data, palette changes and
 * scope changes; it keeps existing child widgets where it can. Whether a chart currently exists
 * decides whether the tile can be clicked, focused or opened.
 */
#include "app/rendering/instruments/recorder_panel.h"

#include "app/design_system/components/controls/solvane_accessible.h"
#include "app/design_system/components/controls/solvane_focus_ring.h"
#include "app/design_system/components/controls/solvane_scroll_affordance.h"
#include "app/design_system/components/controls/solvane_text_label.h"
#include "app/design_system/components/instruments/instrument_scope.h"
#include "app/rendering/instruments/recorder_chart.h"
#include "app/rendering/instruments/recorder_shading.h"
#include "app/rendering/panels/panel_frame.h"

#include "lib/async/spawn.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace vo {

namespace {

constexpr double kLegendTop = 4;
constexpr QSizeF kBarSwatch{10, 2};
constexpr QSizeF kDiscSwatch{8, 8};
constexpr int kScrollGutter = 5;                   // the affordance's gutter under a sideways row
constexpr qint64 kChunkOriginMs = 946'857'600'000; // Monday 3 January 2000, 00:00 UTC
// With a 60 000 ms bucket, 256 buckets cover 15 360 000 ms, or 4 h 16 min.
constexpr qint64 kBucketsPerChunk = 256;
constexpr qint64 kPadBuckets = 1;

// The list is const once shared: a rebuild makes a new one instead of editing it, so whoever still
// holds the old list keeps consistent pens.
RecorderPens sharedPens(std::vector<RecorderSeries> pens)
{
    return std::make_shared<const std::vector<RecorderSeries>>(std::move(pens));
}

// Comparison tracks as the full screen draws them: each fetched track mapped
// to pens the way the tile maps its own frames, in the loader's order.
QCoro::Task<std::vector<RecorderHistoryTrack>> loadTracks(RecorderHistoryLoader loader, Panel panel,
                                                          QColor fallback, std::vector<QColor> ramp,
                                                          SolvaneGrafanaTheme theme)
{
    // A coroutine that takes its arguments by value: they live in its frame, so the loader and the
    // mapping inputs are still valid when it resumes after this wait.
    const std::vector<RecorderHistoryFrames> fetched = co_await loader();
    std::vector<RecorderHistoryTrack> tracks;
    tracks.reserve(fetched.size());
    for (const RecorderHistoryFrames &h : fetched)
        tracks.push_back(
            {h.label, h.offset, RecorderMapping::fromPanel(h.frames, fallback, panel, ramp, theme).series});
    co_return tracks;
}

} // namespace

// ---------------------------------------------------------------------------
// The legend row

std::vector<RecorderLegendEntry> recorderLegendEntries(const std::vector<RecorderSeries> &pens, bool showLast,
                                                       const QFont &font, double rowHeight)
{
    // Lays the entries out left to right with x as a running pen position. Swatches are centred on
    // the row: at a row height of 14, mid is 7, so the 2 high bar starts at y 6 and the 8 high
    // disc at y 3.
    const QFontMetricsF fm(font);
    const double mid = rowHeight / 2;
    std::vector<RecorderLegendEntry> out;
    out.reserve(pens.size());
    double x = 0;
    for (const RecorderSeries &pen : pens) {
        // The gap goes before every entry but the first, so nothing trails the last one and its
        // right edge is the width of the whole row.
        if (!out.empty())
            x += VorantisSpacing::regular().md;
        RecorderLegendEntry e;
        e.bar = pen.isSetpoint;
        e.color = pen.color;
        const QSizeF swatch = e.bar ? kBarSwatch : kDiscSwatch;
        e.swatch = QRectF(QPointF(x, mid - swatch.height() / 2), swatch);
        x += swatch.width() + VorantisSpacing::regular().xs;
        e.name = pen.seriesShort;
        // Rounded up, so that the rectangle is never narrower than the measured text: an advance
        // of 31.2 reserves 32.
        const double nameWidth = std::ceil(fm.horizontalAdvance(e.name));
        e.nameRect = QRectF(x, 0, nameWidth, rowHeight);
        x += nameWidth;
        // Without this step valueRect stays empty, which the width and paint functions below take
        // to mean that the entry has no value.
        if (showLast) {
            // A pen without a latest reading says so with a dash.
            e.value = pen.valueText.isEmpty() ? QStringLiteral("—") : pen.valueText;
            e.valueColor = pen.valueColor;
            x += VorantisSpacing::regular().xs;
            const double valueWidth = std::ceil(fm.horizontalAdvance(e.value));
            e.valueRect = QRectF(x, 0, valueWidth, rowHeight);
            x += valueWidth;
        }
        out.push_back(std::move(e));
    }
    return out;
}

// Relies on the entries running left to right from x = 0, as recorderLegendEntries lays them out;
// only the last one needs a look.
double recorderLegendWidth(const std::vector<RecorderLegendEntry> &entries)
{
    if (entries.empty())
        return 0;
    const RecorderLegendEntry &last = entries.back();
    return last.valueRect.isEmpty() ? last.nameRect.right() : last.valueRect.right();
}

// Paints at the rectangles as given and measures nothing, so look.font has to be the font the
// entries were laid out with, or the texts no longer fit their places.
void paintRecorderLegend(QPainter &p, const std::vector<RecorderLegendEntry> &entries,
                         const RecorderLegendLook &look)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(look.font);
    for (const RecorderLegendEntry &e : entries) {
        p.setPen(Qt::NoPen);
        p.setBrush(e.color);
        // Setpoint pens get a flat bar, all others a disc; the swatch rectangle was sized for the
        // same choice.
        if (e.bar)
            p.drawRect(e.swatch);
        else
            p.drawEllipse(e.swatch);
        p.setPen(look.textColor);
        p.drawText(e.nameRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, e.name);
        if (!e.valueRect.isEmpty()) {
            p.setPen(e.valueColor);
            p.drawText(e.valueRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, e.value);
        }
    }
    p.restore();
}

// The strip inside the scroll area. It caches the laid-out entries and fixes its own size to them,
// so painting only replays the cache, and whatever changes pens, font or showLast must go through
// relayout.
class RecorderTileLegend::Row : public ThemedWidget {
public:
    Row(RecorderPens pens, bool showLast) : m_pens(std::move(pens)), m_showLast(showLast)
    {
        setObjectName(QStringLiteral("solvane-recorder-legend-row"));
        relayout();
    }

    void setPens(RecorderPens pens, bool showLast)
    {
        m_pens = std::move(pens);
        m_showLast = showLast;
        relayout();
    }
    const std::vector<RecorderLegendEntry> &entries() const { return m_entries; }
    double rowHeight() const { return std::ceil(QFontMetricsF(font()).height()); }
    // Hides QWidget::font(), so that measuring and painting both use the theme's micro style and
    // not the widget's own font.
    QFont font() const { return typography().micro.font(); }
    QSize sizeHint() const override
    {
        return QSize(int(std::ceil(recorderLegendWidth(m_entries))), int(rowHeight()));
    }

    void relayout()
    {
        // Entries come first, because sizeHint reads them; a null pen list gives an empty row of
        // width 0.
        m_entries = m_pens ? recorderLegendEntries(*m_pens, m_showLast, font(), rowHeight())
                           : std::vector<RecorderLegendEntry>{};
        setFixedSize(sizeHint());
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        paintRecorderLegend(p, m_entries, {font(), colors().textSecondary});
    }
    // A theme change can alter the font metrics, so the cached rectangles are measured anew and
    // not just repainted.
    void appearanceChanged() override
    {
        relayout();
        ThemedWidget::appearanceChanged();
    }

private:
    RecorderPens m_pens;
    bool m_showLast = false;
    std::vector<RecorderLegendEntry> m_entries;
};

// The affordance is built from m_scroll, so m_scroll has to be declared before it in the class:
// members are initialised in declaration order, not in the order written here.
RecorderTileLegend::RecorderTileLegend(RecorderPens pens, bool showLast, QWidget *parent)
    : ThemedWidget(parent), m_scroll(new QScrollArea),
      m_affordance(new SolvaneScrollAffordance(m_scroll, Qt::Horizontal, this)),
      m_row(new Row(std::move(pens), showLast))
{
    setObjectName(QStringLiteral("solvane-recorder-legend"));
    m_scroll->setObjectName(QStringLiteral("solvane-recorder-legend-scroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The row keeps its fixed size instead of being stretched or squeezed to the viewport, which
    // is what lets it be wider than the tile and scroll.
    m_scroll->setWidgetResizable(false);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setAutoFillBackground(false);
    // The scroll area takes ownership of the row, which was made without a parent.
    m_scroll->setWidget(m_row);
    m_row->setAutoFillBackground(false);
    m_affordance->setScrollbarGutter(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

RecorderTileLegend::~RecorderTileLegend() = default;

void RecorderTileLegend::setPens(RecorderPens pens, bool showLast)
{
    // The row goes first: the overflow test and the size hint below both read its new width.
    m_row->setPens(std::move(pens), showLast);
    updateScrollbar();
    updateGeometry();
}

// Compares the row's full width with the width this widget has now, so the answer can change on
// each resize. A row exactly as wide as the widget does not overflow.
bool RecorderTileLegend::overflows() const
{
    return m_row->sizeHint().width() > width();
}

void RecorderTileLegend::updateScrollbar()
{
    // The bar shows only where there is something to scroll to; a full-width
    // bar under a legend that fits would read as a gauge.
    const bool show = overflows();
    m_affordance->setShowScrollbar(show);
    // With a row 14 high this is 4 + 14 = 18 when the legend fits, and 23 with the gutter when it
    // overflows. sizeHint must use the same sum, or the height would never match and every call
    // would ask for a new layout.
    const int h = int(kLegendTop) + m_row->sizeHint().height() + (show ? kScrollGutter : 0);
    if (h != height())
        updateGeometry();
    // The strip above the affordance stays free as the legend's top margin.
    m_affordance->setGeometry(QRect(0, int(kLegendTop), width(), h - int(kLegendTop)));
}

const std::vector<RecorderLegendEntry> &RecorderTileLegend::entries() const
{
    return m_row->entries();
}

QSize RecorderTileLegend::sizeHint() const
{
    return QSize(m_row->sizeHint().width(),
                 int(kLegendTop) + m_row->sizeHint().height() + (overflows() ? kScrollGutter : 0));
}

QSize RecorderTileLegend::minimumSizeHint() const
{
    // No minimum width: a long legend scrolls inside the tile instead of forcing the tile to be
    // wider.
    return QSize(0, sizeHint().height());
}

void RecorderTileLegend::resizeEvent(QResizeEvent *e)
{
    updateScrollbar();
    ThemedWidget::resizeEvent(e);
}

void RecorderTileLegend::appearanceChanged()
{
    // Laid out here as well as in the row's own handler, so that the row width is current before
    // the overflow test, whichever widget hears of the change first.
    m_row->relayout();
    updateScrollbar();
    ThemedWidget::appearanceChanged();
}

// ---------------------------------------------------------------------------
// The trend

std::optional<RecorderPanSource>
recorderPanSourceFor(const std::optional<RecorderPanFeed> &feed, std::optional<qint64> seedBucketMs,
                     std::function<std::vector<RecorderSeries>(const std::vector<DataFrame> &)> toSeries)
{
    // Irregular samples give no bucket to align chunks to: no panning then.
    if (!feed || !seedBucketMs || *seedBucketMs <= 0)
        return std::nullopt;
    RecorderPanSource source;
    // The origin is a constant, so chunks of the same bucket width line up in the same way
    // whatever moment the data ends at.
    source.geometry = PanChunkGeometry{*seedBucketMs, kChunkOriginMs, kBucketsPerChunk, kPadBuckets};
    source.ceilingMs = feed->latestMs;
    source.loadFloor = feed->loadFloor;
    source.fetchChunk = feed->fetchChunk;
    source.toSeries = std::move(toSeries);
    return source;
}

// The layout has to be installed before rebuild, which adds the chart, legend or label to it.
RecorderTrend::RecorderTrend(RecorderTrendInput input, QWidget *parent)
    : ThemedWidget(parent), m_input(std::move(input))
{
    setObjectName(QStringLiteral("solvane-recorder-trend"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    rebuild();
    // Built before it joins the grid: the presentation follows once the scope is known.
    InstrumentPresentationScope::onChanged(this, [this] {
        // Faults are reported here so that no exception escapes into the code that sends the
        // notification.
        try {
            rebuild();
        } catch (...) {
            reportWidgetFault(std::current_exception(), this, nullptr);
        }
    });
}

RecorderTrend::~RecorderTrend()
{
    // The ring is a child of the parent widget, so it does not go away with this widget's own
    // children. If focus never came the pointer is null, and deleting null does nothing.
    delete m_ring.data();
}

void RecorderTrend::setInput(RecorderTrendInput input)
{
    m_input = std::move(input);
    rebuild();
}

// The chart exists only while at least one pen has a latest reading, so its presence serves as the
// state that gates clicks, keys and the full screen.
bool RecorderTrend::hasData() const
{
    return m_chart != nullptr;
}

// Deleting a widget also takes it out of the layout. The pointers are reset because rebuild and
// hasData decide by them.
void RecorderTrend::clearBody()
{
    if (m_chart)
        delete m_chart;
    if (m_legend)
        delete m_legend;
    if (m_noData)
        delete m_noData;
    m_chart = nullptr;
    m_legend = nullptr;
    m_noData = nullptr;
}

// Maps the frames again, then shows one of two bodies: the "no data" label, or the chart with an
// optional legend. clearBody runs only on a switch between the two; otherwise the widgets stay and
// just receive new content. Safe to repeat with unchanged input.
void RecorderTrend::rebuild()
{
    const VorantisColors &palette = colors();
    m_ramp = recorderPenRamp(palette);
    m_fallback = palette.textPrimary;
    RecorderMapping mapping =
        RecorderMapping::fromPanel(m_input.frames, m_fallback, m_input.panel, m_ramp, m_input.theme);
    m_leftUnit = mapping.leftUnit;
    m_rightUnit = mapping.rightUnit;
    m_pens = sharedPens(std::move(mapping.series));
    const std::vector<RecorderSeries> &pens = *m_pens;

    // One pen with a latest reading is enough for the chart; the label appears only when none has
    // one, which includes an empty pen list.
    const bool anyLast =
        std::any_of(pens.begin(), pens.end(), [](const RecorderSeries &s) { return s.last(); });
    if (!anyLast) {
        // The panel's own text wins whenever it is set, even if it is empty; the fallback is used
        // only when it is absent.
        const std::optional<QString> noValue =
            m_input.panel.fieldConfig ? m_input.panel.fieldConfig->defaults.noValue : std::nullopt;
        const QString text = noValue.value_or(QStringLiteral("No data"));
        if (!m_noData) {
            clearBody();
            m_noData = new SolvaneTextLabel(text, QStringLiteral("solvane-recorder-no-data"),
                                            &VorantisTypography::micro, &VorantisColors::textTertiary, this);
            m_noData->setAlignment(Qt::AlignCenter);
            layout()->addWidget(m_noData);
        } else {
            m_noData->setText(text);
        }
        // A tile without data offers nothing to open, so the hand cursor, focus and button role
        // are withdrawn together.
        unsetCursor();
        setOpensFullscreen(false);
        return;
    }

    RecorderChartParams params;
    params.series = m_pens;
    // Filled in only inside an instrument scope, which is why a scope change has to run rebuild
    // again.
    if (InstrumentPresentationScope::maybeOf(this))
        params.instrument =
            RecorderInstrumentPresentation{recorderBandShadingFor(pens, palette, m_input.theme),
                                           recorderEndpointFamilyFor(pens, palette, m_input.theme)};
    params.leftUnit = m_leftUnit;
    params.rightUnit = m_rightUnit;
    params.isStale = m_input.isStale;
    params.compact = true;
    // The tile itself handles the press, release and keys, and treats the chart as one big button.
    params.interactive = false;
    if (!m_chart) {
        clearBody();
        m_chart = new RecorderChart(this);
        m_chart->setObjectName(QStringLiteral("solvane-recorder-chart"));
        m_chart->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        // Stretch 1 gives the chart the spare height, while the legend below keeps its fixed
        // height.
        static_cast<QVBoxLayout *>(layout())->addWidget(m_chart, 1);
    }
    m_chart->setParams(std::move(params));
    m_chart->setAccessibleName(m_input.panel.title);

    // Both the input flag and the panel's own settings must allow the legend. It is then created,
    // updated or deleted to match; a new one is appended and so lands under the chart.
    const bool legend = m_input.showLegend && recorderLegendVisible(m_input.panel, pens);
    if (legend && !m_legend) {
        m_legend = new RecorderTileLegend(m_pens, recorderLegendShowsLast(m_input.panel), this);
        layout()->addWidget(m_legend);
    } else if (legend) {
        m_legend->setPens(m_pens, recorderLegendShowsLast(m_input.panel));
    } else if (m_legend) {
        delete m_legend;
        m_legend = nullptr;
    }
    setCursor(Qt::PointingHandCursor);
    setOpensFullscreen(true);
}

// The chart takes the keys as it takes a click, so that the full screen
// opens from the keyboard too and, closed, gives the focus back to it.
void RecorderTrend::setOpensFullscreen(bool opens)
{
    // Changing the policy does not take away focus the widget already has, hence the explicit
    // clearFocus when opening is switched off.
    setFocusPolicy(opens ? Qt::StrongFocus : Qt::NoFocus);
    if (!opens && hasFocus())
        clearFocus();
    // Before the first focus there is no ring yet; focusInEvent creates it later with the matching
    // state.
    if (m_ring)
        m_ring->setRingEnabled(opens);
    setAccessibleRole(this, opens ? QAccessible::Button : QAccessible::Grouping);
    setAccessibleName(m_input.panel.title);
}

void RecorderTrend::focusInEvent(QFocusEvent *e)
{
    // The ring lives on the parent, over the chart.
    if (!m_ring && parentWidget()) {
        m_ring = new SolvaneFocusRing(this);
        m_ring->setRadius(elevation().radiusControl);
        m_ring->setRingEnabled(hasData());
    }
    ThemedWidget::focusInEvent(e);
}

void RecorderTrend::keyPressEvent(QKeyEvent *e)
{
    const int key = e->key();
    if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) && hasData()) {
        e->accept();
        // Repeats of a held key are accepted but ignored, so holding Enter opens the full screen
        // once.
        if (!e->isAutoRepeat())
            openFullscreen();
        return;
    }
    ThemedWidget::keyPressEvent(e);
}

// Collects what the full screen needs, or nothing when there is no chart. The pens are shared, not
// mapped again.
std::optional<RecorderFullscreenParams> RecorderTrend::fullscreenParams() const
{
    if (!hasData() || !m_pens)
        return std::nullopt;
    RecorderFullscreenParams params;
    params.title = m_input.panel.title;
    params.series = m_pens;
    params.leftUnit = m_leftUnit;
    params.rightUnit = m_rightUnit;
    params.isStale = m_input.isStale;
    // The callbacks below capture these local copies and not this, so they stay usable after the
    // tile gets new input or is destroyed.
    const Panel panel = m_input.panel;
    const QColor fallback = m_fallback;
    const std::vector<QColor> ramp = m_ramp;
    const SolvaneGrafanaTheme theme = m_input.theme;
    if (m_input.feeds && m_input.feeds->historyLoader) {
        RecorderHistoryLoader loader = m_input.feeds->historyLoader;
        // A plain lambda that calls the coroutine: the captures are copied into the coroutine's
        // frame, so the task does not depend on the lambda staying alive.
        params.historyLoader = [loader, panel, fallback, ramp, theme] {
            return loadTracks(loader, panel, fallback, ramp, theme);
        };
    }
    // Panned chunks go through the same mapping as the tile's frames, with the same ramp and
    // fallback, so colours are chosen by the same rules. Pens without a usable bucket width leave
    // the source empty.
    if (m_input.feeds)
        params.panSource = recorderPanSourceFor(
            m_input.feeds->panFeed, recorder_series::seedBucketMs(*m_pens),
            [panel, fallback, ramp, theme](const std::vector<DataFrame> &frames) {
                return RecorderMapping::fromPanel(frames, fallback, panel, ramp, theme).series;
            });
    return params;
}

void RecorderTrend::openFullscreen()
{
    std::optional<RecorderFullscreenParams> params = fullscreenParams();
    if (!params)
        return;
    // Started without waiting: the event handler returns at once while the full screen runs on as
    // a task.
    async::spawn(RecorderFullscreen::open(this, std::move(*params)), QStringLiteral("recorder full screen"));
}

void RecorderTrend::mousePressEvent(QMouseEvent *e)
{
    // A press that is not taken is marked as ignored, so Qt offers it to the parent widget.
    m_pressed = e->button() == Qt::LeftButton && hasData();
    e->setAccepted(m_pressed);
}

void RecorderTrend::mouseReleaseEvent(QMouseEvent *e)
{
    // Opens only if the press began here with data present and the left button is released inside
    // the tile; dragging out before letting go cancels.
    const bool tap = m_pressed && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint());
    m_pressed = false;
    e->setAccepted(tap);
    if (tap)
        openFullscreen();
}

void RecorderTrend::appearanceChanged()
{
    // The pen ramp and the fallback ink come from the palette.
    rebuild();
    ThemedWidget::appearanceChanged();
}

// ---------------------------------------------------------------------------
// The panel

RecorderPanel::RecorderPanel(const std::vector<DataFrame> &frames, const Panel &panel,
                             const SolvaneGrafanaTheme &theme, bool isStale,
                             std::optional<QDateTime> staleTimestamp,
                             std::shared_ptr<const RecorderFeeds> feeds, QWidget *parent)
    : PanelChrome(panelChromeOptionsOf(panel, isStale, staleTimestamp), nullptr, parent), m_panel(panel),
      m_isStale(isStale), m_staleTimestamp(std::move(staleTimestamp)), m_body(new QWidget)
{
    setObjectName(QStringLiteral("solvane-recorder-panel"));
    auto *layout = new QVBoxLayout(m_body);
    layout->setSpacing(0);
    setChild(m_body);
    // Made inside the frame, so that its pens take the frame's palette.
    m_trend = new RecorderTrend({panel, frames, theme, isStale, true, std::move(feeds)}, m_body);
    layout->addWidget(m_trend);
    applyDensity();
    InstrumentPresentationScope::onChanged(this, [this] {
        try {
            applyDensity();
        } catch (...) {
            reportWidgetFault(std::current_exception(), this, nullptr);
        }
    });
}

RecorderPanel::~RecorderPanel() = default;

// applyDensity sets all four margins alike, so the left one stands for them all.
int RecorderPanel::inset() const
{
    return m_body->layout()->contentsMargins().left();
}

// Works from the stored panel and stale state, so callers must update those members first.
void RecorderPanel::applyDensity()
{
    const std::optional<InstrumentPresentation> scope = InstrumentPresentationScope::maybeOf(this);
    const bool compact = scope && scope->density == InstrumentDensity::compact;
    const VorantisSpacing &s = spacing();
    const int inset = int(compact ? 2 * s.xs : s.md);
    m_body->layout()->setContentsMargins(inset, inset, inset, inset);
    // The options are derived afresh and only dense is added here, as it comes from the scope and
    // not from the panel.
    PanelChromeOptions o = panelChromeOptionsOf(m_panel, m_isStale, m_staleTimestamp);
    o.dense = compact;
    // The comparison goes field by field: an option missing from it would not reach the title bar
    // when it alone changes.
    const PanelChromeOptions &now = options();
    // Only a change re-lays the title bar out.
    if (now.title != o.title || now.hasLinks != o.hasLinks || now.isStale != o.isStale ||
        now.staleTimestamp != o.staleTimestamp || now.dense != o.dense)
        setOptions(std::move(o));
}

// Returns false and leaves everything untouched when the panel definition differs, since this
// widget was built for the old one. Only frames, theme, stale state and feeds can be replaced in
// place.
bool RecorderPanel::updateInput(const std::vector<DataFrame> &frames, const Panel &panel,
                                const SolvaneGrafanaTheme &theme, bool isStale,
                                std::optional<QDateTime> staleTimestamp,
                                std::shared_ptr<const RecorderFeeds> feeds)
{
    if (!(panel == m_panel))
        return false;
    m_isStale = isStale;
    m_staleTimestamp = std::move(staleTimestamp);
    // Runs after the stale fields are stored, because it builds the title bar options from them.
    applyDensity();
    m_trend->setInput({panel, frames, theme, isStale, true, std::move(feeds)});
    return true;
}

void RecorderPanel::appearanceChanged()
{
    // Also a move into another themed subtree: the pens' colours follow the palette.
    if (m_trend)
        m_trend->rebuild();
    applyDensity();
    PanelChrome::appearanceChanged();
}

} // namespace vo

#include "moc_recorder_panel.cpp"
