/*
 * Draws the bars of a bar gauge panel and fits them to the room they get. BargaugeBody wraps one
 * BargaugeView in a scroll area; on a resize or a change of appearance it picks a layout, passes
 * it to the view and sets a minimum length when the list has to scroll. The view keeps a gliding
 * value and a set of threshold bands for each bar, index for index with the bar values, and
 * repaints as a glide moves. Callers hold the body as a plain QWidget and reach it through the
 * free functions at the end.
 */
#include "app/rendering/panels/bargauge_body.h"

#include "app/design_system/color/contrast.h"
#include "app/design_system/components/controls/reading_order.h"
#include "app/design_system/components/controls/solvane_scroll_affordance.h"
#include "app/design_system/components/paint/solvane_paint.h"
#include "app/design_system/theme/themed_widget.h"
#include "app/design_system/tokens/unreadable_colour.h"
#include "app/rendering/grafana_theme.h"
#include "app/rendering/motion.h"
#include "app/rendering/panels/linear_gauge.h"
#include "app/rendering/readings/reading_state.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <limits>

namespace vo {

namespace {

// Joined without a separator, so a space between figure and unit has to be part of the prefix or
// suffix.
QString valueTextOf(const DisplayValue &d)
{
    return d.prefix.value_or(QString()) + d.text + d.suffix.value_or(QString());
}

// Draws `text` in `box`, shrunk (never grown) until it fits.
void drawFitted(QPainter &p, const QRectF &box, const QString &text, QFont font, const QColor &color,
                Qt::Alignment align)
{
    if (text.isEmpty() || box.width() <= 0 || box.height() <= 0)
        return;
    const QFontMetricsF fm(font);
    // The tighter ratio decides: text 120 wide in a box 60 wide, with height to spare, gives 0.5,
    // and a 20 pt font becomes 10 pt. The divisors are held at 1 or more so that empty metrics
    // cannot divide by zero.
    const double k = std::min({1.0, box.width() / std::max(1.0, textAdvance(font, text)),
                               box.height() / std::max(1.0, fm.height())});
    if (k < 1)
        font.setPointSizeF(std::max(1.0, font.pointSizeF() * k));
    p.setFont(font);
    p.setPen(color);
    drawTextLine(p, box, align, text);
}

// Keeps the font size and gives up letters instead, so the names in a list stay equally large
// while a long figure may shrink.
void drawElided(QPainter &p, const QRectF &box, const QString &text, const QFont &font, const QColor &color,
                Qt::Alignment align)
{
    if (text.isEmpty() || box.width() <= 0)
        return;
    p.setFont(font);
    p.setPen(color);
    drawTextLine(p, box, align, text, true);
}

// Paints the bars of one panel body: one standalone bar, a stack or a row of
// bars, or the bare track of a panel without bars.
class BargaugeView : public ThemedWidget {
public:
    BargaugeView(std::vector<BarValue> values, const SolvaneGrafanaTheme &theme, bool vertical, double gap,
                 bool stale)
        : m_values(std::move(values)), m_vertical(vertical), m_gap(gap), m_stale(stale)
    {
        setObjectName(QStringLiteral("bargauge-view"));
        // The view leaves parts of its area unpainted, so Qt has to go on drawing what lies behind
        // it.
        setAttribute(Qt::WA_OpaquePaintEvent, false);
        // Each glide starts at its own target, so the first paint shows the readings without
        // motion. The callback captures this view, which owns the glides and so outlives them.
        for (const BarValue &v : m_values) {
            const auto [min, max] = bargaugeAxisOf(v.config);
            m_shown.push_back(std::make_unique<TruthfulValue>(bargaugeClampToAxis(v.value.numeric, min, max),
                                                              false, [this](double) { update(); }));
        }
        takeBands(theme);
    }

