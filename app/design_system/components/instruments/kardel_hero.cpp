#include "app/design_system/components/instruments/kardel_hero.h"

#include "app/design_system/art/glow.h"
#include "app/design_system/art/safety_glyph.h"
#include "app/design_system/color/contrast.h"
#include "app/design_system/components/controls/control_animation.h"
#include "app/design_system/components/controls/solvane_control.h"
#include "app/design_system/components/paint/solvane_paint.h"
#include "app/design_system/components/paint/solvane_selection_chrome.h"
#include "app/design_system/formats/solvane_formats.h"
#include "app/design_system/icons/icon_font.h"
#include "app/design_system/motion/fade_opacity.h"
#include "app/design_system/theme/text_scale.h"
#include "app/design_system/theme/ui_context.h"
#include "app/design_system/tokens/appearance.h"

#include <QAccessible>
#include <QMouseEvent>
#include <QPaintDevice>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace vo {

// ---------------------------------------------------------------- state

KardelHeroState KardelHeroState::fromCounts(int alarms, int healthy, int warnings,
                                            std::optional<QString> worstLabel)
{
    if (alarms + healthy + warnings == 0)
        return KardelHeroNoData{};
    if (alarms < 1) {
        if (warnings < 1)
            return KardelHeroHealthy{healthy};
        return KardelHeroWarning{healthy, warnings};
    }
    return KardelHeroAlarm{healthy, warnings, alarms, worstLabel.value_or(QString())};
}

bool KardelHeroState::isLive() const
{
    return is<KardelHeroAlarm>() || is<KardelHeroWarning>() || is<KardelHeroHealthy>();
}

QString debugText(KardelHeroLayout layout)
{
    return layout == KardelHeroLayout::commandCenter ? QStringLiteral("KardelHeroLayout.commandCenter")
                                                     : QStringLiteral("KardelHeroLayout.signature");
}

QString debugText(HeroStatsArrangement arrangement)
{
    switch (arrangement) {
    case HeroStatsArrangement::strip:
        return QStringLiteral("HeroStatsArrangement.strip");
    case HeroStatsArrangement::narrowColumns:
        return QStringLiteral("HeroStatsArrangement.narrowColumns");
    case HeroStatsArrangement::wideColumns:
        return QStringLiteral("HeroStatsArrangement.wideColumns");
    }
    return {};
}

namespace {

template <class... Fs> struct Overloaded : Fs... {
    using Fs::operator()...;
};
template <class... Fs> Overloaded(Fs...) -> Overloaded<Fs...>;

std::optional<QString> percentOf(int healthy, int total)
{
    // A total of zero has no percentage (a healthy state built by hand with no
    // healthy reading included): never print "NaN".
    if (total <= 0)
        return std::nullopt;
    return SolvaneFormats::number(double(healthy) * 100.0 / double(total));
}

QString plural(int n, const char *one, const char *many)
{
    return QString::number(n) + QLatin1Char(' ') + QLatin1String(n == 1 ? one : many);
}

QString countsSentence(int alarms, int warnings, int healthy)
{
    return plural(alarms, "alarm", "alarms") + QStringLiteral(", ") +
           plural(warnings, "warning", "warnings") + QStringLiteral(", ") + QString::number(healthy) +
           QStringLiteral(" healthy.");
}

QString warningsUpper(int w)
{
    return QString::number(w) + QStringLiteral(" WARNING") + (w == 1 ? QString() : QStringLiteral("S"));
}

QString warningsLower(int w)
{
    return QString::number(w) + QStringLiteral(" warning") + (w == 1 ? QString() : QStringLiteral("s"));
}

const QString kDash = QStringLiteral("\u2014");

} // namespace

std::optional<QString> KardelHero::percentFigure(const KardelHeroState &state)
{
    return std::visit(
        Overloaded{
            [](const KardelHeroHealthy &s) { return percentOf(s.healthy, s.healthy); },
            [](const KardelHeroWarning &s) { return percentOf(s.healthy, s.healthy + s.warnings); },
            [](const KardelHeroAlarm &s) { return percentOf(s.healthy, s.healthy + s.warnings + s.alarms); },
            [](const KardelHeroStale &s) { return percentOf(s.healthy, s.healthy + s.warnings + s.alarms); },
            [](const KardelHeroOffline &s) {
                return percentOf(s.healthy, s.healthy + s.warnings + s.alarms);
            },
            [](const KardelHeroLoading &) { return std::optional<QString>(); },
            [](const KardelHeroNoData &) { return std::optional<QString>(); },
        },
        state.value());
}

