/*
 * Shows a dashboard's summary as a one-line button that jumps to the worst panel when clicked.
 * DashboardSummaryStrip listens to the provider and hands each summary to SummaryStripBody, whose
 * refresh updates the enabled state, tool tip, spoken name and size. How much of the line is shown
 * is not stored: candidate works it out from the current width, both for the spoken text and for
 * painting, so the two agree. Measuring and painting follow separate paths, through summaryLine
 * and summarySpansFor, and must keep the same words and glyph advances.
 */
#include "app/features/dashboard_viewer/dashboard_summary_strip.h"

#include "app/design_system/components/controls/plain_tool_tip.h"
#include "app/design_system/components/controls/solvane_accessible.h"
#include "app/design_system/components/controls/solvane_focus_ring.h"
#include "app/design_system/components/instruments/severity_glyph.h"
#include "app/design_system/components/paint/solvane_paint.h"
#include "app/design_system/tokens/colors.h"
#include "app/design_system/tokens/spacing.h"
#include "app/design_system/tokens/typography.h"

#include "lib/reactive/widget_subscription.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace vo {

namespace {

// The same separator as in summaryLine, whose text is what widthOf measures.
const QString kDot = QStringLiteral(" · ");

double glyphSide(double typeScale)
{
    return 10 * typeScale;
}
double ringSide(double typeScale)
{
    return 8 * typeScale;
}

} // namespace

// Ordered from fullest to shortest, since fitSummary takes the first that fits. The wide layout
// gives up the suffixes first and then falls back to the phone's title-only form.
std::vector<SummaryCandidate> summaryCandidates(bool phone)
{
    if (phone)
        return {{true, true}, {true, false}};
    return {{false, true}, {false, false}, {true, false}};
}

// If the candidates need 400, 300 and 180, a width of 320 picks the second. A width of 100 fits
// none and still gets the last, which paintEvent then elides.
SummaryCandidate fitSummary(bool phone, double width,
                            const std::function<double(const SummaryCandidate &)> &widthOf)
{
    const std::vector<SummaryCandidate> candidates = summaryCandidates(phone);
    // Without a finite width there is nothing to fit into, so the fullest form is used.
    if (!std::isfinite(width))
        return candidates.front();
    for (const SummaryCandidate &c : candidates)
        if (widthOf(c) <= width)
            return c;
    return candidates.back();
}

// The room the marks take beside the text, which summaryLine does not contain. Each mark adds its
// side and one gap, exactly as paintEvent advances. At a type scale of 1.5, an alarm with a
// warning takes twice 15 plus the gap.
double summaryGlyphsWidth(const DashboardPageSummary &s, double typeScale)
{
    switch (summaryFormOf(s)) {
    case SummaryForm::allNormal:
        return ringSide(typeScale) + VorantisSpacing::regular().xs;
    case SummaryForm::abnormal:
        return (glyphSide(typeScale) + VorantisSpacing::regular().xs) *
               ((s.counts.alarm > 0 ? 1 : 0) + (s.counts.warning > 0 ? 1 : 0));
    default:
        return 0;
    }
}

// Cuts the line into coloured pieces, in painting order. Joined, the text pieces read like
// summaryLine for the same candidate.
std::vector<SummarySpan> summarySpansFor(const DashboardPageSummary &s, const SummaryCandidate &c,
                                         const VorantisColors &colors)
{
    using Kind = SummarySpan::Kind;
    std::vector<SummarySpan> spans;
    const auto text = [&](QString t, QColor color, bool strong = false) {
        spans.push_back({Kind::text, std::move(t), std::move(color), strong});
    };
    const QStringList suffixes = c.suffixes ? summarySuffixes(s) : QStringList();
    // Starts with the separator, so it can follow the head directly and vanishes when there are no
    // suffixes.
    const QString tail = suffixes.isEmpty() ? QString() : kDot + suffixes.join(kDot);
    switch (summaryFormOf(s)) {
    case SummaryForm::abnormal: {
        const auto plural = [](int n, const char *word) {
            return QStringLiteral("%1 %2%3").arg(n).arg(QLatin1String(word)).arg(n == 1 ? "" : "s");
        };
        if (s.counts.alarm > 0) {
            spans.push_back({Kind::alarmGlyph, {}, colors.alarmText});
            text(plural(s.counts.alarm, "alarm"), colors.alarmText);
        }
        if (s.counts.warning > 0) {
            if (s.counts.alarm > 0)
                text(kDot, colors.textSecondary);
            spans.push_back({Kind::warningGlyph, {}, colors.warningText});
            text(plural(s.counts.warning, "warning"), colors.warningText);
        }
        text(QStringLiteral(": "), colors.textSecondary);
        // The worst reading is set whenever the form is abnormal, so it is dereferenced without a
        // check.
        text(c.phone ? s.worst->panel.title : summaryReadingLine(s.worst->state), colors.textPrimary, true);
        if (!tail.isEmpty())
            text(tail, colors.textSecondary);
        break;
    }
    case SummaryForm::allNormal:
        spans.push_back({Kind::ring, {}, colors.textSecondary});
        text(summaryHead(s, c.phone) + tail, colors.textSecondary);
        break;
    case SummaryForm::loading:
    case SummaryForm::noReadings:
        text(summaryHead(s, c.phone) + tail, colors.textSecondary);
        break;
    }
    return spans;
}

