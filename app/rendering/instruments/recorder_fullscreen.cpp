/*
 * Shows a recorder over the whole window and lets the caller wait until it is closed. open() puts
 * the view inside a fading overlay layer and awaits a task that the layer completes on closing.
 * The view takes a copy of the pens when it is built, then gathers pan history and comparison
 * tracks in the background. Their arrival, and each window the chart reports, leads through
 * scheduleRebuild() to rebuild(), which hands the chart a fresh set of parameters. Closing
 * detaches the view first, so late results no longer reach it while it fades out.
 */
#include "app/rendering/instruments/recorder_fullscreen.h"

#include "app/design_system/components/controls/solvane_accessible.h"
#include "app/design_system/components/controls/solvane_control.h"
#include "app/design_system/components/overlays/overlay_stack.h"
#include "app/design_system/components/paint/solvane_paint.h"
#include "app/design_system/components/paint/wrap_layout.h"
#include "app/design_system/icons/icon_font.h"
#include "app/design_system/motion/fade_opacity.h"
#include "app/design_system/theme/text_scale.h"
#include "app/rendering/instruments/recorder_chart.h"
#include "app/rendering/instruments/recorder_history_fetch.h"
#include "app/rendering/instruments/recorder_pen_chip.h"
#include "lib/async/shared_task.h"
#include "lib/async/spawn.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPointer>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace vo {

namespace {

// Shared by layoutChildren(), which places the button, rack and chart by it, and paintEvent(),
// which draws the plate; the two must agree.
constexpr int kNameplateHeight = 56;
constexpr int kNoteGap = 14;
constexpr int kCloseSize = 32;
constexpr double kCloseGlyph = 20;
constexpr int kRackPadY = 6;
constexpr double kChipLineGap = 2;
// Below this view width the comparison labels are left out of the nameplate; the loading and
// failure notes ignore it.
constexpr double kNoteMinWidth = 520;
constexpr std::chrono::milliseconds kFade{180};

} // namespace

// Named, not file-local, since the view's state, a type the header declares,
// holds them.
namespace recorder_fullscreen_parts {

// The close button of the nameplate.
class CloseButton final : public SolvaneControl {
public:
    explicit CloseButton(QWidget *parent) : SolvaneControl(parent)
    {
        setObjectName(QStringLiteral("solvane-recorder-fullscreen-close"));
        setToolTip(QStringLiteral("Close"));
        setAccessibleName(QStringLiteral("Close"));
        setRingRadius(kCloseSize / 2.0);
    }
    QSize sizeHint() const override { return QSize(kCloseSize, kCloseSize); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // A radius of half the side, 16 on a 32 px square, makes the hover backing a full disc.
        if (isHovered() || isPressed())
            paintRoundedBox(p, QRectF(rect()), kCloseSize / 2.0, colors().surfaceVariant);
        icons::paintIcon(p, QRectF(rect()), icons::cross, kCloseGlyph, colors().textSecondary);
    }
};

// The rack under the nameplate: a surface with a bottom border; the chips are its children.
class PenRack final : public ThemedWidget {
public:
    explicit PenRack(QWidget *parent) : ThemedWidget(parent)
    {
        setObjectName(QStringLiteral("solvane-recorder-pen-rack"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), colors().surface);
        // This row is the extra pixel layoutChildren() adds to the rack's height, so the border
        // does not eat into the chips' padding.
        p.fillRect(QRect(0, height() - 1, width(), 1), colors().border);
    }
};

// The "ease-out" cubic: slow at the end.
QEasingCurve easeOut()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
    return curve;
}

// Resumes whoever waits on the next turn of the event loop, never from inside
// a button's handler or a window's teardown.
void settleLater(const async::Completer<void> &done)
{
    // Queued on the application rather than on the route, which may be destroyed before the call
    // runs; the lambda holds its own copy of the completer. Without an application object nothing
    // is queued.
    if (auto *app = QCoreApplication::instance())
        QMetaObject::invokeMethod(
            app, [done] { done.complete(); }, Qt::QueuedConnection);
}

