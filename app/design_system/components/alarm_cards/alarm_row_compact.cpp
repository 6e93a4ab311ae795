/*
 * Draws a one-alarm row from a props struct and measures how tall it must be at a given width.
 * Static functions turn the props into spoken sentences and ledger facts, while refresh() pushes
 * texts, colours, visibility and callbacks into the child widgets. It then calls arrange(), which
 * computes the geometry and reads which children are hidden, so visibility has to be settled
 * first. heightForWidth() runs the same arrange() without placing anything and keeps a few
 * results, which refresh() drops. The fill, stripe, pointer tint and outline are painted by the
 * row itself, beneath its children.
 */
#include "app/design_system/components/alarm_cards/alarm_row_compact.h"

#include "app/design_system/art/safety_glyph.h"
#include "app/design_system/components/alarm_cards/alarm_card_parts.h"
#include "app/design_system/components/alarm_cards/breach_sparkline.h"
#include "app/design_system/components/instruments/status_pill.h"
#include "app/design_system/components/paint/solvane_paint.h"
#include "app/design_system/formats/solvane_formats.h"
#include "app/design_system/theme/text_scale.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace vo {

namespace {

constexpr double kGlyph = 20;
constexpr double kSparkWidth = 96;
constexpr double kSparkHeight = 32;
// Compared with the whole row width, insets included.
constexpr double kWide = 480;
// Compared with what is left of the row after the stripe and both insets, unlike kWide.
constexpr double kLedgerSideBySide = 420;

// `text` colours more than words: refresh() also gives it to the glyph, the sparkline and the
// "Ack" button.
struct TierColors {
    QColor color; // stripe, pill
    QColor text;
    SafetySeverity glyph;
};

// The alarm case leaves the switch and shares the final return, so a value outside the enumerators
// also gets the most severe look. Without a default label, compilers can warn when a new tier is
// not handled here.
TierColors tierColors(AlarmRowTier tier, const VorantisColors &c)
{
    switch (tier) {
    case AlarmRowTier::notice:
        return {c.info, c.textPrimary, SafetySeverity::info};
    case AlarmRowTier::warning:
        return {c.warning, c.warningText, SafetySeverity::warning};
    case AlarmRowTier::alarm:
        break;
    }
    return {c.alarm, c.alarmText, SafetySeverity::critical};
}

// The word shown is not the word spoken: a notice reads "INFO" on the pill but is "notice" in
// ledgerSentence(), which picks its own words. A new tier needs both.
QString tierPillWord(AlarmRowTier tier)
{
    switch (tier) {
    case AlarmRowTier::notice:
        return QStringLiteral("INFO");
    case AlarmRowTier::warning:
        return QStringLiteral("WARNING");
    case AlarmRowTier::alarm:
        break;
    }
    return QStringLiteral("CRITICAL");
}

// `at` would get the upward arrow too; refresh() branches on it beforehand and writes "at limit"
// instead.
QString arrowOf(BreachDirection direction)
{
    return direction == BreachDirection::below ? QStringLiteral("\u25bc") : QStringLiteral("\u25b2");
}

// A value row shows a reading against its limit; a row whose value is absent
// or "—" has no reading to point an arrow at and reads as a summary row.
bool valueRow(const AlarmRowCompactProps &p)
{
    // Callers dereference valueText once this is true, so it must stay false for an absent
    // optional.
    return isPresentText(p.valueText);
}

} // namespace

// In the ledger `info` wins over `warning`. With both set, a ledger row is a notice and a cascade
// row is a warning.
AlarmRowTier alarmRowTier(const AlarmRowCompactProps &p)
{
    // The cascade layout knows only warnings and alarms.
    if (p.layout == AlarmRowLayout::ledger && p.info)
        return AlarmRowTier::notice;
    return p.warning ? AlarmRowTier::warning : AlarmRowTier::alarm;
}

bool AlarmRowCompact::present(const std::optional<QString> &text)
{
    return isPresentText(text);
}

// At the limit the limit text is dropped, since the value already equals it.
QString AlarmRowCompact::compare(const QString &value, const QString &limit, BreachDirection direction)
{
    if (direction == BreachDirection::at)
        return value + QStringLiteral(" at limit");
    return value + u' ' + BreachDirectionWords::word(direction) + u' ' + limit;
}

