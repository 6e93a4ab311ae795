/*
 * Builds an alert card as a painted shell with one of two bodies inside it, a dense row or a large
 * focus view, and a glow that lives in a sibling widget behind the card. Props flow from setProps
 * through refresh into the body, which sets texts and visibility and then arranges its children by
 * hand; the same arrange code also answers height queries. Motion state (entrance, breath and fade
 * of the glow) sits in the card, is advanced by clock subscriptions, and is gathered by
 * shellPaint. alertShellLook turns that state into plain colours, widths and opacities, which the
 * shell painter, the glow layer and the content insets share.
 */
#include "app/design_system/components/alert_card.h"

#include "app/design_system/art/glow.h"
#include "app/design_system/art/safety_glyph.h"
#include "app/design_system/components/alarm_card_parts.h"
#include "app/design_system/components/breach_sparkline.h"
#include "app/design_system/components/solvane_button.h"
#include "app/design_system/components/solvane_paint.h"
#include "app/design_system/components/solvane_selection_chrome.h"
#include "app/design_system/components/wrap_layout.h"
#include "app/design_system/icons/icon_font.h"
#include "app/design_system/theme/painted_text.h"
#include "app/design_system/theme/text_scale.h"
#include "app/design_system/theme/ui_context.h"

#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QCache>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vo {

namespace {

constexpr auto kAlertEruptDuration = std::chrono::milliseconds(400);
constexpr auto kArrivalDuration = std::chrono::milliseconds(2000);
constexpr auto kBreathPeriod = std::chrono::milliseconds(2000); // one way
constexpr double kBreathLow = 0.7;
// The row and form thresholds are compared with the body's own width, after the card's insets and
// stripe are taken off. contentInsets also uses kFocusMedium, but there against the width of the
// whole card.
constexpr double kRowWide = 480;
constexpr double kFocusMedium = 560;
constexpr double kFocusWide = 944;
constexpr double kGlyph = 20;

bool animationsOn()
{
    // Asked afresh at each use instead of being stored, so a change of the setting takes effect at
    // the next decision.
    return !UiContext::current().animationsDisabled();
}

struct SeverityColors {
    QColor color;
    QColor text;
};

SeverityColors severityColors(AlertSeverity severity, const VorantisColors &c)
{
    // Critical and warning have a separate, text-specific shade beside the plain colour; info uses
    // one colour for both roles. Info leaves the switch so that the final return covers it and
    // gives the function a value on each path.
    switch (severity) {
    case AlertSeverity::critical:
        return {c.alarm, c.alarmText};
    case AlertSeverity::warning:
        return {c.warning, c.warningText};
    case AlertSeverity::info:
        break;
    }
    return {c.info, c.info};
}

SafetySeverity safetyOf(AlertSeverity severity)
{
    switch (severity) {
    case AlertSeverity::critical:
        return SafetySeverity::critical;
    case AlertSeverity::warning:
        return SafetySeverity::warning;
    case AlertSeverity::info:
        break;
    }
    return SafetySeverity::info;
}

// `top` composited over the opaque `ground`.
QColor blendOver(const QColor &top, const QColor &ground)
{
    // The alpha serves as the mixing weight, so the colour itself is made opaque first; otherwise
    // its transparency would count twice.
    QColor solid = top;
    solid.setAlphaF(1.0f);
    return mixColor(ground, solid, top.alphaF());
}

double easeOutCubic(double t)
{
    // Starts fast and settles slowly: at t = 0.5 the rest is 0.5 cubed, or 0.125, so the result is
    // already 0.875.
    const double u = 1 - t;
    return 1 - u * u * u;
}

TextStyle scaledTo(const TextStyle &style, double px, const VorantisTypography &t)
{
    // px is the size before the type scale, because withSize is given the final size: 11 at a
    // scale of 1.5 becomes 16.5.
    return style.withSize(px * t.scale);
}

CardButtonLook flatLook(const QColor &fg, double radius)
{
    return CardButtonLook{fg, QColor(), QColor(), 1, radius};
}

// ---------------------------------------------------------------- bodies

class AlertBody : public ThemedWidget {
public:
    explicit AlertBody(QWidget *parent) : ThemedWidget(parent) {}
    // The contract for both bodies: refresh takes in new props and ends by laying out, heightAt
    // answers for a width without moving a child, and layoutAt places the children for that width.
    // The card calls refresh before it relies on the other two.
    virtual void refresh(const AlertCardProps &props) = 0;
    virtual double heightAt(double width) const = 0;
    virtual void layoutAt(double width) = 0;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return int(std::ceil(heightAt(width))); }

protected:
    void resizeEvent(QResizeEvent *) override { layoutAt(width()); }
    bool event(QEvent *e) override
    {
        // The children are placed by hand, so there is no QLayout to notice a child's changed size
        // hint. Qt posts a LayoutRequest to the parent instead; the body places its children again
        // and then reports its own change upwards, where the card handles it in the same way.
        if (e->type() == QEvent::LayoutRequest) {
            layoutAt(width());
            updateGeometry();
        }
        return ThemedWidget::event(e);
    }
};

// The row's action wrap: Shelve, Un-shelve, Mute, Un-mute, then Acknowledge.
class RowActions : public CardWrap {
public:
    explicit RowActions(QWidget *parent)
        : CardWrap(QStringLiteral("alert-card-actions"), parent, 4, 2, true),
          m_shelve(new CardButton(QStringLiteral("alert-card-shelve"), this)),
          m_unshelve(new CardButton(QStringLiteral("alert-card-unshelve"), this)),
          m_mute(new CardButton(QStringLiteral("alert-card-mute"), this)),
          m_unmute(new CardButton(QStringLiteral("alert-card-unmute"), this)),
          m_ack(new CardButton(QStringLiteral("alert-card-acknowledge"), this))
    {}

    void refresh(const AlertCardProps &p)
    {
        const auto &c = voColors(this);
        const auto &t = voType(this);
        const auto &s = voSpacing(this);
        const auto &e = voElevation(this);
        // Which buttons appear is decided by alertActions alone, so the row and the focus view
        // offer the same set for the same props.
        const AlertActionSet a = alertActions(p);
        const QSizeF target(s.controlHeight, s.controlHeight);
        // A button that is not offered is hidden and left with its former label and handler. That
        // is enough because showing it again goes through this lambda, which sets both anew.
        auto quiet = [&](CardButton *b, bool shown, const QString &label, const std::function<void()> &fn) {
            b->setVisible(shown);
            if (!shown)
                return;
            b->setContent(label, t.label);
            b->setLook(flatLook(c.textSecondary, e.radiusControl));
            b->setMetrics(target, 6);
            b->setOnPressed(fn);
        };
        quiet(m_shelve, a.shelve, QStringLiteral("Shelve"), p.onShelve);
        quiet(m_unshelve, a.unshelve, QStringLiteral("Un-shelve"), p.onUnshelve);
        quiet(m_mute, a.mute, QStringLiteral("Mute"), p.onMute);
        quiet(m_unmute, a.unmute, QStringLiteral("Un-mute"), p.onUnmute);
        m_ack->setVisible(a.acknowledge);
        if (a.acknowledge) {
            const QColor fg = severityColors(p.severity, c).text;
            m_ack->setContent(QStringLiteral("Acknowledge"), t.label);
            // The acknowledge button is set apart from the quiet ones by the severity's text
            // colour and an outline of the same colour at 55 percent.
            m_ack->setLook(CardButtonLook{fg, QColor(), withAlpha(fg, 0.55), 1, e.radiusControl});
            m_ack->setMetrics(target, 8);
            m_ack->setOnPressed(p.onAcknowledge);
            m_ack->setBusy(p.acknowledgeBusy);
        }
        updateGeometry();
    }

private:
    CardButton *m_shelve;
    CardButton *m_unshelve;
    CardButton *m_mute;
    CardButton *m_unmute;
    CardButton *m_ack;
};

// The shelving and mute line: the status icon, 3 px, a one-line caption.
void setChip(IconCaption *chip, const std::optional<QString> &text, const VorantisColors &c,
             const VorantisTypography &t)
{
    // The text is optional, and the chip is filled only when there is one; a hidden chip is
    // skipped by the layouts, so its old content does not show.
    chip->setVisible(text.has_value());
    if (text)
        chip->setContent(icons::bellOff, 15, c.textTertiary, 3,
                         {StyledRun{*text, t.caption, c.textSecondary}});
}

