/*
 * Lays out the large form of an alert card: a text column, an evidence panel with a sparkline and
 * a slot of action buttons, stacked or side by side depending on width. refresh copies the card's
 * props into child widgets and shows or hides them, then places them; the hidden states and
 * evidence flag it leaves behind steer later layouts. FocusBody, EvidencePanel and FocusActions
 * each use one arrange(width, apply) to measure and to place, so both follow the same steps. When
 * the action slot changes size, FocusBody lays itself out again and reports a new height.
 */
#include "app/design_system/components/alarm_cards/alert_card_body.h"

#include "app/design_system/components/alarm_cards/breach_sparkline.h"
#include "app/design_system/components/controls/plain_tool_tip.h"
#include "app/design_system/components/controls/solvane_button.h"
#include "app/design_system/components/paint/solvane_paint.h"
#include "app/design_system/components/paint/wrap_layout.h"
#include "app/design_system/icons/icon_font.h"
#include "app/design_system/theme/painted_text.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include <algorithm>

namespace vo::alert_card {

namespace {

// Reaching this width is needed for the wide form but is not enough; formAt also checks that the
// main column keeps its room.
constexpr double kFocusWide = 944;

TextStyle scaledTo(const TextStyle &style, double px, const VorantisTypography &t)
{
    return style.withSize(px * t.scale);
}

// The headline reading: the big value, the word after it and the limit on
// one shared baseline; the value scales down to fit rather than wrap.
class BigValue final : public ThemedWidget {
public:
    explicit BigValue(QWidget *parent) : ThemedWidget(parent)
    {
        setObjectName(QStringLiteral("alert-focus-value"));
        hideFromAccessibility(this);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        // The pieces may wrap, so the height depends on the width; without this flag a layout
        // would take the height from sizeHint, which assumes 400 px.
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    struct Piece {
        QString text;
        TextStyle style;
        QColor color;
    };

    // New pieces can change the height, hence updateGeometry. They can also leave it the same, and
    // then no resize would bring a repaint, hence update.
    void setPieces(std::vector<Piece> pieces)
    {
        m_pieces = std::move(pieces);
        updateGeometry();
        update();
    }

    // Where one piece goes. The rect is in widget pixels with the scale already applied, while the
    // text itself is painted at full size through a scaled painter.
    struct Placed {
        QRectF rect;
        double scale = 1;
        double baseline = 0; // in the piece's own, unscaled, units
    };
    struct Arranged {
        std::vector<Placed> pieces;
        double height = 0;
    };

    // Every piece on one line, 10 px apart, the value unscaled.
    double oneLineWidth() const
    {
        double w = 0;
        for (std::size_t i = 0; i < m_pieces.size(); ++i) {
            PaintedText text = PaintedText::forWidget(this, m_pieces[i].style, m_pieces[i].text, 1);
            text.layout();
            // The gap goes before each piece but the first: widths of 100, 40 and 60 give 100 + 50
            // + 70 = 220. formAt uses this sum to decide whether the wide form has room.
            w += (i ? 10 : 0) + text.maxIntrinsicWidth();
        }
        return w;
    }

    // The value's scale at that width (1 when it fits).
    double valueScaleAt(double width) const
    {
        // Piece 0 is the value and the one piece arrange may shrink, so its scale answers for the
        // whole line. With no pieces there is nothing to shrink and the answer is 1.
        const Arranged a = arrange(width);
        return a.pieces.empty() ? 1 : a.pieces[0].scale;
    }
    QString plainText() const
    {
        QStringList parts;
        for (const Piece &p : m_pieces)
            parts << p.text;
        return parts.join(u' ');
    }

    // Works in three steps: measure each piece, break them into runs, then align each run on a
    // baseline. heightForWidth and paintEvent both call it, so the painted lines match the
    // reported height. Nothing is cached; the text is measured afresh on each call.
    Arranged arrange(double width) const
    {
        Arranged out;
        QList<QSizeF> sizes;
        std::vector<double> baselines;
        for (std::size_t i = 0; i < m_pieces.size(); ++i) {
            PaintedText text = PaintedText::forWidget(this, m_pieces[i].style, m_pieces[i].text, 1);
            text.layout();
            double w = text.maxIntrinsicWidth();
            double h = text.height();
            double scale = 1;
            // A value 300 px wide and 50 high in a width of 240 gets the scale 0.8 and becomes 240
            // by 40. The w > 0 test keeps an empty value from dividing by zero when the width is
            // negative. Later pieces keep their size and wrap instead.
            if (i == 0 && w > width && w > 0) {
                scale = width / w;
                w = width;
                h *= scale;
            }
            sizes.push_back(QSizeF(w, h));
            // Baselines are stored unscaled and multiplied by the piece's scale wherever a run is
            // aligned; scaling them here as well would apply the factor twice.
            baselines.push_back(text.firstBaseline());
            out.pieces.push_back(Placed{QRectF(), scale, text.firstBaseline()});
        }
        // Runs as a wrap makes them (10 px apart, 4 px between runs), every
        // piece of a run standing on the run's largest baseline.
        std::vector<std::vector<int>> runs;
        double x = 0;
        for (int i = 0; i < sizes.size(); ++i) {
            const double w = sizes[i].width();
            // The first piece of a run is taken however wide it is, so a narrow widget still gets
            // one piece per run. With a width of 200 and pieces of 100, 60 and 50, the first two
            // reach 170; the third would reach 230 and starts a new run.
            if (runs.empty() || (!runs.back().empty() && x + 10 + w > width)) {
                runs.emplace_back();
                x = 0;
            }
            x += (runs.back().empty() ? 0 : 10) + w;
            runs.back().push_back(i);
        }
        double y = 0;
        for (const auto &run : runs) {
            // The run's baseline is the deepest one among its pieces after scaling, so a shrunk
            // value also pulls its neighbours up.
            double base = 0;
            for (int k : run)
                base = std::max(base, baselines[std::size_t(k)] * out.pieces[std::size_t(k)].scale);
            double left = 0;
            double bottom = y;
            for (int k : run) {
                const double b = baselines[std::size_t(k)] * out.pieces[std::size_t(k)].scale;
                // A piece with a shallower baseline starts lower. With a run baseline of 40, a
                // word whose own baseline is 12 begins 28 px below the top of the run.
                const QRectF r(left, y + base - b, sizes[k].width(), sizes[k].height());
                out.pieces[std::size_t(k)].rect = r;
                // A small piece pushed down to the baseline can end below a taller one, so the
                // run's bottom is the lowest edge found, not the height of the tallest piece.
                bottom = std::max(bottom, r.bottom());
                left += sizes[k].width() + 10;
            }
            y = bottom + 4;
        }
        // The loop adds 4 px after each run, the last one included, so that trailing gap is taken
        // off again. No runs means a height of 0 rather than -4.
        out.height = runs.empty() ? 0 : y - 4;
        return out;
    }

    bool hasHeightForWidth() const override { return true; }
    // Rounded up, since a height cut to whole pixels could clip the last row of the text.
    int heightForWidth(int width) const override { return int(std::ceil(arrange(width).height)); }
    // The width hint is 0 so the headline never asks a parent for room; the height is the one at a
    // nominal 400 px.
    QSize sizeHint() const override { return QSize(0, heightForWidth(400)); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const Arranged a = arrange(width());
        for (std::size_t i = 0; i < m_pieces.size() && i < a.pieces.size(); ++i) {
            PaintedText text = PaintedText::forWidget(this, m_pieces[i].style, m_pieces[i].text, 1);
            text.layout();
            p.save();
            // Translate before scale: the rect's corner is already in widget pixels and must not
            // be multiplied. In the reverse order, a shrunk value on an offset line would be drawn
            // in the wrong place.
            p.translate(a.pieces[i].rect.topLeft());
            p.scale(a.pieces[i].scale, a.pieces[i].scale);
            text.paint(p, QPointF(0, 0), m_pieces[i].color);
            p.restore();
        }
    }

private:
    std::vector<Piece> m_pieces;
};

// The evidence panel: the sparkline on the raised surface, then its captions.
class EvidencePanel final : public ThemedWidget {
public:
    explicit EvidencePanel(QWidget *parent)
        : ThemedWidget(parent), m_spark(new BreachSparkline({}, this)),
          m_window(new CardText(QStringLiteral("alert-focus-evidence-window"), this)),
          m_limit(new CardText(QStringLiteral("alert-focus-evidence-limit"), this))
    {
        setObjectName(QStringLiteral("alert-focus-evidence"));
        m_spark->setObjectName(QStringLiteral("alert-card-sparkline"));
    }