// Joins title, tier, reading or summary, acknowledgement and statuses with commas. An
// unacknowledged warning "Pump 3" with "12.4 bar" above "10 bar" for "5 min" gives "Pump 3,
// warning, 12.4 bar above 10 bar, 5 min ago, unacknowledged". A summary row takes timeText as it
// stands, without " ago", so the caller's text has to read well alone.
QString AlarmRowCompact::semanticSentence(const AlarmRowCompactProps &p)
{
    QStringList parts{p.title, p.warning ? QStringLiteral("warning") : QStringLiteral("alarm")};
    if (!valueRow(p)) {
        if (p.summary && !p.summary->isEmpty())
            parts << *p.summary;
        parts << p.timeText;
    } else {
        parts << compare(*p.valueText, p.limitText.value_or(QString()),
                         p.direction.value_or(BreachDirection::above)) +
                     QStringLiteral(", ") + p.timeText + QStringLiteral(" ago");
    }
    parts << (p.acknowledged ? QStringLiteral("acknowledged") : QStringLiteral("unacknowledged"));
    if (p.acknowledged && p.ackAttribution)
        parts << *p.ackAttribution;
    for (const AlarmRowStatus &s : p.statuses)
        parts << s.text;
    return parts.join(QStringLiteral(", "));
}

// Differs from the cascade sentence in taking the tier from alarmRowTier(), so notices are named,
// in adding " ago" on summary rows as well, and in speaking the stale text.
QString AlarmRowCompact::ledgerSentence(const AlarmRowCompactProps &p)
{
    const AlarmRowTier tier = alarmRowTier(p);
    QStringList parts{p.title, tier == AlarmRowTier::notice    ? QStringLiteral("notice")
                               : tier == AlarmRowTier::warning ? QStringLiteral("warning")
                                                               : QStringLiteral("critical")};
    if (!valueRow(p)) {
        if (p.summary && !p.summary->isEmpty())
            parts << *p.summary;
        parts << p.timeText + QStringLiteral(" ago");
    } else {
        // Without a limit the value stands alone, so no direction word is left without something
        // to compare to.
        const QString reading = present(p.limitText) ? compare(*p.valueText, *p.limitText,
                                                               p.direction.value_or(BreachDirection::above))
                                                     : *p.valueText;
        parts << reading + QStringLiteral(", ") + p.timeText + QStringLiteral(" ago");
        if (p.staleText)
            parts << *p.staleText;
    }
    parts << (p.acknowledged ? QStringLiteral("acknowledged") : QStringLiteral("unacknowledged"));
    if (p.acknowledged && p.ackAttribution)
        parts << *p.ackAttribution;
    for (const AlarmRowStatus &s : p.statuses)
        parts << s.text;
    return parts.join(QStringLiteral(", "));
}

// The order is a contract with refresh(): a summary, if there is one, comes first, and the
// statuses come last, one fact per status. The value itself is missing here because the ledger
// draws it beside the title. A reading above "10 bar" that nobody can acknowledge, with one
// status, gives "above 10 bar", "unacknowledged", then the status text.
QStringList AlarmRowCompact::ledgerFacts(const AlarmRowCompactProps &p)
{
    QStringList facts;
    if (valueRow(p) && present(p.limitText)) {
        const BreachDirection d = p.direction.value_or(BreachDirection::above);
        facts << (d == BreachDirection::at ? QStringLiteral("at limit")
                                           : BreachDirectionWords::word(d) + u' ' + *p.limitText);
    }
    if (valueRow(p) && p.staleText)
        facts << *p.staleText;
    if (!valueRow(p) && p.summary && !p.summary->isEmpty())
        facts << *p.summary;
    if (p.acknowledged && p.ackAttribution)
        facts << *p.ackAttribution;
    // Written out just when offersAck() is false for an open alarm; otherwise the "Ack" button
    // already shows that it is open.
    if (!p.acknowledged && !p.onAcknowledge)
        facts << QStringLiteral("unacknowledged");
    // An empty status text still takes its place, because refresh() finds a status's icon by
    // counting back from the end of this list.
    for (const AlarmRowStatus &s : p.statuses)
        facts << s.text;
    return facts;
}

