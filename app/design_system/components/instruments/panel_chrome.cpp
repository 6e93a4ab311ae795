/*
 * Lays out and paints one panel frame: a rounded card with a title bar, a body, a border overlay
 * and an opaque surface plate at the bottom of the stack. New options, a new child, a resize, a
 * change of appearance, title reserve or clock all end in relayout(), which fits the title bar
 * first and gives the body what height is left. The size hints run the same fitting functions with
 * no height limit, so the height asked for and the height laid out follow one set of rules. Part
 * positions and masks all derive from one card rectangle, which leaves room below for the shadow.
 */
#include "app/design_system/components/instruments/panel_chrome.h"

#include "app/design_system/components/controls/solvane_control.h"
#include "app/design_system/components/instruments/panel_chrome_parts.h"
#include "app/design_system/components/paint/solvane_paint.h"
#include "app/design_system/formats/solvane_clock.h"
#include "app/design_system/formats/solvane_formats.h"
#include "app/design_system/motion/nested_surface.h"
#include "app/design_system/theme/text_scale.h"
#include "app/design_system/theme/ui_context.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <vector>

namespace vo {

using namespace panel_chrome;

// The parts stack in creation order, and all of them must exist before the first rebuildBody(),
// because relayout() uses each without a null check.
PanelChrome::PanelChrome(PanelChromeOptions options, QWidget *child, QWidget *parent)
    : ThemedWidget(parent), m_options(std::move(options)), m_plate(nullptr)
{
    // Created first, so that it lies under every other part.
    m_plate = new PanelSurfacePlate(this);
    // Hidden until placePlate() finds a card it can cover; otherwise it would appear along with
    // the frame.
    m_plate->hide();
    m_body = new QWidget(this);
    m_titleBar = new PanelTitleBar(this);
    m_edge = new PanelChromeEdge(this);
    setObjectName(QStringLiteral("solvane-panel-chrome"));
    m_body->setObjectName(QStringLiteral("solvane-panel-body"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // The reserve feeds titleBarHeightFor(), so a change alters the height the panel asks for as
    // well as its inner layout.
    PanelTitleReserve::onChanged(this, [this] {
        updateGeometry();
        relayout();
    });
    // The stale caption's stamp is formatted against the clock's present time, so its text and fit
    // may change with the clock.
    QObject::connect(&UiContext::current(), &UiContext::clockChanged, this, [this] { relayout(); });
    // setChild(nullptr) would return early, since m_child is already null, and nothing would be
    // laid out; hence the direct call.
    if (child)
        setChild(child);
    else
        rebuildBody();
}

PanelChrome::~PanelChrome() = default;

namespace {

// The rounded card as a region in the coordinates of a part placed at
// `origin`. A dashboard's frames come in a few sizes and lay out more than
// once, so the last regions made are kept (painted on the UI thread only).
QRegion roundedCardMask(const QRectF &card, double radius, const QPoint &origin)
{
    struct Made {
        QRectF card;
        double radius;
        QPoint origin;
        QRegion region;
    };
    // Ordered from most to least recently used.
    static std::vector<Made> made;
    constexpr std::size_t kKept = 64;
    const auto it = std::find_if(made.begin(), made.end(), [&](const Made &m) {
        return m.card == card && m.radius == radius && m.origin == origin;
    });
    if (it != made.end()) {
        // Moves the hit to the front and shifts the entries before it back by one, so that the
        // last entry is the one unused for longest.
        std::rotate(made.begin(), it, it + 1);
        return made.front().region;
    }
    QPainterPath shape;
    shape.addRoundedRect(card, radius, radius);
    // A mask is in the part's own coordinates, so the card is shifted by the part's position: for
    // a part at (4, 40), the card's corner (0, 0) becomes (-4, -40). toPolygon() rounds the
    // outline to whole pixels.
    QRegion region(shape.translated(-origin).toFillPolygon().toPolygon());
    if (made.size() >= kKept)
        made.pop_back();
    made.insert(made.begin(), Made{card, radius, origin, region});
    return region;
}

// Options that look the same: every field but the callbacks, of which only
// whether each is there (it decides the error line's buttons).
bool sameLook(const PanelChromeOptions &a, const PanelChromeOptions &b)
{
    // A field added to the options belongs here too, or a change to it alone would be stored
    // without a new layout.
    return a.title == b.title && a.hasLinks == b.hasLinks && a.isStale == b.isStale &&
           a.staleTimestamp == b.staleTimestamp && a.hasError == b.hasError && a.isLoading == b.isLoading &&
           bool(a.onReport) == bool(b.onReport) && bool(a.onRetry) == bool(b.onRetry) &&
           a.errorMessage == b.errorMessage && a.loadingLabel == b.loadingLabel &&
           a.showTitle == b.showTitle && a.dense == b.dense && a.emphasis == b.emphasis &&
           a.surfaceColor == b.surfaceColor && a.suppressTitleSemantics == b.suppressTitleSemantics;
}

} // namespace

void PanelChrome::setOptions(PanelChromeOptions options)
{
    // The same look again, as a panel's new frames mostly give: the new
    // callbacks are taken and nothing is laid out again.
    const bool same = sameLook(m_options, options);
    // Compared before this line, as the old options are gone after it.
    m_options = std::move(options);
    if (same) {
        // The error line was handed copies of the callbacks, so it has to be given the new ones
        // even though it looks the same.
        if (m_error)
            m_error->setContent(m_options.errorMessage.value_or(QStringLiteral("Data unavailable")),
                                m_options.onReport, m_options.onRetry);
        return;
    }
    // Rebuilt before the size is announced, because heightForWidth() measures the error and
    // loading lines that rebuildBody() creates.
    rebuildBody();
    updateGeometry();
}

void PanelChrome::setChild(QWidget *child)
{
    if (m_child == child)
        return;
    // m_child is a QPointer, so if the child was already destroyed elsewhere it is null here and
    // the delete does nothing.
    delete m_child;
    m_child = child;
    // Qt hides a widget when it gets a new parent; the setVisible() in rebuildBody() shows it
    // again, unless an error or loading line takes its place.
    if (child)
        child->setParent(m_body);
    rebuildBody();
    updateGeometry();
}

// Picks which of error line, loading line and child is visible. The two lines are made at first
// need, then kept and hidden, so switching states does not recreate them.
void PanelChrome::rebuildBody()
{
    const bool error = m_options.hasError;
    const bool loading = !error && m_options.isLoading;
    if (error && !m_error)
        m_error = new PanelErrorFlatline(m_body);
    if (loading && !m_loading)
        m_loading = new PanelAcquiringKardel(m_body);
    if (m_error) {
        m_error->setContent(m_options.errorMessage.value_or(QStringLiteral("Data unavailable")),
                            m_options.onReport, m_options.onRetry);
        m_error->setVisible(error);
    }
    if (m_loading) {
        m_loading->setLabel(m_options.loadingLabel);
        m_loading->setVisible(loading);
    }
    if (m_child)
        m_child->setVisible(!error && !loading);
    relayout();
    update();
}

QString PanelChrome::titleBarCaption() const
{
    // isVisibleTo() asks whether the bar would show if the frame did, so the caption can be read
    // before the panel is on screen.
    return m_titleBar->isVisibleTo(this) ? m_titleBar->caption() : QString();
}

QRectF PanelChrome::cardRect() const
{
    // A raised card keeps its shadow inside the widget, under the card.
    return QRectF(0, 0, width(), std::max(0.0, height() - elevation().dialogElevation));
}

double PanelChrome::stripeWidth() const
{
    return m_options.emphasis && m_options.emphasis->stripe ? m_options.emphasis->stripe->width : 0;
}

// Tries the caption from most to least wanted: long form on one line, short form on one line, long
// form on two, short form on two. None is returned when even the last is cut off, or when the
// panel is not stale or has no timestamp.
std::optional<PanelChrome::Caption> PanelChrome::fitCaption(double width) const
{
    if (!m_options.isStale || !m_options.staleTimestamp)
        return std::nullopt;
    const QString stamp =
        SolvaneFormats::stampShort(*m_options.staleTimestamp, SolvaneClock::clockOf(this).now());
    const QString forms[] = {QStringLiteral("Data from ") + stamp, QStringLiteral("From ") + stamp};
    const double w = titleWidthOf(spacing(), false, m_options.hasLinks, width);
    for (int lines : {1, 2}) {
        for (const QString &text : forms) {
            PaintedText t = PaintedText::forWidget(this, captionStyleOf(typography()), text, lines);
            t.layout(w);
            if (!t.didExceedMaxLines())
                return Caption{text, t.height()};
        }
    }
    return std::nullopt;
}

PanelTitleBarFit PanelChrome::fitFor(PanelTitleBarForm form, double width, double maxHeight,
                                     const std::optional<Caption> &caption) const
{
    if (form == PanelTitleBarForm::none)
        return PanelTitleBarFit::noBar();
    const bool dense = form == PanelTitleBarForm::dense;
    const auto &s = spacing();
    const auto &t = typography();
    const double minBar = dense ? s.titleBarHeightCompact : s.titleBarHeight;
    // With no height limit nothing has to give way: the caption stays, a standard title may take
    // two lines, and no shrinking scale is set.
    if (unbounded(maxHeight))
        return {form, !dense && caption.has_value(), dense ? 1 : 2, std::nullopt, kInf};
    const double tw = titleWidthOf(s, dense, m_options.hasLinks, width);
    const QString title = m_options.title;
    // Width is fixed here, so fitTitleBar() varies only the line limit and the text scale.
    const TitleMeasure measure = [&](int lines, double scale) {
        return titleHeight(t, dense, title, lines, scale, tw);
    };
    const double captionHeight = !dense && caption ? caption->height : 0;
    return fitTitleBar(form, TextScale::of(this), measure, minBar, titleStyleOf(t).size, maxHeight,
                       captionHeight, 11 * t.scale);
}

// Must be given the same width and caption as the fitFor() call that produced the fit, or the
// height will not match the text.
double PanelChrome::titleBarHeightFor(const PanelTitleBarFit &fit, double width,
                                      const std::optional<Caption> &caption) const
{
    if (fit.form == PanelTitleBarForm::none)
        return 0;
    const bool dense = fit.form == PanelTitleBarForm::dense;
    const auto &s = spacing();
    const double minBar = dense ? s.titleBarHeightCompact : s.titleBarHeight;
    const double tw = titleWidthOf(s, dense, m_options.hasLinks, width);
    double content = titleHeight(typography(), dense, m_options.title, fit.titleMaxLines,
                                 fit.titleScaler.value_or(TextScale::of(this)), tw);
    // The caption adds height only if the fit kept it; a caption that was found may still have
    // been dropped for lack of room.
    if (fit.showSubtitle && !dense && caption)
        content += caption->height;
    double reserved = 0;
    if (!dense) {
        if (const auto lines = PanelTitleReserve::maybeOf(this))
            reserved = standardTitleBarHeight(this, *lines);
    }
    // The reserve lifts the bar but is capped by the room available. With a minimum of 40, a
    // reserve of 60, a limit of 50 and content of 45, lower is 50 and so is the result; without
    // the limit it would be 60.
    const double lower = std::max(minBar, std::min(reserved, fit.maxHeight));
    return std::min(std::max(content, lower), fit.maxHeight);
}

// Order matters: the form decides whether a caption is sought, the caption affects the fit, the
// fit gives the bar height, and the body takes the rest.
void PanelChrome::relayout()
{
    const QRectF card = cardRect();
    const double stripe = stripeWidth();
    const QRectF body = card.adjusted(stripe, 0, 0, 0);
    const auto &s = spacing();
    const PanelTitleBarForm form = resolveTitleBar(m_options.dense, m_options.showTitle, s.titleBarHeight,
                                                   s.titleBarHeightCompact, body.height());
    const auto caption = form == PanelTitleBarForm::standard ? fitCaption(body.width()) : std::nullopt;
    m_fit = fitFor(form, body.width(), body.height(), caption);
    // A whole-pixel bar height keeps the title bar and the body meeting on the same pixel row.
    const double bar = std::round(titleBarHeightFor(m_fit, body.width(), caption));

    m_titleBar->setContent(m_options.title, m_options.hasLinks,
                           caption ? std::optional<QString>(caption->text) : std::nullopt, m_fit);
    m_titleBar->setVisible(m_fit.form != PanelTitleBarForm::none);
    m_titleBar->setGeometry(QRectF(body.left(), body.top(), body.width(), bar).toRect());
    m_body->setGeometry(QRectF(body.left(), body.top() + bar, body.width(), body.height() - bar).toRect());
    const QRect inner = m_body->rect();
    // Hidden ones are sized too, so whichever is shown next already fills the body.
    for (QWidget *w : {static_cast<QWidget *>(m_child.data()), static_cast<QWidget *>(m_error),
                       static_cast<QWidget *>(m_loading)}) {
        if (w)
            w->setGeometry(inner);
    }
    PanelTitleBarScope::provide(m_body, m_fit.form);
    // A frame too short for its title bar still announces the title.
    const bool labelBody = m_options.showTitle && m_fit.form == PanelTitleBarForm::none &&
                           !m_options.suppressTitleSemantics && !m_options.title.isEmpty();
    m_body->setAccessibleName(labelBody ? m_options.title : QString());

    // Content is clipped to the rounded card.
    m_titleBar->setMask(roundedCardMask(card, elevation().radiusPanel, m_titleBar->pos()));
    // Both masks read pos(), so they must follow the setGeometry() calls above.
    m_body->setMask(roundedCardMask(card, elevation().radiusPanel, m_body->pos()));
    m_edge->card = card;
    m_edge->setGeometry(rect());
    m_edge->raise();
    m_edge->update();
    placePlate(card);
}

// Shared by paintEvent() and the plate, so that both fill with the same colour. An explicit
// surface colour wins over the nested and plain theme ones.
QColor PanelChrome::surface() const
{
    return m_options.surfaceColor.value_or(NestedSurfaceScope::isNested(this) ? colors().surfaceVariant
                                                                              : colors().surface);
}

void PanelChrome::placePlate(const QRectF &card)
{
    // A pixel in from the card's edges and clear of its corners, the surface
    // covers every pixel whole at any pixel ratio. An emphasis paints over the
    // surface, and a translucent surface shows what is under it: no plate then.
    const int corner = int(std::ceil(elevation().radiusPanel)) + 1;
    const QRect inner = card.toAlignedRect().adjusted(1, 1, -1, -1);
    const bool emphasised = m_options.emphasis && (m_options.emphasis->fill || m_options.emphasis->stripe);
    // With a radius of 8 the corner is 9, so the plate needs more than 18 px each way. The last
    // test rejects a card whose fractional edge rounds two ways: a height of 99.25 aligns outward
    // to 100 but rounds to 99.
    if (emphasised || surface().alpha() != 255 || inner.width() <= 2 * corner ||
        inner.height() <= 2 * corner || card.toAlignedRect() != card.toRect()) {
        m_plate->hide();
        return;
    }
    m_plate->setGeometry(inner);
    QRegion shape(m_plate->rect());
    const int w = inner.width(), h = inner.height();
    // Cuts a square from each corner, leaving a cross that stays clear of the card's curves.
    for (const QPoint &at :
         {QPoint(0, 0), QPoint(w - corner, 0), QPoint(0, h - corner), QPoint(w - corner, h - corner)})
        shape -= QRegion(QRect(at, QSize(corner, corner)));
    m_plate->setMask(shape);
    m_plate->lower();
    m_plate->show();
    m_plate->update();
}

void PanelChrome::resizeEvent(QResizeEvent *)
{
    relayout();
}

// Spacing, fonts, radius and elevation come from the theme, so the layout is redone and not just
// repainted.
void PanelChrome::appearanceChanged()
{
    relayout();
    ThemedWidget::appearanceChanged();
}

QSize PanelChrome::sizeHint() const
{
    // The child's width counts only while the child is what the body shows.
    const int w = m_child && !m_options.hasError && !m_options.isLoading
                      ? std::max(120, m_child->sizeHint().width())
                      : 240;
    return QSize(w, heightForWidth(w));
}

int PanelChrome::heightForWidth(int width) const
{
    const double w = width - stripeWidth();
    const auto &s = spacing();
    // An infinite height makes this the natural height, with no title shrunk to fit.
    const PanelTitleBarForm form = resolveTitleBar(m_options.dense, m_options.showTitle, s.titleBarHeight,
                                                   s.titleBarHeightCompact, kInf);
    const auto caption = form == PanelTitleBarForm::standard ? fitCaption(w) : std::nullopt;
    const PanelTitleBarFit fit = fitFor(form, w, kInf, caption);
    double h = titleBarHeightFor(fit, w, caption);
    if (m_options.hasError && m_error)
        h += m_error->naturalHeight(w);
    else if (m_options.isLoading && m_loading)
        h += m_loading->naturalHeight(w);
    else if (m_child)
        h += heightAtWidth(m_child, int(w));
    // Adds back the strip that cardRect() sets aside for the shadow; rounding up avoids losing a
    // fraction of a pixel of content.
    return int(std::ceil(h + elevation().dialogElevation));
}

void PanelChrome::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card = cardRect();
    const double radius = elevation().radiusPanel;
    // Each copy sits one pixel lower. At an elevation of 3 the first row under the card is covered
    // three times and the third row once, so a translucent shadow fades downward.
    for (int i = 1; i <= int(elevation().dialogElevation); ++i)
        paintRoundedBox(p, card.translated(0, i), radius, elevation().shadowColor);
    paintRoundedBox(p, card, radius, surface());
    if (m_options.emphasis && (m_options.emphasis->fill || m_options.emphasis->stripe)) {
        QPainterPath shape;
        shape.addRoundedRect(card, radius, radius);
        // The fill and stripe are plain rectangles; the clip keeps them inside the rounded
        // corners.
        p.setClipPath(shape);
        if (m_options.emphasis->fill)
            p.fillRect(card, *m_options.emphasis->fill);
        if (const auto &stripe = m_options.emphasis->stripe)
            p.fillRect(QRectF(card.left(), card.top(), stripe->width, card.height()), stripe->color);
    }
}

} // namespace vo

#include "moc_panel_chrome.cpp"