HeroResolution heroResolutionFor(const KardelHeroState &state, const VorantisColors &c)
{
    const std::optional<QString> p = KardelHero::percentFigure(state);
    const QString figure = p ? *p + QLatin1Char('%') : kDash;
    const QString pct = p.value_or(kDash);
    const QColor graded = textGradeOf(c.ok, c.background);
    HeroResolution r;
    r.figure = figure;
    r.figureColor = c.textSecondary;
    r.verdictColor = c.textSecondary;
    r.alarmMix = 1;
    std::visit(
        Overloaded{
            [&](const KardelHeroLoading &) {
                r.figure = kDash;
                r.verdict = QStringLiteral("LOADING");
                r.trackOpacity = 0.35;
                r.spokenSummary = QStringLiteral("Loading plant health.");
            },
            [&](const KardelHeroNoData &) {
                r.figure = kDash;
                r.verdict = QStringLiteral("NO DATA");
                r.trackOpacity = 0.35;
                r.spokenSummary = QStringLiteral("No plant health data.");
            },
            [&](const KardelHeroOffline &) {
                r.verdict = QStringLiteral("OFFLINE");
                r.frozen = true;
                r.spokenSummary = QStringLiteral("Plant health unavailable. Offline.");
            },
            [&](const KardelHeroStale &s) {
                r.figureColor = c.textPrimary;
                r.figureOpacity = 0.85;
                r.verdict = QStringLiteral("DATA FROM ") + s.asOf;
                r.spokenSummary =
                    QStringLiteral("Plant health, stale data from ") + s.asOf + QStringLiteral(". ");
                if (s.alarms + s.warnings + s.healthy > 0)
                    r.spokenSummary += countsSentence(s.alarms, s.warnings, s.healthy);
            },
            [&](const KardelHeroAlarm &s) {
                r.figureColor = c.textPrimary;
                r.figureOpacity = 0.72;
                r.verdictColor = c.alarmText;
                r.verdict = QString::number(s.alarms) + QStringLiteral(" CRITICAL \u2014 ") + s.worstLabel;
                if (s.warnings >= 1)
                    r.verdict += QStringLiteral(" \u00B7 ") + warningsUpper(s.warnings);
                r.verdictHasSpans = true;
                r.verdictTappable = true;
                r.live = true;
                r.alarmMix = 0.6;
                r.spokenSummary = QStringLiteral("Plant health ") + pct + QStringLiteral(" percent. ") +
                                  countsSentence(s.alarms, s.warnings, s.healthy);
            },
            [&](const KardelHeroWarning &s) {
                r.figureColor = c.textPrimary;
                r.verdictColor = c.warningText;
                r.verdict = warningsUpper(s.warnings);
                r.verdictTappable = true;
                r.live = true;
                r.alarmMix = 0;
                r.glowEligible = r.sweepEligible = true;
                r.spokenSummary = QStringLiteral("Plant health ") + pct + QStringLiteral(" percent. ") +
                                  countsSentence(0, s.warnings, s.healthy);
            },
            [&](const KardelHeroHealthy &s) {
                r.figureColor = graded;
                r.verdictColor = graded;
                r.verdict = QStringLiteral("ALL SYSTEMS NORMAL");
                r.live = true;
                r.alarmMix = 0;
                r.glowEligible = r.sweepEligible = true;
                r.spokenSummary = QStringLiteral("Plant health ") + pct + QStringLiteral(" percent. ") +
                                  countsSentence(0, 0, s.healthy);
            },
        },
        state.value());
    return r;
}

QString commandVerdictText(const KardelHeroState &state)
{
    return std::visit(
        Overloaded{
            [](const KardelHeroLoading &) { return QStringLiteral("Loading"); },
            [](const KardelHeroNoData &) { return QStringLiteral("No threshold readings yet"); },
            [](const KardelHeroOffline &) {
                return QStringLiteral("Offline \u2014 showing the last data received");
            },
            [](const KardelHeroStale &s) {
                return s.asOf.isEmpty() ? QStringLiteral("Frozen")
                                        : QStringLiteral("Frozen \u2014 as of ") + s.asOf;
            },
            [](const KardelHeroAlarm &s) {
                const QString lead =
                    s.warnings >= 1 ? QString::number(s.alarms) + QStringLiteral(" critical \u00B7 ") +
                                          warningsLower(s.warnings) + QStringLiteral(" \u2014 worst: ")
                                    : QString::number(s.alarms) + QStringLiteral(" critical \u2014 worst: ");
                return lead + s.worstLabel;
            },
            [](const KardelHeroWarning &s) {
                return warningsLower(s.warnings) + QStringLiteral(" \u00B7 nothing critical");
            },
            [](const KardelHeroHealthy &) { return QStringLiteral("ALL SYSTEMS NORMAL"); },
        },
        state.value());
}

std::optional<QString> traceCaptionFor(const KardelHeroState &state)
{
    if (state.is<KardelHeroAlarm>())
        return QStringLiteral("TRACE PAUSED \u00B7 ALARM ACTIVE");
    if (const auto *s = state.as<KardelHeroStale>())
        return s->asOf.isEmpty() ? QStringLiteral("FROZEN")
                                 : QStringLiteral("FROZEN \u00B7 AS OF ") + s->asOf;
    if (state.is<KardelHeroOffline>())
        return QStringLiteral("OFFLINE");
    return std::nullopt;
}

HeroStatsArrangement heroStatsArrangementFor(double width)
{
    if (width >= 1100)
        return HeroStatsArrangement::wideColumns;
    if (width >= 840)
        return HeroStatsArrangement::narrowColumns;
    return HeroStatsArrangement::strip;
}

double heroStatsColumnWidth(HeroStatsArrangement arrangement)
{
    switch (arrangement) {
    case HeroStatsArrangement::wideColumns:
        return 504;
    case HeroStatsArrangement::narrowColumns:
        return 384;
    case HeroStatsArrangement::strip:
        return 0;
    }
    return 0;
}

double oneLineWidth(const QString &text, const TextStyle &style, double textScale)
{
    // Remembered: the hero measures its lockup on every paint.
    return textWidth(style, text, textScale);
}

// ---------------------------------------------------------------- text with spans

namespace hero_text {

struct Span {
    QString text;
    TextStyle style;
};

// Text in one or more styles broken into at most maxLines lines, the last kept
// line ending with an ellipsis when the text was cut.
class SpanText {
public:
    SpanText() = default;
    SpanText(std::vector<Span> spans, double scale, int maxLines)
        : m_spans(std::move(spans)), m_scale(scale), m_maxLines(maxLines)
    {}

    QString plain() const
    {
        QString s;
        for (const Span &span : m_spans)
            s += span.text;
        return s;
    }
    bool isEmpty() const { return m_spans.empty(); }

    double naturalWidth() const
    {
        double w = 0;
        for (const Span &span : m_spans)
            w += measureTextWidth(span.style, span.text, m_scale);
        return w;
    }

