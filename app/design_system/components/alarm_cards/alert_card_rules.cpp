/*
 * Holds the card's rules as functions of their arguments alone: the words shown and spoken, the
 * controls on offer, and the curves of the two entrances. Nothing here keeps state, so the widget
 * can ask again on every frame or refresh.
 */
#include "app/design_system/components/alarm_cards/alert_card.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vo {

namespace {

double easeOutCubic(double t)
{
    const double u = 1 - t;
    // Expects t within 0..1; t = 0.5 gives 1 - 0.125 = 0.875.
    return 1 - u * u * u;
}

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
    QString s = alertSpokenSeverity(p.severity) + QStringLiteral(", ") + alertLifecycleWord(p.lifecycle) +
                QStringLiteral(": ") + p.title;
    if (p.shelvedText)
        s += QStringLiteral(", ") + *p.shelvedText;
    if (p.mutedText)
        s += QStringLiteral(", ") + *p.mutedText;
    // The reading is spoken for the focus variant alone. At the limit, the comparison word and
    // limit text are left out.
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
    AlertActionSet a;
    a.shelve = p.firing() && !p.shelved() && bool(p.onShelve);
    // Does not require firing, so a resolved alert that is still shelved can be unshelved; unmute
    // works alike.
    a.unshelve = p.shelved() && bool(p.onUnshelve);
    a.mute = p.firing() && !p.muted() && bool(p.onMute);
    a.unmute = p.muted() && bool(p.onUnmute);
    a.acknowledge = p.firing() && bool(p.onAcknowledge);
    return a;
}

AlertEruptFactors alertEruptFactors(double v)
{
    v = std::clamp(v, 0.0, 1.0);
    // At v = 0.25 the border is complete and the ramp still 0; at v = 0.625 the ramp is 0.875.
    return {std::clamp(v / 0.25, 0.0, 1.0), easeOutCubic(std::clamp((v - 0.25) / 0.75, 0.0, 1.0))};
}

double alertArrivalSwell(double v)
{
    v = std::clamp(v, 0.0, 1.0);
    // The cosine makes two cycles, shifted into 0..1 so the swell never drops below 1, while (1 -
    // v) shrinks the second peak: v = 0.5 gives 0.5 * 0.5 + 1 = 1.25.
    return (1 - v) * 0.5 * (0.5 * std::cos(4 * std::numbers::pi * v) + 0.5) + 1;
}

} // namespace vo