void paintSummaryRing(QPainter &p, const QRectF &box, const QColor &color)
{
    // Takes off half of the 1.5 wide pen, so the stroke stays inside the box: a box of 8 gives a
    // radius of 3.25 and an outer edge at 4. A box of 1.5 or less draws nothing.
    const double radius = std::min(box.width(), box.height()) / 2 - 0.75;
    if (radius <= 0)
        return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(box.center(), radius, radius);
    p.restore();
}

// ---- the strip --------------------------------------------------------------

SummaryStripBody::SummaryStripBody(std::function<void(qint64)> onJumpToPanel, QWidget *parent)
    : Themed<QPushButton>(parent), m_onJump(std::move(onJumpToPanel))
{
    setObjectName(QStringLiteral("dashboard-summary-strip"));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    new SolvaneFocusRing(this);
    // The summary is read at the time of the click, so the jump goes to the panel that is worst
    // then.
    connect(this, &QPushButton::clicked, this, [this] {
        if (m_summary.worst && m_onJump)
            m_onJump(m_summary.worst->panel.id);
    });
    // Sets the disabled state before a summary arrives. A first summary equal to the default one
    // can make setSummary return early, and the button would otherwise stay enabled with nowhere
    // to jump.
    refresh();
}

// An unchanged summary returns early, which spares the layout pass and repaint that refresh asks
// for.
void SummaryStripBody::setSummary(const DashboardPageSummary &summary, bool phone)
{
    if (summary == m_summary && phone == m_phone)
        return;
    m_summary = summary;
    m_phone = phone;
    refresh();
}

double SummaryStripBody::widthOf(const SummaryCandidate &c) const
{
    const VorantisTypography &type = typography();
    const QFontMetricsF metrics(type.label.font());
    return metrics.horizontalAdvance(summaryLine(m_summary, c.phone, c.suffixes)) +
           summaryGlyphsWidth(m_summary, type.scale);
}

// Depends on the width, the summary and the typography, so refresh must run after a change of any
// of them to keep the spoken text in step.
SummaryCandidate SummaryStripBody::candidate() const
{
    return fitSummary(m_phone, width(), [this](const SummaryCandidate &c) { return widthOf(c); });
}

void SummaryStripBody::refresh()
{
    // Without a worst reading there is no panel to jump to.
    setEnabled(m_summary.worst.has_value());
    const SummaryCandidate c = candidate();
    const QString spoken = summaryLine(m_summary, c.phone, c.suffixes);
    setToolTip(plainToolTip(summaryCountsNote(m_summary)));
    // A resize can also change the line, by adding or dropping suffixes. Comparing with the last
    // spoken text keeps a resize that leaves the line alone from announcing it again.
    if (spoken != m_spoken) {
        m_spoken = spoken;
        setAccessibleName(spoken);
        // Screen readers hear the new summary as it changes.
        announceSpokenLabel(this);
    }
    // The size hint follows the summary and the typography but not the current width, so asking
    // for a new layout from resizeEvent does not feed back into further resizing.
    updateGeometry();
    update();
}

void SummaryStripBody::resizeEvent(QResizeEvent *event)
{
    QPushButton::resizeEvent(event);
    refresh();
}

