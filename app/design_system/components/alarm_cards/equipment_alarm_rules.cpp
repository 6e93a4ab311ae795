/*
 * Builds the alarm card's wording and works out the numbers behind its erupt animation and split
 * layout. Both spoken labels start from one ordered list of items, which the metric variant
 * extends before joining. The layout takes two steps: the breach's width is measured from its
 * texts, then the evidence column gets a share of what remains. Nothing here touches a widget, so
 * results follow from the arguments and the text measuring.
 */
#include "app/design_system/components/alarm_cards/equipment_alarm_card.h"

#include "app/design_system/components/paint/solvane_paint.h"

#include <QEasingCurve>

#include <algorithm>
#include <cmath>

namespace vo {

// ---------------------------------------------------------------- words

QString BreachDirectionWords::word(BreachDirection direction)
{
    switch (direction) {
    case BreachDirection::above:
        return QStringLiteral("above");
    case BreachDirection::below:
        return QStringLiteral("below");
    case BreachDirection::at:
        return QStringLiteral("at");
    }
    return {};
}

QString BreachDirectionWords::sentence(BreachDirection direction, const QString &value, const QString &limit)
{
    if (direction == BreachDirection::at)
        return value + QStringLiteral(" at limit");
    return value + u' ' + word(direction) + QStringLiteral(" limit ") + limit;
}

bool isPresentText(const QString &text)
{
    return !text.isEmpty() && text != QStringLiteral("\u2014");
}

QString spokenText(const QString &text)
{
    if (text.isEmpty())
        return text;
    // Lowers everything after the first character, so "HIGH PRESSURE" becomes "High pressure", not
    // "High Pressure".
    return text.left(1).toUpper() + text.mid(1).toLower();
}

namespace {

void addItem(QStringList &items, const QString &item)
{
    if (!item.isEmpty())
        items << item;
}

QStringList labelItems(const EquipmentAlarmCardContent &c)
{
    QStringList items;
    addItem(items, c.equipmentName);
    addItem(items, spokenText(c.chipLabel));
    if (isPresentText(c.limitText)) {
        // At the limit the number is left out, since the value already equals it.
        if (c.direction == BreachDirection::at)
            addItem(items, c.valueText + QStringLiteral(" at limit"));
        else
            addItem(items, c.valueText + u' ' + BreachDirectionWords::word(c.direction) + u' ' + c.limitText);
    } else if (c.readingNote && !isPresentText(c.valueText)) {
        // The note is spoken only when both limit and value are absent; a present value wins over
        // it.
        items << *c.readingNote;
    } else {
        addItem(items, c.valueText);
    }
    if (isPresentText(c.sinceText))
        items << c.sinceText;
    if (c.staleText)
        items << *c.staleText;
    if (c.lifecycle == AlarmLifecycle::acked)
        items << (c.ackAttribution && !c.ackAttribution->isEmpty() ? *c.ackAttribution
                                                                   : QStringLiteral("acknowledged"));
    for (const SupportingMetric &m : c.supportingMetrics) {
        items << m.label + u' ' + m.value;
        if (m.inAlarm)
            items << QStringLiteral("also in alarm");
    }
    return items;
}

} // namespace

QString equipmentAlarmLabel(const EquipmentAlarmCardContent &content)
{
    return labelItems(content).join(QStringLiteral(", "));
}

QString equipmentAlarmLabelWithMetric(const EquipmentAlarmCardContent &content)
{
    QStringList items = labelItems(content);
    // An empty equipment name was never added to the list, so the metric label then goes first
    // instead of second.
    if (content.metricLabel && !content.metricLabel->isEmpty())
        items.insert(content.equipmentName.isEmpty() ? 0 : 1, *content.metricLabel);
    return items.join(QStringLiteral(", "));
}

// ---------------------------------------------------------------- choreography and widths

namespace {

double interval(double t, double from, double to)
{
    // Needs from and to to differ, as their distance is the divisor.
    return std::clamp((t - from) / (to - from), 0.0, 1.0);
}

} // namespace

EruptFactors eruptFactors(double t)
{
    // A progress that is not finite counts as finished, so the card shows its full look.
    t = std::clamp(std::isfinite(t) ? t : 1.0, 0.0, 1.0);
    static const QEasingCurve easeOut(QEasingCurve::OutCubic);
    // The stages overlap: over 700 ms the border runs from 0 to 100 ms, the fill from 100 to 400
    // and the content from 350 to 600. At t = 0.5 the border is 1, the fill about 0.995 and the
    // content still 0.
    return {std::min(1.0, 7 * t), easeOut.valueForProgress(interval(t, 1.0 / 7, 4.0 / 7)),
            interval(t, 0.5, 6.0 / 7)};
}

std::optional<double> wideEvidenceWidth(double available, double need, bool hasEvidence)
{
    constexpr double kWideFrom = 480;
    constexpr double kGutter = 16;
    constexpr double kMinEvidence = 220;
    constexpr double kMaxEvidence = 420;
    if (!std::isfinite(available) || available < kWideFrom)
        return std::nullopt;
    if (!hasEvidence)
        return need <= available ? std::optional<double>(0.0) : std::nullopt;
    const double room = available - kGutter - need;
    // Written as a negation so that a NaN need also falls back to stacking.
    if (!(room >= kMinEvidence))
        return std::nullopt;
    // The room caps the share: 600 available with a need of 340 leaves 244, less than the 252 that
    // 42 % would give, so the column is 244.
    return std::min(std::clamp(0.42 * available, kMinEvidence, kMaxEvidence), room);
}

double splitBreachNeed(const EquipmentAlarmCardContent &c, const VorantisTypography &t,
                       const VorantisSpacing &s, double scale)
{
    const double value = measureTextWidth(t.figureHero, c.valueText, scale);
    double limit = 0;
    if (isPresentText(c.limitText)) {
        if (c.direction == BreachDirection::at)
            limit = measureTextWidth(t.bodySmall, QStringLiteral("at limit"), scale);
        else
            limit = measureTextWidth(t.bodyFigure, QStringLiteral("\u25B2 "), scale) +
                    measureTextWidth(t.bodySmall, QStringLiteral("above limit "), scale) +
                    measureTextWidth(t.bodyFigure, c.limitText, scale);
    } else if (c.readingNote) {
        // Unlike the spoken label, this counts the note even beside a present value.
        limit = measureTextWidth(t.bodySmall, *c.readingNote, scale);
    }
    return value + 7 * s.xs + limit + 1;
}

} // namespace vo