// The layer that holds the view: black behind the page, both fading in.
class FullscreenRoute final : public OverlayEntry {
public:
    explicit FullscreenRoute(QWidget *opener) : OverlayEntry(opener, settings())
    {
        setObjectName(QStringLiteral("solvane-recorder-fullscreen-route"));
    }
    ~FullscreenRoute() override
    {
        // Covers a route destroyed without finish(), for instance along with its parent, so that
        // whoever awaits open() is still resumed.
        if (!m_done.isCompleted())
            settleLater(m_done);
    }

    void show(RecorderFullscreen *page)
    {
        // The route only watches the page through a guarded pointer, so the layout and fade
        // callbacks can run before the page is set or after it is gone. The close handler is set
        // before the page is shown.
        m_page = page;
        page->setOnClose([this] { finish(); });
        page->show();
        present();
    }
    async::SharedTask<void> closed() const { return m_done.task(); }

    void finish()
    {
        // The close button and a dismissal by the overlay both end here; once closing has begun, a
        // further call does nothing.
        if (isClosing())
            return;
        // The history work ends with the view, not with its fade.
        if (m_page)
            m_page->detach();
        close();
        // The waiter resumes on a coming turn of the event loop and does not wait for the 180 ms
        // fade, so the page may still be on screen when open() returns.
        settleLater(m_done);
    }

protected:
    void dismissed() override { finish(); }
    QRect surface() const override { return rect(); }
    void layoutEntry() override
    {
        if (m_page)
            m_page->setGeometry(rect());
    }
    void progressChanged() override
    {
        // The black barrier and the page follow the same progress: update() repaints the barrier
        // at the new alpha, and the page gets it as opacity.
        update();
        if (m_page)
            setFadeOpacity(m_page, std::clamp(progress(), 0.0, 1.0));
    }
    void paintEvent(QPaintEvent *) override
    {
        // The barrier is black in every appearance (the ink token).
        QPainter p(this);
        p.fillRect(rect(), withAlpha(colors().ink, std::clamp(progress(), 0.0, 1.0)));
    }

private:
    static Settings settings()
    {
        Settings s;
        // paintEvent() draws the black itself, with an alpha that follows the fade.
        s.dimmed = false;
        s.barrierDismissible = true; // Escape closes; the page covers every pixel
        s.enter = kFade;
        s.exit = kFade;
        s.curve = easeOut();
        return s;
    }

    QPointer<RecorderFullscreen> m_page;
    async::Completer<void> m_done;
};

} // namespace recorder_fullscreen_parts

using recorder_fullscreen_parts::CloseButton;
using recorder_fullscreen_parts::FullscreenRoute;
using recorder_fullscreen_parts::PenRack;

// ---- decisions ---------------------------------------------------------------

std::optional<QString> recorderHistoryNote(bool hasLoader, bool loading, bool failed,
                                           const std::vector<RecorderHistoryTrack> &tracks,
                                           double nameplateWidth)
{
    // The order of the checks sets the priority: loading hides an earlier failure, and both hide
    // the labels. Tracks labelled A and B give "vs A · B" at a width of 520, and no note at 519.
    if (!hasLoader)
        return std::nullopt;
    if (loading)
        return QStringLiteral("history…");
    if (failed)
        return QStringLiteral("history unavailable");
    if (tracks.empty() || !(nameplateWidth >= kNoteMinWidth))
        return std::nullopt;
    QStringList labels;
    for (const RecorderHistoryTrack &t : tracks)
        labels << t.label;
    return QStringLiteral("vs ") + labels.join(QStringLiteral(" · "));
}

const RecorderSeries *recorderNameplatePen(const std::vector<RecorderSeries> &series)
{
    // Setpoint pens are passed over, but a recorder made up of setpoints alone still gets its
    // first one. The pointer is into the given vector and lasts only as long as that is unchanged.
    for (const RecorderSeries &pen : series)
        if (!pen.isSetpoint)
            return &pen;
    return series.empty() ? nullptr : &series.front();
}

QString recorderPausedNote(const std::vector<RecorderSeries> &series)
{
    const RecorderSeries *pen = recorderNameplatePen(series);
    const std::optional<RecorderPoint> last = pen ? pen->last() : std::nullopt;
    if (!last)
        return QStringLiteral("paused");
    return QStringLiteral("paused · as of ") + recorderClockText(last->timeMs);
}

