#include "app/features/alert_screens/alert_list_rows.h"

#include "app/core/error/app_exception.h"
#include "app/design_system/components/alarm_cards/section_header.h"
#include "app/design_system/components/controls/solvane_accessible.h"
#include "app/design_system/components/paint/solvane_paint.h"
#include "app/design_system/icons/icon_font.h"
#include "app/design_system/theme/painted_text.h"
#include "app/design_system/theme/text_scale.h"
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
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace vo::alert_screens {

using alerts::Alert;

namespace {

constexpr std::chrono::milliseconds kRevealDuration{200};

vo::AlertSeverity cardSeverity(alerts::AlertSeverity s)
{
    return vo::AlertSeverity(int(s)); // the same values in the same order
}

bool sameValue(double a, double b)
{
    return a == b || (std::isnan(a) && std::isnan(b));
}

} // namespace

AlertRowRights alertRowRights(const Alert &alert, bool focus, bool canManage, bool muted)
{
    const bool firing = !alert.acknowledged;
    AlertRowRights r;
    r.acknowledge = firing && alert.goAlertId.has_value();
    r.shelve = firing && !alert.labels.empty() && canManage;
    r.unshelve = alert.isShelved() && canManage;
    r.mute = firing && alerts::canMuteForMe(alert) && !muted;
    r.unmute = muted;
    r.open = alert.dashboardUid.has_value();
    r.openPanel = focus && r.open;
    return r;
}

std::vector<double> lastSamples(const std::vector<double> &samples, std::size_t count)
{
    if (samples.size() <= count)
        return samples;
    return std::vector<double>(samples.end() - std::ptrdiff_t(count), samples.end());
}

std::optional<int> crossingIndexOf(const std::vector<double> &samples, const overview::BreachInfo &limit)
{
    return overview::breachIndexFor(samples, limit);
}

AlertCardProps alertRowProps(const Alert &alert, bool focus, bool blooms, AlertEntrance entrance,
                             const AlertRowContext &context, const AlertEvidence *evidence)
{
    AlertCardProps p;
    p.severity = cardSeverity(alert.severity);
    p.lifecycle = alert.acknowledged ? AlertLifecycle::acknowledged : AlertLifecycle::firing;
    p.title = alert.alertname;
    p.summary = alert.summary;
    p.variant = focus ? AlertCardVariant::focus : AlertCardVariant::row;
    p.bloom = blooms;
    p.entrance = entrance;
    p.acknowledgeBusy = context.acknowledging.contains(alert.fingerprint);
    p.actionsOff = context.actionsOff;

    if (evidence && evidence->breach) {
        const overview::PanelReading &reading = evidence->reading;
        const overview::BreachInfo &limit = *evidence->breach;
        p.valueText = overview::ReadingComparison::comparedValueText(reading, limit.limit);
        p.limitText = overview::ReadingComparison::comparedLimitText(reading, limit.limit);
        p.direction = sameValue(reading.value, limit.limit) ? BreachDirection::at
                      : limit.isUpper                       ? BreachDirection::above
                                                            : BreachDirection::below;
        if (focus) {
            p.comparisonWord =
                limit.isUpper ? QStringLiteral("above alarm limit") : QStringLiteral("below alarm limit");
            if (const auto f = focusEvidenceFor(*evidence, context.now, context.zone)) {
                p.series = f->values;
                p.limit = f->limit;
                p.breachIndex = f->crossingIndex;
                p.evidenceWindowText = f->windowCaption;
                p.evidenceLimitText = f->limitLine;
            }
        } else {
            std::vector<double> samples = lastSamples(reading.samples);
            p.breachIndex = crossingIndexOf(samples, limit);
            p.series = std::move(samples);
            p.limit = limit.limit;
        }
    }
    if (focus && evidence) {
        const bool panel = !evidence->panelTitle.isEmpty();
        if (panel && evidence->dashboardTitle)
            p.evidenceSource = evidence->panelTitle + SolvaneFormats::separator() + *evidence->dashboardTitle;
        else if (panel)
            p.evidenceSource = evidence->panelTitle;
        else if (evidence->dashboardTitle)
            p.evidenceSource = evidence->dashboardTitle;
    }

    if (!(focus && !alerts::isKnownTime(alert.startsAt)))
        p.startedText = SolvaneFormats::timePair(alert.startsAt, context.now, context.zone);
    if (alert.acknowledged)
        p.ackAttribution = alerts::ackStamp(alert.ackAt, alert.ackBy, context.viewerEmail, context.zone, context.people);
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
    const QString title = breach.panel ? breach.panel->title : QString();
    c.title = title.isEmpty() ? QStringLiteral("Equipment") : title;
    c.warning = !breach.critical;
    const overview::PanelReading *reading = breach.reading.get();
    if (!reading) {
        c.valueText = QString();
        return c;
    }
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
    return count == 1 ? QStringLiteral("1 new critical")
                      : QString::number(count) + QStringLiteral(" new criticals");
}

QString newCriticalChipSpokenLabel(int count)
{
    return QString::number(count) + QStringLiteral(" new critical ") +
           (count == 1 ? QStringLiteral("alert") : QStringLiteral("alerts")) +
           QStringLiteral(" — show at top");
}

QString arrivalBannerText(const std::optional<Alert> &alert, const QTimeZone &zone)
{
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

int AlertRow::gap() const
{
    const VorantisSpacing &s = voSpacing(this);
    return int(m_focus ? s.lg : s.sm);
}

int AlertRow::heightForWidth(int width) const
{
    for (const auto &[w, h] : m_heights)
        if (w == width)
            return h;
    const int h = (m_card ? heightAtWidth(m_card, width) : 0) + gap();
    m_heights[m_nextHeight] = {width, h};
    m_nextHeight = (m_nextHeight + 1) % m_heights.size();
    return h;
}

QSize AlertRow::sizeHint() const
{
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
    if (m_card)
        m_card->setGeometry(0, 0, width(), std::max(0, height() - gap()));
}

void AlertRow::changed()
{
    m_heights.fill({-1, 0});
    updateGeometry();
    if (m_card)
        m_card->setGeometry(0, 0, width(), std::max(0, height() - gap()));
}

AlertRow::~AlertRow()
{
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
    if (m_hasInputs && alert == m_alert && focus == m_focus && blooms == m_blooms && entrance == m_entrance) {
        AlertRowContext sameInstant = context;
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
    watchEvidence();
    refresh();
}

void AlertRow::watchEvidence()
{
    std::optional<AlertEvidenceKey> key;
    if (m_context.siteSlug && m_alert.dashboardUid && m_alert.panelId)
        key = AlertEvidenceKey{*m_context.siteSlug, *m_alert.dashboardUid, *m_alert.panelId};
    if (key == m_evidenceKey)
        return;
    m_evidenceKey = key;
    if (m_evidenceWatch) {
        m_evidenceWatch->close();
        m_evidenceWatch->deleteLater();
    }
    m_evidence.reset();
    if (!key)
        return;
    m_evidenceWatch = reactive::listen(
        m_container, alertEvidenceProvider(*key), this,
        [this](const AlertEvidencePtr &evidence) {
            if (evidence == m_evidence)
                return;
            m_evidence = evidence;
            if (m_card)
                refresh();
        },
        false);
    try {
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
    const QPointer<AlertRow> self(this);
    const Alert alert = m_alert;
    reactive::Container *container = &m_container;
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
        const auto drill = [self, uid = *alert.dashboardUid, panel = alert.panelId] {
            if (self && self->m_handlers.drill)
                self->m_handlers.drill(uid, panel);
        };
        props.onTap = drill;
        if (m_rights.openPanel)
            props.onOpenPanel = drill;
    }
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
    column->setContentsMargins(0, 0, 0, int(voSpacing(this).sm));
    column->setSpacing(0);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void BreachRowTile::set(const BreachRecord &breach)
{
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

// ---- headers and notes

namespace {

double styleLine(const QWidget *w, const TextStyle &style)
{
    return textHeight(style, TextScale::of(w));
}

} // namespace

ZoneHeader::ZoneHeader(bool hasFocus, QWidget *parent) : ThemedWidget(parent), m_hasFocus(hasFocus)
{
    setObjectName(QStringLiteral("hdr-now"));
    setAccessibleRole(this, QAccessible::Heading);
    setHasFocus(hasFocus);
    useHeightForWidth(this);
}

void ZoneHeader::setHasFocus(bool hasFocus)
{
    m_hasFocus = hasFocus;
    setAccessibleName(QStringLiteral("NOW, ") + caption());
    updateGeometry();
    update();
}

QString ZoneHeader::caption() const
{
    return m_hasFocus ? QStringLiteral("Everything else standing") : QStringLiteral("Everything standing");
}

int ZoneHeader::heightForWidth(int) const
{
    const double above = m_hasFocus ? 0 : spacing().sm;
    return int(std::ceil(
        above + std::max(styleLine(this, typography().overline), styleLine(this, typography().caption)) +
        spacing().sm));
}

QSize ZoneHeader::sizeHint() const
{
    return QSize(400, heightForWidth(400));
}

void ZoneHeader::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const VorantisColors &c = colors();
    const double above = m_hasFocus ? 0 : spacing().sm;
    const double line =
        std::max(styleLine(this, typography().overline), styleLine(this, typography().caption));
    const double x =
        paintTextLine(p, QRectF(0, above, width(), line), typography().overline, QStringLiteral("NOW"),
                      c.textPrimary, Qt::AlignLeft | Qt::AlignVCenter, TextScale::of(this));
    paintTextLine(p, QRectF(x + spacing().sm, above, std::max(0.0, width() - x - spacing().sm), line),
                  typography().caption, caption(), c.textSecondary, Qt::AlignLeft | Qt::AlignVCenter,
                  TextScale::of(this));
}

GroupHeader::GroupHeader(const QString &label, int count, const QString &caption, QWidget *parent)
    : ThemedWidget(parent)
{
    setAccessibleRole(this, QAccessible::Heading);
    set(label, count, caption);
    useHeightForWidth(this);
}

void GroupHeader::set(const QString &label, int count, const QString &caption)
{
    if (label == m_label && count == m_count && caption == m_caption)
        return;
    m_label = label;
    m_count = count;
    m_caption = caption;
    setAccessibleName(label + QStringLiteral(", ") + QString::number(count) + QStringLiteral(", ") + caption);
    updateGeometry();
    update();
}

int GroupHeader::heightForWidth(int width) const
{
    const VorantisTypography &t = typography();
    const double scale = TextScale::of(this);
    const QSizeF pill = sectionCountPillSize(*themeOf(this), m_count, scale);
    const double head = textWidth(t.overline, m_label, scale) + spacing().sm + pill.width() + spacing().sm;
    const double line = std::max({styleLine(this, t.overline), pill.height(), styleLine(this, t.caption)});
    double h = line;
    // The caption wraps below when the line is full.
    if (head + textWidth(t.caption, m_caption, scale) > width)
        h += textBlockSize(t.caption, m_caption, width, 0, false, scale).height;
    return int(std::ceil(spacing().sm + h + spacing().sm));
}

QSize GroupHeader::sizeHint() const
{
    return QSize(400, heightForWidth(400));
}

void GroupHeader::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const VorantisColors &c = colors();
    const VorantisTypography &t = typography();
    const double scale = TextScale::of(this);
    const QSizeF pill = sectionCountPillSize(*themeOf(this), m_count, scale);
    const double line = std::max({styleLine(this, t.overline), pill.height(), styleLine(this, t.caption)});
    const double y = spacing().sm;
    double x = paintTextLine(p, QRectF(0, y, width(), line), t.overline, m_label, c.textPrimary,
                             Qt::AlignLeft | Qt::AlignVCenter, scale);
    x += spacing().sm;
    p.save();
    p.translate(x, y + (line - pill.height()) / 2);
    paintSectionCountPill(p, pill, *themeOf(this), m_count, CountTone::neutral, scale);
    p.restore();
    x += pill.width() + spacing().sm;
    if (x + textWidth(t.caption, m_caption, scale) <= width()) {
        paintTextLine(p, QRectF(x, y, width() - x, line), t.caption, m_caption, c.textSecondary,
                      Qt::AlignLeft | Qt::AlignVCenter, scale);
    } else {
        PaintedText caption(t.caption, m_caption, PaintedText::Options{0, scale});
        caption.layout(width());
        caption.paint(p, QPointF(0, y + line), c.textSecondary);
    }
}

DisclosureGroupHeader::DisclosureGroupHeader(QWidget *parent) : SolvaneControl(parent)
{
    setObjectName(QStringLiteral("hdr-breaches"));
    setAccessibleRole(this, QAccessible::Button);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setRingRadius(8);
}

QString DisclosureGroupHeader::text() const
{
    return m_label + QStringLiteral(" (") + QString::number(m_count) + u')';
}

void DisclosureGroupHeader::set(const QString &label, int count, bool critical, bool expanded,
                                std::function<void()> onTap)
{
    m_label = label;
    m_count = count;
    m_critical = critical;
    m_expanded = expanded;
    setOnActivate(std::move(onTap));
    // A header that is also a button: both are said.
    setAccessibleName(text() + QStringLiteral(", heading"));
    setAccessibleExpanded(this, expanded);
    update();
}

QSize DisclosureGroupHeader::sizeHint() const
{
    const double w = textWidth(typography().overline, text(), TextScale::of(this)) + spacing().sm + 16;
    return QSize(int(std::ceil(w)),
                 int(std::ceil(std::max(spacing().minTapTarget, styleLine(this, typography().overline)))));
}

QSize DisclosureGroupHeader::minimumSizeHint() const
{
    return QSize(0, sizeHint().height());
}

void DisclosureGroupHeader::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const VorantisColors &c = colors();
    if (isPressed() || isHovered())
        paintRoundedBox(p, QRectF(rect()), elevation().radiusChip,
                        withAlpha(c.textPrimary, isPressed() ? 0.08 : 0.04));
    const QColor color = m_critical ? c.alarmText : c.warningText;
    const double x = paintTextLine(p, QRectF(0, 0, width() - 24, height()), typography().overline, text(),
                                   color, Qt::AlignLeft | Qt::AlignVCenter, TextScale::of(this));
    icons::paintIcon(p, QRectF(x + spacing().sm, (height() - 16) / 2.0, 16, 16),
                     m_expanded ? icons::chevronUp : icons::chevronDown, 16, color);
}

ZoneNote::ZoneNote(const QString &text, double above, double below, bool centred, QWidget *parent)
    : ThemedWidget(parent), m_text(text), m_above(above), m_below(below), m_centred(centred)
{
    setAccessibleRole(this, QAccessible::StaticText);
    setAccessibleName(text);
    useHeightForWidth(this);
}

int ZoneNote::heightForWidth(int width) const
{
    return int(std::ceil(
        m_above + textBlockSize(typography().body, m_text, width, 0, false, TextScale::of(this)).height +
        m_below));
}

QSize ZoneNote::sizeHint() const
{
    return QSize(400, heightForWidth(400));
}

void ZoneNote::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    PaintedText text(typography().body, m_text, PaintedText::Options{0, TextScale::of(this)});
    text.layout(width());
    const double x = m_centred ? (width() - text.width()) / 2 : 0;
    text.paint(p, QPointF(x, m_above), colors().textSecondary);
}

// ---- opening and closing

DisclosureReveal::DisclosureReveal(QWidget *child, bool animate, bool closing, std::function<void()> onClosed,
                                   QWidget *parent)
    : QWidget(parent), m_child(child), m_closing(closing), m_onClosed(std::move(onClosed)),
      m_anim([this] { frame(); }, closing ? 1.0 : 0.0)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    child->setParent(this);
    child->show();
    if (!animate && !closing) {
        m_anim.jumpTo(1); // shown at once, for good
        return;
    }
    auto *fade = new QGraphicsOpacityEffect(this);
    fade->setOpacity(m_anim.value());
    setGraphicsEffect(fade);
    m_running = true;
    m_anim.setOnFinished([this] {
        m_running = false;
        if (m_closing) {
            if (m_onClosed)
                m_onClosed();
        } else {
            setGraphicsEffect(nullptr);
        }
    });
    m_anim.animateTo(closing ? 0.0 : 1.0, kRevealDuration);
    // With motion off the animation jumped: finish as a run would.
    if (!m_anim.isRunning() && m_running) {
        m_running = false;
        if (m_closing) {
            QPointer<DisclosureReveal> self(this);
            QMetaObject::invokeMethod(
                this,
                [self] {
                    if (self && self->m_onClosed)
                        self->m_onClosed();
                },
                Qt::QueuedConnection);
        } else {
            setGraphicsEffect(nullptr);
        }
    }
}