    // Sets the contents and the captions' visibility but places nothing; the owner must lay the
    // panel out afterwards, as FocusBody::refresh does.
    void refresh(const AlertCardProps &p, double sparkHeight)
    {
        const auto &c = colors();
        const auto &t = typography();
        m_sparkHeight = sparkHeight;
        // series and limit are dereferenced below, so this test has to come first. Without
        // evidence the sparkline keeps its earlier props, and FocusBody hides the whole panel.
        if (p.hasEvidence())
            m_spark->setProps(BreachSparklineProps{*p.series, *p.limit, severityColors(p.severity, c).text,
                                                   p.breachIndex, sparkHeight, c.accent, c.hairline});
        const TextStyle small = scaledTo(t.caption, 11, t);
        m_window->setVisible(p.evidenceWindowText.has_value());
        m_window->setText(p.evidenceWindowText.value_or(QString()), small, c.textSecondary, 1);
        m_limit->setVisible(p.evidenceLimitText.has_value());
        m_limit->setText(p.evidenceLimitText.value_or(QString()), small, c.textSecondary, 1);
    }

    // Called on each applied layout of the body, so an unchanged height returns early and the
    // sparkline gets no new props. Otherwise the current props are copied and just the height is
    // replaced.
    void setSparkHeight(double h)
    {
        if (h == m_sparkHeight)
            return;
        m_sparkHeight = h;
        BreachSparklineProps props = m_spark->props();
        props.height = h;
        m_spark->setProps(props);
    }