std::vector<RecorderSeries> recorderPensToShow(const std::vector<RecorderSeries> &shown,
                                               const std::vector<RecorderSeries> &series,
                                               const std::set<int> &hidden)
{
    // Hidden indices count in `series`, while `shown` may be the list stitched from history, so
    // the two are matched by name instead of position. Pens sharing a name are therefore hidden
    // together, and an index out of range is ignored.
    QSet<QString> hiddenNames;
    for (int i : hidden)
        if (i >= 0 && std::size_t(i) < series.size())
            hiddenNames.insert(series[std::size_t(i)].name);
    std::vector<RecorderSeries> out = shown;
    // Visibility is set afresh on every pen, replacing whatever flag it came with.
    for (RecorderSeries &pen : out)
        pen.visible = !hiddenNames.contains(pen.name);
    return out;
}

std::set<int> recorderToggledPens(std::set<int> hidden, int index, std::size_t penCount)
{
    if (hidden.erase(index))
        return hidden;
    // A pen is hidden only if another stays visible. With 3 pens and one hidden, 3 > 2 lets a
    // second go; with two hidden, 3 > 3 fails and the set comes back unchanged.
    if (penCount > hidden.size() + 1)
        hidden.insert(index);
    return hidden;
}

// ---- view ----------------------------------------------------------------------

struct RecorderFullscreen::State {
    RecorderFullscreenParams params;
    // Copied once in the constructor. The nameplate, the chips and the hidden indices all refer to
    // this list, even while the chart draws stitched pens.
    std::vector<RecorderSeries> series; // the tile's pens
    // Entry i belongs to chip i; the value is an index into `series`.
    std::vector<int> penIndices;        // the pens that are not setpoint pens
    std::set<int> hidden;
    std::shared_ptr<const std::vector<RecorderHistoryTrack>> history;
    bool historyLoading = false;
    bool historyFailed = false;
    std::optional<RecorderWindow> seedWindow;
    std::unique_ptr<RecorderHistoryFetch> fetch;
    // Set once by detach(); comparison tracks that arrive later are dropped.
    bool detached = false;

    RecorderPens shownPens; // what the chart was last given
    // Holding the source keeps it alive, so comparing pointers in rebuild() cannot mistake a new
    // list at a reused address for the old one.
    RecorderPens shownFrom; // the pens they were made from
    std::set<int> shownHidden;

    std::function<void()> onClose;
    CloseButton *close = nullptr;
    PenRack *rack = nullptr;
    std::vector<RecorderPenChip *> chips;
    RecorderChart *chart = nullptr;
    bool rebuildPending = false;
    // The newest window the chart reported and the fetch has not yet seen; a later report
    // overwrites it.
    std::optional<RecorderWindow> pendingWindow;
};

namespace {

// The arguments are taken by value so that they live in the coroutine's frame: the loader and
// anything it captured must outlast the suspended task. An empty result passed to `done` means the
// load failed.
QCoro::Task<> loadTracks(QPointer<RecorderFullscreen> view, RecorderTrackLoader loader,
                         std::function<void(std::optional<std::vector<RecorderHistoryTrack>>)> done)
{
    std::optional<std::vector<RecorderHistoryTrack>> tracks;
    try {
        // Called inside the try, so a loader that throws before it returns a task also counts as a
        // failed load.
        QCoro::Task<std::vector<RecorderHistoryTrack>> task = loader();
        tracks = co_await std::move(task);
    } catch (...) {
        // Shown as "history unavailable"; the chart runs without tracks.
    }
    // The view may have been destroyed during the wait, so it is checked before the callback runs.
    if (!view)
        co_return;
    done(std::move(tracks));
}

} // namespace