void DisclosureReveal::frame()
{
    if (auto *fade = qobject_cast<QGraphicsOpacityEffect *>(graphicsEffect()))
        fade->setOpacity(m_anim.value());
    updateGeometry();
}

int DisclosureReveal::heightForWidth(int width) const
{
    if (!m_child)
        return 0;
    return int(std::ceil(heightAtWidth(m_child, width) * std::clamp(m_anim.value(), 0.0, 1.0)));
}

QSize DisclosureReveal::sizeHint() const
{
    const QSize child = m_child ? m_child->sizeHint() : QSize(0, 0);
    return QSize(child.width(), int(std::ceil(child.height() * std::clamp(m_anim.value(), 0.0, 1.0))));
}

QSize DisclosureReveal::minimumSizeHint() const
{
    return QSize(0, 0);
}

bool DisclosureReveal::event(QEvent *e)
{
    if (e->type() == QEvent::LayoutRequest)
        updateGeometry();
    return QWidget::event(e);
}

void DisclosureReveal::resizeEvent(QResizeEvent *)
{
    // Anchored at the top: the child keeps its full height and is cut below.
    if (m_child)
        m_child->setGeometry(0, 0, width(), heightAtWidth(m_child, width()));
}

// ---- the chip

NewCriticalChip::NewCriticalChip(QWidget *parent) : SolvaneControl(parent)
{
    setObjectName(QStringLiteral("alerts-new-critical-chip"));
    setAccessibleRole(this, QAccessible::Button);
    setRingOffset(2);
}