    void layout(double width)
    {
        m_width = width;
        m_layout = std::make_unique<QTextLayout>(plain());
        if (m_spans.empty())
            return;
        m_layout->setFont(m_spans.front().style.font(m_scale));
        QList<QTextLayout::FormatRange> formats;
        int start = 0;
        for (const Span &span : m_spans) {
            QTextLayout::FormatRange range;
            range.start = start;
            range.length = int(span.text.size());
            range.format.setFont(span.style.font(m_scale));
            formats.push_back(range);
            start += int(span.text.size());
        }
        m_layout->setFormats(formats);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        m_layout->setTextOption(option);
        m_layout->beginLayout();
        double y = 0;
        m_kept = 0;
        m_cut = false;
        for (;;) {
            QTextLine line = m_layout->createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(std::max(1.0, width));
            if (m_maxLines > 0 && m_kept == m_maxLines) {
                m_cut = true;
                break;
            }
            line.setPosition(QPointF(0, y));
            y += line.height();
            ++m_kept;
        }
        m_layout->endLayout();
        m_height = y;
        if (m_cut && m_kept > 0) {
            const QTextLine last = m_layout->lineAt(m_kept - 1);
            const QFont font = m_spans.back().style.font(m_scale);
            m_tailFont = font;
            m_tail = QFontMetricsF(font).elidedText(plain().mid(last.textStart()), Qt::ElideRight, width);
        }
    }

    double height() const { return m_height; }
    int lineCount() const { return m_kept; }

    void paint(QPainter &p, const QPointF &at, const QColor &color) const
    {
        if (!m_layout || m_kept == 0)
            return;
        p.save();
        p.setPen(color);
        for (int i = 0; i < m_kept; ++i) {
            const QTextLine line = m_layout->lineAt(i);
            if (m_cut && i == m_kept - 1) {
                p.setFont(m_tailFont);
                p.drawText(QPointF(at.x(), at.y() + line.y() + line.ascent()), m_tail);
            } else {
                line.draw(&p, at);
            }
        }
        p.restore();
    }

private:
    std::vector<Span> m_spans;
    double m_scale = 1;
    int m_maxLines = 0;
    std::unique_ptr<QTextLayout> m_layout;
    double m_width = 0;
    double m_height = 0;
    int m_kept = 0;
    bool m_cut = false;
    QString m_tail;
    QFont m_tailFont;
};

} // namespace hero_text

using hero_text::Span;
using hero_text::SpanText;

namespace {

QString plainToolTip(const QString &text)
{
    // Outside text (a condition's label) must never be read as markup.
    return text.isEmpty() ? QString()
                          : QStringLiteral("<p style='white-space:pre-wrap'>") + text.toHtmlEscaped() +
                                QStringLiteral("</p>");
}

} // namespace

// ---------------------------------------------------------------- verdict and link

enum class HeroMark { none, healthy, stale, offline, critical, warning, link };

// A line of text with an optional mark before it (the verdict) or after it
// (the details link); a button when it has an action.
class HeroTextButton final : public SolvaneControl {
public:
    HeroTextButton(const QString &key, QWidget *parent) : SolvaneControl(parent)
    {
        setObjectName(key);
        setRingRadius(10);
    }

    void setContent(std::vector<Span> spans, HeroMark mark, double markSize, const QColor &color,
                    int maxLines)
    {
        m_spans = std::move(spans);
        m_mark = mark;
        m_markSize = markSize;
        m_color = color;
        m_maxLines = maxLines;
        m_measured.reset();
        QString plain;
        for (const Span &s : m_spans)
            plain += s.text;
        m_plain = plain;
        setAccessibleName(plain);
        setToolTip(m_mark == HeroMark::link ? QString() : plainToolTip(plain));
        setAccessibleRole(this, isActivatable() ? QAccessible::Button : QAccessible::StaticText);
        update();
    }
    void setTappable(std::function<void()> onTap)
    {
        setOnActivate(std::move(onTap));
        setAccessibleRole(this, isActivatable() ? QAccessible::Button : QAccessible::StaticText);
    }
    const QString &text() const { return m_plain; }

    double markWidth() const
    {
        return m_mark == HeroMark::none ? 0 : m_markSize + (m_mark == HeroMark::link ? 4 : 8);
    }
    double naturalWidth() const
    {
        return SpanText(m_spans, TextScale::of(this), 1).naturalWidth() + markWidth();
    }
    double heightAt(double width, double minHeight) const
    {
        // The hero asks on every paint; the text is laid out again only for
        // a new width, scale or content.
        const double scale = TextScale::of(this);
        const double lineWidth = std::max(1.0, width - markWidth());
        if (!m_measured || m_measured->width != lineWidth || m_measured->scale != scale) {
            SpanText t(m_spans, scale, m_maxLines);
            t.layout(lineWidth);
            m_measured = Measured{lineWidth, scale, t.height()};
        }
        const double h = std::max(m_measured->height, m_mark == HeroMark::none ? 0.0 : m_markSize);
        return isActivatable() ? std::max(h, minHeight) : h;
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (isActivatable() && (isHovered() || isPressed())) {
            paintRoundedBox(p, QRectF(rect()), 10, withAlpha(m_color, isPressed() ? 0.16 : 0.08));
        }
        SpanText t(m_spans, TextScale::of(this), m_maxLines);
        const double textWidth = std::max(1.0, width() - markWidth());
        t.layout(textWidth);
        const double contentH = std::max(t.height(), m_mark == HeroMark::none ? 0.0 : m_markSize);
        const double top = (height() - contentH) / 2;
        double x = 0;
        const double markTop = top + std::max(0.0, (std::min(t.height(), 24.0) - m_markSize) / 2);
        if (m_mark != HeroMark::none && m_mark != HeroMark::link) {
            const QRectF box(0, markTop, m_markSize, m_markSize);
            switch (m_mark) {
            case HeroMark::critical:
                paintSafetyGlyph(p, box, SafetySeverity::critical, true, m_color);
                break;
            case HeroMark::warning:
                paintSafetyGlyph(p, box, SafetySeverity::warning, true, m_color);
                break;
            case HeroMark::healthy:
                icons::paintIcon(p, box, icons::check, m_markSize, m_color);
                break;
            case HeroMark::stale:
                icons::paintIcon(p, box, icons::clock, m_markSize, m_color);
                break;
            case HeroMark::offline:
                icons::paintIcon(p, box, icons::offline, m_markSize, m_color);
                break;
            default:
                break;
            }
            x = markWidth();
        }
        t.paint(p, QPointF(x, top + (contentH - t.height()) / 2), m_color);
        if (m_mark == HeroMark::link) {
            const double tw = std::min(textWidth, SpanText(m_spans, TextScale::of(this), 1).naturalWidth());
            icons::paintIcon(p, QRectF(tw + 4, (height() - m_markSize) / 2, m_markSize, m_markSize),
                             icons::chevronRight, m_markSize, m_color);
        }
    }

private:
    std::vector<Span> m_spans;
    QString m_plain;
    HeroMark m_mark = HeroMark::none;
    double m_markSize = 18;
    QColor m_color;
    int m_maxLines = 1;
    struct Measured {
        double width = 0;
        double scale = 0;
        double height = 0;
    };
    mutable std::optional<Measured> m_measured;
};