class RowBody final : public AlertBody {
public:
    // The children are created once and live as long as the body; refresh later only fills, shows
    // or hides them. Only the action buttons inside the switcher come and go.
    explicit RowBody(QWidget *parent)
        : AlertBody(parent), m_glyph(new SafetyGlyph(SafetySeverity::critical, true, kGlyph, this)),
          m_title(new CardText(QStringLiteral("alert-card-title"), this)),
          m_summary(new CardText(QStringLiteral("alert-card-summary"), this)),
          m_breach(new CardText(QStringLiteral("alert-card-breach"), this)),
          m_ack(new CardText(QStringLiteral("alert-card-ack-attribution"), this)),
          m_shelved(new IconCaption(QStringLiteral("alert-card-shelved"), this)),
          m_muted(new IconCaption(QStringLiteral("alert-card-muted"), this)),
          m_spark(new BreachSparkline({}, this)),
          m_started(new CardText(QStringLiteral("alert-card-started"), this)),
          m_switch(new FocusActionSlot(QStringLiteral("alert-card-action-switcher"), this))
    {
        setObjectName(QStringLiteral("alert-card-row-body"));
        m_glyph->setObjectName(QStringLiteral("alert-card-glyph"));
        // The severity is already spoken as part of the card's own label, so the glyph would only
        // repeat it.
        hideFromAccessibility(m_glyph);
        m_spark->setObjectName(QStringLiteral("alert-card-sparkline"));
        m_title->setToolTipWhenCut(true);
        m_switch->setAxis(FocusActionSlot::Axis::vertical);
        m_switch->setFadeIn(true);
        // When the slot reports a new size, the parts around it have to move and the card's height
        // may differ, so the body both lays out again and asks its parent to measure it again.
        connect(m_switch, &FocusActionSlot::sizeChanged, this, [this] {
            layoutAt(width());
            updateGeometry();
        });
    }

    bool isWide() const { return width() >= kRowWide; }

    void refresh(const AlertCardProps &p) override
    {
        const auto &c = colors();
        const auto &t = typography();
        const SeverityColors sev = severityColors(p.severity, c);
        m_glyph->setSeverity(safetyOf(p.severity));
        // A filled glyph marks a firing alert; acknowledged and resolved ones get the unfilled
        // form. Resolved also swaps the severity colour for the inactive one, so state is told by
        // shape as well as by colour.
        m_glyph->setFilled(p.firing());
        m_glyph->setColor(p.resolved() ? c.inactive : sev.text);

        m_title->setText(p.title, t.title, p.resolved() ? c.textSecondary : c.textPrimary, 2);
        m_summary->setVisible(!p.summary.isEmpty());
        m_summary->setText(p.summary, t.bodySmall, c.textSecondary, 2);

        m_breach->setVisible(p.valueText.has_value());
        if (p.valueText) {
            const QColor tone = p.resolved() ? c.textSecondary : sev.text;
            // The figure is slightly larger than the words beside it: with a body size of 15 it
            // becomes 15 × 1.08 = 16.2.
            const TextStyle value = t.bodyFigure.withSize(t.body.size * 1.08).withWeight(600);
            std::vector<StyledRun> spans{{*p.valueText, value, tone}};
            // At the limit, value and limit are the same figure, so the line ends in words and the
            // limit is not repeated. Otherwise a value of 8.2 above 7.5 reads "8.2 ▲ limit 7.5",
            // with both figures in the severity's tone.
            if (p.direction == BreachDirection::at) {
                spans.push_back({QStringLiteral(" \u00b7 at limit"), t.body, c.textSecondary});
            } else {
                const QString arrow = p.direction == BreachDirection::above ? QStringLiteral(" \u25b2 ")
                                                                            : QStringLiteral(" \u25bc ");
                spans.push_back({arrow, value, tone});
                spans.push_back({QStringLiteral("limit "), t.body, c.textSecondary});
                spans.push_back({p.limitText.value_or(QString()), value, tone});
            }
            m_breach->setSpans(std::move(spans), 1);
        }
        // Attribution text alone is not enough; the alert must also be in the acknowledged state,
        // so a text left in the props of a firing alert is not displayed.
        const bool showAck = p.acknowledged() && p.ackAttribution.has_value();
        m_ack->setVisible(showAck);
        if (showAck)
            m_ack->setText(*p.ackAttribution, t.caption, c.textSecondary, 1);
        setChip(m_shelved, p.shelvedText, c, t);
        setChip(m_muted, p.mutedText, c, t);

        m_spark->setVisible(p.hasEvidence());
        // series and limit are dereferenced here without a test of their own, so hasEvidence must
        // go on being true only when both are set.
        if (p.hasEvidence())
            m_spark->setProps(BreachSparklineProps{*p.series, *p.limit, sev.text, p.breachIndex, 44,
                                                   std::nullopt, std::nullopt});
        m_started->setVisible(!p.startedText.isEmpty());
        m_started->setText(p.startedText, t.caption, c.textTertiary, 1);

        if (alertActions(p).any()) {
            // An existing button row is updated in place, so a change of props does not start a
            // new switch. A new row is filled before it is handed to the slot, so that the slot
            // receives it with its labels and visibility already set.
            auto *actions = dynamic_cast<RowActions *>(m_switch->child());
            if (!actions) {
                actions = new RowActions(nullptr);
                actions->refresh(p);
                m_switch->setChild(actions);
            } else {
                actions->refresh(p);
            }
        } else {
            // Handing over null empties the slot. arrange still looks at leavingChild afterwards,
            // so a row on its way out keeps its width in the layout.
            m_switch->setChild(nullptr);
        }
        // Kept as a field because arrange also runs from resizes and height queries, when the
        // props are not at hand.
        m_evidence = p.hasEvidence();
        layoutAt(width());
        updateGeometry();
    }

    double heightAt(double width) const override
    {
        // With apply false, arrange places no child, so calling it from a const method leaves the
        // visible layout as it was.
        return const_cast<RowBody *>(this)->arrange(width, false);
    }
    void layoutAt(double width) override { arrange(width, true); }

private:
    // Lays the text column out at (x, 0) and width w; returns its height.
    double textColumn(double x, double w, bool apply)
    {
        double y = 0;
        // Adds one item to the column. A hidden widget adds neither its height nor the gap before
        // it, so missing parts leave no hole.
        auto put = [&](QWidget *widget, double gapBefore, double h, double pw) {
            if (widget->isHidden())
                return;
            y += gapBefore;
            if (apply)
                widget->setGeometry(QRectF(x, y, pw, h).toAlignedRect());
            y += h;
        };
        put(m_title, 0, m_title->heightAt(w), w);
        put(m_summary, 2, m_summary->heightAt(w), w);
        put(m_breach, 4, m_breach->heightAt(w), w);
        put(m_ack, 4, m_ack->heightAt(w), w);
        // Chips keep their natural width instead of filling the column, but are limited to it so
        // that a long text cannot run into the trailing column.
        for (IconCaption *chip : {m_shelved, m_muted})
            put(chip, 4, chip->sizeHint().height(), std::min<double>(w, chip->sizeHint().width()));
        return y;
    }