    // New values for the same bars: each bar glides to its value. False when
    // the bars themselves differ (their number, or a title shown or not).
    bool setValues(std::vector<BarValue> values, const SolvaneGrafanaTheme &theme, bool stale)
    {
        // The checks come before any assignment, so a refusal leaves the view as it was. A title
        // that appears or goes could change standalone() and the layout already chosen, whereas
        // new words in a title only need a repaint.
        if (values.size() != m_values.size())
            return false;
        for (std::size_t i = 0; i < values.size(); ++i)
            if (values[i].title.has_value() != m_values[i].title.has_value())
                return false;
        m_values = std::move(values);
        m_stale = stale;
        for (std::size_t i = 0; i < m_values.size(); ++i) {
            // The axis is read from the new config, so a changed minimum or maximum can move a
            // bar's target even when the reading is the same.
            const auto [min, max] = bargaugeAxisOf(m_values[i].config);
            m_shown[i]->setValue(bargaugeClampToAxis(m_values[i].value.numeric, min, max));
        }
        takeBands(theme);
        update();
        return true;
    }

    // Works from the latest reading, not the gliding one, so the band that holds the new value
    // lights at once while the pointer is still on its way. It has to run after m_values is
    // replaced.
    void takeBands(const SolvaneGrafanaTheme &theme)
    {
        // A theme colour that cannot be parsed becomes the fixed fallback, so the band is still
        // drawn.
        const ColorOfName colorOf = [&theme](const QString &name) {
            return parseDisplayColor(theme.getColorByName(name))
                .value_or(QColor::fromRgba(kUnreadableColourFallback));
        };
        m_bands.clear();
        for (const BarValue &v : m_values) {
            const auto [min, max] = bargaugeAxisOf(v.config);
            m_bands.push_back(bargaugeBandsFor(v.config.thresholds, min, max, v.value.numeric, colorOf));
        }
    }

    // Read only when there are no bars. Neither this nor setList asks for a repaint: this one runs
    // during the body's construction, and relayout calls update() itself.
    void setEmptyAxis(double min, double max)
    {
        m_emptyMin = min;
        m_emptyMax = max;
    }
    void setList(BargaugeListLayout list) { m_list = list; }
    // A single bar with a title does not count: it is laid out as a list of one.
    bool standalone() const { return m_values.size() == 1 && !m_values.front().title; }
    int count() const { return int(m_values.size()); }
    // Along the list, the extent of all bars at `extent` each with the insets.
    double listLength(double extent) const
    {
        // Three bars of 40 with a gap of 8 and insets of 12 need 24 + 120 + 16 = 160.
        return 2 * spacing().md + count() * extent + (count() - 1) * m_gap;
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!themeOf(this))
            return;
        QPainter p(this);
        const double inset = spacing().md;
        const QRectF r = QRectF(rect());
        // Without bars only the track is drawn, on the empty axis and with neither pointer nor
        // bands.
        if (m_values.empty()) {
            LinearGaugePaintContext ctx = gaugeContext();
            ctx.min = m_emptyMin;
            ctx.max = m_emptyMax;
            ctx.showPointer = false;
            paintLinearGauge(p, r.adjusted(inset, inset, -inset, -inset), ctx);
            return;
        }
        if (standalone()) {
            paintBar(p, 0, r, BarAnatomy::standalone, {});
            return;
        }
        const int n = count();
        // Upright bars have a single anatomy, so the one in m_list is not consulted, and the
        // extent is a column's width. With a width of 40, a gap of 8 and an inset of 12, the third
        // bar starts at 12 + 2 * 48 = 108.
        if (m_vertical) {
            const double w = m_list.extent;
            for (int i = 0; i < n; ++i)
                paintBar(p, i, QRectF(inset + i * (w + m_gap), inset, w, r.height() - 2 * inset),
                         BarAnatomy::titleBelow, {});
            return;
        }
        const double h = m_list.extent;
        BarRowColumns columns;
        // Measured once over all the bars, so that names and figures share their columns from row
        // to row. The other anatomies do not read the columns.
        if (m_list.anatomy == BarAnatomy::titleLeft)
            columns = rowColumns(r.width() - 2 * inset);
        for (int i = 0; i < n; ++i)
            paintBar(p, i, QRectF(inset, inset + i * (h + m_gap), r.width() - 2 * inset, h), m_list.anatomy,
                     columns);
    }

private:
    BarRowColumns rowColumns(double innerWidth) const
    {
        // These have to be the fonts that paintBar draws names and figures with, or the columns
        // would not match the text. `titles` skips bars without a title, so its indices do not
        // line up with those of `values`.
        const QFont name = typography().label.font();
        const QFont value = typography().figureMedium.font();
        std::vector<double> titles, values;
        bool anyTitle = false;
        for (const BarValue &v : m_values) {
            if (v.title) {
                anyTitle = true;
                titles.push_back(textAdvance(name, *v.title));
            }
            values.push_back(textAdvance(value, valueTextOf(v.value)));
        }
        return bargaugeRowColumnsFor(innerWidth, titles, anyTitle, values);
    }