// ---------------------------------------------------------------- trace view

KardelTraceView::KardelTraceView(QWidget *parent) : ThemedWidget(parent)
{
    setObjectName(QStringLiteral("solvane-kardel-trace"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hideFromAccessibility(this);
    m_clockSwitch = UiContext::current().animationClock().onEnabledChanged([this](bool) {
        syncAmbient();
        update();
    });
    connect(&UiContext::current(), &UiContext::ambientLedgerChanged, this, [this] {
        m_handle.reset();
        syncAmbient();
    });
}

KardelTraceView::~KardelTraceView()
{
    m_ticks.cancel();
    if (m_handle) {
        m_handle->disconnect(this);
        m_handle->release();
    }
}

void KardelTraceView::setTrace(const KardelTracePainter &painter, bool sweep)
{
    const bool differs = painter.shouldRepaint(m_painter);
    m_painter = painter;
    if (differs)
        update();
    if (sweep != m_sweepWanted) {
        m_sweepWanted = sweep;
        syncAmbient();
        update();
    }
}

void KardelTraceView::placeTrace(const QRectF &box)
{
    setGeometry(
        QRectF(box.left(), box.top() - kBleed, box.width(), box.height() + 2 * kBleed).toAlignedRect());
}

bool KardelTraceView::granted() const
{
    return !m_handle || m_handle->mayAnimate();
}

void KardelTraceView::syncAmbient()
{
    // A handle is held only while the sweep is wanted, animations run and the
    // trace is on screen; otherwise nothing is held and nothing ticks.
    const bool wanted = m_sweepWanted && !UiContext::current().animationsDisabled() && isVisible();
    if (!wanted && m_handle) {
        m_handle->disconnect(this);
        m_handle->release();
        m_handle.reset();
    }
    if (wanted && !m_handle) {
        if (AmbientMotionLedger *ledger = AmbientMotionScope::maybeOf(this)) {
            m_handle = ledger->acquire(AmbientPriority::heroSweep);
            connect(m_handle.get(), &AmbientHandle::mayAnimateChanged, this, [this] { syncTicker(); });
        }
    }
    syncTicker();
}

void KardelTraceView::syncTicker()
{
    const bool run = m_sweepWanted && !UiContext::current().animationsDisabled() && isVisible() && granted();
    if (!run) {
        if (m_ticks.isActive()) {
            m_ticks.cancel();
            update(m_lastSweep);
            m_lastSweep = QRect();
        }
        return;
    }
    if (m_ticks.isActive())
        return;
    auto &clock = UiContext::current().animationClock();
    m_sweepStart = clock.now();
    m_t = 0;
    m_ticks = clock.subscribe([this](std::chrono::milliseconds now) { tick(now); });
}

void KardelTraceView::tick(std::chrono::milliseconds now)
{
    const auto elapsed = (now - m_sweepStart).count() % kSweepPeriod.count();
    m_t = double(elapsed) / double(kSweepPeriod.count());
    const double w = width();
    const QRect next = sweepRect(std::clamp(m_t * w - KardelSweepFrame::kHalfWindow, 0.0, w),
                                 2 * KardelSweepFrame::kHalfWindow);
    update(m_lastSweep.united(next));
    m_lastSweep = next;
}

QRect KardelTraceView::sweepRect(double left, double width) const
{
    return QRectF(left - 1, 0, width + 2, height()).toAlignedRect();
}

void KardelTraceView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QSizeF box(width(), std::max(0.0, height() - 2 * kBleed));
    const qreal dpr = devicePixelRatioF();
    p.drawImage(QPointF(0, 0), m_main.render(m_painter, box, dpr));
    if (!m_ticks.isActive())
        return;
    KardelTracePainter core = m_painter;
    core.coreOnly = true;
    core.glow = false;
    core.trackOpacity = 1;
    core.haloOpacityScale = 1;
    core.paperGrid.reset();
    core.strokeWidth = 2.5;
    const QImage &coreImage = m_core.render(core, box, dpr);
    const double left = m_frame.render(coreImage, box.width(), m_t);
    p.drawImage(QPointF(left, 0), m_frame.strip());
}

void KardelTraceView::showEvent(QShowEvent *)
{
    syncAmbient();
}

void KardelTraceView::hideEvent(QHideEvent *)
{
    syncAmbient();
}

void KardelTraceView::appearanceChanged()
{
    m_main.clear();
    m_core.clear();
    ThemedWidget::appearanceChanged();
}

// ---------------------------------------------------------------- hero

namespace {

constexpr double kTraceCaptionGap = 4;
constexpr double kWakeFrom = 0.6;
constexpr std::chrono::milliseconds kWakeDuration{300};

// The soft shadow of a raised card in the light appearance.
BoxShadow cardShadow(const VorantisElevation &e)
{
    return BoxShadow{e.cardShadowColor, 6, QPointF(0, 2), 0};
}

bool glowsSignal(const VorantisEffects &fx)
{
    return fx.signalEmphasis.glow.has_value();
}

// The raster engine hands a fill of more than about a hundred rows to its
// thread pool; for the strip that the sweep repaints many times a second,
// waking the pool costs more than the fill. Bands of whole device rows give
// the same pixels, so a tall fill goes in bands when they fall on whole rows.
void fillInBands(QPainter &p, const QRectF &r, const QBrush &brush)
{
    constexpr double kBand = 32;
    const double dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    const double rows = kBand * dpr;
    const bool whole = rows == std::floor(rows) && r.top() * dpr == std::floor(r.top() * dpr) &&
                       p.transform().type() <= QTransform::TxTranslate;
    if (!whole || r.height() <= kBand) {
        p.fillRect(r, brush);
        return;
    }
    for (double y = r.top(); y < r.bottom(); y += kBand)
        p.fillRect(QRectF(r.left(), y, r.width(), std::min(kBand, r.bottom() - y)), brush);
}

} // namespace

struct KardelHero::Geometry {
    double height = 0;
    double beat = 48;
    // Common.
    QRectF trace;
    QRectF verdict;
    std::optional<QRectF> caption; // under the trace
    QRectF label;                  // "PLANT HEALTH"
    QRectF figure;
    // Command centre only.
    std::optional<QRectF> details;
    QRectF stats;
    std::optional<QRectF> statsPanel; // the nested surface behind the stats
    bool stripStats = false;
    bool stacked = false;
    // Signature only.
    double figureSize = 44;
};

KardelHero::KardelHero(QWidget *parent)
    : ThemedWidget(parent), m_trace(new KardelTraceView(this)),
      m_verdict(new HeroTextButton(QStringLiteral("solvane-kardel-hero-verdict"), this)),
      m_details(new HeroTextButton(QStringLiteral("solvane-kardel-hero-details"), this)),
      m_wake(std::make_unique<ControlAnimation>([this] { applyWake(); }, 1))
{
    setObjectName(QStringLiteral("solvane-kardel-hero"));
    setAccessibleRole(this, QAccessible::StaticText);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    m_details->hide();
    m_wake->setOnFinished([this] { applyWake(); });
    rebuild();
}

KardelHero::~KardelHero() = default;

void KardelHero::setState(KardelHeroState state)
{
    const bool wasLive = m_state.isLive();
    m_state = std::move(state);
    if (!m_built) {
        m_awake = m_state.isLive();
    } else if (!m_awake && m_state.isLive() && !wasLive) {
        m_awake = true;
        // The first data after a wait brightens the hero once.
        if (!UiContext::current().animationsDisabled()) {
            m_wake->jumpTo(0);
            m_wake->animateTo(1, kWakeDuration, QEasingCurve(QEasingCurve::OutCubic));
        }
    }
    m_built = true;
    rebuild();
}

void KardelHero::setSamples(HealthSamples samples)
{
    m_samples = std::move(samples);
    syncTrace();
}

void KardelHero::setWindow(const QDateTime &from, const QDateTime &to)
{
    m_from = from;
    m_to = to;
    syncTrace();
}

void KardelHero::setWallMount(bool wallMount)
{
    m_wallMount = wallMount;
    rebuild();
}

void KardelHero::setLayout(KardelHeroLayout layout)
{
    m_layout = layout;
    m_statsBuiltFor.reset();
    rebuild();
}

void KardelHero::setOnVerdictTap(std::function<void()> onTap)
{
    m_onVerdictTap = std::move(onTap);
    rebuild();
}

void KardelHero::setOnViewDetails(std::function<void()> onViewDetails)
{
    m_onViewDetails = std::move(onViewDetails);
    rebuild();
}

void KardelHero::setStatsBuilder(StatsBuilder builder)
{
    m_statsBuilder = std::move(builder);
    m_statsBuiltFor.reset();
    rebuild();
}

HeroResolution KardelHero::resolution() const
{
    return heroResolutionFor(m_state, colors());
}

double KardelHero::contentOpacity() const
{
    return m_wake->isRunning() ? kWakeFrom + (1 - kWakeFrom) * m_wake->value() : 1.0;
}

QString KardelHero::signatureVerdict() const
{
    return resolution().verdict;
}

bool KardelHero::animateSweep() const
{
    const HeroResolution r = resolution();
    return r.sweepEligible && glowsSignal(effects()) && r.glowEligible;
}

void KardelHero::syncTrace()
{
    const HeroResolution r = resolution();
    const auto &c = colors();
    const auto &fx = effects();
    const bool highContrast = hasFlatEffects(fx);
    const bool flat = !highContrast && !glowsSignal(fx);
    KardelTracePainter painter;
    painter.samples = m_samples;
    painter.from = m_from;
    painter.to = m_to;
    painter.palette = {c.signal, c.signalPale, c.alarm, c.warning, c.ok, c.inactive};
    painter.live = r.live;
    painter.alarmMix = r.alarmMix;
    painter.trackOpacity = r.trackOpacity;
    painter.frozen = r.frozen;
    painter.glow = glowsSignal(fx) && r.glowEligible;
    painter.haloOpacityScale = fx.intensity;
    painter.complexWidth = geometryFor(width()).beat;
    if (flat)
        painter.paperGrid = c.hairline;
    painter.strokeWidth = highContrast ? 3 : 2.5;
    m_trace->setTrace(painter, animateSweep());
}

void KardelHero::rebuild()
{
    const HeroResolution r = resolution();
    const auto &c = colors();
    const auto &t = typography();

    // Verdict.
    std::vector<Span> spans;
    HeroMark mark = HeroMark::none;
    int maxLines = 3;
    if (m_layout == KardelHeroLayout::signature) {
        const TextStyle style = t.overline;
        if (const auto *a = m_state.as<KardelHeroAlarm>()) {
            TextStyle worst = style;
            worst.weight = t.titleSmall.weight;
            worst.letterSpacing = 0;
            spans.push_back({QString::number(a->alarms) + QStringLiteral(" CRITICAL \u2014 "), style});
            spans.push_back({a->worstLabel, worst});
            if (a->warnings >= 1)
                spans.push_back({QStringLiteral(" \u00B7 ") + warningsUpper(a->warnings), style});
        } else {
            spans.push_back({r.verdict, style});
            maxLines = 2;
        }
    } else {
        const TextStyle style = t.title;
        mark = std::visit(Overloaded{
                              [](const KardelHeroLoading &) { return HeroMark::none; },
                              [](const KardelHeroNoData &) { return HeroMark::none; },
                              [](const KardelHeroOffline &) { return HeroMark::offline; },
                              [](const KardelHeroStale &) { return HeroMark::stale; },
                              [](const KardelHeroAlarm &) { return HeroMark::critical; },
                              [](const KardelHeroWarning &) { return HeroMark::warning; },
                              [](const KardelHeroHealthy &) { return HeroMark::healthy; },
                          },
                          m_state.value());
        if (const auto *a = m_state.as<KardelHeroAlarm>()) {
            TextStyle worst = style;
            worst.letterSpacing = 0;
            const QString text = commandVerdictText(m_state);
            spans.push_back({text.left(text.size() - a->worstLabel.size()), style.withWeight(500)});
            spans.push_back({a->worstLabel, worst});
            maxLines = 4;
        } else if (m_state.is<KardelHeroHealthy>()) {
            spans.push_back({commandVerdictText(m_state), t.overline});
        } else {
            spans.push_back({commandVerdictText(m_state), style});
        }
    }
    m_verdict->setTappable(r.verdictTappable ? m_onVerdictTap : std::function<void()>());
    m_verdict->setContent(std::move(spans), mark, 18, r.verdictColor, maxLines);

    // Details link.
    const bool showDetails = m_layout == KardelHeroLayout::commandCenter && bool(m_onViewDetails);
    m_details->setVisible(showDetails);
    if (showDetails) {
        m_details->setTappable(m_onViewDetails);
        TextStyle link = t.titleSmall;
        m_details->setContent({{QStringLiteral("View health details"), link}}, HeroMark::link, 16, c.accent,
                              1);
    }

    // Statistics panel.
    const bool wantStats = m_layout == KardelHeroLayout::commandCenter && bool(m_statsBuilder);
    m_arrangement = heroStatsArrangementFor(width());
    if (!wantStats) {
        delete m_stats;
        m_stats = nullptr;
        m_statsBuiltFor.reset();
    } else if (m_statsBuiltFor != m_arrangement) {
        delete m_stats;
        m_stats = m_statsBuilder(m_arrangement);
        if (m_stats) {
            m_stats->setParent(this);
            m_stats->show();
        }
        m_statsBuiltFor = m_arrangement;
    }
    syncAccessible();
    syncTrace();
    relayout();
    updateGeometry();
    update();
}

void KardelHero::syncAccessible()
{
    const QString spoken = resolution().spokenSummary;
    if (spoken == m_spoken)
        return;
    m_spoken = spoken;
    setAccessibleName(spoken);
    // Announced as it changes, like a live region.
    announceSpokenLabel(this);
}

KardelHero::Geometry KardelHero::geometryFor(double W) const
{
    Geometry g;
    const auto &t = typography();
    const auto &s = spacing();
    const double scale = TextScale::of(this);
    const double tap = s.minTapTarget;
    const std::optional<QString> caption =
        m_layout == KardelHeroLayout::commandCenter ? traceCaptionFor(m_state) : std::nullopt;
    auto captionHeight = [&](double width) {
        SpanText ct({{*caption, t.pill}}, scale, 2);
        ct.layout(std::max(1.0, width));
        return ct.height();
    };

    if (m_layout == KardelHeroLayout::commandCenter) {
        const HeroStatsArrangement arrangement = heroStatsArrangementFor(W);
        g.beat = W >= 600 ? 48 : 40;
        const bool stats = bool(m_statsBuilder) && m_stats;
        const double statsHint = [&] {
            if (!stats)
                return 0.0;
            const double sw =
                arrangement == HeroStatsArrangement::strip ? W : heroStatsColumnWidth(arrangement);
            const int hinted = heightAtWidth(m_stats, int(sw));
            return double(std::max(hinted, m_stats->minimumHeight()));
        }();

        // The lockup inside a box of a given width, from a top-left corner.
        auto lockup = [&](double x, double y, double width) {
            const double capW = oneLineWidth(QStringLiteral("PLANT HEALTH"), t.overline, scale);
            const double capH = textHeight(t.overline, scale);
            double top = y;
            if (m_onViewDetails) {
                const double linkW = m_details->naturalWidth();
                g.stacked = capW + linkW + 28 > width;
                if (g.stacked) {
                    g.label = QRectF(x, top, width, capH);
                    top += capH;
                    g.details = QRectF(x, top, std::min(width, linkW), tap);
                    top += tap;
                } else {
                    g.label = QRectF(x, top, capW, tap);
                    g.details = QRectF(x + width - linkW, top, linkW, tap);
                    top += tap;
                }
            } else {
                g.label = QRectF(x, top, width, tap);
                top += tap;
            }
            const double figH = textHeight(t.display, scale);
            g.figure = QRectF(x, top, width, figH);
            top += figH + 4;
            const double vh = m_verdict->heightAt(width, tap);
            g.verdict = QRectF(x, top, width, vh);
            top += vh;
            return top - y;
        };

        if (arrangement == HeroStatsArrangement::strip) {
            const double lockH = lockup(16, 16, std::max(1.0, W - 32));
            double y = 16 + lockH + 4;
            const double traceW = std::max(1.0, W - 24 - g.beat / 2);
            g.trace = QRectF(12, y, traceW, 96);
            y += 96;
            if (caption) {
                const double ch = captionHeight(W - 24);
                g.caption = QRectF(12, y + kTraceCaptionGap, W - 24, ch);
                y += kTraceCaptionGap + ch;
            }
            y += 8;
            if (stats) {
                g.stats = QRectF(0, y, W, statsHint);
                g.statsPanel = g.stats;
                g.stripStats = true;
                y += statsHint;
            }
            g.height = y;
        } else {
            const double statsW = stats ? heroStatsColumnWidth(arrangement) : 0;
            const double mainW = std::max(1.0, W - (stats ? 16 + statsW : 0));
            const double lockW = std::clamp(0.28 * W, 280.0, 340.0);
            const double lockH = lockup(20, 20, lockW - 40) + 40;
            const double traceX = lockW;
            const double traceW = std::max(1.0, mainW - traceX - g.beat / 2);
            double traceBlock = 8 + 120;
            if (caption) {
                const double ch = captionHeight(traceW);
                traceBlock += kTraceCaptionGap + ch;
            }
            traceBlock += 8;
            const double h = std::max({lockH, traceBlock, statsHint});
            const double traceTop = (h - traceBlock) / 2 + 8;
            g.trace = QRectF(traceX, traceTop, traceW, 120);
            if (caption)
                g.caption = QRectF(traceX, traceTop + 120 + kTraceCaptionGap, traceW, captionHeight(traceW));
            if (stats) {
                g.stats = QRectF(W - statsW, 0, statsW, h);
                g.statsPanel = g.stats;
            }
            g.height = h;
        }
        return g;
    }

    // Signature.
    const SolvaneFormFactor form = formFactorFor(W);
    const double traceH = m_wallMount ? 160 : form == SolvaneFormFactor::compact ? 96 : 120;
    g.beat = form == SolvaneFormFactor::compact ? 40 : 48;
    g.figureSize = t.display.size * (m_wallMount ? 1.5 : 1.0);
    const TextStyle figure = t.display.withSize(g.figureSize);
    const double pad = 20;
    const double inner = std::max(1.0, W - 2 * pad);
    const double labelH = textHeight(t.overline, scale);
    const double figH = textHeight(figure, scale);
    const bool tappable = resolution().verdictTappable;
    if (form == SolvaneFormFactor::compact) {
        double y = pad;
        g.label = QRectF(pad, y, inner, labelH);
        y += labelH;
        g.figure = QRectF(pad, y, inner, figH);
        y += figH;
        const double vh = m_verdict->heightAt(inner, tappable ? tap : 0);
        g.verdict = QRectF(pad, y, inner, vh);
        y += vh + 8;
        g.trace = QRectF(pad, y, inner, traceH);
        y += traceH;
        g.height = y + pad;
    } else {
        const double colW =
            std::min(0.42 * W, std::max(oneLineWidth(QStringLiteral("PLANT HEALTH"), t.overline, scale),
                                        oneLineWidth(resolution().figure, figure, scale)) +
                                   8);
        const double colH = labelH + figH;
        const double rowH = std::max(colH, traceH);
        g.label = QRectF(pad, pad + (rowH - colH) / 2, colW, labelH);
        g.figure = QRectF(pad, g.label.bottom(), colW, figH);
        const double traceX = pad + colW + 16;
        g.trace = QRectF(traceX, pad + (rowH - traceH) / 2, std::max(1.0, W - pad - traceX), traceH);
        double y = pad + rowH + 4;
        const double vh = m_verdict->heightAt(inner, tappable ? tap : 0);
        g.verdict = QRectF(pad, y, inner, vh);
        y += vh;
        g.height = y + pad;
    }
    return g;
}

void KardelHero::relayout()
{
    const Geometry g = geometryFor(width());
    m_trace->placeTrace(g.trace);
    m_trace->raise();
    QRectF v = g.verdict;
    if (m_verdict->isActivatable())
        v.setWidth(std::min(v.width(), m_verdict->naturalWidth() + 8));
    m_verdict->setGeometry(v.toAlignedRect());
    if (g.details)
        m_details->setGeometry(g.details->toAlignedRect());
    if (m_stats)
        m_stats->setGeometry(g.stats.toAlignedRect());
    // Re-sync the beat width with the laid-out width.
    if (m_trace->trace().complexWidth != g.beat)
        syncTrace();
}

int KardelHero::heightForWidth(int width) const
{
    return int(std::ceil(geometryFor(width).height));
}

QSize KardelHero::sizeHint() const
{
    const int w = std::max(width(), 600);
    return {w, heightForWidth(w)};
}

void KardelHero::resizeEvent(QResizeEvent *)
{
    const HeroStatsArrangement arrangement = heroStatsArrangementFor(width());
    if (arrangement != m_arrangement)
        rebuild();
    else
        relayout();
}

void KardelHero::mousePressEvent(QMouseEvent *e)
{
    // The banner absorbs presses over its area; it has no tap of its own.
    e->accept();
}

void KardelHero::appearanceChanged()
{
    m_statsBuiltFor.reset();
    rebuild();
    ThemedWidget::appearanceChanged();
}

void KardelHero::paintEvent(QPaintEvent *e)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Geometry g = geometryFor(width());
    // The sweep repaints a strip under the trace many times a second: a fill
    // of the whole card would cost as much as the card each time (the raster
    // engine splits a large fill over threads before it clips it).
    if (m_layout == KardelHeroLayout::commandCenter)
        paintCommandCenter(p, g, e->rect());
    else
        paintSignature(p, g, e->rect());
}