// Members initialise in the header's declaration order, so m_text has to stay declared above the
// texts that take it as parent. Being its children, those texts are placed in m_text's
// coordinates, while the glyph, sparkline, pill, state time and button are placed in the row's.
// The severity, pill text and sparkline data given here are placeholders until refresh() runs.
AlarmRowCompact::AlarmRowCompact(AlarmRowCompactProps props, QWidget *parent)
    : SolvaneControl(parent), m_props(std::move(props)),
      m_glyph(new SafetyGlyph(SafetySeverity::critical, true, kGlyph, this)), m_text(new QWidget(this)),
      m_title(new CardText(QStringLiteral("alarm-row-title"), m_text)),
      m_line(new CardText(QStringLiteral("alarm-row-line"), m_text)),
      m_time(new CardText(QStringLiteral("alarm-row-time"), m_text)),
      m_ack(new CardText(QStringLiteral("alarm-row-ack-attribution"), m_text)),
      m_facts(new CardWrap(QStringLiteral("alarm-row-facts"), m_text, 6, 2, false)),
      m_spark(new BreachSparkline({}, this)), m_pill(new StatusPill(QString(), QColor(), this)),
      m_stateTime(new CardText(QStringLiteral("alarm-row-state-time"), this)),
      m_ackButton(new CardButton(QStringLiteral("alarm-row-ack"), this))
{
    setObjectName(QStringLiteral("alarm-row-compact"));
    // Makes Qt repaint when the pointer enters or leaves, which the hover tint in paintEvent()
    // depends on.
    setAttribute(Qt::WA_Hover);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    m_glyph->setObjectName(QStringLiteral("alarm-row-glyph"));
    // The severity is already in the spoken sentence, so the glyph, and the pill below, would only
    // repeat it.
    hideFromAccessibility(m_glyph);
    m_text->setObjectName(QStringLiteral("alarm-row-text"));
    setAccessibleRole(m_text, QAccessible::StaticText);
    m_spark->setObjectName(QStringLiteral("alarm-row-sparkline"));
    m_pill->setObjectName(QStringLiteral("alarm-row-pill"));
    hideFromAccessibility(m_pill);
    m_title->setToolTipWhenCut(true);
    for (CardText *text : {m_title, m_line, m_time, m_ack, m_stateTime})
        text->setGround(ground());
    // Comes last because it touches the children created above and lays them out.
    refresh();
}

// Replaces the props whole and rebuilds without comparing them to the old ones, so even an equal
// set costs a new row of facts and new measurements.
void AlarmRowCompact::setProps(AlarmRowCompactProps props)
{
    m_props = std::move(props);
    refresh();
}

void AlarmRowCompact::appearanceChanged()
{
    // The children hold colours and text styles handed to them by refresh(), so a theme change has
    // to push them again.
    refresh();
    SolvaneControl::appearanceChanged();
}

// The lambda reads the hover state and palette when it is called, not when it is made. It captures
// a bare `this`, so it must not outlive the row; the texts given it here are the row's own
// descendants.
std::function<QColor()> AlarmRowCompact::ground() const
{
    // The row's fill under its texts; under the pointer's ink it is not one colour.
    return [this] {
        // An invalid colour means that no single colour lies underneath. The condition has to
        // match the one that draws the tint in paintEvent().
        return isActivatable() && (isHovered() || isPressed()) ? QColor() : colors().surfaceVariant;
    };
}

bool AlarmRowCompact::highContrast() const
{
    return hasFlatEffects(effects());
}

// Shared by the layout, the stacking rule and the painting, so the content starts clear of the
// stripe as drawn.
double AlarmRowCompact::stripeWidth() const
{
    return elevation().emphasisBorderWidth;
}

// If the stripe were 4 and the inset 12, a row of 448 would leave exactly 420 and stay side by
// side, while 447 would stack.
bool AlarmRowCompact::ledgerStateStackedAt(double width) const
{
    return width - stripeWidth() - 2 * spacing().md < kLedgerSideBySide;
}