void NewCriticalChip::set(int count, std::function<void()> onTap)
{
    const bool changed = count != m_count;
    m_count = count;
    setOnActivate(std::move(onTap));
    setSpokenLabel(this, newCriticalChipSpokenLabel(count), changed);
    updateGeometry();
    update();
}

QSize NewCriticalChip::sizeHint() const
{
    const double w =
        textWidth(typography().labelStrong, newCriticalChipText(m_count), TextScale::of(this)) + 40;
    return QSize(int(std::ceil(w)), int(std::ceil(spacing().minTapTarget)));
}

void NewCriticalChip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const VorantisColors &c = colors();
    const QRectF box(rect());
    const QColor fill = isPressed()   ? mixColor(c.alarm, c.onAccent, 0.15)
                        : isHovered() ? mixColor(c.alarm, c.onAccent, 0.08)
                                      : c.alarm;
    paintRoundedBox(p, box, box.height() / 2, fill);
    paintTextLine(p, box.adjusted(20, 0, -20, 0), typography().labelStrong, newCriticalChipText(m_count),
                  c.onAccent, Qt::AlignCenter, TextScale::of(this));
}

// ---- the banner

ArrivalBanner::ArrivalBanner(std::function<void()> onDismiss, QWidget *parent) : ThemedWidget(parent)
{
    setObjectName(QStringLiteral("alerts-arrival-banner"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_dismiss = new SolvaneControl(this);
    m_dismiss->setObjectName(QStringLiteral("alerts-arrival-dismiss"));
    m_dismiss->setToolTip(QStringLiteral("Dismiss"));
    m_dismiss->setAccessibleName(QStringLiteral("Dismiss"));
    setAccessibleRole(m_dismiss, QAccessible::Button);
    m_dismiss->setOnActivate(std::move(onDismiss));
    m_dismiss->setRingRadius(16);
    m_dismiss->installEventFilter(this);
}

void ArrivalBanner::set(const std::optional<Alert> &alert, double margin)
{
    m_text = arrivalBannerText(alert);
    m_margin = margin;
    setAccessibleName(m_text);
    updateGeometry();
    update();
}

QRectF ArrivalBanner::boxRect() const
{
    return QRectF(m_margin, 4, std::max(0.0, width() - 2 * m_margin), std::max(0.0, height() - 8.0));
}

QSize ArrivalBanner::sizeHint() const
{
    const double line = std::max(textHeight(typography().bodySmall, TextScale::of(this)), 32.0);
    return QSize(400, int(std::ceil(line + 8 + 8)));
}

QSize ArrivalBanner::minimumSizeHint() const
{
    return QSize(0, sizeHint().height());
}

void ArrivalBanner::resizeEvent(QResizeEvent *)
{
    const QRectF box = boxRect();
    m_dismiss->setGeometry(
        QRectF(box.right() - 4 - 32, box.top() + (box.height() - 32) / 2, 32, 32).toAlignedRect());
}

void ArrivalBanner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const VorantisColors &c = colors();
    const QRectF box = boxRect();
    paintRoundedBox(p, box.adjusted(0.5, 0.5, -0.5, -0.5), elevation().radiusPanel, c.surfaceVariant,
                    c.border, 1);
    const double glyph = 16;
    icons::paintIcon(p, QRectF(box.left() + 12, box.top() + (box.height() - glyph) / 2, glyph, glyph),
                     icons::attention, glyph, c.accent);
    const double x = box.left() + 12 + glyph + 8;
    paintTextLine(p, QRectF(x, box.top(), std::max(0.0, box.right() - 40 - x), box.height()),
                  typography().bodySmall, m_text, c.textPrimary, Qt::AlignLeft | Qt::AlignVCenter,
                  TextScale::of(this));
    const QRectF cross = m_dismiss->geometry();
    if (m_dismiss->isPressed() || m_dismiss->isHovered())
        paintRoundedBox(p, cross, cross.height() / 2,
                        withAlpha(c.textPrimary, m_dismiss->isPressed() ? 0.12 : 0.06));
    icons::paintIcon(p, cross, icons::cross, 16, c.textSecondary);
}

// ---- the placeholder

namespace {

struct SkeletonBar {
    double widthShare;
    double height;
};

struct SkeletonBox {
    QString key;
    double height;
    bool square; // a 48 px square first
    std::vector<SkeletonBar> bars;
    double after;
};

const std::vector<SkeletonBox> &skeletonBoxes()
{
    static const std::vector<SkeletonBox> boxes{
        {QStringLiteral("alerts-skeleton-hero"), 120, true, {{0.5, 14}, {0.8, 10}}, 16},
        {QStringLiteral("alerts-skeleton-focus"), 180, false, {{0.3, 10}, {0.7, 20}, {0.5, 32}}, 16},
        {QStringLiteral("alerts-skeleton-row"), 72, false, {{0.6, 14}, {0.9, 10}, {0.4, 10}}, 8},
        {QStringLiteral("alerts-skeleton-row"), 72, false, {{0.6, 14}, {0.9, 10}, {0.4, 10}}, 8},
    };
    return boxes;
}

} // namespace

AlertsSkeleton::AlertsSkeleton(double inset, QWidget *parent) : ThemedWidget(parent), m_inset(inset)
{
    setObjectName(QStringLiteral("alerts-skeleton"));
    setAccessibleName(QStringLiteral("Loading alerts"));
    for (const SkeletonBox &b : skeletonBoxes()) {
        auto *marker = new QWidget(this);
        marker->setObjectName(b.key);
        marker->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_boxes << marker;
    }
}

void AlertsSkeleton::setInset(double inset)
{
    m_inset = inset;
    place();
    update();
}

void AlertsSkeleton::resizeEvent(QResizeEvent *)
{
    place();
}

void AlertsSkeleton::place()
{
    double y = 4;
    const auto &boxes = skeletonBoxes();
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        m_boxes[int(i)]->setGeometry(
            QRectF(m_inset, y, std::max(0.0, width() - 2 * m_inset), boxes[i].height).toAlignedRect());
        y += boxes[i].height + boxes[i].after;
    }
}

void AlertsSkeleton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const VorantisColors &c = colors();
    const QColor bar = withOpacity(c.inactive, 0.35);
    const double pad = spacing().cardPadding;
    const auto &boxes = skeletonBoxes();
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        const QRectF box = QRectF(m_boxes[int(i)]->geometry()).adjusted(0.5, 0.5, -0.5, -0.5);
        paintRoundedBox(p, box, elevation().radiusCard, QColor(Qt::transparent), c.border, 1);
        const QRectF inner = box.adjusted(pad, pad, -pad, -pad);
        double x = inner.left();
        double y = inner.top();
        if (boxes[i].square) {
            paintRoundedBox(p, QRectF(x, y, 48, 48), 4, bar);
            x += 48 + spacing().lg;
        }
        const double w = std::max(0.0, inner.right() - x);
        for (const SkeletonBar &b : boxes[i].bars) {
            paintRoundedBox(p, QRectF(x, y, w * b.widthShare, b.height), 4, bar);
            y += b.height + 10;
        }
    }
}

} // namespace vo::alert_screens