void KardelHero::applyWake()
{
    // The wake dims what the hero paints and, through an effect, its children.
    const double opacity = contentOpacity();
    for (QWidget *child : {static_cast<QWidget *>(m_trace), static_cast<QWidget *>(m_verdict),
                           static_cast<QWidget *>(m_details), m_stats.data()}) {
        if (!child)
            continue;
        setFadeOpacity(child, opacity);
    }
    update();
}

namespace {

void paintFigure(QPainter &p, const QRectF &box, const TextStyle &style, double scale, const QString &figure,
                 const QColor &color, const QColor &percentColor, bool splitPercent)
{
    if (!splitPercent || !figure.endsWith(QLatin1Char('%'))) {
        paintTextLine(p, box, style, figure, color, Qt::AlignLeft | Qt::AlignVCenter, scale);
        return;
    }
    const QString number = figure.chopped(1);
    const double w = paintTextLine(p, box, style, number, color, Qt::AlignLeft | Qt::AlignVCenter, scale);
    TextStyle pct = style.withSize(style.size * 0.475).withWeight(500);
    pct.opticalSize = 0;
    const QFontMetricsF big(style.font(scale));
    // Sits on the figure's baseline.
    const double baseline = box.top() + (box.height() - big.height()) / 2 + big.ascent();
    p.save();
    p.setFont(pct.font(scale));
    p.setPen(percentColor);
    p.drawText(QPointF(box.left() + w + 6, baseline), QStringLiteral("%"));
    p.restore();
}

} // namespace

