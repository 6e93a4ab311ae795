/*
 * Builds a banner out of a health trace, a verdict line that may be tappable, an optional details
 * link and an optional statistics panel. A change of state, layout, callback or panel builder runs
 * through rebuild(), which resolves the state to wording and colours, refreshes the children and
 * then updates the spoken text, the trace and the placement. New samples or a new time window
 * refresh the trace alone. Placement, height and painting all take their geometry from
 * geometryFor(), so they agree for a given width. When live data first follows a wait, an
 * animation fades in the painted content and the children together.
 */
#include "app/design_system/components/instruments/kardel_hero.h"

#include "app/design_system/components/controls/control_animation.h"
#include "app/design_system/components/controls/solvane_accessible.h"
#include "app/design_system/components/instruments/hero_text_button.h"
#include "app/design_system/components/instruments/kardel_hero_painter.h"
#include "app/design_system/components/paint/solvane_paint.h"
#include "app/design_system/motion/fade_opacity.h"
#include "app/design_system/theme/text_scale.h"
#include "app/design_system/theme/ui_context.h"
#include "app/design_system/tokens/effects.h"

#include <QAccessible>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vo {

namespace {

constexpr double kWakeFrom = 0.6;
constexpr std::chrono::milliseconds kWakeDuration{300};

} // namespace

std::optional<QString> KardelHero::percentFigure(const KardelHeroState &state)
{
    return heroPercentFigure(state);
}

KardelHero::KardelHero(QWidget *parent)
    : ThemedWidget(parent), m_trace(new KardelTraceView(this)),
      m_verdict(new HeroTextButton(QStringLiteral("solvane-kardel-hero-verdict"), this)),
      m_details(new HeroTextButton(QStringLiteral("solvane-kardel-hero-details"), this)),
      m_wake(std::make_unique<ControlAnimation>([this] { applyWake(); }, 1))
{
    setObjectName(QStringLiteral("solvane-kardel-hero"));
    setAccessibleRole(this, QAccessible::StaticText);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Without this flag Qt layouts would not ask heightForWidth(), and the banner's height would
    // not follow its width.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    m_details->hide();
    // contentOpacity() returns exactly 1 once the animation has stopped, so this last call takes
    // the remaining dimming off the children.
    m_wake->setOnFinished([this] { applyWake(); });
    rebuild();
}

KardelHero::~KardelHero() = default;

// The wake fade runs at most once per widget. A hero whose first state is live counts as awake at
// once and never fades; one that starts waiting fades on its first live state, and later losses
// and returns of data leave m_awake set.
void KardelHero::setState(KardelHeroState state)
{
    // Has to be read before the new state replaces the old one.
    const bool wasLive = m_state.isLive();
    m_state = std::move(state);
    if (!m_built) {
        m_awake = m_state.isLive();
    } else if (!m_awake && m_state.isLive() && !wasLive) {
        // Set even when animations are disabled, so turning them on later does not start a belated
        // fade.
        m_awake = true;
        // The first data after a wait brightens the hero once.
        if (!UiContext::current().animationsDisabled()) {
            // The animation rests at 1, so without the jump it would have no distance to cover.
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
    // Forgetting the arrangement makes rebuild() ask the builder for a new panel.
    m_statsBuiltFor.reset();
    rebuild();
}

void KardelHero::setOnVerdictTap(std::function<void()> onTap)
{
    m_onVerdictTap = std::move(onTap);
    rebuild();
}

void KardelHero::setVerdictNote(const QString &note)
{
    m_verdict->setNote(note);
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

// Computed afresh on each call from the state and the current colours, so a theme change leaves no
// outdated copy behind.
HeroResolution KardelHero::resolution() const
{
    return heroResolutionFor(m_state, colors());
}

// Maps the animation's 0 to 1 onto 0.6 to 1, so halfway through the opacity is 0.6 + 0.4 * 0.5 =
// 0.8.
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
    return r.sweepEligible && heroSignalGlows(effects()) && r.glowEligible;
}

// Fills a new painter from the samples, window, state and theme, so nothing of the previous trace
// settings carries over.
void KardelHero::syncTrace()
{
    const HeroResolution r = resolution();
    const auto &c = colors();
    const auto &fx = effects();
    const bool highContrast = hasFlatEffects(fx);
    // Three looks are told apart: high contrast gets the thicker stroke, flat gets the paper grid,
    // and the glowing one gets neither.
    const bool flat = !highContrast && !heroSignalGlows(fx);
    KardelTracePainter painter;
    painter.samples = m_samples;
    painter.from = m_from;
    painter.to = m_to;
    painter.palette = {c.signal, c.signalPale, c.alarm, c.warning, c.ok, c.inactive};
    painter.live = r.live;
    painter.alarmMix = r.alarmMix;
    painter.trackOpacity = r.trackOpacity;
    painter.frozen = r.frozen;
    painter.glow = heroSignalGlows(fx) && r.glowEligible;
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
    HeroVerdictLine verdict = heroVerdictLine(m_state, r, m_layout, t);
    // An empty function makes the verdict plain text, even if a callback is stored.
    m_verdict->setTappable(r.verdictTappable ? m_onVerdictTap : std::function<void()>());
    m_verdict->setContent(std::move(verdict.spans), verdict.mark, 18, r.verdictColor, verdict.maxLines);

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
    // Recorded even when there is no panel, because resizeEvent() compares against it to decide
    // whether to rebuild.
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
            // Qt hides a widget when its parent changes, so it must be shown explicitly.
            m_stats->show();
        }
        m_statsBuiltFor = m_arrangement;
    }
    syncAccessible();
    syncTrace();
    // Runs after the texts and the panel are in place, since the geometry is worked out from their
    // sizes.
    relayout();
    updateGeometry();
    update();
}