// Brings the children in line with m_props and the current appearance. It can run any number of
// times and may switch layout or row kind between runs, so what one branch shows must be hidden or
// reset for the other.
void AlarmRowCompact::refresh()
{
    const auto &c = colors();
    const auto &t = typography();
    const auto &s = spacing();
    const AlarmRowCompactProps &p = m_props;
    const bool ledger = p.layout == AlarmRowLayout::ledger;
    const AlarmRowTier tier = alarmRowTier(p);
    const TierColors tone = tierColors(tier, c);
    const TextStyle figure = t.bodyFigure; // 15 px semibold tabular
    // A reading that no longer arrives is not drawn as a live one.
    const QColor valueColor = valueRow(p) && p.staleText ? c.inactive : tone.text;

    // Heights measured for the previous texts or styles no longer hold.
    m_heights.clear();
    setOnActivate(p.onTap);
    setRingRadius(elevation().radiusRow);
    setAccessibleRole(this, p.onTap ? QAccessible::Button : QAccessible::Grouping);

    // Glyph: always in the ledger, on request in the cascade.
    m_glyph->setVisible(ledger || p.showGlyph);
    m_glyph->setSeverity(tone.glyph);
    // An acknowledged warning or alarm gets the unfilled glyph; a notice stays filled either way.
    m_glyph->setFilled(tier == AlarmRowTier::notice || !p.acknowledged);
    m_glyph->setColor(tone.text);

    const QString sentence = ledger ? ledgerSentence(p) : semanticSentence(p);
    // The text block speaks for the row; a tappable row says it itself.
    setSpokenLabel(m_text, sentence, false);
    setSpokenLabel(this, p.onTap ? sentence : QString(), false);

    // Hidden up front so that each branch shows just what it uses, and a line from earlier props
    // cannot linger.
    m_line->hide();
    m_time->hide();
    m_ack->hide();
    m_facts->setVisible(ledger);
    // Runs before the new facts are made, so it meets those of the previous refresh. Direct
    // children suffice, since whatever sits inside a fact goes with it.
    for (QWidget *w : m_facts->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        discardLater(w);

    if (!ledger) {
        m_title->setText(p.title, t.title, c.textPrimary, 1);
        if (!valueRow(p)) {
            const QString summary = p.summary.value_or(QString());
            m_line->setVisible(!summary.isEmpty());
            m_line->setText(summary, t.body, c.textSecondary, 2);
            m_time->show();
            m_time->setText(p.timeText, t.caption, c.textSecondary, 1);
        } else {
            m_line->show();
            const BreachDirection d = p.direction.value_or(BreachDirection::above);
            // Builds runs such as "12.4 bar ▲ 10 bar · 5 min", or "10 bar · at limit · 5 min" at
            // the limit, with the figure in the tier or stale colour and the rest in the secondary
            // one.
            std::vector<StyledRun> spans;
            if (d == BreachDirection::at) {
                spans = {{*p.valueText + QStringLiteral(" \u00b7 "), figure, valueColor},
                         {QStringLiteral("at limit \u00b7 ") + p.timeText, t.body, c.textSecondary}};
            } else {
                spans = {{*p.valueText + u' ' + arrowOf(d) + u' ', figure, valueColor},
                         {p.limitText.value_or(QString()) + QStringLiteral(" \u00b7 ") + p.timeText, t.body,
                          c.textSecondary}};
            }
            if (p.staleText)
                spans.push_back({QStringLiteral(" \u00b7 ") + *p.staleText, t.body, c.textSecondary});
            m_line->setSpans(std::move(spans), 1);
        }
        // What answered the alarm: who acknowledged it, a shelve, a mute.
        QStringList answered;
        if (p.acknowledged && p.ackAttribution)
            answered << *p.ackAttribution;
        for (const AlarmRowStatus &s : p.statuses)
            answered << s.text;
        if (!answered.isEmpty()) {
            m_ack->show();
            m_ack->setText(answered.join(SolvaneFormats::separator()), t.caption, c.textSecondary, 1);
        }
    } else {
        std::vector<StyledRun> head{{p.title, t.title, c.textPrimary}};
        if (valueRow(p))
            head.push_back({u' ' + *p.valueText, figure, valueColor});
        m_title->setSpans(std::move(head), 2);
        // Facts: every one but the last followed by a dot.
        const QStringList facts = ledgerFacts(p);
        // Index of the first status among the facts: with four facts and two statuses it is 2, so
        // facts[2] belongs to statuses[0]. This holds because ledgerFacts() puts the statuses
        // last.
        const int statusStart = int(facts.size()) - int(p.statuses.size());
        // The dot is part of the fact before it, so when the facts wrap it ends a line and does
        // not start the next.
        const QString dot = QStringLiteral("\u2002\u00b7");
        for (int i = 0; i < facts.size(); ++i) {
            const bool last = i == facts.size() - 1;
            std::vector<StyledRun> spans{{facts[i], t.caption, c.textSecondary}};
            if (!last)
                spans.push_back({dot, t.caption, c.textTertiary});
            // The index test keeps a later fact with the same text as the summary from being given
            // two lines.
            const bool isSummary = !valueRow(p) && p.summary && facts[i] == *p.summary && i == 0;
            if (i >= statusStart && p.statuses[std::size_t(i - statusStart)].icon) {
                auto *item = new IconCaption(QStringLiteral("alarm-row-fact"), m_facts);
                item->setContent(p.statuses[std::size_t(i - statusStart)].icon, 14, c.textSecondary, 4,
                                 std::move(spans));
                item->show();
            } else {
                auto *item = new CardText(QStringLiteral("alarm-row-fact"), m_facts);
                item->setGround(ground());
                item->setSpans(std::move(spans), isSummary ? 2 : 1);
                item->show();
            }
        }
        // With no facts the block is hidden, and arrange() then leaves out its gap as well.
        m_facts->setVisible(!facts.isEmpty());
    }

    // Sparkline: cascade only, with more than one value and a limit (its width rule is in arrange).
    const bool spark = !ledger && p.series && p.series->size() > 1 && p.limit;
    // Kept apart from the widget's visibility, which arrange() changes with the width. Without
    // this flag a sparkline hidden in a narrow row could not be told from one that has no data.
    m_sparkWanted = spark;
    m_spark->setVisible(spark);
    if (spark)
        m_spark->setProps(BreachSparklineProps{*p.series, *p.limit, tone.text, p.breachIndex, kSparkHeight,
                                               std::nullopt, std::nullopt});

    m_pill->setVisible(ledger);
    m_stateTime->setVisible(ledger);
    if (ledger) {
        m_pill->setText(tierPillWord(tier));
        m_pill->setColor(tone.color);
        m_pill->setEmphasis(StatusEmphasis::calm);
        m_pill->setSurface(c.surfaceVariant);
        m_stateTime->setText(p.timeText, t.caption, c.textSecondary, 1);
    }

    // Has to be set before arrange(), which reserves room for the button according to isHidden().
    m_ackButton->setVisible(offersAck());
    if (offersAck()) {
        m_ackButton->setContent(QStringLiteral("Ack"), ledger ? t.label.withWeight(600) : t.label);
        m_ackButton->setLook(CardButtonLook{tone.text, QColor(), QColor(), 1, elevation().radiusControl});
        m_ackButton->setMetrics(QSizeF(s.controlHeight, s.controlHeight), 4);
        m_ackButton->setSpokenLabel(QStringLiteral("Acknowledge"));
        m_ackButton->setHint(QStringLiteral("Acknowledge"));
        m_ackButton->setOnPressed(p.onAcknowledge);
        m_ackButton->setBusy(p.acknowledgeBusy);
        m_ackButton->setOff(p.actionsOff);
    }
    // New texts do not cause a resize, so the children are placed again at the present width; the
    // handler ignores its event, which makes null fine. updateGeometry() then has the parent
    // layout ask for the height anew, and update() repaints the stripe and fill.
    resizeEvent(nullptr);
    updateGeometry();
    update();
}

// Returns the height the row needs at width W and, with apply, also places the children. Both uses
// share one calculation, so the reported height fits the placement. For a cascade 560 wide with
// stripe 4, inset 12, glyph, sparkline and a button 48 wide, the inner width is 532 and the text
// gets 532 - 28 - 104 - 56 = 344.
double AlarmRowCompact::arrange(double W, bool apply)
{
    const AlarmRowCompactProps &p = m_props;
    const bool ledger = p.layout == AlarmRowLayout::ledger;
    const double stripe = stripeWidth();
    const double inset = spacing().md;
    const double left = stripe + inset;
    const double right = W - inset;
    // A row narrower than its stripe and insets would otherwise yield a negative width.
    const double innerW = std::max(0.0, right - left);

    // Fixed parts at both ends, measured first.
    double lead = m_glyph->isHidden() ? 0 : kGlyph + 8;
    double trail = 0;
    const QSize ackSize = m_ackButton->isHidden() ? QSize() : m_ackButton->sizeHint();
    if (!m_ackButton->isHidden())
        trail += 8 + ackSize.width();
    // Asks the flag, not the widget, because visibility may still reflect an earlier width.
    const bool spark = !ledger && m_sparkWanted && W >= kWide;
    if (spark)
        trail += 8 + kSparkWidth;
    bool stacked = false;
    QSizeF state;
    if (ledger) {
        stacked = ledgerStateStackedAt(W);
        const QSize pill = m_pill->sizeHint();
        const double timeW = m_stateTime->naturalWidth();
        // Measured one pixel wider than the natural width, the same width the label is given when
        // placed below.
        const double timeH = m_stateTime->heightAt(timeW + 1);
        // A pill of 60 by 20 and a time of 40 by 16 take 60 by 40 stacked, or 108 by 20 side by
        // side.
        state = stacked ? QSizeF(std::max<double>(pill.width(), timeW), pill.height() + 4 + timeH)
                        : QSizeF(pill.width() + 8 + timeW, std::max<double>(pill.height(), timeH));
        trail += 8 + state.width();
    }
    const double textW = std::max(0.0, innerW - lead - trail);

    // The text block.
    double y = 0;
    // Stacks one widget below the last, in m_text's coordinates. A hidden widget adds neither its
    // height nor its gap.
    auto put = [&](QWidget *w, double gap, double h, double width) {
        if (w->isHidden())
            return;
        y += gap;
        if (apply)
            w->setGeometry(QRectF(0, y, width, h).toAlignedRect());
        y += h;
    };
    put(m_title, 0, m_title->heightAt(textW), textW);
    if (!ledger) {
        put(m_line, 2, m_line->heightAt(textW), textW);
        // The time sits tight under a summary and takes the gap itself when there is none.
        put(m_time, m_line->isHidden() ? 2 : 0, m_time->heightAt(textW), textW);
        put(m_ack, 2, m_ack->heightAt(textW), textW);
    } else {
        put(m_facts, 2, m_facts->heightForWidth(int(textW)), textW);
    }
    const double textH = y;

    // Ledger rows keep the minimum tap height even without a tap action; cascade rows need it when
    // tappable.
    const double minH = ledger || p.onTap ? spacing().minTapTarget : 0;
    // In the cascade `state` is still a default QSizeF, whose height is -1, so it cannot win here.
    const double contentH = std::max({textH, m_glyph->isHidden() ? 0.0 : kGlyph,
                                      ackSize.isValid() ? double(ackSize.height()) : 0.0,
                                      spark ? kSparkHeight : 0.0, state.height()});
    const double H = std::max(minH, contentH + 2 * spacing().sm);
    // heightForWidth() is const and relies on this return coming before any child is changed.
    if (!apply)
        return H;

    m_spark->setVisible(spark);
    const double mid = H / 2;
    // From here x moves left to right through glyph, text, sparkline, state and button. Widths and
    // gaps must match those summed in `lead` and `trail`, or the button misses the right inset.
    double x = left;
    if (!m_glyph->isHidden()) {
        // toAlignedRect() rounds outward to whole pixels, so a fractional position does not shave
        // the edge of a child.
        m_glyph->setGeometry(QRectF(x, mid - kGlyph / 2, kGlyph, kGlyph).toAlignedRect());
        x += kGlyph + 8;
    }
    m_text->setGeometry(QRectF(x, mid - textH / 2, textW, textH).toAlignedRect());
    x += textW;
    if (spark) {
        x += 8;
        m_spark->setGeometry(QRectF(x, mid - kSparkHeight / 2, kSparkWidth, kSparkHeight).toAlignedRect());
        x += kSparkWidth;
    }
    if (ledger) {
        x += 8;
        const QSize pill = m_pill->sizeHint();
        const double timeW = m_stateTime->naturalWidth() + 1;
        const double timeH = m_stateTime->heightAt(timeW);
        const double top = mid - state.height() / 2;
        // Stacked, the pill and the time share the right edge of the state block, whichever is
        // wider.
        if (stacked) {
            m_pill->setGeometry(
                QRectF(x + state.width() - pill.width(), top, pill.width(), pill.height()).toAlignedRect());
            m_stateTime->setGeometry(
                QRectF(x + state.width() - timeW, top + pill.height() + 4, timeW, timeH).toAlignedRect());
        } else {
            m_pill->setGeometry(
                QRectF(x, mid - pill.height() / 2.0, pill.width(), pill.height()).toAlignedRect());
            m_stateTime->setGeometry(
                QRectF(x + pill.width() + 8, mid - timeH / 2, timeW, timeH).toAlignedRect());
        }
        x += state.width();
    }
    if (!m_ackButton->isHidden()) {
        x += 8;
        m_ackButton->setGeometry(
            QRectF(x, mid - ackSize.height() / 2.0, ackSize.width(), ackSize.height()).toAlignedRect());
    }
    return H;
}

// Remembers up to four widths and drops the oldest: after 560, 480, 400 and 320, asking for 640
// forgets 560. Anything new that affects the height must go through refresh(), or old heights are
// returned.
int AlarmRowCompact::heightForWidth(int width) const
{
    // A layout asks for the same widths again and again; what a row measures
    // changes only with a refresh (props, appearance, text scale).
    const double scale = TextScale::of(this);
    if (scale != m_heightsScale) {
        m_heights.clear();
        m_heightsScale = scale;
    }
    for (const auto &[w, h] : m_heights)
        if (w == width)
            return h;
    // Rounded up so a fractional height does not lose its last pixel. The cast is acceptable
    // because arrange() places nothing when apply is false.
    const int h = int(std::ceil(const_cast<AlarmRowCompact *>(this)->arrange(width, false)));
    if (m_heights.size() == 4)
        m_heights.erase(m_heights.begin());
    m_heights.emplace_back(width, h);
    return h;
}

QSize AlarmRowCompact::sizeHint() const
{
    return QSize(560, heightForWidth(560));
}

QSize AlarmRowCompact::minimumSizeHint() const
{
    // Lets a layout squeeze the row to any width; arrange() clamps the text width at zero.
    return QSize(0, 0);
}

void AlarmRowCompact::resizeEvent(QResizeEvent *)
{
    arrange(width(), true);
}

void AlarmRowCompact::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto &c = colors();
    const double radius = elevation().radiusRow;
    const QRectF box(rect());
    // Each layer filled in the rounded shape itself: the same coverage as
    // clipping to it, without building a clip on every paint. Between the
    // rounded ends the shape covers whole pixels, so there a plain rectangle
    // does; the shape is traced only at the ends.
    const double end = std::min(std::ceil(radius), box.width() / 2);
    // Each end traced from a short rounded box with the row's own corners: the
    // same curves where they matter, and no long edges to walk.
    const double endBox = std::min(box.width(), 2 * end + 2);
    // With a width of 560 and a radius of 12, `end` is 12 and the box 26 wide. Its left corners
    // finish at 12 and its right ones begin at 14, so the part used holds just the row's own
    // corners.
    QPainterPath leftEnd;
    leftEnd.addRoundedRect(QRectF(0, 0, endBox, box.height()), radius, radius);
    QPainterPath rightEnd;
    rightEnd.addRoundedRect(QRectF(box.width() - endBox, 0, endBox, box.height()), radius, radius);
    const auto fillShape = [&](const QRectF &part, const QColor &color) {
        // fillLayer() passes parts of zero or negative width when a layer does not reach an end,
        // and they are dropped here.
        if (part.isEmpty())
            return;
        p.save();
        p.setClipRect(part);
        p.fillPath(part.left() < box.width() / 2 ? leftEnd : rightEnd, color);
        p.restore();
    };
    // Splits a layer into left end, middle and right end. At width 560 and radius 12, a full layer
    // becomes 0 to 12, 12 to 548 and 548 to 560. A stripe of 4 fills 0 to 4 through the left
    // shape; its middle would run from 12 to 4 and its right part from 548 to 4, so neither is
    // drawn.
    const auto fillLayer = [&](double from, double to, const QColor &color) {
        const double middleFrom = std::max(from, end);
        const double middleTo = std::min(to, box.width() - end);
        fillShape(QRectF(from, 0, std::min(to, end) - from, box.height()), color);
        if (middleTo > middleFrom)
            p.fillRect(QRectF(middleFrom, 0, middleTo - middleFrom, box.height()), color);
        const double rightFrom = std::max(from, box.width() - end);
        fillShape(QRectF(rightFrom, 0, to - rightFrom, box.height()), color);
    };
    // The order matters: the stripe covers the base fill, and the translucent tint then lies over
    // both.
    fillLayer(0, box.width(), c.surfaceVariant);
    fillLayer(0, std::min(stripeWidth(), box.width()), tierColors(alarmRowTier(m_props), c).color);
    if (isActivatable() && (isHovered() || isPressed()))
        fillLayer(0, box.width(), withAlpha(c.textPrimary, isPressed() ? 0.08 : 0.04));
    // High contrast draws no glow and no fill: the ledger row gets an outline instead.
    if (m_props.layout == AlarmRowLayout::ledger && highContrast()) {
        const double b = elevation().borderWidth;
        paintRoundedBox(p, box, radius, QColor(), c.hairline, b);
    }
}

} // namespace vo

#include "moc_alarm_row_compact.cpp"