void KardelHero::paintCommandCenter(QPainter &p, const Geometry &g, const QRect &dirty)
{
    const auto &c = colors();
    const auto &fx = effects();
    const auto &t = typography();
    const auto &e = elevation();
    const double scale = TextScale::of(this);
    const bool highContrast = hasFlatEffects(fx);
    const bool flat = !highContrast && !glowsSignal(fx);
    const HeroResolution r = resolution();
    const QRectF card(rect());
    const double radius = e.radiusCard;
    QPainterPath clip;
    clip.addRoundedRect(card, radius, radius);

    if (flat)
        art::paintBoxShadow(p, card, radius, cardShadow(e));
    p.save();
    p.setClipPath(clip);
    const QRectF fill = card.intersected(QRectF(dirty));
    p.fillRect(fill, c.surface);
    p.setOpacity(contentOpacity());
    if (fx.ambientGradient)
        fillInBands(p, fill, fx.ambientGradient->toGradient(card));
    if (g.statsPanel) {
        const QRectF panel =
            g.stripStats ? *g.statsPanel : QRectF(g.statsPanel->left(), 0, g.statsPanel->width(), height());
        p.fillRect(panel, c.surfaceVariant);
        p.setPen(QPen(c.hairline, 1));
        if (g.stripStats)
            p.drawLine(QPointF(panel.left(), panel.top() + 0.5), QPointF(panel.right(), panel.top() + 0.5));
        else
            p.drawLine(QPointF(panel.left() + 0.5, panel.top()), QPointF(panel.left() + 0.5, panel.bottom()));
    }
    paintTextLine(p, g.label, t.overline, QStringLiteral("PLANT HEALTH"), c.textSecondary,
                  Qt::AlignLeft | Qt::AlignVCenter, scale);
    const QColor figureColor = glowsSignal(fx) ? withAlpha(r.figureColor, r.figureOpacity) : r.figureColor;
    paintFigure(p, g.figure, t.display, scale, r.figure, figureColor, c.textSecondary, true);
    if (g.caption) {
        SpanText ct({{*traceCaptionFor(m_state), t.pill}}, scale, 2);
        ct.layout(g.caption->width());
        ct.paint(p, g.caption->topLeft(), c.textSecondary);
    }
    p.restore();

    paintRoundedBox(p, card.adjusted(0.5, 0.5, -0.5, -0.5), radius, QColor(), c.border,
                    highContrast ? 2 : e.borderWidth);
    paintTopHighlight(p, card.size(), radius, fx);
}