    double sparkHeight() const { return m_sparkHeight; }
    // The cast is there because arrange also serves placing; with apply false it reads sizes and
    // moves nothing.
    double heightAt(double w) const { return const_cast<EvidencePanel *>(this)->arrange(w, false); }

protected:
    void resizeEvent(QResizeEvent *) override { arrange(width(), true); }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double bw = 1;
        // The box covers the sparkline alone. The captions sit below it on the card's own
        // background, which is why the height here is m_sparkHeight and not the widget's.
        const QRectF panel(0, 0, width(), m_sparkHeight);
        paintRoundedBox(p, panel, elevation().radiusRow, colors().surfaceVariant, colors().hairline, bw);
    }

private:
    double arrange(double w, bool apply)
    {
        // Inset by 1 px on each side so that the chart does not cover the 1 px border painted by
        // paintEvent. A panel 320 wide and 84 high gives a chart of 318 by 82.
        if (apply)
            m_spark->setGeometry(QRectF(1, 1, std::max(0.0, w - 2), m_sparkHeight - 2).toAlignedRect());
        double y = m_sparkHeight;
        // isHidden follows the setVisible calls in refresh even while the card itself is not on
        // screen. isVisible would be false then, and the captions would be left out of the
        // measured height.
        const bool win = !m_window->isHidden();
        const bool lim = !m_limit->isHidden();
        if (!win && !lim)
            return y;
        y += 6;
        // Pushed to both ends; the limit caption takes the next run when both do not fit.
        const double ww = win ? m_window->naturalWidth() : 0;
        const double lw = lim ? m_limit->naturalWidth() : 0;
        const double wh = win ? m_window->heightAt(w) : 0;
        const double lh = lim ? m_limit->heightAt(w) : 0;
        // The 8 px gap counts only when both captions show. In 260 px, captions of 150 and 100
        // need 258 and share a line; 150 and 110 need 268 and are stacked.
        if (ww + lw + (win && lim ? 8 : 0) <= w) {
            if (apply) {
                // The extra pixel of width is slack for fractional text widths; the limit caption
                // starts 1 px further left to keep its right edge at w.
                m_window->setGeometry(QRectF(0, y, ww + 1, wh).toAlignedRect());
                m_limit->setGeometry(QRectF(w - lw - 1, y, lw + 1, lh).toAlignedRect());
            }
            return y + std::max(wh, lh);
        }
        if (apply) {
            m_window->setGeometry(QRectF(0, y, w, wh).toAlignedRect());
            m_limit->setGeometry(QRectF(0, y + wh + (win ? 4 : 0), w, lh).toAlignedRect());
        }
        // Same terms as the stacked placement above: the 4 px gap is added only when there is a
        // caption on both sides of it.
        return y + wh + (win && lim ? 4 : 0) + lh;
    }

    BreachSparkline *m_spark;
    CardText *m_window;
    CardText *m_limit;
    double m_sparkHeight = 84;
};

// The secondary actions: two share one row when both fit, else they wrap.
class QuietActions final : public QWidget {
public:
    struct Action {
        std::optional<char16_t> icon;
        QString label;
        std::function<void()> onPressed;
    };