RecorderFullscreen::RecorderFullscreen(RecorderFullscreenParams params, QWidget *parent)
    : Themed<QWidget>(parent), d(std::make_unique<State>())
{
    setObjectName(QStringLiteral("solvane-recorder-fullscreen"));
    d->params = std::move(params);
    // Over the whole window it is a dialog of its own, named by its panel.
    setAccessibleRole(this, QAccessible::Dialog);
    setAccessibleName(d->params.title);
    if (d->params.series)
        d->series = *d->params.series;
    for (std::size_t i = 0; i < d->series.size(); ++i)
        if (!d->series[i].isSetpoint)
            d->penIndices.push_back(int(i));
    // Worked out before the fetch is made, since both the fetch and the chart start from this
    // window.
    d->seedWindow = recorderSeedWindow(d->series);

    d->close = new CloseButton(this);
    d->close->setOnActivate([this] { requestClose(); });

    // A single pen needs no chip, as recorderToggledPens() would refuse to hide it. The rack then
    // stays null and the chart moves up to the nameplate.
    if (d->penIndices.size() >= 2) {
        d->rack = new PenRack(this);
        for (int index : d->penIndices) {
            auto *chip = new RecorderPenChip(d->rack);
            chip->setOnTap([this, index] { togglePen(index); });
            d->chips.push_back(chip);
        }
    }

    d->chart = new RecorderChart(this);
    d->chart->setObjectName(QStringLiteral("solvane-recorder-fullscreen-chart"));
    d->chart->setAccessibleName(d->params.title);

    if (d->params.panSource) {
        // The callback may hold a bare `this` because the view's state owns the fetch. It only
        // schedules, so a call made during start() does not rebuild a view still under
        // construction.
        d->fetch = std::make_unique<RecorderHistoryFetch>(*d->params.panSource, d->seedWindow,
                                                          [this] { scheduleRebuild(); });
        d->fetch->start();
    }
    if (d->params.historyLoader) {
        // Set before the task is spawned, so that a load finishing at once clears the flag instead
        // of having it set again afterwards.
        d->historyLoading = true;
        QPointer<RecorderFullscreen> self(this);
        async::spawn(loadTracks(self, d->params.historyLoader,
                                [self](std::optional<std::vector<RecorderHistoryTrack>> tracks) {
                                    if (!self || self->d->detached)
                                        return;
                                    self->d->historyLoading = false;
                                    if (tracks)
                                        self->d->history =
                                            std::make_shared<const std::vector<RecorderHistoryTrack>>(
                                                std::move(*tracks));
                                    else
                                        self->d->historyFailed = true;
                                    self->scheduleRebuild();
                                }),
                     QStringLiteral("recorder comparison tracks"));
    }
    rebuild();
}

RecorderFullscreen::~RecorderFullscreen() = default;

void RecorderFullscreen::setOnClose(std::function<void()> onClose)
{
    d->onClose = std::move(onClose);
}

void RecorderFullscreen::requestClose()
{
    if (d->onClose) {
        // Called through a copy, so the function object survives even if the handler replaces the
        // stored one or destroys this view.
        const std::function<void()> fn = d->onClose;
        fn();
    }
}

void RecorderFullscreen::detach()
{
    d->detached = true;
    // Without the fetch, window reports from the chart are ignored too: the callback given in
    // rebuild() returns early.
    d->fetch.reset();
}

void RecorderFullscreen::togglePen(int index)
{
    // The count leaves setpoint pens out, so a setpoint left on its own does not count as a
    // visible pen.
    d->hidden = recorderToggledPens(d->hidden, index, d->penIndices.size());
    rebuild();
}

const std::set<int> &RecorderFullscreen::hiddenPens() const
{
    return d->hidden;
}

RecorderChart *RecorderFullscreen::chart() const
{
    return d->chart;
}

std::optional<QString> RecorderFullscreen::historyNote() const
{
    return recorderHistoryNote(bool(d->params.historyLoader), d->historyLoading, d->historyFailed,
                               d->history ? *d->history : std::vector<RecorderHistoryTrack>{}, width());
}

QString RecorderFullscreen::pausedNote() const
{
    return recorderPausedNote(d->series);
}

QString RecorderFullscreen::readingText() const
{
    const RecorderSeries *pen = recorderNameplatePen(d->series);
    return pen ? pen->valueText : QString();
}

QColor RecorderFullscreen::readingColor() const
{
    if (d->params.isStale)
        return colors().noData; // the stale ink
    const RecorderSeries *pen = recorderNameplatePen(d->series);
    return pen ? pen->valueColor : colors().textPrimary;
}