    // Lays out the row body for width W and returns its height. From 480 on there are two columns,
    // with text on the left and sparkline, start time and actions on the right; below that
    // everything is stacked in line with the text.
    double arrange(double W, bool apply)
    {
        const double textX = kGlyph + 6;
        if (apply)
            m_glyph->setGeometry(QRectF(0, 2, kGlyph, kGlyph).toAlignedRect());
        const double glyphH = kGlyph + 2;
        const bool startedShown = !m_started->isHidden();
        const double startedW = startedShown ? m_started->naturalWidth() : 0;
        const double startedH = startedShown ? m_started->heightAt(startedW + 1) : 0;
        // During a switch there may be no current child, only the one leaving. Its width is used
        // then, so the columns do not jump before it has gone.
        QWidget *actions = m_switch->child() ? m_switch->child() : m_switch->leavingChild();
        const double actionsW = actions ? actions->sizeHint().width() : 0;

        if (W >= kRowWide) {
            // The trailing column is as wide as its widest part, but at most half of what the
            // glyph leaves. At W 480 the cap is (480 - 26) / 2 = 227, so actions 240 wide get 227
            // and the text gets 480 - 26 - 235 = 219. Without a trailing part, the text takes the
            // full width and the 8 px gap goes too.
            double trailW = std::max({m_evidence ? 132.0 : 0.0, startedW, actionsW});
            trailW = std::min(trailW, std::max(0.0, (W - textX) * 0.5));
            const double textW = std::max(0.0, W - textX - (trailW > 0 ? 8 + trailW : 0));
            const double textH = textColumn(textX, textW, apply);
            double y = 0;
            if (m_evidence) {
                if (apply)
                    m_spark->setGeometry(QRectF(W - 132, 0, 132, 44).toAlignedRect());
                y += 44 + 4;
            }
            if (startedShown) {
                if (apply)
                    m_started->setGeometry(
                        QRectF(W - std::min(startedW, trailW), y, std::min(startedW, trailW), startedH)
                            .toAlignedRect());
                y += startedH;
            }
            // The gap is set while measuring as well as while placing, before sizeFor is asked, so
            // both passes query the slot in the same state.
            m_switch->setGap(startedShown || m_evidence ? 4 : 0);
            const QSizeF slot = m_switch->sizeFor(trailW);
            if (apply)
                m_switch->place(QRectF(W - trailW, y, trailW, slot.height()));
            y += slot.height();
            // The columns are independent in height, and the glyph's 22 px is a floor for a row
            // with very little text.
            return std::max({glyphH, textH, y});
        }

        const double textW = std::max(0.0, W - textX);
        // The glyph stands beside the text, so the taller of the two sets where the parts below
        // begin.
        double y = std::max(glyphH, textColumn(textX, textW, apply));
        if (m_evidence) {
            y += 4;
            if (apply)
                m_spark->setGeometry(QRectF(textX, y, textW, 44).toAlignedRect());
            y += 44;
        }
        m_switch->setGap(0);
        const QSizeF slotOneLine = m_switch->sizeFor(actionsW);
        // With neither a start time nor slot height left, the row ends here without the 4 px gap
        // below. The slot is still placed, with height 0, so it does not keep an old rectangle.
        if (!startedShown && slotOneLine.height() <= 0) {
            if (apply)
                m_switch->place(QRectF(textX, y, textW, 0));
            return y;
        }
        // With W 400 the text width is 374: a start time of 90 and actions of 240 need 334 and
        // share a line, while actions of 300 would need 394 and go below the time.
        y += 4;
        // Started time at the start, the actions at the end; the actions take
        // the next run when both do not fit.
        if (startedW + (actions ? 4 + actionsW : 0) <= textW) {
            const double lineH = std::max(startedH, slotOneLine.height());
            if (apply) {
                m_started->setGeometry(
                    QRectF(textX, y + (lineH - startedH) / 2, startedW, startedH).toAlignedRect());
                // On a shared line the actions are aligned to the right edge of the row, and both
                // parts are centred on the taller one.
                m_switch->place(QRectF(W - actionsW, y + (lineH - slotOneLine.height()) / 2, actionsW,
                                       slotOneLine.height()));
            }
            return y + lineH;
        }
        if (startedShown) {
            if (apply)
                m_started->setGeometry(QRectF(textX, y, std::min(startedW, textW), startedH).toAlignedRect());
            y += startedH + (actions ? 4 : 0);
        }
        const QSizeF slot = m_switch->sizeFor(textW);
        if (apply)
            m_switch->place(QRectF(textX, y, textW, slot.height()));
        return y + slot.height();
    }

    SafetyGlyph *m_glyph;
    CardText *m_title;
    CardText *m_summary;
    CardText *m_breach;
    CardText *m_ack;
    IconCaption *m_shelved;
    IconCaption *m_muted;
    BreachSparkline *m_spark;
    CardText *m_started;
    FocusActionSlot *m_switch;
    bool m_evidence = false;
};

// ---------------------------------------------------------------- focus body