void KardelHero::paintSignature(QPainter &p, const Geometry &g, const QRect &dirty)
{
    const auto &c = colors();
    const auto &fx = effects();
    const auto &t = typography();
    const double scale = TextScale::of(this);
    const bool highContrast = hasFlatEffects(fx);
    const bool flat = !highContrast && !glowsSignal(fx);
    const HeroResolution r = resolution();
    const QRectF box(rect());
    if (fx.ambientGradient) {
        fillInBands(p, box.intersected(QRectF(dirty)), fx.ambientGradient->toGradient(box));
    } else if (highContrast) {
        const double w = elevation().borderWidth; // 2 in high contrast
        paintRoundedBox(p, box.adjusted(w / 2, w / 2, -w / 2, -w / 2), elevation().radiusPanel, c.surface,
                        c.border, w);
    } else if (flat) {
        const double radius = elevation().radiusHero;
        art::paintBoxShadow(p, box, radius, cardShadow(elevation()));
        paintRoundedBox(p, box.adjusted(0.5, 0.5, -0.5, -0.5), radius, c.surface, c.border,
                        elevation().borderWidth);
    }
    p.save();
    p.setOpacity(contentOpacity());
    paintTextLine(p, g.label, t.overline, QStringLiteral("PLANT HEALTH"), c.textSecondary,
                  Qt::AlignLeft | Qt::AlignVCenter, scale);
    const QColor figureColor = glowsSignal(fx) ? withAlpha(r.figureColor, r.figureOpacity) : r.figureColor;
    paintFigure(p, g.figure, t.display.withSize(g.figureSize), scale, r.figure, figureColor, figureColor,
                false);
    p.restore();
}

} // namespace vo

#include "moc_kardel_hero.cpp"