    // Off, the buttons are drawn disabled and say why.
    QuietActions(QWidget *parent, const std::vector<Action> &actions, const std::optional<QString> &off)
        : QWidget(parent), m_off(off.has_value())
    {
        setObjectName(QStringLiteral("alert-focus-quiet-actions"));
        for (const Action &a : actions) {
            auto *b = new SolvaneButton(a.label, this);
            // The name comes from the label in lower case without spaces or hyphens: "Mute for
            // you" gives alert-focus-quiet-muteforyou. Rewording a label therefore changes the
            // object name too.
            b->setObjectName(QStringLiteral("alert-focus-quiet-") +
                             a.label.toLower().remove(u' ').remove(u'-'));
            b->setVariant(SolvaneButtonVariant::secondary);
            b->setIcon(a.icon);
            // When off is set the button gets an empty callback, and the reason is given both as a
            // tooltip and as the accessible description.
            b->setOnPressed(off ? std::function<void()>() : a.onPressed);
            if (off) {
                b->setToolTip(plainToolTip(*off));
                b->setAccessibleDescription(*off);
            }
            // The two vectors are parallel: entry i of m_withIcon belongs to button i, and
            // sharesRowAt reads them by the same index.
            m_buttons.push_back(b);
            m_withIcon.push_back(a.icon.has_value());
        }
    }

    // Whether the two buttons stand side by side at that width.
    bool sharesRowAt(double width) const
    {
        // Equal halves make sense for exactly two buttons; a single one keeps its natural width.
        if (m_buttons.size() != 2)
            return false;
        double widest = 0;
        for (std::size_t i = 0; i < m_buttons.size(); ++i)
            widest =
                std::max(widest, SolvaneButton::measuredWidth(this, m_buttons[i]->label(), m_withIcon[i]));
        // Both halves must hold the wider label, so it is the widest that is doubled. With a
        // widest button of 120 px the row needs 2 * 120 + 8 = 248.
        return width >= 2 * widest + 8;
    }

    WrapLayout arrange(double width) const
    {
        QList<QSizeF> sizes;
        if (sharesRowAt(width)) {
            // At a width of 260 each button gets (260 - 8) / 2 = 126 px. If the wider one needed
            // 130, the row would take 268 and the natural sizes below would be wrapped instead.
            const double w = (width - 8) / 2;
            for (auto *b : m_buttons)
                sizes.push_back(QSizeF(w, b->sizeHint().height()));
        } else {
            for (auto *b : m_buttons)
                sizes.push_back(QSizeF(b->sizeHint()));
        }
        return wrapLayout(sizes, width, 8, 8, false);
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return int(std::ceil(arrange(width).size.height())); }
    QSize sizeHint() const override
    {
        double w = 0;
        for (auto *b : m_buttons)
            w += b->sizeHint().width();
        // One gap fewer than there are buttons: 100 and 120 px give 228. The size is made a double
        // before 1 is subtracted, as an unsigned 0 - 1 would wrap round to a huge number.
        w += 8 * std::max<double>(0, double(m_buttons.size()) - 1);
        return QSize(int(std::ceil(w)), heightForWidth(int(std::ceil(w))));
    }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        const WrapLayout l = arrange(width());
        for (int i = 0; i < l.rects.size(); ++i)
            m_buttons[std::size_t(i)]->setGeometry(l.rects[i].toAlignedRect());
    }
    // A press on a disabled button stops here rather than opening the card's panel.
    void mousePressEvent(QMouseEvent *e) override
    {
        if (m_off)
            e->accept();
        else
            QWidget::mousePressEvent(e);
    }
    // The release needs the same treatment as the press: QWidget's own handler ignores mouse
    // events, and an ignored one travels on to the parent widget.
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        if (m_off)
            e->accept();
        else
            QWidget::mouseReleaseEvent(e);
    }

private:
    std::vector<SolvaneButton *> m_buttons;
    std::vector<bool> m_withIcon;
    bool m_off;
};

// The action column: the full-width acknowledge button, then the quiet actions.
class FocusActions final : public ThemedWidget {
public:
    explicit FocusActions(QWidget *parent)
        : ThemedWidget(parent), m_ack(new CardButton(QStringLiteral("alert-focus-acknowledge"), this))
    {
        setObjectName(QStringLiteral("alert-focus-actions"));
    }