void KardelHero::syncAccessible()
{
    const QString spoken = resolution().spokenSummary;
    // rebuild() also runs for theme and layout changes, which must not repeat an unchanged
    // announcement.
    if (spoken == m_spoken)
        return;
    m_spoken = spoken;
    setAccessibleName(spoken);
    // Announced as it changes, like a live region.
    announceSpokenLabel(this);
}

// Gathers what the geometry calculation needs. The heights and widths of children are passed as
// functions that capture this, so the result must not outlive the hero.
KardelHeroMeasures KardelHero::measures() const
{
    KardelHeroMeasures m;
    m.layout = m_layout;
    m.wallMount = m_wallMount;
    m.typography = &typography();
    m.spacing = &spacing();
    m.textScale = TextScale::of(this);
    if (m_layout == KardelHeroLayout::commandCenter) {
        m.caption = traceCaptionFor(m_state);
    } else {
        const HeroResolution r = resolution();
        m.figure = r.figure;
        m.verdictTappable = r.verdictTappable;
    }
    m.verdictHeight = [this](double width, double minHeight) {
        return m_verdict->heightAt(width, minHeight);
    };
    if (m_onViewDetails)
        m.detailsWidth = [this] { return m_details->naturalWidth(); };
    // Left unset without a panel.
    if (m_statsBuilder && m_stats)
        m.statsHeight = [this](double width) {
            const int hinted = heightAtWidth(m_stats, int(width));
            return double(std::max(hinted, m_stats->minimumHeight()));
        };
    return m;
}

KardelHeroGeometry KardelHero::geometryFor(double width) const
{
    return kardelHeroGeometry(measures(), width);
}

KardelHeroPaint KardelHero::paintContext(const QRect &dirty) const
{
    KardelHeroPaint ctx;
    ctx.colors = &colors();
    ctx.effects = &effects();
    ctx.typography = &typography();
    ctx.elevation = &elevation();
    ctx.size = QSizeF(size());
    ctx.layout = m_layout;
    ctx.resolution = resolution();
    if (m_layout == KardelHeroLayout::commandCenter)
        ctx.caption = traceCaptionFor(m_state);
    ctx.textScale = TextScale::of(this);
    ctx.contentOpacity = contentOpacity();
    ctx.dirty = dirty;
    return ctx;
}

void KardelHero::relayout()
{
    const KardelHeroGeometry g = geometryFor(width());
    m_trace->placeTrace(g.trace);
    m_trace->raise();
    // A tappable verdict shrinks to its text plus 8, so the empty space beside it does not react:
    // a text of 240 in a slot of 600 gets 248.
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
    // Rounded up so that a fractional height does not cut off the last pixel row.
    return int(std::ceil(geometryFor(width).height));
}

QSize KardelHero::sizeHint() const
{
    const int w = std::max(width(), 600);
    return {w, heightForWidth(w)};
}

void KardelHero::resizeEvent(QResizeEvent *)
{
    // Crossing into another arrangement needs a different panel and so a full rebuild; other
    // resizes only move the children.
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
    // The panel comes from an outside builder, so it is built anew to pick up the changed
    // appearance.
    m_statsBuiltFor.reset();
    rebuild();
    ThemedWidget::appearanceChanged();
}

void KardelHero::paintEvent(QPaintEvent *e)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintKardelHero(p, paintContext(e->rect()), geometryFor(width()));
}

void KardelHero::applyWake()
{
    // The wake dims what the hero paints and, through an effect, its children.
    const double opacity = contentOpacity();
    for (QWidget *child : {static_cast<QWidget *>(m_trace), static_cast<QWidget *>(m_verdict),
                           static_cast<QWidget *>(m_details), m_stats.data()}) {
        // The statistics panel is optional, so its entry can be null.
        if (!child)
            continue;
        setFadeOpacity(child, opacity);
    }
    // The hero's own painting reads contentOpacity() in paintContext(), so each step of the fade
    // needs a repaint.
    update();
}

} // namespace vo

#include "moc_kardel_hero.cpp"