    LinearGaugePaintContext gaugeContext() const
    {
        LinearGaugePaintContext ctx;
        ctx.track = dataViz().gaugeTrack;
        ctx.marker = dataViz().marker;
        return ctx;
    }

    void paintGauge(QPainter &p, std::size_t i, const QRectF &box, bool vertical) const
    {
        const BarValue &v = m_values[i];
        const auto [min, max] = bargaugeAxisOf(v.config);
        LinearGaugePaintContext ctx = gaugeContext();
        ctx.vertical = vertical;
        ctx.min = min;
        ctx.max = max;
        // The pointer follows the glide, while paintValue writes the new reading straight away.
        ctx.value = m_shown[i]->displayed();
        // A value that no longer arrives is drawn in the stale colour, and no
        // band is lit as the one that holds it now.
        ctx.pointer = m_stale ? colors().noData : bargaugeColorOf(v.value, colors().textPrimary);
        // setAlphaF replaces any alpha the band's own colour had, so the strength of a band
        // depends only on whether it is lit.
        for (const BargaugeBand &b : m_bands[i]) {
            QColor c = b.color;
            c.setAlphaF(b.active && !m_stale ? 1.0 : float(dataViz().bandOpacity));
            ctx.bands.push_back({b.start, b.end, c});
        }
        ctx.marks = bargaugeBoundariesFor(v.config.thresholds, min, max);
        paintLinearGauge(p, box, ctx);
    }

    // Over an upright bar the figure is centred like the name beneath it, so
    // it reads as that bar's and not its right-hand neighbour's.
    void paintValue(QPainter &p, std::size_t i, const QRectF &box, bool centred = false) const
    {
        const BarValue &v = m_values[i];
        // The pointer takes the bar's colour as it is; the figure takes a grade of it worked out
        // against the surface it is written on.
        const QColor bar = bargaugeColorOf(v.value, colors().textPrimary);
        drawFitted(p, box, valueTextOf(v.value), typography().figureMedium.font(),
                   m_stale ? colors().noData : textGradeOf(bar, colors().surface),
                   (centred ? Qt::AlignHCenter : Qt::AlignRight) | Qt::AlignVCenter);
    }

