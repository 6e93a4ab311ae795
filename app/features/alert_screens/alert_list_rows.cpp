/*
 * Turns an alert or a threshold breach into the content of its card, and keeps a widget in step
 * with it. Pure functions settle the rights, texts and samples; the widgets add the callbacks. In
 * AlertRow, set() stores the inputs, watchEvidence() moves the evidence subscription to the
 * alert's panel, and refresh() builds the props and hands them to the card. Evidence that arrives
 * later enters at refresh() again. Each refresh ends in changed(), which drops the cached heights,
 * since new content may need another height. BreachRowTile takes its reading from the record it is
 * given and subscribes to nothing.
 */
#include "app/features/alert_screens/alert_list_rows.h"

#include "app/core/error/app_exception.h"
#include "app/features/alert_screens/alarm_mute_sheet.h"
#include "app/features/alert_screens/focus_evidence.h"
#include "app/features/alert_screens/shelve_sheet.h"
#include "app/features/alerts/alert_mute_source.h"
#include "app/features/alerts/alert_stamps.h"
#include "app/features/alerts/alert_timeline.h"
#include "app/features/overview/drill_location.h"
#include "lib/async/spawn.h"
#include "lib/reactive/reactive.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <cmath>

namespace vo::alert_screens {

using alerts::Alert;

namespace {

// The cast is unchecked: a severity added to one enum must get the same place in the other, or
// cards take the wrong one without an error.
vo::AlertSeverity cardSeverity(alerts::AlertSeverity s)
{
    return vo::AlertSeverity(int(s)); // the same values in the same order
}

// NaN is unequal to itself under ==, so two NaN need the second test to count as the same. There
// is no tolerance: 79.999 and 80 differ.
bool sameValue(double a, double b)
{
    return a == b || (std::isnan(a) && std::isnan(b));
}

} // namespace

AlertRowRights alertRowRights(const Alert &alert, bool focus, bool canManage, bool muted)
{
    // Firing here means no more than not acknowledged. A shelved alert can still be firing, and
    // then both shelve and unshelve may be granted.
    const bool firing = !alert.acknowledged;
    AlertRowRights r;
    r.acknowledge = firing && alert.goAlertId.has_value();
    r.shelve = firing && !alert.labels.empty() && canManage;
    r.unshelve = alert.isShelved() && canManage;
    // Mute and unmute exclude each other, because both hang on the same flag.
    r.mute = firing && alerts::canMuteForMe(alert) && !muted;
    r.unmute = muted;
    // refresh() dereferences dashboardUid on the strength of this right, so it must not be granted
    // without a uid.
    r.open = alert.dashboardUid.has_value();
    r.openPanel = focus && r.open;
    return r;
}

std::vector<double> lastSamples(const std::vector<double> &samples, std::size_t count)
{
    // The size test also keeps end() - count from running before begin(). With 75 samples and a
    // count of 60, the result is samples 15 to 74.
    if (samples.size() <= count)
        return samples;
    return std::vector<double>(samples.end() - std::ptrdiff_t(count), samples.end());
}

// The index counts from the start of the vector passed in, so pass the same trimmed samples that
// are drawn, not the whole reading.
std::optional<int> crossingIndexOf(const std::vector<double> &samples, const overview::BreachInfo &limit)
{
    return overview::breachIndexFor(samples, limit);
}

AlertCardProps alertRowProps(const Alert &alert, bool focus, bool blooms, AlertEntrance entrance,
                             const AlertRowContext &context, const AlertEvidence *evidence)
{
    AlertCardProps p;
    p.severity = cardSeverity(alert.severity);
    // Shelved and muted are not lifecycles of their own; they reach the card as the texts set at
    // the end.
    p.lifecycle = alert.acknowledged ? AlertLifecycle::acknowledged : AlertLifecycle::firing;
    p.title = alert.alertname;
    p.summary = alert.summary;
    p.variant = focus ? AlertCardVariant::focus : AlertCardVariant::row;
    p.bloom = blooms;
    p.entrance = entrance;
    p.acknowledgeBusy = context.acknowledging.contains(alert.fingerprint);
    p.actionsOff = context.actionsOff;

    // Evidence can be null, or can lack a breach. The card then keeps its default value, limit and
    // series, and the rest of it is still filled in.
    if (evidence && evidence->breach) {
        const overview::PanelReading &reading = evidence->reading;
        const overview::BreachInfo &limit = *evidence->breach;
        p.valueText = overview::ReadingComparison::comparedValueText(reading, limit.limit);
        p.limitText = overview::ReadingComparison::comparedLimitText(reading, limit.limit);
        // Equality is tested first; otherwise the side follows the kind of limit. A reading of 80
        // on a limit of 80 is "at", 85 on an upper limit of 80 is "above", and 15 on a lower limit
        // of 20 is "below".
        p.direction = sameValue(reading.value, limit.limit) ? BreachDirection::at
                      : limit.isUpper                       ? BreachDirection::above
                                                            : BreachDirection::below;
        if (focus) {
            p.comparisonWord =
                limit.isUpper ? QStringLiteral("above alarm limit") : QStringLiteral("below alarm limit");
            // Without focus evidence the card keeps its value and limit texts but gets no series.
            if (const auto f = focusEvidenceFor(*evidence, context.now, context.zone)) {
                p.series = f->values;
                p.limit = f->limit;
                p.breachIndex = f->crossingIndex;
                p.evidenceWindowText = f->windowCaption;
                p.evidenceLimitText = f->limitLine;
            }
        } else {
            // The crossing is looked up in the trimmed samples, so it matches the drawn series,
            // and before the move, which leaves the vector without its content.
            std::vector<double> samples = lastSamples(reading.samples);
            p.breachIndex = crossingIndexOf(samples, limit);
            p.series = std::move(samples);
            p.limit = limit.limit;
        }
    }
    // Outside the breach block on purpose of order: a focus card names its panel and dashboard
    // even when the evidence holds no breach.
    if (focus && evidence) {
        const bool panel = !evidence->panelTitle.isEmpty();
        // The separator appears only between two present parts, so a lone panel or dashboard title
        // stands without one.
        if (panel && evidence->dashboardTitle)
            p.evidenceSource = evidence->panelTitle + SolvaneFormats::separator() + *evidence->dashboardTitle;
        else if (panel)
            p.evidenceSource = evidence->panelTitle;
        else if (evidence->dashboardTitle)
            p.evidenceSource = evidence->dashboardTitle;
    }

    // An unknown start time is left out on the focus card only; a plain row still gets its time
    // text.
    if (!(focus && !alerts::isKnownTime(alert.startsAt)))
        p.startedText = SolvaneFormats::timePair(alert.startsAt, context.now, context.zone);
    if (alert.acknowledged)
        p.ackAttribution = alerts::ackStamp(alert.ackAt, alert.ackBy, context.viewerEmail, context.zone, context.people);
    // The dereference relies on isShelved() being true only while shelvedUntil is set.
    if (alert.isShelved())
        p.shelvedText =
            alerts::shelvedStamp(*alert.shelvedUntil, alert.shelvedBy, context.viewerEmail, context.zone, context.people);
    if (alerts::isMutedForMe(alert, context.muteKeys))
        p.mutedText = alerts::mutedForMeText(alerts::mutedUntil(alert, context.muteEnds), context.now, context.zone);
    return p;
}

BreachRowContent breachTileContentFor(const BreachRecord &breach)
{
    BreachRowContent c;
    // A missing panel and an empty title end the same way, as "Equipment".
    const QString title = breach.panel ? breach.panel->title : QString();
    c.title = title.isEmpty() ? QStringLiteral("Equipment") : title;
    c.warning = !breach.critical;
    const overview::PanelReading *reading = breach.reading.get();
    // Without a reading the row still shows its title and its warning state; value, limit and
    // series stay empty.
    if (!reading) {
        c.valueText = QString();
        return c;
    }
    // There may be no boundary. The value is then worded without a limit, and the series carries
    // neither limit nor breach index.
    const std::optional<overview::BreachInfo> boundary = overview::boundaryInfoFor(*reading);
    c.valueText = overview::ReadingComparison::comparedValueText(
        *reading, boundary ? std::optional<double>(boundary->limit) : std::nullopt);
    c.direction = overview::ReadingComparison::breachDirection(*reading, boundary);
    c.series = lastSamples(reading->samples);
    if (boundary) {
        c.limitText = overview::ReadingComparison::comparedLimitText(*reading, boundary->limit);
        c.limit = boundary->limit;
        c.breachIndex = crossingIndexOf(c.series, *boundary);
    }
    return c;
}

QString alertDrillLocation(const QString &dashboardUid, std::optional<qint64> panelId)
{
    // The uid comes from the alert's annotations: one encoded path segment.
    return overview::dashboardDrillLocation(dashboardUid, panelId);
}

QString newCriticalChipText(int count)
{
    // Just 1 is singular, so 0 would read "0 new criticals".
    return count == 1 ? QStringLiteral("1 new critical")
                      : QString::number(count) + QStringLiteral(" new criticals");
}

QString newCriticalChipSpokenLabel(int count)
{
    // Here "critical" stays as it is and the noun takes the plural: 3 gives "3 new critical alerts
    // — show at top".
    return QString::number(count) + QStringLiteral(" new critical ") +
           (count == 1 ? QStringLiteral("alert") : QStringLiteral("alerts")) +
           QStringLiteral(" — show at top");
}

QString arrivalBannerText(const std::optional<Alert> &alert, const QTimeZone &zone)
{
    // The banner can be up before the list holds the alert it names, so the text has to work
    // without one.
    if (!alert)
        return QStringLiteral("Opened from alert");
    return QStringLiteral("Opened from alert · ") + alert->alertname + SolvaneFormats::separator() +
           SolvaneFormats::clockTime(alert->startsAt, zone);
}

// ---- the alert row

AlertRow::AlertRow(reactive::Container &container, AlertRowHandlers handlers, QWidget *parent)
    : QWidget(parent), m_container(container), m_handlers(std::move(handlers))
{
    // As tall as the card is at the width given, never capped at its height
    // at a preferred width: a focus card that gains its evidence link grows.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// The gap is part of the row's own height and depends on m_focus, so a change of focus must also
// drop the cached heights.
int AlertRow::gap() const
{
    const VorantisSpacing &s = voSpacing(this);
    return int(m_focus ? s.lg : s.sm);
}

int AlertRow::heightForWidth(int width) const
{
    // A width of -1 marks an unused slot.
    for (const auto &[w, h] : m_heights)
        if (w == width)
            return h;
    const int h = (m_card ? heightAtWidth(m_card, width) : 0) + gap();
    // The slots are filled in turn, so the older result goes: after 400 and 380, asking for 360
    // replaces the height for 400.
    m_heights[m_nextHeight] = {width, h};
    m_nextHeight = (m_nextHeight + 1) % m_heights.size();
    return h;
}

QSize AlertRow::sizeHint() const
{
    // Before the first set() there is no card, and the row is just its gap high.
    const int w = m_card ? m_card->sizeHint().width() : 0;
    return QSize(w, heightForWidth(w));
}

bool AlertRow::event(QEvent *e)
{
    // The card's content changed (Qt tells a parent without a layout by a
    // layout request), or it changed while hidden and told nobody.
    if (e->type() == QEvent::LayoutRequest || e->type() == QEvent::Show)
        changed();
    return QWidget::event(e);
}

void AlertRow::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    // The card gets all but the gap below it. The clamp keeps its height from going negative while
    // the row is lower than the gap.
    if (m_card)
        m_card->setGeometry(0, 0, width(), std::max(0, height() - gap()));
}

void AlertRow::changed()
{
    // The heights go first, because updateGeometry() leads the parent to ask for them again.
    m_heights.fill({-1, 0});
    updateGeometry();
    // If the row keeps its size no resize event follows, so the card is placed here as well.
    if (m_card)
        m_card->setGeometry(0, 0, width(), std::max(0, height() - gap()));
}

AlertRow::~AlertRow()
{
    // The watch is held by a QPointer, so it may be null here, either never made or already
    // deleted.
    if (m_evidenceWatch)
        m_evidenceWatch->close();
}

void AlertRow::set(const Alert &alert, bool focus, bool blooms, AlertEntrance entrance,
                   const AlertRowContext &context)
{
    // Every rebuild comes at a later instant. A row shows the time only as
    // its age ("3m ago"), so it is laid out again when that text changes;
    // the focus card's evidence window follows the instant itself.
    const QString age =
        SolvaneFormats::relativeAgo(SolvaneFormats::Duration(alert.startsAt.msecsTo(context.now)));
    // m_hasInputs keeps a first call from being taken for a repeat of the default values.
    if (m_hasInputs && alert == m_alert && focus == m_focus && blooms == m_blooms && entrance == m_entrance) {
        AlertRowContext sameInstant = context;
        // Putting the old instant back takes the time out of the comparison. While the age still
        // reads "3m ago" the row is left alone; once it reads "4m ago" it is redone.
        if (!focus && age == m_age)
            sameInstant.now = m_context.now;
        if (sameInstant == m_context)
            return;
    }
    m_age = age;
    m_alert = alert;
    m_focus = focus;
    m_blooms = blooms;
    m_entrance = entrance;
    m_context = context;
    m_hasInputs = true;
    // The evidence is settled before refresh(), which would otherwise draw the new alert with the
    // old panel's readings.
    watchEvidence();
    refresh();
}

void AlertRow::watchEvidence()
{
    std::optional<AlertEvidenceKey> key;
    // All three parts are needed to name a panel. If one is missing the key stays empty, and the
    // row goes without evidence or subscription.
    if (m_context.siteSlug && m_alert.dashboardUid && m_alert.panelId)
        key = AlertEvidenceKey{*m_context.siteSlug, *m_alert.dashboardUid, *m_alert.panelId};
    if (key == m_evidenceKey)
        return;
    m_evidenceKey = key;
    if (m_evidenceWatch) {
        m_evidenceWatch->close();
        m_evidenceWatch->deleteLater();
    }
    // The old evidence belongs to another panel, so it goes even when no new key follows.
    m_evidence.reset();
    if (!key)
        return;
    m_evidenceWatch = reactive::listen(
        m_container, alertEvidenceProvider(*key), this,
        [this](const AlertEvidencePtr &evidence) {
            if (evidence == m_evidence)
                return;
            m_evidence = evidence;
            // Without a card the first refresh() is still to come from set(), and it will pick
            // this evidence up.
            if (m_card)
                refresh();
        },
        false);
    try {
        // Read after listening begins, so the row starts from the current value and later ones
        // arrive through the callback.
        m_evidence = m_container.read(alertEvidenceProvider(*key));
    } catch (...) {
        m_evidence.reset(); // evidence is optional: the card shows without it
    }
}

void AlertRow::refresh()
{
    const bool muted = alerts::isMutedForMe(m_alert, m_context.muteKeys);
    m_rights = alertRowRights(m_alert, m_focus, m_context.canManage, muted);
    AlertCardProps props = alertRowProps(m_alert, m_focus, m_blooms, m_entrance, m_context, m_evidence.get());
    // The callbacks can outlive the row, hence the QPointer. They hold a copy of the alert, so an
    // action applies to the alert the card was built for even if set() has since stored another.
    const QPointer<AlertRow> self(this);
    const Alert alert = m_alert;
    // The container is held by plain address and must outlive the callbacks.
    reactive::Container *container = &m_container;
    // The props are new on each refresh, so a right that was lost simply leaves its callback
    // unset.
    if (m_rights.acknowledge)
        props.onAcknowledge = [self, alert] {
            if (self && self->m_handlers.acknowledge)
                self->m_handlers.acknowledge(alert);
        };
    if (m_rights.shelve)
        props.onShelve = [self, container, alert] {
            if (self)
                async::spawn(showShelveSheet(self, *container, alert), QStringLiteral("alerts shelve"));
        };
    if (m_rights.unshelve)
        props.onUnshelve = [self, container, alert] {
            if (self)
                async::spawn(unshelveAlert(self, *container, alert), QStringLiteral("alerts unshelve"));
        };
    if (m_rights.mute)
        props.onMute = [self, container, alert] {
            if (self)
                async::spawn(showAlarmMuteSheet(self, *container, alert), QStringLiteral("alerts mute"));
        };
    if (m_rights.unmute)
        props.onUnmute = [self, container, alert] {
            if (self)
                async::spawn(unmuteAlarmForMe(self, *container, alert), QStringLiteral("alerts unmute"));
        };
    if (m_rights.open) {
        // The panel id may be empty; the uid is present because the open right requires it.
        const auto drill = [self, uid = *alert.dashboardUid, panel = alert.panelId] {
            if (self && self->m_handlers.drill)
                self->m_handlers.drill(uid, panel);
        };
        props.onTap = drill;
        if (m_rights.openPanel)
            props.onOpenPanel = drill;
    }
    // The card is made once and then updated. A child created under a visible parent stays hidden
    // until it is shown, hence show().
    if (!m_card) {
        m_card = new AlertCard(std::move(props), this);
        m_card->show();
    } else {
        m_card->setProps(std::move(props));
    }
    changed();
}

// ---- the breach row

BreachRowTile::BreachRowTile(std::function<void(qint64)> inspect, QWidget *parent)
    : QWidget(parent), m_inspect(std::move(inspect))
{
    auto *column = new QVBoxLayout(this);
    // The bottom margin is the gap to the next row.
    column->setContentsMargins(0, 0, 0, int(voSpacing(this).sm));
    column->setSpacing(0);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void BreachRowTile::set(const BreachRecord &breach)
{
    // Without a panel the id is 0. The tap reads this field when it happens, so it follows the
    // latest set().
    m_panelId = breach.panel ? breach.panel->id : 0;
    BreachRowContent content = breachTileContentFor(breach);
    const QPointer<BreachRowTile> self(this);
    content.onTap = [self] {
        if (self && self->m_inspect)
            self->m_inspect(self->m_panelId);
    };
    if (!m_row) {
        m_row = new BreachRow(std::move(content), this);
        layout()->addWidget(m_row);
    } else {
        m_row->setContent(std::move(content));
    }
}

} // namespace vo::alert_screens