void RecorderFullscreen::scheduleRebuild()
{
    // Requests made before the queued call runs are merged into one rebuild, however many windows
    // or results come in. The call is bound to this object, so it is dropped if the view is
    // destroyed first.
    if (d->rebuildPending)
        return;
    d->rebuildPending = true;
    // The chart reports its window while it paints: the new pens follow on the
    // next turn of the event loop, never inside that paint.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the work, so that a request raised by the fetch or the rebuild below
            // queues another turn instead of being lost.
            d->rebuildPending = false;
            try {
                if (d->pendingWindow && d->fetch) {
                    const RecorderWindow w = *d->pendingWindow;
                    // Emptied before the fetch is told, so each reported window is passed on once.
                    d->pendingWindow.reset();
                    d->fetch->onViewWindow(w.startMs, w.endMs);
                }
                rebuild();
            } catch (...) {
                // Nothing may leave the event loop's call; the view keeps what it shows.
                async::reportUnhandled(std::current_exception(), QStringLiteral("recorder full screen"));
            }
        },
        Qt::QueuedConnection);
}

void RecorderFullscreen::rebuild()
{
    // The tile's own pens serve until the fetch has a stitched list to offer.
    RecorderPens from = d->params.series;
    if (d->fetch)
        if (RecorderPens stitched = d->fetch->materialised())
            from = std::move(stitched);
    // The chart keeps its caches while the pens are the same object.
    if (from != d->shownFrom || d->hidden != d->shownHidden || !d->shownPens) {
        d->shownPens = std::make_shared<const std::vector<RecorderSeries>>(
            recorderPensToShow(from ? *from : std::vector<RecorderSeries>{}, d->series, d->hidden));
        d->shownFrom = from;
        d->shownHidden = d->hidden;
    }

    RecorderChartParams chart;
    chart.series = d->shownPens;
    chart.history = d->history;
    chart.leftUnit = d->params.leftUnit;
    chart.rightUnit = d->params.rightUnit;
    chart.isStale = d->params.isStale;
    chart.compact = false;
    chart.interactive = true;
    // Read again on every rebuild, as the fetch's work may have changed how far the chart can pan.
    if (d->fetch)
        chart.panDomain = d->fetch->domain();
    chart.initialWindow = d->seedWindow;
    // Without a fetch nobody needs the window, so no callback is set. With one, the report is only
    // noted here and handled on a later turn.
    if (d->fetch) {
        QPointer<RecorderFullscreen> self(this);
        chart.onViewWindow = [self](double startMs, double endMs) {
            if (!self || !self->d->fetch)
                return;
            self->d->pendingWindow = RecorderWindow{startMs, endMs};
            self->scheduleRebuild();
        };
    }
    d->chart->setParams(std::move(chart));

    for (std::size_t i = 0; i < d->chips.size(); ++i) {
        const int index = d->penIndices[i];
        d->chips[i]->setPen(d->series[std::size_t(index)], d->hidden.count(index) != 0);
    }
    layoutChildren();
    update();
}

void RecorderFullscreen::layoutChildren()
{
    // Spacing comes from the theme, so nothing can be placed without one; appearanceChanged() runs
    // the layout again.
    if (!themeOf(this))
        return;
    const int w = width();
    int top = kNameplateHeight;
    d->close->setGeometry(w - int(spacing().lg) - kCloseSize, (kNameplateHeight - kCloseSize) / 2, kCloseSize,
                          kCloseSize);
    if (d->rack) {
        QList<QSizeF> sizes;
        for (RecorderPenChip *chip : d->chips)
            sizes.push_back(QSizeF(chip->sizeHint()));
        const WrapLayout wrap =
            wrapLayout(sizes, std::max(0, w - 2 * int(spacing().md)), spacing().xs, kChipLineGap, false);
        // The wrapped lines plus 6 px above and below and 1 px for the border: chips wrapping to a
        // height of 58 make a rack of 71.
        const int rackHeight = int(std::ceil(wrap.size.height())) + 2 * kRackPadY + 1;
        d->rack->setGeometry(0, top, w, rackHeight);
        for (qsizetype i = 0; i < wrap.rects.size() && std::size_t(i) < d->chips.size(); ++i)
            d->chips[std::size_t(i)]->setGeometry(
                wrap.rects[i].translated(int(spacing().md), kRackPadY).toAlignedRect());
        top += rackHeight;
    }
    // The chart's box is inset from the view, and the chart from the box.
    const int inset = int(spacing().md);
    const QRect box(inset, top + inset, std::max(0, w - 2 * inset), std::max(0, height() - top - 2 * inset));
    // The inset is applied twice: with a spacing of 16 the box starts 16 px from the left edge and
    // the chart 32 px. paintEvent() finds the box by growing the chart's rectangle by the same
    // inset, so change both together.
    d->chart->setGeometry(box.adjusted(inset, inset, -inset, -inset));
}