    // The acknowledge button is kept and updated in place, while the quiet row is built anew on
    // each call because its set of buttons can change.
    void refresh(const AlertCardProps &p)
    {
        const auto &c = colors();
        const auto &t = typography();
        const auto &e = elevation();
        const AlertActionSet a = alertActions(p);
        m_ack->setVisible(a.acknowledge);
        if (a.acknowledge) {
            const SeverityColors sev = severityColors(p.severity, c);
            // With flat effects the button gets no fill, just its border; otherwise the severity
            // colour is laid in at 16 % opacity.
            const bool flat = hasFlatEffects(effects());
            m_ack->setContent(QStringLiteral("Acknowledge"), t.title, icons::check, 18, 8);
            m_ack->setLook(CardButtonLook{sev.text, flat ? QColor() : withAlpha(sev.color, 0.16), sev.color,
                                          std::max(e.borderWidth, 1.5), e.radiusControl});
            m_ack->setMetrics(QSizeF(0, spacing().controlHeight), 8);
            m_ack->setOnPressed(p.onAcknowledge);
            m_ack->setBusy(p.acknowledgeBusy);
            m_ack->setOff(p.actionsOff);
        }
        std::vector<QuietActions::Action> quiet;
        if (a.shelve)
            quiet.push_back({icons::bellOff, QStringLiteral("Shelve"), p.onShelve});
        if (a.unshelve)
            quiet.push_back({std::nullopt, QStringLiteral("Un-shelve"), p.onUnshelve});
        if (a.mute)
            quiet.push_back({icons::mute, QStringLiteral("Mute for you"), p.onMute});
        if (a.unmute)
            quiet.push_back({std::nullopt, QStringLiteral("Un-mute"), p.onUnmute});
        discardLater(m_quiet);
        // Reassigned straight after the old row is discarded, so the arrange call below sees
        // either the new row or none, not the one on its way out.
        m_quiet = quiet.empty() ? nullptr : new QuietActions(this, quiet, p.actionsOff);
        // A child created under a parent that is already visible stays hidden until it is shown.
        if (m_quiet)
            m_quiet->show();
        // Placed directly because the column's size may not change with its contents, and then no
        // resize event would come to position the new row.
        arrange(width(), true);
        updateGeometry();
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        return int(std::ceil(const_cast<FocusActions *>(this)->arrange(width, false)));
    }
    QSize sizeHint() const override
    {
        // The acknowledge button counts as 160 px and the quiet row as its one-line width; the
        // column asks for the larger of the two.
        const int w = std::max(m_ack->isHidden() ? 0 : 160, m_quiet ? m_quiet->sizeHint().width() : 0);
        return QSize(w, heightForWidth(w));
    }

protected:
    void resizeEvent(QResizeEvent *) override { arrange(width(), true); }

private:
    double arrange(double w, bool apply)
    {
        double y = 0;
        if (!m_ack->isHidden()) {
            if (apply)
                m_ack->setGeometry(QRectF(0, 0, w, spacing().controlHeight).toAlignedRect());
            y += spacing().controlHeight;
        }
        if (m_quiet) {
            // The gap separates the two parts, so it is left out when there is no acknowledge
            // button above. With a control height of 40 and a quiet row of 36 the total is 40 + 8
            // + 36 = 84.
            if (y > 0)
                y += 8;
            const double h = m_quiet->heightForWidth(int(w));
            if (apply)
                m_quiet->setGeometry(QRectF(0, y, w, h).toAlignedRect());
            y += h;
        }
        return y;
    }

    CardButton *m_ack;
    // A QPointer turns null when its widget is destroyed, so the null tests in sizeHint and
    // arrange hold even if the row is deleted elsewhere.
    QPointer<QuietActions> m_quiet;
};