    // Each anatomy divides r between figure, gauge and title. The lower limits of 0 matter when r
    // is too small for the fixed lines: a box then becomes empty instead of turning inside out,
    // and the text helpers skip an empty box.
    void paintBar(QPainter &p, int index, const QRectF &r, BarAnatomy anatomy,
                  const BarRowColumns &columns) const
    {
        const std::size_t i = std::size_t(index);
        const double inset = spacing().md;
        const double s = typography().scale;
        const QFont labelFont = typography().label.font();
        const QString title = m_values[i].title.value_or(QString());
        const double valueLine = QFontMetricsF(typography().figureMedium.font()).height();
        switch (anatomy) {
        case BarAnatomy::standalone: {
            if (m_vertical) {
                // The figure's line comes first and the gauge gets the rest: of 200 inside the
                // insets, a line of 24 and an inset of 12 leave it 164.
                const QRectF in = r.adjusted(inset, inset, -inset, -inset);
                paintValue(p, i, QRectF(in.left(), in.top(), in.width(), valueLine), true);
                paintGauge(p, i,
                           QRectF(in.left(), in.top() + valueLine + inset, in.width(),
                                  std::max(0.0, in.height() - valueLine - inset)),
                           true);
                return;
            }
            // The same gap is used above, between and below. A height of 100 with a gap of 10 and
            // a track of 22 leaves 80 inside, of which 48 go to the figure.
            const BarStack st = bargaugeStandaloneStackFor(r.height(), inset, s);
            const QRectF in = r.adjusted(inset, st.gap, -inset, -st.gap);
            paintValue(
                p, i,
                QRectF(in.left(), in.top(), in.width(), std::max(0.0, in.height() - st.gap - st.track)));
            paintGauge(p, i, QRectF(in.left(), in.bottom() - st.track, in.width(), st.track), false);
            return;
        }
        case BarAnatomy::titleBelow: {
            const double titleLine = QFontMetricsF(labelFont).height();
            paintValue(p, i, QRectF(r.left(), r.top(), r.width(), valueLine), true);
            // In a bar 200 high with a figure line of 24, a title line of 16 and an inset of 12,
            // the gauge runs from 36 to 180, which leaves 4 above the title.
            const double gaugeTop = r.top() + valueLine + inset;
            const double gaugeBottom = r.bottom() - titleLine - 4;
            paintGauge(p, i, QRectF(r.left(), gaugeTop, r.width(), std::max(0.0, gaugeBottom - gaugeTop)),
                       true);
            drawElided(p, QRectF(r.left(), r.bottom() - titleLine, r.width(), titleLine), title, labelFont,
                       colors().textSecondary, Qt::AlignHCenter | Qt::AlignVCenter);
            return;
        }
        case BarAnatomy::titleAbove: {
            const BarStack st = bargaugeTitleAboveStackFor(r.height(), inset, s);
            const QRectF header(r.left(), r.top(), r.width(), std::max(0.0, r.height() - st.gap - st.track));
            const double natural =
                textAdvance(typography().figureMedium.font(), valueTextOf(m_values[i].value));
            // The figure is served first and the name gets what is left, less 8: in a header of
            // 200 a figure of 60 leaves 132. A figure wider than the header takes all of it and is
            // shrunk, and the name is not drawn.
            const double valueWidth = title.isEmpty() ? header.width() : std::min(natural, header.width());
            paintValue(p, i, QRectF(header.right() - valueWidth, header.top(), valueWidth, header.height()));
            if (!title.isEmpty())
                drawElided(p,
                           QRectF(header.left(), header.top(), std::max(0.0, header.width() - valueWidth - 8),
                                  header.height()),
                           title, labelFont, colors().textSecondary, Qt::AlignLeft | Qt::AlignVCenter);
            paintGauge(p, i, QRectF(r.left(), r.bottom() - st.track, r.width(), st.track), false);
            return;
        }
        case BarAnatomy::titleLeft: {
            // A bar without a title starts its track at the left edge, so it is longer than its
            // titled neighbours'. The right ends still line up, because the width of the value
            // column is shared.
            double x = r.left();
            if (!title.isEmpty()) {
                drawElided(p, QRectF(x, r.top(), columns.nameWidth, r.height()), title, labelFont,
                           colors().textSecondary, Qt::AlignLeft | Qt::AlignVCenter);
                x += columns.nameWidth + 8;
            }
            const double gaugeRight = r.right() - 8 - columns.valueWidth;
            paintGauge(p, i, QRectF(x, r.center().y() - 11, std::max(0.0, gaugeRight - x), 22), false);
            paintValue(p, i, QRectF(r.right() - columns.valueWidth, r.top(), columns.valueWidth, r.height()));
            return;
        }
        }
    }

    std::vector<BarValue> m_values;
    // Held by pointer because a TruthfulValue can be neither copied nor moved, which a growing
    // vector would need.
    std::vector<std::unique_ptr<TruthfulValue>> m_shown;
    std::vector<std::vector<BargaugeBand>> m_bands;
    bool m_vertical;
    double m_gap;
    bool m_stale;
    double m_emptyMin = 0;
    double m_emptyMax = 100;
    BargaugeListLayout m_list;
};

// Lays the bars out for the room it gets and scrolls them when they cannot
// keep their smallest size.
class BargaugeBody : public ThemedWidget {
public:
    BargaugeBody(std::vector<BarValue> values, const SolvaneGrafanaTheme &theme,
                 const BargaugeOptions &options, double emptyMin, double emptyMax, bool stale)
        : m_vertical(options.vertical), m_gap(options.gap), m_scroll(new QScrollArea),
          m_affordance(
              new SolvaneScrollAffordance(m_scroll, options.vertical ? Qt::Horizontal : Qt::Vertical, this)),
          m_view(new BargaugeView(std::move(values), theme, options.vertical, options.gap, stale))
    {
        m_affordance->setScrollbarGutter(false);
        setObjectName(QStringLiteral("bargauge-body"));
        m_view->setEmptyAxis(emptyMin, emptyMax);
        m_scroll->setObjectName(QStringLiteral("bargauge-scroll"));
        m_scroll->setFrameShape(QFrame::NoFrame);
        // The view fills the viewport by itself, so the minimum size set in relayout is what makes
        // it larger and lets it scroll.
        m_scroll->setWidgetResizable(true);
        m_scroll->viewport()->setAutoFillBackground(false);
        m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_scroll->setWidget(m_view);
        // Has to follow setWidget, which switches the widget's background fill on. From that call
        // on the scroll area also owns the view.
        m_view->setAutoFillBackground(false);
    }