void RecorderFullscreen::resizeEvent(QResizeEvent *event)
{
    Themed<QWidget>::resizeEvent(event);
    layoutChildren();
}

void RecorderFullscreen::appearanceChanged()
{
    // The spacing and the chips' size hints may have changed with the appearance, so the children
    // are placed anew.
    layoutChildren();
    Themed<QWidget>::appearanceChanged();
}

void RecorderFullscreen::paintEvent(QPaintEvent *)
{
    const VorantisColors &c = colors();
    const VorantisTypography &t = typography();
    const double scale = TextScale::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), c.background);

    // Nameplate: title, history note, the primary pen's reading, close button.
    const QRectF plate(0, 0, width(), kNameplateHeight);
    p.fillRect(plate, c.surface);
    p.fillRect(QRectF(0, kNameplateHeight - 1, width(), 1), c.border);
    // The right edge of the free space. The plate is filled from right to left: reading, paused
    // note, history note, and last the title, each step moving this edge by what it used.
    double right = d->close->geometry().left() - spacing().lg;
    const TextStyle valueStyle = t.figureMedium;
    const QString reading = readingText();
    if (!reading.isEmpty()) {
        const double vw = textWidth(valueStyle, reading, scale);
        paintTextLine(p, QRectF(right - vw, 0, vw + 1, kNameplateHeight), valueStyle, reading, readingColor(),
                      Qt::AlignLeft | Qt::AlignVCenter, scale);
        right -= vw;
    }
    // The notes: whether the comparison tracks came, and that the view holds
    // still (the dashboard behind goes on; this shows the data as of opening).
    const auto paintNote = [&](const QString &note) {
        // A note is cut to the room left of this edge, down to zero width, so a narrow view
        // squeezes the history note before the paused one.
        right -= kNoteGap;
        const double nw =
            std::min(textWidth(t.caption, note, scale), std::max(0.0, right - int(spacing().lg)));
        paintTextLine(p, QRectF(right - nw, 0, nw, kNameplateHeight), t.caption, note, c.textTertiary,
                      Qt::AlignLeft | Qt::AlignVCenter, scale);
        right -= nw;
    };
    paintNote(pausedNote());
    if (const std::optional<QString> note = historyNote())
        paintNote(*note);
    const TextStyle titleStyle = t.micro.withSize(15 * t.scale).withWeight(600);
    // The title takes what remains between the left margin and the leftmost note, and may end up
    // with no width at all.
    const double titleWidth = std::max(0.0, right - int(spacing().lg) - kNoteGap);
    paintTextLine(p, QRectF(int(spacing().lg), 0, titleWidth, kNameplateHeight), titleStyle, d->params.title,
                  c.textPrimary, Qt::AlignLeft | Qt::AlignVCenter, scale);

    // The chart's box.
    const QRect chartRect = d->chart->geometry();
    const int inset = int(spacing().md);
    // The half-pixel inset centres the outline on pixel centres, so a one-pixel line stays sharp
    // instead of spreading over two rows.
    const QRectF box =
        QRectF(chartRect.adjusted(-inset, -inset, inset, inset)).adjusted(0.5, 0.5, -0.5, -0.5);
    paintRoundedBox(p, box, elevation().radiusSurface, c.surface, c.border, elevation().hairlineWidth);
}

QCoro::Task<> RecorderFullscreen::open(QWidget *context, RecorderFullscreenParams params)
{
    // With no widget to open over, the call returns at once and the parameters are dropped.
    if (!context)
        co_return;
    auto *route = new FullscreenRoute(context);
    // The page is a child of the route and is destroyed with it.
    auto *page = new RecorderFullscreen(std::move(params), route);
    // Taken before the route is shown and held in this frame, so the wait does not touch the
    // route, which may be gone by the time it ends.
    const async::SharedTask<void> closed = route->closed();
    route->show(page);
    co_await closed;
}

} // namespace vo

#include "moc_recorder_fullscreen.cpp"
