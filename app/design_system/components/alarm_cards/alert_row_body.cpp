/*
 * Builds the compact row form of an alert card: a severity glyph, a text column and a trailing
 * group of sparkline, start time and action buttons. refresh moves the props into the child
 * widgets and fills or empties the action slot, then lays the row out. From 480 px the trailing
 * group stands at the right; below that it goes under the text. One arrange(width, apply) both
 * measures and places, and it runs again whenever the slot reports a new size.
 */
#include "app/design_system/components/alarm_cards/alert_card_body.h"

#include "app/design_system/components/alarm_cards/breach_sparkline.h"
#include "app/design_system/components/paint/solvane_paint.h"

#include <algorithm>

namespace vo::alert_card {

namespace {

// RowBody::isWide and arrange share this threshold, so the form reported for the current width is
// the one that was laid out.
constexpr double kRowWide = 480;

// The row's action wrap: Shelve, Un-shelve, Mute, Un-mute, then Acknowledge.
class RowActions : public CardWrap {
public:
    // The five buttons are created once and later just shown or hidden, so a refresh does not
    // replace a button that is being pressed.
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
        const AlertActionSet a = alertActions(p);
        const QSizeF target(s.controlHeight, s.controlHeight);
        // A hidden button returns early and keeps its old label and handler; they are all set
        // again before it is next shown.
        auto quiet = [&](CardButton *b, bool shown, const QString &label, const std::function<void()> &fn) {
            b->setVisible(shown);
            if (!shown)
                return;
            b->setContent(label, t.label);
            b->setLook(flatLook(c.textSecondary, e.radiusControl));
            b->setMetrics(target, 6);
            b->setOnPressed(fn);
            b->setOff(p.actionsOff);
        };
        quiet(m_shelve, a.shelve, QStringLiteral("Shelve"), p.onShelve);
        quiet(m_unshelve, a.unshelve, QStringLiteral("Un-shelve"), p.onUnshelve);
        quiet(m_mute, a.mute, QStringLiteral("Mute"), p.onMute);
        quiet(m_unmute, a.unmute, QStringLiteral("Un-mute"), p.onUnmute);
        m_ack->setVisible(a.acknowledge);
        if (a.acknowledge) {
            const QColor fg = severityColors(p.severity, c).text;
            m_ack->setContent(QStringLiteral("Acknowledge"), t.label);
            // No fill, just a border in the text colour at 55 % opacity, so it stands out from the
            // flat quiet buttons.
            m_ack->setLook(CardButtonLook{fg, QColor(), withAlpha(fg, 0.55), 1, e.radiusControl});
            m_ack->setMetrics(target, 8);
            m_ack->setOnPressed(p.onAcknowledge);
            m_ack->setBusy(p.acknowledgeBusy);
            m_ack->setOff(p.actionsOff);
        }
        // Showing or hiding buttons changes the size the wrap asks for, and the owner reads that
        // from sizeHint.
        updateGeometry();
    }

private:
    CardButton *m_shelve;
    CardButton *m_unshelve;
    CardButton *m_mute;
    CardButton *m_unmute;
    CardButton *m_ack;
};

class RowBody final : public AlertBody {
public:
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
        hideFromAccessibility(m_glyph);
        m_spark->setObjectName(QStringLiteral("alert-card-sparkline"));
        m_title->setToolTipWhenCut(true);
        m_switch->setAxis(FocusActionSlot::Axis::vertical);
        m_switch->setFadeIn(true);
        // The slot may change size between refreshes; the row is then placed again and its parent
        // told of the new height.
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
        m_glyph->setFilled(p.firing());
        // A resolved alert drops its severity colour here, in the title and in the breach line, so
        // it recedes behind active ones.
        m_glyph->setColor(p.resolved() ? c.inactive : sev.text);

        m_title->setText(p.title, t.title, p.resolved() ? c.textSecondary : c.textPrimary, 2);
        m_summary->setVisible(!p.summary.isEmpty());
        m_summary->setText(p.summary, t.bodySmall, c.textSecondary, 2);

        m_breach->setVisible(p.valueText.has_value());
        if (p.valueText) {
            const QColor tone = p.resolved() ? c.textSecondary : sev.text;
            // Figures are set 8 % larger than the body text around them: a body size of 14 gives
            // 15.12.
            const TextStyle value = t.bodyFigure.withSize(t.body.size * 1.08).withWeight(600);
            std::vector<StyledRun> spans{{*p.valueText, value, tone}};
            // Reads "92 · at limit" when the value equals the limit, otherwise "92 ▲ limit 85"
            // with the arrow showing the side. Value, arrow and limit share one tone; the words
            // stay secondary.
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
        const bool showAck = p.acknowledged() && p.ackAttribution.has_value();
        m_ack->setVisible(showAck);
        if (showAck)
            m_ack->setText(*p.ackAttribution, t.caption, c.textSecondary, 1);
        setChip(m_shelved, p.shelvedText, c, t);
        setChip(m_muted, p.mutedText, c, t);

        m_spark->setVisible(p.hasEvidence());
        // Guards the two dereferences below. The height of 44 given to the chart is the same 44
        // that arrange reserves for it, so the two must change together.
        if (p.hasEvidence())
            m_spark->setProps(BreachSparklineProps{*p.series, *p.limit, sev.text, p.breachIndex, 44,
                                                   std::nullopt, std::nullopt});
        m_started->setVisible(!p.startedText.isEmpty());
        m_started->setText(p.startedText, t.caption, c.textTertiary, 1);

        if (alertActions(p).any()) {
            auto *actions = dynamic_cast<RowActions *>(m_switch->child());
            if (!actions) {
                actions = new RowActions(nullptr);
                // Filled before it goes into the slot, which then receives its final set of
                // buttons; later refreshes update this same widget.
                actions->refresh(p);
                m_switch->setChild(actions);
            } else {
                actions->refresh(p);
            }
        } else {
            m_switch->setChild(nullptr);
        }
        // Must be set before layoutAt, which uses it to decide whether to reserve room for the
        // sparkline.
        m_evidence = p.hasEvidence();
        layoutAt(width());
        updateGeometry();
    }