class FocusBody final : public AlertBody {
public:
    explicit FocusBody(QWidget *parent)
        : AlertBody(parent), m_glyph(new SafetyGlyph(SafetySeverity::critical, true, kGlyph, this)),
          m_header(new CardText(QStringLiteral("alert-focus-header"), this)),
          m_title(new CardText(QStringLiteral("alert-card-title"), this)),
          m_summary(new CardText(QStringLiteral("alert-card-summary"), this)), m_value(new BigValue(this)),
          m_meta(new CardWrap(QStringLiteral("alert-focus-meta"), this, 20, 8, false)),
          m_started(new IconCaption(QStringLiteral("alert-focus-started"), m_meta)),
          m_openPanel(new CardButton(QStringLiteral("alert-focus-open-panel"), m_meta)),
          m_ack(new IconCaption(QStringLiteral("alert-card-ack-attribution"), m_meta)),
          m_shelved(new IconCaption(QStringLiteral("alert-card-shelved"), m_meta)),
          m_muted(new IconCaption(QStringLiteral("alert-card-muted"), m_meta)),
          m_evidence(new EvidencePanel(this)),
          m_slot(new FocusActionSlot(QStringLiteral("alert-focus-action-slot"), this))
    {
        setObjectName(QStringLiteral("alert-card-focus-body"));
        m_glyph->setObjectName(QStringLiteral("alert-card-glyph"));
        hideFromAccessibility(m_glyph);
        // The slot can change size outside a refresh, so its neighbours have to be placed again,
        // and updateGeometry passes the new height on to the parent.
        connect(m_slot, &FocusActionSlot::sizeChanged, this, [this] {
            layoutAt(width());
            updateGeometry();
        });
    }

    // Narrow stacks everything in one column. Medium puts the evidence above the actions in a 260
    // px column on the right. Wide sets main column, evidence and actions next to each other.
    enum class Form { narrow, medium, wide };
    // Wide from 944, when the main column beside the evidence and the actions
    // keeps room for the headline on one line and for each item of the meta
    // line whole; a card just past 944 would otherwise wrap its limit under the
    // value and cut the panel link while the medium form has room for both.
    Form formAt(double w) const
    {
        // With evidence and actions both present the sides take 344 + 328 = 672 px, so a card of
        // 944 leaves 272 for the main column. A headline of 300 px would then keep the medium form
        // until the card reaches 972.
        if (w >= kFocusWide && w - wideSides() >= mainColumnNeed())
            return Form::wide;
        return w >= kFocusMedium ? Form::medium : Form::narrow;
    }
    // What the evidence panel and the action slot take beside the main column in the wide form.
    double wideSides() const { return (m_hasEvidence ? 24 + 320 : 0) + (m_slot->isEmpty() ? 0 : 24 + 304); }
    // Takes the widest single item of the meta line, not the sum, because that line can wrap
    // between items but not inside one. A headline of 280 with items of 150 and 310 needs 310.
    double mainColumnNeed() const
    {
        double need = m_value->isHidden() ? 0 : m_value->oneLineWidth();
        if (!m_meta->isHidden())
            for (QWidget *item : m_meta->items())
                need = std::max<double>(need, item->sizeHint().width());
        return need;
    }