// The headline reading: the big value, the word after it and the limit on
// one shared baseline; the value scales down to fit rather than wrap.
class BigValue final : public ThemedWidget {
public:
    explicit BigValue(QWidget *parent) : ThemedWidget(parent)
    {
        setObjectName(QStringLiteral("alert-focus-value"));
        // The card's spoken label already contains the value, the comparison and the limit for the
        // focus variant, so this widget stays out of the accessibility tree.
        hideFromAccessibility(this);
        // Preferred width with a fixed vertical policy plus height-for-width: the height follows
        // from the width, because the pieces may break into further runs.
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    struct Piece {
        QString text;
        TextStyle style;
        QColor color;
    };

    void setPieces(std::vector<Piece> pieces)
    {
        // New text can change both the number of runs and the pixels, so a new measurement and a
        // repaint are both requested.
        m_pieces = std::move(pieces);
        updateGeometry();
        update();
    }

    struct Placed {
        QRectF rect;
        double scale = 1;
        double baseline = 0; // in the piece's own, unscaled, units
    };
    struct Arranged {
        std::vector<Placed> pieces;
        double height = 0;
    };

    // The value's scale at that width (1 when it fits).
    double valueScaleAt(double width) const
    {
        // Goes through the full arrangement so that the reported scale is the one used for
        // painting; without pieces it is 1.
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

    // Works out the rectangles, scales and total height for a width without storing them.
    // heightForWidth and paintEvent both call it, so the painted pieces match the height that was
    // promised.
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
            // Only the first piece, the value, shrinks. A value 300 wide and 80 high in a width of
            // 240 gets a scale of 0.8 and becomes 240 by 64. The test on w guards the division for
            // empty text.
            if (i == 0 && w > width && w > 0) {
                scale = width / w;
                w = width;
                h *= scale;
            }
            sizes.push_back(QSizeF(w, h));
            baselines.push_back(text.firstBaseline());
            out.pieces.push_back(Placed{QRectF(), scale, text.firstBaseline()});
        }
        // Runs as a wrap makes them (10 px apart, 4 px between runs), every
        // piece of a run standing on the run's largest baseline.
        std::vector<std::vector<int>> runs;
        // Fills runs from left to right. In a width of 300, pieces of 180, 60 and 80 give 180,
        // then 180 + 10 + 60 = 250, which fits; adding 10 + 80 would make 340, so the third starts
        // a new run. A piece wider than the whole width still gets a run of its own.
        double x = 0;
        for (int i = 0; i < sizes.size(); ++i) {
            const double w = sizes[i].width();
            if (runs.empty() || (!runs.back().empty() && x + 10 + w > width)) {
                runs.emplace_back();
                x = 0;
            }
            x += (runs.back().empty() ? 0 : 10) + w;
            runs.back().push_back(i);
        }
        double y = 0;
        for (const auto &run : runs) {
            // Baselines were measured unscaled, so each is multiplied by its piece's scale first.
            // If the value's baseline lies at 40 and the word's at 14, the word is pushed down by
            // 26 and both stand on one line.
            double base = 0;
            for (int k : run)
                base = std::max(base, baselines[std::size_t(k)] * out.pieces[std::size_t(k)].scale);
            double left = 0;
            double bottom = y;
            for (int k : run) {
                const double b = baselines[std::size_t(k)] * out.pieces[std::size_t(k)].scale;
                const QRectF r(left, y + base - b, sizes[k].width(), sizes[k].height());
                out.pieces[std::size_t(k)].rect = r;
                bottom = std::max(bottom, r.bottom());
                left += sizes[k].width() + 10;
            }
            y = bottom + 4;
        }
        // Each run adds 4 px after itself, so the one after the last run is taken off again.
        out.height = runs.empty() ? 0 : y - 4;
        return out;
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return int(std::ceil(arrange(width).height)); }
    QSize sizeHint() const override { return QSize(0, heightForWidth(400)); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const Arranged a = arrange(width());
        for (std::size_t i = 0; i < m_pieces.size() && i < a.pieces.size(); ++i) {
            // The text is laid out at its full size and the painter is scaled instead, so the
            // value is drawn with the same metrics it was measured with. The translation comes
            // first; after scaling, the position would be scaled too.
            PaintedText text = PaintedText::forWidget(this, m_pieces[i].style, m_pieces[i].text, 1);
            text.layout();
            p.save();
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

    void refresh(const AlertCardProps &p, double sparkHeight)
    {
        const auto &c = colors();
        const auto &t = typography();
        // Stored before anything is measured, because arrange and paintEvent take the panel's
        // height from this field and not from the sparkline.
        m_sparkHeight = sparkHeight;
        if (p.hasEvidence())
            m_spark->setProps(BreachSparklineProps{*p.series, *p.limit, severityColors(p.severity, c).text,
                                                   p.breachIndex, sparkHeight, c.accent, c.hairline});
        const TextStyle small = scaledTo(t.caption, 11, t);
        m_window->setVisible(p.evidenceWindowText.has_value());
        m_window->setText(p.evidenceWindowText.value_or(QString()), small, c.textSecondary, 1);
        m_limit->setVisible(p.evidenceLimitText.has_value());
        m_limit->setText(p.evidenceLimitText.value_or(QString()), small, c.textSecondary, 1);
    }

    void setSparkHeight(double h)
    {
        // Called on each applied layout of the focus body, so the early return avoids handing the
        // sparkline the same props again. The body uses 72 in its narrow form and 84 in the
        // others.
        if (h == m_sparkHeight)
            return;
        m_sparkHeight = h;
        BreachSparklineProps props = m_spark->props();
        props.height = h;
        m_spark->setProps(props);
    }

    double sparkHeight() const { return m_sparkHeight; }
    double heightAt(double w) const { return const_cast<EvidencePanel *>(this)->arrange(w, false); }

protected:
    void resizeEvent(QResizeEvent *) override { arrange(width(), true); }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double bw = 1;
        // The raised box covers just the sparkline's area; the captions below it stand directly on
        // the card.
        const QRectF panel(0, 0, width(), m_sparkHeight);
        paintRoundedBox(p, panel, 10, colors().surfaceVariant, colors().hairline, bw);
    }

private:
    double arrange(double w, bool apply)
    {
        // One pixel on each side is left free for the panel's outline, which this widget paints
        // itself and a child on top would cover.
        if (apply)
            m_spark->setGeometry(QRectF(1, 1, std::max(0.0, w - 2), m_sparkHeight - 2).toAlignedRect());
        // The captions go below the box. Without them the panel ends at the sparkline, with no
        // extra gap.
        double y = m_sparkHeight;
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
        // In a width of 260, captions of 120 and 110 need 238 with the 8 px between them and share
        // a line. Captions of 150 and 120 need 278, so the limit goes below the window.
        if (ww + lw + (win && lim ? 8 : 0) <= w) {
            if (apply) {
                m_window->setGeometry(QRectF(0, y, ww + 1, wh).toAlignedRect());
                m_limit->setGeometry(QRectF(w - lw - 1, y, lw + 1, lh).toAlignedRect());
            }
            return y + std::max(wh, lh);
        }
        if (apply) {
            m_window->setGeometry(QRectF(0, y, w, wh).toAlignedRect());
            m_limit->setGeometry(QRectF(0, y + wh + (win ? 4 : 0), w, lh).toAlignedRect());
        }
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

    // The set of buttons is fixed here for the life of the widget; a different set of actions
    // needs a new one.
    QuietActions(QWidget *parent, const std::vector<Action> &actions) : QWidget(parent)
    {
        setObjectName(QStringLiteral("alert-focus-quiet-actions"));
        for (const Action &a : actions) {
            auto *b = new SolvaneButton(a.label, this);
            // Removing blanks and hyphens yields stable object names, so "Un-shelve" ends in
            // "unshelve" and "Mute for you" in "muteforyou". A changed label therefore changes the
            // name that lookups or style rules would use.
            b->setObjectName(QStringLiteral("alert-focus-quiet-") +
                             a.label.toLower().remove(u' ').remove(u'-'));
            b->setVariant(SolvaneButtonVariant::secondary);
            b->setIcon(a.icon);
            b->setOnPressed(a.onPressed);
            m_buttons.push_back(b);
            m_withIcon.push_back(a.icon.has_value());
        }
    }

    // Whether the two buttons stand side by side at that width.
    bool sharesRowAt(double width) const
    {
        // The equal split is meant for exactly two buttons; one button, or another number, keeps
        // its natural size in the wrap.
        if (m_buttons.size() != 2)
            return false;
        // Both halves must hold the wider button: with a widest of 120 the row needs 2 × 120 + 8 =
        // 248, so 260 is enough and 240 is not. The width is measured from label and icon, not
        // read from the current geometry.
        double widest = 0;
        for (std::size_t i = 0; i < m_buttons.size(); ++i)
            widest =
                std::max(widest, SolvaneButton::measuredWidth(this, m_buttons[i]->label(), m_withIcon[i]));
        return width >= 2 * widest + 8;
    }

    WrapLayout arrange(double width) const
    {
        QList<QSizeF> sizes;
        if (sharesRowAt(width)) {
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
        // Asks for the buttons in one row at their natural widths with 8 px between them. The
        // maximum keeps an empty list from subtracting a gap.
        for (auto *b : m_buttons)
            w += b->sizeHint().width();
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

private:
    std::vector<SolvaneButton *> m_buttons;
    std::vector<bool> m_withIcon;
};

// The action column: the full-width acknowledge button, then the quiet actions.
class FocusActions final : public ThemedWidget {
public:
    explicit FocusActions(QWidget *parent)
        : ThemedWidget(parent), m_ack(new CardButton(QStringLiteral("alert-focus-acknowledge"), this))
    {
        setObjectName(QStringLiteral("alert-focus-actions"));
    }

    void refresh(const AlertCardProps &p)
    {
        const auto &c = colors();
        const auto &t = typography();
        const auto &e = elevation();
        const AlertActionSet a = alertActions(p);
        // The button is created once and hidden when there is nothing to acknowledge; the layout
        // then starts with the quiet actions at the top.
        m_ack->setVisible(a.acknowledge);
        if (a.acknowledge) {
            const SeverityColors sev = severityColors(p.severity, c);
            // With flat effects the button loses its tinted fill and is carried by its outline
            // alone, which is kept at 1.5 or more even if the theme's border is thinner.
            const bool flat = hasFlatEffects(effects());
            m_ack->setContent(QStringLiteral("Acknowledge"), t.title, icons::check, 18, 8);
            m_ack->setLook(CardButtonLook{sev.text, flat ? QColor() : withAlpha(sev.color, 0.16), sev.color,
                                          std::max(e.borderWidth, 1.5), e.radiusControl});
            m_ack->setMetrics(QSizeF(0, spacing().controlHeight), 8);
            m_ack->setOnPressed(p.onAcknowledge);
            m_ack->setBusy(p.acknowledgeBusy);
        }
        // Shelve and un-shelve exclude one another, as do mute and un-mute, so at most two entries
        // are collected. That is the case in which the buttons may share a row.
        std::vector<QuietActions::Action> quiet;
        if (a.shelve)
            quiet.push_back({icons::bellOff, QStringLiteral("Shelve"), p.onShelve});
        if (a.unshelve)
            quiet.push_back({std::nullopt, QStringLiteral("Un-shelve"), p.onUnshelve});
        if (a.mute)
            quiet.push_back({icons::mute, QStringLiteral("Mute for you"), p.onMute});
        if (a.unmute)
            quiet.push_back({std::nullopt, QStringLiteral("Un-mute"), p.onUnmute});
        // The quiet buttons take their label, icon and handler at construction, so the row is
        // replaced on each refresh instead of being updated. Pointers to its buttons must not be
        // kept across a refresh.
        discardLater(m_quiet);
        m_quiet = quiet.empty() ? nullptr : new QuietActions(this, quiet);
        // A child created after its parent has been shown stays hidden until it is shown
        // explicitly.
        if (m_quiet)
            m_quiet->show();
        // The widget's size may be unchanged, in which case no resize event would come to place
        // the new quiet row.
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
        // The acknowledge button stretches to the given width and has no strong natural width
        // here, so 160 stands in for it when no wider quiet row is present.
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
            // The gap belongs between the two parts, so it is left out when the acknowledge button
            // is hidden.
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
        // A size change in the action slot moves the columns and may change the card's height, so
        // the body lays out again and has its parent measure again.
        connect(m_slot, &FocusActionSlot::sizeChanged, this, [this] {
            layoutAt(width());
            updateGeometry();
        });
    }

    enum class Form { narrow, medium, wide };
    static Form formAt(double w)
    {
        // Both limits belong to the larger form: 560 is already medium and 944 already wide. The
        // width is the body's, inside the card's insets.
        return w >= kFocusWide ? Form::wide : w >= kFocusMedium ? Form::medium : Form::narrow;
    }

    void refresh(const AlertCardProps &p) override
    {
        const auto &c = colors();
        const auto &t = typography();
        const auto &s = spacing();
        const SeverityColors sev = severityColors(p.severity, c);
        m_glyph->setSeverity(safetyOf(p.severity));
        m_glyph->setFilled(p.firing());
        // Unlike in the row, a resolved alert keeps its severity colour here; its state is told by
        // the word in the header and by the unfilled glyph.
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
        // Builds two or three pieces. Above a limit of 7.5 without a comparison word, they read
        // "8.2", "▲ limit" and "7.5"; a given word replaces the arrow and "limit". At the limit,
        // the word says it and the third piece is left out. The value must stay first, because
        // BigValue shrinks the first piece.
        if (p.valueText) {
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
            if (p.direction != BreachDirection::at)
                pieces.push_back({p.limitText.value_or(QString()), t.figureMedium, c.textPrimary});
            m_value->setPieces(std::move(pieces));
        }

        m_started->setVisible(!p.startedText.isEmpty());
        m_started->setContent(
            icons::clock, 16, c.textSecondary, 6,
            {StyledRun{QStringLiteral("Started ") + p.startedText, t.caption, c.textSecondary}});
        // A source name without a handler would be a dead link, and a handler without a name would
        // have no label, so both are required.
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
        // This must follow the visibility changes of the entries above, since the wrap is hidden
        // when it has nothing to show and its 10 px gap goes with it.
        m_meta->setVisible(!m_meta->isEmpty());

        m_hasEvidence = p.hasEvidence();
        m_evidence->setVisible(m_hasEvidence);
        // Given the height that fits the present width; a later layout at another width corrects
        // it through setSparkHeight.
        m_evidence->refresh(p, formAt(width()) == Form::narrow ? 72 : 84);

        if (alertActions(p).any()) {
            // The present action column is refreshed in place if there is one, so that new props
            // for the same alert do not cause a switch of the slot's child.
            auto *actions = dynamic_cast<FocusActions *>(m_slot->child());
            if (!actions) {
                actions = new FocusActions(this);
                actions->refresh(p);
                m_slot->setChild(actions);
            } else {
                actions->refresh(p);
            }
        } else {
            m_slot->setChild(nullptr);
        }
        layoutAt(width());
        updateGeometry();
    }

    double heightAt(double width) const override
    {
        return const_cast<FocusBody *>(this)->arrange(width, false);
    }
    void layoutAt(double width) override { arrange(width, true); }

private:
    double mainColumn(double x, double w, bool apply)
    {
        // The header row is at least as high as the 20 px glyph; glyph and text are each centred
        // in it, so a taller header text moves the glyph down by half the difference.
        const double headerH = std::max(kGlyph, m_header->heightAt(std::max(0.0, w - kGlyph - 8)));
        if (apply) {
            m_glyph->setGeometry(QRectF(x, (headerH - kGlyph) / 2, kGlyph, kGlyph).toAlignedRect());
            const double hh = m_header->heightAt(std::max(0.0, w - kGlyph - 8));
            m_header->setGeometry(
                QRectF(x + kGlyph + 8, (headerH - hh) / 2, std::max(0.0, w - kGlyph - 8), hh)
                    .toAlignedRect());
        }
        double y = headerH;
        // Stacks the parts that are shown at the column's full width. Each gap belongs to the part
        // after it, so it disappears together with a hidden part.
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

    // Places or measures the three forms. Narrow stacks the main column, evidence and actions;
    // medium puts evidence and actions in a right-hand column of 260; wide sets the three side by
    // side. The slot's axis, gap and box width are set anew in each form because the slot keeps
    // them between calls.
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
            m_slot->setGap(16);
            m_slot->setBoxWidth(std::nullopt);
            const QSizeF slot = m_slot->sizeFor(W);
            if (apply)
                m_slot->place(QRectF(0, y, W, slot.height()));
            return y + slot.height();
        }
        case Form::medium: {
            // The side column is reserved only if it has something to hold. At W 700 it leaves 700
            // - 20 - 260 = 420 for the main column; otherwise that column takes all 700.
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
            // The gap separates the actions from the evidence above them, so without evidence the
            // actions start at the very top.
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
        m_slot->setBoxWidth(304);
        const QSizeF slot = m_slot->sizeFor(0);
        // The evidence takes 320 plus a gap of 24 when present, and the slot reports its own
        // width. At W 1000, with a slot of 328, the main column gets 1000 - 344 - 328 = 328.
        const double evidenceW = m_hasEvidence ? 24 + 320 : 0;
        const double mainW = std::max(0.0, W - evidenceW - slot.width());
        // Measured first without placing, because the vertical offset needs the height of the
        // tallest column, which is known only after all three are measured.
        const double mainH = mainColumn(0, mainW, false);
        const double evH = m_hasEvidence ? m_evidence->heightAt(320) : 0;
        const double H = std::max({mainH, evH, slot.height()});
        if (apply) {
            // Vertically centred: the main column moves as one.
            const double dy = (H - mainH) / 2;
            // The column is placed from the top and then shifted as a group. The shift is applied
            // once per call, which is right because placing resets the shown widgets to their
            // unshifted positions. A hidden widget may drift, but it gets new geometry when it is
            // shown.
            mainColumn(0, mainW, true);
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
    bool m_hasEvidence = false;
};

} // namespace

// ---------------------------------------------------------------- words

QString alertSpokenSeverity(AlertSeverity severity)
{
    switch (severity) {
    case AlertSeverity::critical:
        return QStringLiteral("Critical alert");
    case AlertSeverity::warning:
        return QStringLiteral("Warning alert");
    case AlertSeverity::info:
        break;
    }
    return QStringLiteral("Info alert");
}

QString alertShownSeverity(AlertSeverity severity)
{
    switch (severity) {
    case AlertSeverity::critical:
        return QStringLiteral("CRITICAL");
    case AlertSeverity::warning:
        return QStringLiteral("WARNING");
    case AlertSeverity::info:
        break;
    }
    return QStringLiteral("INFO");
}

QString alertLifecycleWord(AlertLifecycle lifecycle)
{
    switch (lifecycle) {
    case AlertLifecycle::firing:
        return QStringLiteral("unacknowledged");
    case AlertLifecycle::acknowledged:
        return QStringLiteral("acknowledged");
    case AlertLifecycle::resolved:
        break;
    }
    return QStringLiteral("resolved");
}

QString alertSemanticsLabel(const AlertCardProps &p)
{
    // Joins the parts in spoken order. A firing critical focus card gives "Critical alert,
    // unacknowledged: Pump pressure, 8.2 above 7.5", given "above" as the comparison word; without
    // one, "limit" takes its place. The value is added for the focus variant only.
    QString s = alertSpokenSeverity(p.severity) + QStringLiteral(", ") + alertLifecycleWord(p.lifecycle) +
                QStringLiteral(": ") + p.title;
    if (p.shelvedText)
        s += QStringLiteral(", ") + *p.shelvedText;
    if (p.mutedText)
        s += QStringLiteral(", ") + *p.mutedText;
    if (p.variant == AlertCardVariant::focus && p.valueText) {
        s += QStringLiteral(", ") + *p.valueText;
        if (p.direction == BreachDirection::at)
            s += QStringLiteral(" at limit");
        else
            s += u' ' + p.comparisonWord.value_or(QStringLiteral("limit")) + u' ' +
                 p.limitText.value_or(QString());
    }
    return s;
}

AlertActionSet alertActions(const AlertCardProps &p)
{
    // An action needs both a fitting state and a handler, so a missing callback removes its
    // button. Starting a shelving or a mute requires a firing alert, while undoing one does not:
    // an acknowledged alert that is still shelved can be un-shelved.
    AlertActionSet a;
    a.shelve = p.firing() && !p.shelved() && bool(p.onShelve);
    a.unshelve = p.shelved() && bool(p.onUnshelve);
    a.mute = p.firing() && !p.muted() && bool(p.onMute);
    a.unmute = p.muted() && bool(p.onUnmute);
    a.acknowledge = p.firing() && bool(p.onAcknowledge);
    return a;
}

AlertEruptFactors alertEruptFactors(double v)
{
    // The first factor runs through the first quarter and the second fills the rest, so they
    // follow one another. At v = 0.25 the result is 1 and 0; at v = 0.625 the second is half way
    // in time, and the ease-out makes that 0.875. Clamping keeps a late clock tick within range.
    v = std::clamp(v, 0.0, 1.0);
    return {std::clamp(v / 0.25, 0.0, 1.0), easeOutCubic(std::clamp((v - 0.25) / 0.75, 0.0, 1.0))};
}

double alertArrivalSwell(double v)
{
    // Two pulses that die away: v = 0 gives 1.5, 0.25 gives 1, 0.5 gives 1.25, and both 0.75 and 1
    // give 1. Ending at exactly 1 lets the steady glow take over without a jump.
    v = std::clamp(v, 0.0, 1.0);
    return (1 - v) * 0.5 * (0.5 * std::cos(4 * std::numbers::pi * v) + 0.5) + 1;
}

// ---------------------------------------------------------------- shell

AlertShellLook alertShellLook(const AlertShellPaint &ctx)
{
    // Derives the look from the context alone, with no widget state, so the shell, the glow layer
    // and the insets can each ask for it and get matching answers.
    const auto &c = *ctx.theme->colors;
    const auto &fx = *ctx.theme->effects;
    const auto &e = *ctx.theme->elevation;
    const EmphasisSpec &em = fx.alarmEmphasis;
    const SeverityColors sev = severityColors(ctx.severity, c);
    const bool critical = ctx.severity == AlertSeverity::critical;
    const bool firing = ctx.lifecycle == AlertLifecycle::firing;
    const bool acknowledged = ctx.lifecycle == AlertLifecycle::acknowledged;
    const bool resolved = ctx.lifecycle == AlertLifecycle::resolved;
    // Only a critical card shows the erupt.
    const double ramp = critical && ctx.erupting ? ctx.erupt.ramp : 1;
    const double borderIn = critical && ctx.erupting ? ctx.erupt.borderIn : 1;

    AlertShellLook look;
    look.radius = e.radiusCard;
    look.fill = c.surface;
    if (!resolved && critical && em.fill) {
        QColor f = *em.fill;
        // Acknowledging weakens the tint without removing it: an alpha of 0.2 becomes 0.14. The
        // tint is then blended over the surface so that the fill hides the glow layer behind the
        // card.
        f.setAlphaF(float(f.alphaF() * (acknowledged ? 0.7 : 1.0) * ramp));
        look.fill = blendOver(f, c.surface);
    }
    look.borderWidth = 1;
    if (critical && firing && em.border) {
        // During an erupt the border fades in after the fill, while its width is final from the
        // start. Critical but acknowledged cards and firing warnings get a border in the severity
        // colour at 1 px, and the remaining cases a hairline.
        look.border = borderIn < 1 ? withAlpha(em.border->color, borderIn) : em.border->color;
        look.borderWidth = em.border->width;
    } else if ((critical && acknowledged) || (ctx.severity == AlertSeverity::warning && firing)) {
        look.border = sev.color;
    } else {
        look.border = c.hairline;
    }
    look.stripe = resolved ? c.inactive : sev.color;
    // The stripe's width depends on severity and lifecycle, so acknowledging can change it;
    // contentInsets reads it from here, so the text moves along with it.
    look.stripeWidth = critical && firing && em.stripe ? em.stripe->width : e.emphasisBorderWidth;
    look.contentOpacity = resolved ? 0.72 : 1;
    // An acknowledged card may no longer bloom but still has to fade out, hence the second
    // condition. A resolved card gets no glow even in the middle of a fade.
    if (!resolved && (ctx.blooms || ctx.deGlowing) && em.glow) {
        const double swell = ctx.blooms ? ctx.swell : 1;
        // Ramp and swell change the strength of the glow itself, while breath and fade go into a
        // separate opacity. Half way through the fade, with breath at 1, the opacity is 0.5.
        look.glow = em.glow->scaled(fx.intensity * ramp * swell);
        look.glowOpacity = ctx.breath * (ctx.deGlowing ? 1 - std::clamp(ctx.deGlow, 0.0, 1.0) : 1);
    }
    return look;
}

void paintAlertShell(QPainter &p, const AlertShellPaint &ctx)
{
    const AlertShellLook look = alertShellLook(ctx);
    const QRectF box(QPointF(0, 0), ctx.size);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(box, look.radius, look.radius);
    p.setClipPath(clip);
    p.fillRect(box, look.fill);
    p.fillRect(QRectF(0, 0, look.stripeWidth, box.height()), look.stripe);
    // Fill and stripe are cut to the rounded corners, so the stripe follows the curve. The border
    // is drawn last and without the clip, so the stripe cannot cover it.
    p.setClipping(false);
    const double b = look.borderWidth;
    paintRoundedBox(p, box, look.radius, QColor(), look.border, b);
    p.restore();
}

double alertGlowMargin(const AlertShellLook &look)
{
    // The layer's geometry and the painter's clip both use this margin, so they must keep taking
    // it from the same place. It is 0 without a glow.
    return look.glow ? art::glowMargin(2 * look.glow->blur) : 0;
}

namespace {

// One shadow of the glow around a card of `size`, its colour opaque, as an
// image with the blur's margin on every side. Along an edge a blurred rounded
// rectangle is the same all the way, so the blur is done once at a size that
// does not depend on the card's (the corners and one middle line) and the
// middle line is stretched: a card resized blurs nothing new. The assembled
// image is kept too, so a frame is one plain draw at some opacity.
QImage shadowImage(const QSizeF &size, double radius, const QColor &color, double blurRadius, qreal dpr)
{
    // Shared by the cards and bounded by memory, not by number: an image of 1280 by 320 pixels
    // takes 1600 KiB, so about 30 of that size fit. QCache owns the stored copies and drops old
    // ones when the limit is passed.
    static QCache<QString, QImage> cache(48 * 1024); // cost in KiB
    const QString key = QStringLiteral("%1x%2|%3|%4|%5|%6")
                            .arg(size.width())
                            .arg(size.height())
                            .arg(radius)
                            .arg(color.rgba64(), 0, 16)
                            .arg(blurRadius)
                            .arg(dpr);
    // Returned by value; QImage shares its pixels, so the caller's image stays valid if the cache
    // later drops the entry.
    if (const QImage *hit = cache.object(key))
        return *hit;
    const double margin = art::glowMargin(blurRadius);
    // Room for two corners with their blur plus 2 px to cut the middle line from: radius 12 and
    // margin 30 give 2 × 42 + 2 = 86. A card smaller than that is blurred at its own size.
    const double core = std::ceil(2 * (radius + margin) + 2);
    const QSizeF spriteSize(std::min(size.width(), core), std::min(size.height(), core));
    const QImage sprite = art::glowSprite(spriteSize, radius, color, blurRadius, dpr);
    if (sprite.isNull())
        return {};
    // Cuts along one axis: the start, the stretched middle line and the end.
    struct Cuts {
        double src[4];
        double dst[4];
    };
    auto cuts = [&](double spriteLen, double targetLen) {
        const double s = spriteLen + 2 * margin;
        const double t = targetLen + 2 * margin;
        // When the card is no longer than the sprite, nothing is stretched: the cut lies in the
        // middle and the centre strip has zero width, so the drawing loop skips it.
        if (t <= s + 1e-9)
            return Cuts{{0, s / 2, s / 2, s}, {0, s / 2, s / 2, s}};
        // With a sprite of 86 and margin 30, s is 146 and a is 72. For a card 600 long, t is 660:
        // the first 72 are copied, the single unit from 72 to 73 is stretched over 72 to 587, and
        // the last 73 end at 660.
        const double a = std::floor(s / 2) - 1;
        return Cuts{{0, a, a + 1, s}, {0, a, t - (s - a - 1), t}};
    };
    const Cuts x = cuts(spriteSize.width(), size.width());
    const Cuts y = cuts(spriteSize.height(), size.height());
    QImage image(QSize(int(std::ceil((size.width() + 2 * margin) * dpr)),
                       int(std::ceil((size.height() + 2 * margin) * dpr))),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        // The nine pieces replace the transparent ground instead of being blended with it, so the
        // sprite's alpha values arrive unchanged.
        p.setCompositionMode(QPainter::CompositionMode_Source);
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) {
                const QRectF src(x.src[i] * dpr, y.src[j] * dpr, (x.src[i + 1] - x.src[i]) * dpr,
                                 (y.src[j + 1] - y.src[j]) * dpr);
                const QRectF dst(x.dst[i] * dpr, y.dst[j] * dpr, (x.dst[i + 1] - x.dst[i]) * dpr,
                                 (y.dst[j + 1] - y.dst[j]) * dpr);
                if (!src.isEmpty() && !dst.isEmpty())
                    p.drawImage(dst, sprite, src);
            }
        }
    }
    // Set only after painting, because the rectangles above are already multiplied by the ratio;
    // set earlier, the painter would scale them a second time.
    image.setDevicePixelRatio(dpr);
    // The cost is at least 1 KiB so that a tiny image still counts. The local image is returned
    // rather than the cached one, since QCache deletes an entry at once if it is larger than the
    // whole limit.
    cache.insert(key, new QImage(image), std::max<qsizetype>(1, image.sizeInBytes() / 1024));
    return image;
}

} // namespace

void paintAlertGlow(QPainter &p, const QRectF &card, const AlertShellLook &look)
{
    if (!look.glow || look.glowOpacity <= 0)
        return;
    // The opaque card covers the glow's middle: only the band around it is drawn.
    p.save();
    const double r = look.radius;
    const double m = alertGlowMargin(look);
    // Shrinking by the radius keeps the hole clear of the rounded corners, where the glow must
    // show, and one more pixel keeps it under the opaque fill. A card of 300 by 100 with radius 12
    // gets a hole of 274 by 74.
    const QRect inner = card.adjusted(r, r, -r, -r).toAlignedRect().adjusted(1, 1, -1, -1);
    const QRect outer = card.adjusted(-m, -m, m, m).toAlignedRect();
    // A card too small for such a hole is painted without this clip. Intersecting respects a clip
    // the caller or the paint event has already set.
    if (inner.isValid())
        p.setClipRegion(QRegion(outer).subtracted(QRegion(inner)), Qt::IntersectClip);
    // Each shadow is drawn from the sprite of its opaque colour, its alpha
    // becoming the opacity: one blur per shadow, whatever the strength.
    for (BoxShadow s : look.glow->toBoxShadows()) {
        // The alpha leaves the colour and joins the opacity: 0.4 at a breath of 0.7 is drawn at
        // 0.28. The cache key therefore stays the same while the glow breathes, and a frame needs
        // no new blur.
        const double alpha = s.color.alphaF();
        s.color.setAlpha(255);
        const double opacity = std::clamp(look.glowOpacity * alpha, 0.0, 1.0);
        const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
        const QImage image = shadowImage(card.size(), look.radius, s.color, s.blurRadius, dpr);
        if (image.isNull() || opacity <= 0)
            continue;
        const double margin = art::glowMargin(s.blurRadius);
        p.setOpacity(opacity);
        // The image carries its blur margin on each side, so it starts that much above and to the
        // left of the card.
        p.drawImage(card.topLeft() - QPointF(margin, margin), image);
    }
    p.restore();
}

// ---------------------------------------------------------------- glow layer

// The glow sits behind the card as a sibling of its own, so breathing
// repaints only this layer and never lays the card out again.
class AlertGlowLayer final : public QWidget {
public:
    // Parented to the card's parent, because a child of the card could neither reach beyond its
    // edges nor lie beneath it. The card must therefore have a parent when this is created.
    explicit AlertGlowLayer(AlertCard *card) : QWidget(card->parentWidget()), m_card(card)
    {
        setObjectName(QStringLiteral("alert-card-glow"));
        // The layer extends over the neighbouring area, so without this it would take clicks meant
        // for widgets there.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        hideFromAccessibility(this);
    }

    // Brings the layer in line with the card's position, stacking and visibility. The card calls
    // it after moves, resizes, showing, hiding and each motion frame, since a sibling gets none of
    // these by itself.
    void follow()
    {
        const AlertShellLook look = m_card->shellLook();
        if (!look.glow || !m_card->isVisible()) {
            hide();
            return;
        }
        const double m = alertGlowMargin(look);
        const QRect want = m_card->geometry().adjusted(-int(m), -int(m), int(m), int(m));
        // Setting geometry only on a change keeps the motion frames from causing needless geometry
        // work.
        if (geometry() != want)
            setGeometry(want);
        stackUnder(m_card);
        show();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AlertShellLook look = m_card->shellLook();
        QPainter p(this);
        // The card's corner in the layer's own coordinates, from two geometries that share one
        // parent.
        const QPointF origin = m_card->geometry().topLeft() - geometry().topLeft();
        paintAlertGlow(p, QRectF(origin, QSizeF(m_card->size())), look);
    }

private:
    // A plain pointer is enough because the card deletes its layer in its destructor, before it
    // goes away itself.
    AlertCard *m_card;
};

// ---------------------------------------------------------------- card

TextStyle AlertCard::focusTitle(const VorantisTypography &type)
{
    // Scales the medium figure style to five sixths: 24 becomes 20 and 30 becomes 25. The fallback
    // of 24 covers a style that has no positive size.
    const double size = type.figureMedium.size > 0 ? type.figureMedium.size : 24;
    return type.figureMedium.withSize(size * 20.0 / 24.0);
}

AlertCard::AlertCard(AlertCardProps props, QWidget *parent)
    : SolvaneControl(parent), m_props(std::move(props))
{
    setObjectName(QStringLiteral("alert-card"));
    setAttribute(Qt::WA_Hover);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Switching animations off finishes an entrance and a fade on the spot, with progress set to
    // its end value so that no half-done look remains. syncMotion then stops the breath, and it
    // can start it again once animations are switched back on.
    m_clockSwitch = UiContext::current().animationClock().onEnabledChanged([this](bool enabled) {
        if (!enabled) {
            // Reduced motion ends every run at once.
            m_entrance.cancel();
            m_runningEntrance = AlertEntrance::none;
            m_entranceProgress = 1;
            m_deGlow.cancel();
        }
        syncMotion();
        motionFrame();
    });
    // The handle was granted by the former ledger, so it is given back before syncMotion looks for
    // the one now in force; otherwise the held handle would keep it from asking.
    connect(&UiContext::current(), &UiContext::ambientLedgerChanged, this, [this] {
        releaseHandle();
        syncMotion();
    });
    // The body has to exist first, as refresh and the geometry code use it without a null check.
    rebuildBody();
    refresh();
}

AlertCard::~AlertCard()
{
    // The clock callbacks capture this card, so they are cancelled before its members go. The glow
    // layer belongs to the card's parent and would outlive the card; if the parent deleted it
    // first, the QPointer is null and the delete does nothing.
    m_entrance.cancel();
    m_breath.cancel();
    m_deGlow.cancel();
    releaseHandle();
    delete m_glow.data();
}

QWidget *AlertCard::glowLayer() const
{
    return m_glow.data();
}

void AlertCard::rebuildBody()
{
    // Replaces the whole body, as the two variants share no child widgets. The new body is empty
    // until refresh fills it, so a call to refresh must follow.
    discardLater(m_body);
    if (m_props.variant == AlertCardVariant::focus)
        m_body = new FocusBody(this);
    else
        m_body = new RowBody(this);
    m_body->show();
}

void AlertCard::setProps(AlertCardProps props)
{
    // The old props are kept for the comparisons below: the fade and the replayed entrance depend
    // on the change from old to new, not on the new state alone.
    const AlertCardProps old = std::exchange(m_props, std::move(props));
    if (old.variant != m_props.variant)
        rebuildBody();
    // Acknowledging a blooming card stops the breath at once and fades the glow out.
    if (old.blooms() && m_props.acknowledged()) {
        // The breath returns to full strength and the fade starts from there, running in step with
        // the clock from 0 to 1. With animations off no fade is subscribed, and the glow is gone
        // with the next frame.
        m_breath.cancel();
        m_breathOpacity = 1;
        m_deGlow.cancel();
        if (animationsOn()) {
            auto &clock = UiContext::current().animationClock();
            m_deGlowStart = clock.now();
            m_deGlowProgress = 0;
            m_deGlow = clock.subscribe([this](std::chrono::milliseconds now) {
                m_deGlowProgress = std::clamp(
                    double((now - m_deGlowStart).count()) / double(kDeGlowDuration.count()), 0.0, 1.0);
                // Cancelled before the frame is requested, so the last repaint already sees the
                // fade as inactive and removes the glow.
                if (m_deGlowProgress >= 1)
                    m_deGlow.cancel();
                motionFrame();
            });
        }
    }
    // A new entrance after none plays again.
    if (old.entrance == AlertEntrance::none && m_props.entrance != AlertEntrance::none) {
        // Going from one entrance straight to another does not replay; the props must pass through
        // none first. A card that is not visible yet starts its entrance from showEvent instead.
        m_entranceStarted = false;
        if (isVisible())
            maybeStartEntrance();
    }
    refresh();
}

void AlertCard::refresh()
{
    setOnActivate(m_props.onTap);
    setRingRadius(elevation().radiusCard);
    setRingOffset(2);
    setAccessibleRole(this, QAccessible::Grouping);
    // The body is held as a plain widget, so this cast relies on rebuildBody creating nothing but
    // AlertBody types.
    static_cast<AlertBody *>(m_body)->refresh(m_props);
    if (m_props.resolved()) {
        // The effect is reused while the alert stays resolved. The widget owns it, so setting null
        // later also deletes it. The value equals contentOpacity in the shell look and should
        // change together with it.
        auto *effect = qobject_cast<QGraphicsOpacityEffect *>(m_body->graphicsEffect());
        if (!effect) {
            effect = new QGraphicsOpacityEffect(m_body);
            m_body->setGraphicsEffect(effect);
        }
        effect->setOpacity(0.72);
    } else {
        m_body->setGraphicsEffect(nullptr);
    }
    // Only a critical alert that is still firing sets the last flag, so lesser or settled alerts
    // get a label without it.
    setSpokenLabel(this, semanticsLabel(), m_props.critical() && m_props.firing());
    syncMotion();
    // A new lifecycle can change the stripe's width and the body's height without a resize, so the
    // insets and the body are laid out again here; the handler does not use its argument.
    resizeEvent(nullptr);
    updateGeometry();
    motionFrame();
}

void AlertCard::appearanceChanged()
{
    // The children were given their colours and fonts as values, so a new theme reaches them only
    // through another refresh. Motion follows because the theme decides whether there is a glow at
    // all.
    static_cast<AlertBody *>(m_body)->refresh(m_props);
    syncMotion();
    SolvaneControl::appearanceChanged();
    resizeEvent(nullptr);
    syncGlowLayer();
}

QMarginsF AlertCard::contentInsets(double width) const
{
    // Erupt, swell and fade are left out of this context on purpose of the result: the stripe's
    // width then depends on severity and lifecycle alone, and the insets stay constant during
    // motion.
    AlertShellPaint ctx;
    ctx.theme = themeOf(this) ? themeOf(this) : applicationTheme();
    ctx.size = QSizeF(width, 0);
    ctx.severity = m_props.severity;
    ctx.lifecycle = m_props.lifecycle;
    const double stripe = alertShellLook(ctx).stripeWidth;
    const double inset = m_props.variant == AlertCardVariant::focus && width >= kFocusMedium ? 20 : 16;
    return QMarginsF(inset + stripe, inset, inset, inset);
}

int AlertCard::heightForWidth(int width) const
{
    const QMarginsF m = contentInsets(width);
    // Uses the same insets as resizeEvent, so the height fits what is placed later. A focus card
    // 600 wide with a stripe of 4 has insets of 24 and 20, leaving 556, so its body takes the
    // narrow form.
    const double inner = std::max(0.0, width - m.left() - m.right());
    return int(std::ceil(static_cast<AlertBody *>(m_body)->heightAt(inner) + m.top() + m.bottom()));
}

QSize AlertCard::sizeHint() const
{
    const int w = m_props.variant == AlertCardVariant::focus ? 960 : 640;
    return QSize(w, heightForWidth(w));
}

QSize AlertCard::minimumSizeHint() const
{
    return QSize(0, 0);
}

void AlertCard::resizeEvent(QResizeEvent *)
{
    const QMarginsF m = contentInsets(width());
    m_body->setGeometry(QRectF(rect()).marginsRemoved(m).toAlignedRect());
    // Setting an unchanged geometry sends no resize event to the body, so the layout is requested
    // directly. It uses the body's width after rounding to whole pixels.
    static_cast<AlertBody *>(m_body)->layoutAt(m_body->width());
    syncGlowLayer();
}

void AlertCard::moveEvent(QMoveEvent *)
{
    syncGlowLayer();
}

void AlertCard::showEvent(QShowEvent *)
{
    // The entrance comes first so that syncMotion finds it running and holds the breath back until
    // it has ended.
    maybeStartEntrance();
    syncMotion();
    syncGlowLayer();
}

void AlertCard::hideEvent(QHideEvent *)
{
    // Once the card has been hidden, syncMotion returns its motion handle and stops the breath, so
    // a card out of sight neither ticks nor holds a place in the ledger.
    syncMotion();
    syncGlowLayer();
}

bool AlertCard::event(QEvent *e)
{
    // The layer has to be a sibling of the card, so a new parent needs a new layer and a card
    // without a parent has none. Deleting through the QPointer also covers a layer that went with
    // the old parent.
    if (e->type() == QEvent::ParentChange) {
        delete m_glow.data();
        if (parentWidget())
            m_glow = new AlertGlowLayer(this);
        syncGlowLayer();
    } else if (e->type() == QEvent::LayoutRequest) {
        // The card has no QLayout either; a body that reports a new size is fitted again, and the
        // request is passed on to the card's own parent.
        resizeEvent(nullptr);
        updateGeometry();
    }
    return SolvaneControl::event(e);
}

void AlertCard::maybeStartEntrance()
{
    if (m_entranceStarted || m_props.entrance == AlertEntrance::none)
        return;
    // Marked before the check for animations, so an entrance skipped under reduced motion does not
    // start later when animations return.
    m_entranceStarted = true;
    // Under reduced motion the entrance is skipped for good.
    if (!animationsOn())
        return;
    auto &clock = UiContext::current().animationClock();
    m_runningEntrance = m_props.entrance;
    m_entranceStart = clock.now();
    m_entranceProgress = 0;
    // Progress is the elapsed share of the kind's duration: 100 ms into an erupt of 400 ms is
    // 0.25. At the end, the subscription is cancelled and the kind cleared before syncMotion runs,
    // so that the breath may start in the same tick.
    m_entrance = clock.subscribe([this](std::chrono::milliseconds now) {
        const auto duration = m_runningEntrance == AlertEntrance::erupt ? kAlertEruptDuration : kArrivalDuration;
        m_entranceProgress =
            std::clamp(double((now - m_entranceStart).count()) / double(duration.count()), 0.0, 1.0);
        if (m_entranceProgress >= 1) {
            m_entrance.cancel();
            m_runningEntrance = AlertEntrance::none;
            syncMotion();
        }
        motionFrame();
    });
    syncMotion();
    motionFrame();
}

void AlertCard::releaseHandle()
{
    if (!m_handle)
        return;
    // Disconnected first, so that releasing the handle cannot call back into syncMotion while it
    // is being given up.
    m_handle->disconnect(this);
    m_handle->release();
    m_handle.reset();
}

void AlertCard::syncMotion()
{
    const bool glow = effects().alarmEmphasis.glow.has_value();
    // The card takes part in ambient motion only if it blooms, the theme has a glow, animations
    // are on and it is visible. Losing one of these releases the handle, and regaining them
    // acquires a new one.
    const bool wants = m_props.blooms() && glow && animationsOn() && isVisible();
    if (!wants)
        releaseHandle();
    else if (!m_handle) {
        // Without a ledger around the card there is no handle, and the breath then needs no
        // permission. With one, mayAnimateChanged brings the card back here whenever the
        // permission changes.
        if (AmbientMotionLedger *ledger = AmbientMotionScope::maybeOf(this)) {
            m_handle = ledger->acquire(AmbientPriority::alarmBreath);
            connect(m_handle.get(), &AmbientHandle::mayAnimateChanged, this, [this] {
                syncMotion();
                motionFrame();
            });
        }
    }
    // The breath waits for an entrance or a fade to finish, since those control the strength of
    // the glow themselves. The check of isActive below keeps repeated calls from restarting a
    // breath in progress.
    const bool breathe = wants && !isEntering() && !isDeGlowing() && (!m_handle || m_handle->mayAnimate());
    if (breathe && !m_breath.isActive()) {
        auto &clock = UiContext::current().animationClock();
        m_breathStart = clock.now();
        m_breathOpacity = kBreathLow;
        m_breath = clock.subscribe([this](std::chrono::milliseconds now) {
            // Forward and back, eased in and out: 0.7 → 1.0 → 0.7 every 4 s.
            const double period = double(kBreathPeriod.count());
            const double phase = std::fmod(double((now - m_breathStart).count()), 2 * period) / period;
            // Folds the second half back into a return: 3000 ms gives a phase of 1.5 and t = 0.5,
            // which the easing leaves at 0.5, so the opacity is 0.7 + 0.3 × 0.5 = 0.85.
            const double t = phase <= 1 ? phase : 2 - phase;
            m_breathOpacity =
                kBreathLow + (1 - kBreathLow) * QEasingCurve(QEasingCurve::InOutCubic).valueForProgress(t);
            // Only the glow layer is repainted, since the breath does not alter the card's own
            // pixels.
            if (m_glow)
                m_glow->update();
        });
    } else if (!breathe && m_breath.isActive()) {
        m_breath.cancel();
    }
    if (!m_breath.isActive())
        m_breathOpacity = 1; // a waiting card glows steadily at full strength
}

AlertShellPaint AlertCard::shellPaint() const
{
    // Takes a snapshot of props and motion for one painting. Values of runs that are not active
    // are left at their defaults, so old progress does not leak into the look.
    AlertShellPaint ctx;
    ctx.theme = themeOf(this) ? themeOf(this) : applicationTheme();
    ctx.size = QSizeF(size());
    ctx.severity = m_props.severity;
    ctx.lifecycle = m_props.lifecycle;
    ctx.blooms = m_props.blooms();
    if (m_entrance.isActive()) {
        if (m_runningEntrance == AlertEntrance::erupt) {
            ctx.erupting = true;
            ctx.erupt = alertEruptFactors(m_entranceProgress);
        } else if (m_runningEntrance == AlertEntrance::arrival) {
            ctx.swell = alertArrivalSwell(m_entranceProgress);
        }
    }
    ctx.deGlowing = m_deGlow.isActive();
    ctx.deGlow = m_deGlowProgress;
    ctx.breath = m_breath.isActive() ? m_breathOpacity : 1;
    return ctx;
}

void AlertCard::syncGlowLayer()
{
    // Without a parent there is no layer, so the pointer may be null here.
    if (m_glow)
        m_glow->follow();
}

void AlertCard::motionFrame()
{
    // Both widgets are repainted because an erupt alters the card's fill and border as well as the
    // glow. The layer is synchronised before its update, as its margin depends on the look.
    update();
    syncGlowLayer();
    if (m_glow)
        m_glow->update();
}

void AlertCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const AlertShellPaint ctx = shellPaint();
    paintAlertShell(p, ctx);
    // A tint answers the pointer only when the card can be activated. Pressed takes precedence
    // over hovered, with 0.08 instead of 0.04, and the top highlight is painted last, above the
    // tint.
    if (isActivatable() && (isHovered() || isPressed())) {
        p.setRenderHint(QPainter::Antialiasing);
        paintRoundedBox(p, QRectF(rect()), elevation().radiusCard,
                        withAlpha(colors().textPrimary, isPressed() ? 0.08 : 0.04));
    }
    paintTopHighlight(p, QSizeF(size()), elevation().radiusCard, effects());
}

} // namespace vo

#include "moc_alert_card.cpp"