    double heightAt(double width) const override
    {
        return const_cast<RowBody *>(this)->arrange(width, false);
    }
    void layoutAt(double width) override { arrange(width, true); }

private:
    // Lays the text column out at (x, 0) and width w; returns its height.
    double textColumn(double x, double w, bool apply)
    {
        double y = 0;
        // Hidden widgets add neither gap nor height. The width is passed separately because the
        // chips keep their own width while the texts fill the column.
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
        // A chip is as wide as its content but never wider than the column: 180 px in a column of
        // 150 is held to 150.
        for (IconCaption *chip : {m_shelved, m_muted})
            put(chip, 4, chip->sizeHint().height(), std::min<double>(w, chip->sizeHint().width()));
        return y;
    }

    double arrange(double W, bool apply)
    {
        const double textX = kGlyph + 6;
        if (apply)
            m_glyph->setGeometry(QRectF(0, 2, kGlyph, kGlyph).toAlignedRect());
        // The glyph is placed 2 px down, so its lower edge counts as its size plus 2.
        const double glyphH = kGlyph + 2;
        const bool startedShown = !m_started->isHidden();
        const double startedW = startedShown ? m_started->naturalWidth() : 0;
        const double startedH = startedShown ? m_started->heightAt(startedW + 1) : 0;
        // While the old actions are on their way out and no new ones have arrived, their width is
        // still reserved, so the text column does not widen early.
        QWidget *actions = m_switch->child() ? m_switch->child() : m_switch->leavingChild();
        const double actionsW = actions ? actions->sizeHint().width() : 0;

        if (W >= kRowWide) {
            double trailW = std::max({m_evidence ? 132.0 : 0.0, startedW, actionsW});
            // The trailing group may take at most half of the space beside the glyph. With 400 px
            // there, actions of 240 are held to 200 and the text gets 400 - 8 - 200 = 192.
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
            // The gap sets the actions off from the time or the chart above; with neither shown
            // they start at the top.
            m_switch->setGap(startedShown || m_evidence ? 4 : 0);
            const QSizeF slot = m_switch->sizeFor(trailW);
            if (apply)
                m_switch->place(QRectF(W - trailW, y, trailW, slot.height()));
            y += slot.height();
            return std::max({glyphH, textH, y});
        }

        const double textW = std::max(0.0, W - textX);
        // The next part starts below the lower of glyph and text, as a single short title can end
        // above the glyph's edge.
        double y = std::max(glyphH, textColumn(textX, textW, apply));
        if (m_evidence) {
            y += 4;
            if (apply)
                m_spark->setGeometry(QRectF(textX, y, textW, 44).toAlignedRect());
            y += 44;
        }
        m_switch->setGap(0);
        // Measured at the actions' own width first, to learn the height they have when they do not
        // need to wrap.
        const QSizeF slotOneLine = m_switch->sizeFor(actionsW);
        // With no start time and a slot of no height the last line is dropped along with its 4 px
        // gap. The slot is still placed, at zero height.
        if (!startedShown && slotOneLine.height() <= 0) {
            if (apply)
                m_switch->place(QRectF(textX, y, textW, 0));
            return y;
        }
        y += 4;
        // Started time at the start, the actions at the end; the actions take
        // the next run when both do not fit.
        if (startedW + (actions ? 4 + actionsW : 0) <= textW) {
            // In a text width of 300, a time of 90 and actions of 200 need 294 and share the line;
            // actions of 210 would need 304 and move below. On a shared line both are centred: a
            // time 14 high beside actions 40 high starts 13 px down.
            const double lineH = std::max(startedH, slotOneLine.height());
            if (apply) {
                m_started->setGeometry(
                    QRectF(textX, y + (lineH - startedH) / 2, startedW, startedH).toAlignedRect());
                m_switch->place(QRectF(W - actionsW, y + (lineH - slotOneLine.height()) / 2, actionsW,
                                       slotOneLine.height()));
            }
            return y + lineH;
        }
        if (startedShown) {
            if (apply)
                m_started->setGeometry(QRectF(textX, y, std::min(startedW, textW), startedH).toAlignedRect());
            // The gap is added only if actions follow, so a start time on its own leaves no empty
            // space under it.
            y += startedH + (actions ? 4 : 0);
        }
        // Measured again at the full text width, because actions too wide for one line wrap and
        // become taller than the one-line size taken earlier.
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

} // namespace

AlertBody *newRowBody(QWidget *parent)
{
    return new RowBody(parent);
}

} // namespace vo::alert_card