    QScrollArea *scroll() const { return m_scroll; }
    bool setValues(std::vector<BarValue> values, const SolvaneGrafanaTheme &theme, bool stale)
    {
        return m_view->setValues(std::move(values), theme, stale);
    }

protected:
    void resizeEvent(QResizeEvent *) override { relayout(); }
    // Spacing and type scale feed the layout, so it is worked out again before the base class
    // reacts.
    void appearanceChanged() override
    {
        relayout();
        ThemedWidget::appearanceChanged();
    }

private:
    void relayout()
    {
        m_affordance->setGeometry(rect());
        if (!themeOf(this))
            return;
        const int n = m_view->count();
        BargaugeListLayout list;
        // With no bars or a standalone one the default layout stays, since the view then paints
        // without reading it.
        if (n > 0 && !m_view->standalone())
            list = m_vertical
                       ? bargaugeVerticalLayoutFor(n, width(), spacing().md, m_gap, spacing().minTapTarget)
                       : bargaugeHorizontalLayoutFor(n, height(), spacing().md, m_gap, typography().scale);
        m_view->setList(list);
        // Clears the minimum left by an earlier layout; otherwise a list that once had to scroll
        // could not shrink back to the viewport.
        m_view->setMinimumSize(0, 0);
        // The list scrolls only when its bars cannot keep their smallest size; the
        // affordance's bar then says there is more.
        m_affordance->setShowScrollbar(list.scrolls);
        if (list.scrolls) {
            // Rounded up, because a length of 160.4 cut to 160 would clip the end of the list.
            const int length = int(std::ceil(m_view->listLength(list.extent)));
            if (m_vertical)
                m_view->setMinimumWidth(length);
            else
                m_view->setMinimumHeight(length);
        } else {
            // A list that fits again goes back to its start, so no old offset remains.
            m_scroll->verticalScrollBar()->setValue(0);
            m_scroll->horizontalScrollBar()->setValue(0);
        }
        m_view->update();
    }

    bool m_vertical;
    double m_gap;
    // Declared ahead of the affordance, whose initialiser takes this pointer: members are
    // initialised in the order of declaration.
    QScrollArea *m_scroll;
    SolvaneScrollAffordance *m_affordance;
    BargaugeView *m_view;
};

} // namespace

QWidget *makeBargaugeBody(std::vector<BarValue> values, const SolvaneGrafanaTheme &theme,
                          const BargaugeOptions &options, double emptyMin, double emptyMax, bool stale)
{
    // Created without a parent, so the caller has to place or delete it.
    return new BargaugeBody(std::move(values), theme, options, emptyMin, emptyMax, stale);
}

// Null for any widget that makeBargaugeBody did not create, and for a null pointer, on which the
// cast gives null as well.
QScrollArea *bargaugeBodyScroll(QWidget *body)
{
    auto *bars = dynamic_cast<BargaugeBody *>(body);
    return bars ? bars->scroll() : nullptr;
}

bool setBargaugeBodyValues(QWidget *body, std::vector<BarValue> values, const SolvaneGrafanaTheme &theme,
                           bool stale)
{
    auto *bars = dynamic_cast<BargaugeBody *>(body);
    // False either for a foreign widget or for a different set of bars; in both cases the widget
    // keeps what it showed.
    return bars && bars->setValues(std::move(values), theme, stale);
}

} // namespace vo