    // The order matters: contents and visibility first, then m_hasEvidence and the action slot,
    // because formAt reads these to choose the form. The evidence panel and the final layout come
    // last.
    void refresh(const AlertCardProps &p) override
    {
        const auto &c = colors();
        const auto &t = typography();
        const auto &s = spacing();
        const SeverityColors sev = severityColors(p.severity, c);
        m_glyph->setSeverity(safetyOf(p.severity));
        m_glyph->setFilled(p.firing());
        m_glyph->setColor(sev.text);
        const QString state = p.firing()         ? QStringLiteral("unacknowledged")
                              : p.acknowledged() ? QStringLiteral("acknowledged")
                                                 : QStringLiteral("resolved");
        m_header->setSpans({{alertShownSeverity(p.severity), t.overline, sev.text},
                            {QStringLiteral(" \u00b7 ") + state, t.caption, c.textSecondary}},
                           1);
        m_title->setText(p.title, AlertCard::focusTitle(t), c.textPrimary, 0);
        m_summary->setVisible(!p.summary.isEmpty());
        m_summary->setText(p.summary, t.body, c.textSecondary, 0);

        m_value->setVisible(p.valueText.has_value());
        if (p.valueText) {
            // Three cases: exactly at the limit reads "at limit", a supplied comparison word is
            // used as it stands, and otherwise an arrow shows the side of the breach, as in "92",
            // "▲ limit", "85".
            QString word;
            if (p.direction == BreachDirection::at)
                word = QStringLiteral("at limit");
            else if (p.comparisonWord)
                word = *p.comparisonWord;
            else
                word = (p.direction == BreachDirection::above ? QStringLiteral("\u25b2")
                                                              : QStringLiteral("\u25bc")) +
                       QStringLiteral(" limit");
            std::vector<BigValue::Piece> pieces{{*p.valueText, t.figureHero, sev.text},
                                                {word, t.bodySmall, c.textSecondary}};
            // At the limit the value and the limit coincide, so the limit is not repeated.
            if (p.direction != BreachDirection::at)
                pieces.push_back({p.limitText.value_or(QString()), t.figureMedium, c.textPrimary});
            m_value->setPieces(std::move(pieces));
        }

        m_started->setVisible(!p.startedText.isEmpty());
        m_started->setContent(
            icons::clock, 16, c.textSecondary, 6,
            {StyledRun{QStringLiteral("Started ") + p.startedText, t.caption, c.textSecondary}});
        // The link needs both a source to name and a handler to call; with either one missing it
        // is hidden.
        const bool link = p.evidenceSource.has_value() && bool(p.onOpenPanel);
        m_openPanel->setVisible(link);
        if (link) {
            m_openPanel->setContent(*p.evidenceSource, t.caption, icons::panel, 16, 6, icons::chevronRight);
            m_openPanel->setLook(flatLook(c.accent, elevation().radiusChip));
            m_openPanel->setMetrics(QSizeF(0, s.minTapTarget), 4);
            m_openPanel->setSpokenLabel(QStringLiteral("Open ") + *p.evidenceSource);
            m_openPanel->setOnPressed(p.onOpenPanel);
        }
        const bool ack = p.acknowledged() && p.ackAttribution.has_value();
        m_ack->setVisible(ack);
        if (ack)
            m_ack->setContent(icons::check, 14, c.textSecondary, 6,
                              {StyledRun{*p.ackAttribution, t.caption, c.textSecondary}});
        setChip(m_shelved, p.shelvedText, c, t);
        setChip(m_muted, p.mutedText, c, t);
        // Asked after the items above have been shown or hidden, since an empty line must be
        // hidden to save its 10 px gap in mainColumn.
        m_meta->setVisible(!m_meta->isEmpty());

        m_hasEvidence = p.hasEvidence();
        m_evidence->setVisible(m_hasEvidence);

        if (alertActions(p).any()) {
            // The cast gives null both for an empty slot and for a child of another type, and a
            // new column is built in either case. An existing one is updated in place, so its
            // acknowledge button survives the refresh.
            auto *actions = dynamic_cast<FocusActions *>(m_slot->child());
            if (!actions) {
                actions = new FocusActions(this);
                // Filled before it is handed over, so the slot receives a column that already has
                // its buttons.
                actions->refresh(p);
                m_slot->setChild(actions);
            } else {
                actions->refresh(p);
            }
        } else {
            m_slot->setChild(nullptr);
        }
        // Uses the same 72 or 84 px rule as arrange; the two must be changed together.
        m_evidence->refresh(p, formAt(width()) == Form::narrow ? 72 : 84);
        layoutAt(width());
        updateGeometry();
    }

    double heightAt(double width) const override
    {
        // With apply false no child is moved, but the slot's axis, gap and box width are still
        // set, because they have to be in place before sizeFor is asked.
        return const_cast<FocusBody *>(this)->arrange(width, false);
    }
    void layoutAt(double width) override { arrange(width, true); }

private:
    double mainColumn(double x, double w, bool apply)
    {
        // The first row is as tall as the larger of glyph and header text, and both are centred in
        // it: text 4 px shorter than the glyph starts 2 px down.
        const double headerH = std::max(kGlyph, m_header->heightAt(std::max(0.0, w - kGlyph - 8)));
        if (apply) {
            m_glyph->setGeometry(QRectF(x, (headerH - kGlyph) / 2, kGlyph, kGlyph).toAlignedRect());
            const double hh = m_header->heightAt(std::max(0.0, w - kGlyph - 8));
            m_header->setGeometry(
                QRectF(x + kGlyph + 8, (headerH - hh) / 2, std::max(0.0, w - kGlyph - 8), hh)
                    .toAlignedRect());
        }
        double y = headerH;
        // Stacks widgets downwards through the shared y, so the order of the calls is the order on
        // screen. A hidden widget adds neither its height nor its gap.
        auto put = [&](QWidget *widget, double gap, double h) {
            if (widget->isHidden())
                return;
            y += gap;
            if (apply)
                widget->setGeometry(QRectF(x, y, w, h).toAlignedRect());
            y += h;
        };
        put(m_title, 6, m_title->heightAt(w));
        put(m_summary, 4, m_summary->heightAt(w));
        put(m_value, 8, m_value->heightForWidth(int(w)));
        put(m_meta, 10, m_meta->heightForWidth(int(w)));
        return y;
    }