void SummaryStripBody::appearanceChanged()
{
    // New typography changes the measured width, and with it which form fits and how large the
    // hint is.
    refresh();
    Themed<QPushButton>::appearanceChanged();
}

// Asks for the fullest form, but never for less than the tap target. Rounding up keeps a fraction
// of a pixel from pushing the line into a shorter form: 212.3 asks for 213.
QSize SummaryStripBody::sizeHint() const
{
    const double tap = spacing().minTapTarget;
    const double full = widthOf(summaryCandidates(m_phone).front());
    return QSize(int(std::ceil(std::max(full, tap))), int(std::ceil(tap)));
}

// Far below the text's width, so a layout may squeeze the strip; the shorter forms and eliding
// then take over.
QSize SummaryStripBody::minimumSizeHint() const
{
    const int tap = int(std::ceil(spacing().minTapTarget));
    return QSize(tap, tap);
}

// Draws the spans from left to right, with x as the running edge, and stops once the right side is
// reached.
void SummaryStripBody::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const VorantisTypography &type = typography();
    const VorantisColors &palette = colors();
    const double scale = type.scale;
    const QFont font = type.label.font();
    QFont strong = font;
    strong.setWeight(QFont::DemiBold);
    const double mid = height() / 2.0;
    double x = 0;
    const double right = width();

    const bool flat = hasFlatEffects(effects());
    for (const SummarySpan &span : summarySpansFor(m_summary, candidate(), palette)) {
        if (x >= right)
            break;
        switch (span.kind) {
        case SummarySpan::Kind::ring: {
            const double side = ringSide(scale);
            paintSummaryRing(p, QRectF(x, mid - side / 2, side, side), span.color);
            x += side + VorantisSpacing::regular().xs;
            break;
        }
        case SummarySpan::Kind::alarmGlyph:
        case SummarySpan::Kind::warningGlyph: {
            const double side = glyphSide(scale);
            SeverityGlyphPainter glyph;
            glyph.shape = span.kind == SummarySpan::Kind::alarmGlyph ? SeverityGlyphShape::octagon
                                                                     : SeverityGlyphShape::triangle;
            glyph.color = span.color;
            glyph.hollow = flat;
            // The glyph is given only a size, so the painter's origin is moved to its corner and
            // restored afterwards for the following spans.
            p.save();
            p.translate(x, mid - side / 2);
            glyph.paint(p, QSizeF(side, side));
            p.restore();
            x += side + VorantisSpacing::regular().xs;
            break;
        }
        case SummarySpan::Kind::text: {
            const QFont &f = span.strong ? strong : font;
            const QFontMetricsF metrics(f);
            QString text = span.text;
            double w = metrics.horizontalAdvance(text);
            // The span that crosses the right edge is cut to the room left: at x 150 of 200, an 80
            // wide text is elided to 50. Its width is measured again because x advances by it.
            if (x + w > right) {
                text = metrics.elidedText(text, Qt::ElideRight, right - x);
                w = metrics.horizontalAdvance(text);
            }
            p.setFont(f);
            p.setPen(span.color);
            // drawText takes the baseline, so the text is centred by its metrics: with a height of
            // 44, an ascent of 12 and a descent of 4, the baseline lies at 26 and the text spans
            // 14 to 30.
            p.drawText(QPointF(x, mid + (metrics.ascent() - metrics.descent()) / 2), text);
            x += w;
            break;
        }
        }
    }
}

DashboardSummaryStrip::DashboardSummaryStrip(reactive::Container &container, DashboardKey key, bool phone,
                                             std::function<void(qint64)> onJumpToPanel, QWidget *parent)
    : ThemedWidget(parent), m_container(container), m_key(std::move(key)), m_phone(phone),
      m_body(new SummaryStripBody(std::move(onJumpToPanel), this))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_body);
    // The layout flag is read when a summary arrives, not captured, so later summaries use what
    // setPhone last stored.
    reactive::listen(
        container, dashboardSummaryProvider(m_key), this,
        [this](const DashboardPageSummary &summary) { m_body->setSummary(summary, m_phone); }, true);
}

// Stores the flag for summaries to come and shows the current one again at once, since the
// provider does not report a change of layout.
void DashboardSummaryStrip::setPhone(bool phone)
{
    m_phone = phone;
    m_body->setSummary(m_body->summary(), phone);
}

} // namespace vo

#include "moc_dashboard_summary_strip.cpp"