    double arrange(double W, bool apply)
    {
        const Form form = formAt(W);
        const double spark = form == Form::narrow ? 72 : 84;
        if (apply)
            m_evidence->setSparkHeight(spark);
        switch (form) {
        case Form::narrow: {
            double y = mainColumn(0, W, apply);
            if (m_hasEvidence) {
                y += 16;
                const double h = m_evidence->heightAt(W);
                if (apply)
                    m_evidence->setGeometry(QRectF(0, y, W, h).toAlignedRect());
                y += h;
            }
            m_slot->setAxis(FocusActionSlot::Axis::vertical);
            // The 16 px are handed to the slot rather than added to y, so the slot's own height
            // has to account for them.
            m_slot->setGap(16);
            m_slot->setBoxWidth(std::nullopt);
            const QSizeF slot = m_slot->sizeFor(W);
            if (apply)
                m_slot->place(QRectF(0, y, W, slot.height()));
            return y + slot.height();
        }
        case Form::medium: {
            // With neither evidence nor actions the right column is dropped and the text takes the
            // full width. Otherwise a card of 700 px leaves 700 - 20 - 260 = 420 for it.
            const bool side = m_hasEvidence || !m_slot->isEmpty();
            const double colW = 260;
            const double mainW = side ? std::max(0.0, W - 20 - colW) : W;
            const double mainH = mainColumn(0, mainW, apply);
            double y = 0;
            if (m_hasEvidence) {
                const double h = m_evidence->heightAt(colW);
                if (apply)
                    m_evidence->setGeometry(QRectF(W - colW, 0, colW, h).toAlignedRect());
                y += h;
            }
            m_slot->setAxis(FocusActionSlot::Axis::vertical);
            // A gap is needed only below the evidence; without it the actions start at the top of
            // the column.
            m_slot->setGap(m_hasEvidence ? 16 : 0);
            m_slot->setBoxWidth(std::nullopt);
            const QSizeF slot = m_slot->sizeFor(colW);
            if (apply)
                m_slot->place(QRectF(W - colW, y, colW, slot.height()));
            y += slot.height();
            return std::max(mainH, y);
        }
        case Form::wide:
            break;
        }
        m_slot->setAxis(FocusActionSlot::Axis::horizontal);
        m_slot->setGap(24);
        // These widths and gaps repeat the sums in wideSides. If one changes without the other,
        // formAt would pick the wide form on the wrong measure.
        m_slot->setBoxWidth(304);
        const QSizeF slot = m_slot->sizeFor(0);
        const double evidenceW = m_hasEvidence ? 24 + 320 : 0;
        const double mainW = std::max(0.0, W - evidenceW - slot.width());
        // Measured without placing first, because the offset that centres the column depends on
        // the tallest of the three parts.
        const double mainH = mainColumn(0, mainW, false);
        const double evH = m_hasEvidence ? m_evidence->heightAt(320) : 0;
        const double H = std::max({mainH, evH, slot.height()});
        if (apply) {
            // Vertically centred: the main column moves as one.
            const double dy = (H - mainH) / 2;
            mainColumn(0, mainW, true);
            // mainColumn has just set the shown widgets back to their uncentred positions, so
            // repeated layouts do not add the offset up.
            for (QWidget *w : {static_cast<QWidget *>(m_glyph), static_cast<QWidget *>(m_header),
                               static_cast<QWidget *>(m_title), static_cast<QWidget *>(m_summary),
                               static_cast<QWidget *>(m_value), static_cast<QWidget *>(m_meta)})
                w->move(w->x(), int(std::round(w->y() + dy)));
            if (m_hasEvidence)
                m_evidence->setGeometry(QRectF(mainW + 24, (H - evH) / 2, 320, evH).toAlignedRect());
            m_slot->place(QRectF(W - slot.width(), (H - slot.height()) / 2, slot.width(), slot.height()));
        }
        return H;
    }

    SafetyGlyph *m_glyph;
    CardText *m_header;
    CardText *m_title;
    CardText *m_summary;
    BigValue *m_value;
    CardWrap *m_meta;
    IconCaption *m_started;
    CardButton *m_openPanel;
    IconCaption *m_ack;
    IconCaption *m_shelved;
    IconCaption *m_muted;
    EvidencePanel *m_evidence;
    FocusActionSlot *m_slot;
    // Kept from the last refresh because resizes and measurements run without the props at hand.
    bool m_hasEvidence = false;
};

} // namespace

AlertBody *newFocusBody(QWidget *parent)
{
    return new FocusBody(parent);
}

} // namespace vo::alert_card
