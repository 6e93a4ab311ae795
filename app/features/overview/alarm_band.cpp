/*
 * Shows the active alarms as cards and rows that keep their widgets while they are updated,
 * re-sorted or fading out. Provider changes lead to scheduleRebuild(), which folds them into one
 * build() on the next turn. build() gathers the inputs, gets the entries from alarmBandBodyFor(),
 * parks vanished ones as leaving, then wires and applies the current ones and hands the ordered
 * items to the FlipResort, whose builder is layoutItems(). Widgets are matched by entry key, and
 * `live`, `leaving` and `previousKeys` carry that match from one build to the next, so the order
 * of the steps in build() matters.
 */
#include "app/features/overview/alarm_band.h"

#include "app/core/config/freshness_clock.h"
#include "app/core/error/app_exception.h"
#include "app/core/session/session_providers.h"
#include "app/design_system/art/equipment_art.h"
#include "app/design_system/components/controls/control_animation.h"
#include "app/design_system/components/controls/flip_resort.h"
#include "app/design_system/components/controls/solvane_control.h"
#include "app/design_system/components/controls/solvane_text_label.h"
#include "app/design_system/components/overlays/snack_host.h"
#include "app/design_system/formats/solvane_formats.h"
#include "app/design_system/icons/icon_font.h"
#include "app/design_system/theme/theme_access.h"
#include "app/features/admin/read_only_gate.h"
#include "app/features/alerts/alert_mute_source.h"
#include "app/features/alerts/alert_provider.h"
#include "app/features/alerts/alert_write_words.h"
#include "app/features/alerts/alert_stamps.h"
#include "app/features/overview/overview_composition.h"
#include "lib/async/spawn.h"
#include "lib/http/url.h"
#include "lib/reactive/widget_subscription.h"

#include <QHBoxLayout>
#include <QChildEvent>
#include <QHash>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cmath>
#include <chrono>
#include <limits>

namespace vo::overview {

namespace {

using alerts::Alert;
using alerts::AlertSeverity;

const QString kTitle = QStringLiteral("ACTIVE ALARMS");
// Stretch factors of the two columns: of 240 free pixels the cards get 130 and the rows 110, as
// far as their size limits allow.
constexpr int kCardFlex = 13;
constexpr int kRowFlex = 11;

// NaN never equals itself, so a plain comparison would call two cards without a limit different
// and refresh them on each build.
bool sameOrBothNaN(double a, double b)
{
    return a == b || (std::isnan(a) && std::isnan(b));
}

// What a row shows, its actions by presence (their targets are compared on the entry).
bool sameRow(const AlarmRowCompactProps &a, const AlarmRowCompactProps &b)
{
    return a.title == b.title && a.valueText == b.valueText && a.limitText == b.limitText &&
           a.timeText == b.timeText && a.direction == b.direction && a.summary == b.summary &&
           a.warning == b.warning && a.showGlyph == b.showGlyph && a.acknowledged == b.acknowledged &&
           a.ackAttribution == b.ackAttribution && a.series == b.series && a.limit == b.limit &&
           a.breachIndex == b.breachIndex && bool(a.onTap) == bool(b.onTap) &&
           bool(a.onAcknowledge) == bool(b.onAcknowledge) && a.layout == b.layout && a.info == b.info &&
           a.statuses == b.statuses && a.acknowledgeBusy == b.acknowledgeBusy && a.actionsOff == b.actionsOff &&
           a.staleText == b.staleText;
}

// Callbacks cannot be compared, so only their presence counts here; sameEntry() compares what they
// act on. Ornaments are compared by cache key, which avoids comparing pixels. A new field that the
// card shows must be added here, or a change to it alone will not reach the widget.
bool sameCard(const EquipmentAlarmCardContent &a, const EquipmentAlarmCardContent &b)
{
    const bool sameOrnament = a.ornament.has_value() == b.ornament.has_value() &&
                              (!a.ornament || a.ornament->cacheKey() == b.ornament->cacheKey());
    return a.equipmentName == b.equipmentName && a.valueText == b.valueText && a.limitText == b.limitText &&
           a.sinceText == b.sinceText && a.direction == b.direction && a.series == b.series &&
           sameOrBothNaN(a.limit, b.limit) && a.breachIndex == b.breachIndex &&
           a.supportingMetrics == b.supportingMetrics && a.lifecycle == b.lifecycle &&
           a.ackAttribution == b.ackAttribution && a.art == b.art && sameOrnament && a.scale == b.scale &&
           a.chipLabel == b.chipLabel && a.lifecycleLabel == b.lifecycleLabel && a.erupt == b.erupt &&
           bool(a.onTap) == bool(b.onTap) && bool(a.onAcknowledge) == bool(b.onAcknowledge) &&
           a.layout == b.layout && a.metricLabel == b.metricLabel && a.onsetText == b.onsetText &&
           bool(a.onOpenPanel) == bool(b.onOpenPanel) && a.acknowledgeBusy == b.acknowledgeBusy &&
           a.actionsOff == b.actionsOff && a.staleText == b.staleText;
}

// Whether a widget showing `shown` already shows `next`, actions included.
bool sameEntry(const AlarmBandEntry &shown, const AlarmBandEntry &next)
{
    // The drill target and the alert are captured by the callbacks, so a change in either needs
    // new callbacks even when the visible text is the same.
    if (shown.card != next.card || shown.drill != next.drill || shown.ackable != next.ackable ||
        shown.alert != next.alert)
        return false;
    return next.card ? sameCard(shown.cardContent, next.cardContent) : sameRow(shown.rowProps, next.rowProps);
}

} // namespace

// ---- the widget

namespace {

// The stack layout's caption: "ACTIVE ALARMS (3)" and, with critical and
// warning entries both present, "2 CRITICAL · 1 WARNING".
class StackCaption : public QWidget {
public:
    explicit StackCaption(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("band-caption"));
        setAccessibleName(kTitle);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(int(voSpacing(this).sm));
        m_total = new SolvaneTextLabel(QString(), QStringLiteral("band-caption-total"),
                                       &VorantisTypography::overline, &VorantisColors::alarmText, this);
        m_critical = new SolvaneTextLabel(QString(), QStringLiteral("band-caption-critical"),
                                          &VorantisTypography::overline, &VorantisColors::alarmText, this);
        m_dot =
            new SolvaneTextLabel(SolvaneFormats::separator().trimmed(), QStringLiteral("band-caption-dot"),
                                 &VorantisTypography::overline, &VorantisColors::textSecondary, this);
        m_warning = new SolvaneTextLabel(QString(), QStringLiteral("band-caption-warning"),
                                         &VorantisTypography::overline, &VorantisColors::warningText, this);
        for (QLabel *l : {static_cast<QLabel *>(m_total), static_cast<QLabel *>(m_critical),
                          static_cast<QLabel *>(m_dot), static_cast<QLabel *>(m_warning)}) {
            l->setTextFormat(Qt::PlainText);
            row->addWidget(l);
        }
        row->addStretch(1);
    }

    // No total: the alerts could not be read, so no count would be true.
    void set(std::optional<int> total, int critical, int warning)
    {
        m_total->setText(total ? kTitle + QStringLiteral(" (") + QString::number(*total) + QStringLiteral(")")
                               : kTitle);
        // The split is shown only when it says more than the total: 3 critical and 0 warning leave
        // just "ACTIVE ALARMS (3)".
        const bool both = critical > 0 && warning > 0;
        m_critical->setText(QString::number(critical) + QStringLiteral(" CRITICAL"));
        m_warning->setText(QString::number(warning) + QStringLiteral(" WARNING"));
        m_critical->setVisible(both);
        m_dot->setVisible(both);
        m_warning->setVisible(both);
        // The parts are separate labels, so the whole caption is given as one accessible name,
        // with commas where the eye sees the dot.
        QString spoken = m_total->text();
        if (both)
            spoken += QStringLiteral(", ") + m_critical->text() + QStringLiteral(", ") + m_warning->text();
        setAccessibleName(spoken);
    }

private:
    SolvaneTextLabel *m_total;
    SolvaneTextLabel *m_critical;
    SolvaneTextLabel *m_dot;
    SolvaneTextLabel *m_warning;
};

// One item of the band: the entry's card or row with the gap below it. It
// remembers its heights for the last few widths asked (a two-column layout
// asks at more than one), until its content asks for a new layout, so a
// re-sort of a long band does not measure every row again.
class BandItem : public QWidget {
public:
    BandItem(const QString &name, QWidget *parent) : QWidget(parent) { setObjectName(name); }

    QWidget *content() const { return m_content; }
    void setContent(QWidget *content)
    {
        m_content = content;
        // setParent() hides a widget, so it has to be shown again explicitly.
        if (content) {
            content->setParent(this);
            content->show();
        }
        changed();
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        // A small ring of four widths. When a layout asks at 400 and at 520, both answers stay; a
        // fifth new width overwrites the oldest one. The filler width -1 matches no real width.
        for (const auto &[w, h] : m_hfw)
            if (w == width)
                return h;
        const int h = contentHeight(width) + gap();
        m_hfw[m_hfwNext] = {width, h};
        m_hfwNext = (m_hfwNext + 1) % m_hfw.size();
        return h;
    }
    QSize sizeHint() const override
    {
        if (!m_hint.isValid()) {
            // A widget without a layout may report a hint of -1 by -1; raising it to 0 keeps the
            // gap from being eaten by a negative height.
            const QSize content = m_content ? m_content->sizeHint().expandedTo(QSize(0, 0)) : QSize(0, 0);
            m_hint = QSize(content.width(), content.height() + gap());
        }
        return m_hint;
    }
    // Width 0 lets the column become narrower than its longest text, while the height still holds
    // the content and the gap.
    QSize minimumSizeHint() const override { return QSize(0, sizeHint().height()); }

protected:
    bool event(QEvent *e) override
    {
        // A content changed while the band was off screen asked for nothing
        // (Qt tells only a visible parent): measure it again when shown.
        if (e->type() == QEvent::LayoutRequest || e->type() == QEvent::Show)
            changed();
        return QWidget::event(e);
    }
    void childEvent(QChildEvent *e) override
    {
        // The content was moved to another parent or deleted. The QPointer alone would go on
        // pointing at a widget that now stands elsewhere, and place() would then move it there.
        if (e->removed() && e->child() == m_content.data()) {
            m_content = nullptr;
            changed();
        }
        QWidget::childEvent(e);
    }
    void resizeEvent(QResizeEvent *e) override
    {
        QWidget::resizeEvent(e);
        place();
    }

private:
    int gap() const { return int(voSpacing(this).sm); }
    int contentHeight(int width) const
    {
        if (!m_content)
            return 0;
        const int h = heightAtWidth(m_content, width);
        // A layout that asks through this item does not see the content's own minimum and maximum
        // height, so they are applied here.
        return std::clamp(h, m_content->minimumHeight(), m_content->maximumHeight());
    }
    // Forgets the measured sizes before updateGeometry(), so that the parent's next question is
    // measured afresh. place() follows because the content may be new while the item's size stays
    // the same and no resize event comes.
    void changed()
    {
        m_hfw.fill({-1, 0});
        m_hint = QSize();
        updateGeometry();
        place();
    }
    void place()
    {
        // Takes off the gap that heightForWidth() added: with a gap of 8, content 64 high asks for
        // 72 and gets 64 back.
        if (m_content)
            m_content->setGeometry(0, 0, width(), std::max(0, height() - gap()));
    }

    QPointer<QWidget> m_content;
    mutable std::array<std::pair<int, int>, 4> m_hfw{{{-1, 0}, {-1, 0}, {-1, 0}, {-1, 0}}}; // width, height
    mutable std::size_t m_hfwNext = 0;
    mutable QSize m_hint;
};

BandItem *makeItem(const QString &name, QWidget *parent)
{
    auto *item = new BandItem(name, parent);
    // Fixed vertically, so spare height in the column is not shared out among the items.
    item->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    return item;
}

} // namespace

class AlarmBand::State {
public:
    explicit State(AlarmBand *band) : band(band) {}

    // The widgets of an entry that is shown now. `card` must match the real type of `component`,
    // because apply() casts by it. An empty `shown` means that the component has to be given its
    // content again, whatever it displays.
    struct Live {
        QPointer<QWidget> item;
        QPointer<QWidget> component;
        bool card = false;
        int index = 0;
        std::optional<AlarmBandEntry> shown; // what the component was last given
    };
    // An entry that is fading out. `index` is its place in the last build that listed it, so it
    // can leave from where it stood.
    struct Leaving {
        QPointer<QWidget> item;
        QPointer<LeavingEntry> entry;
        bool card = false;
        int index = 0;
    };

    AlarmBand *band;
    QVBoxLayout *column = nullptr;
    OverviewSectionHeader *header = nullptr;
    StackCaption *caption = nullptr;
    SolvaneTextLabel *unavailable = nullptr;
    FlipResort *resort = nullptr;

    // The keys of the last build that got past the hidden check; noteLeaving() compares them with
    // the new ones to find what went away.
    QStringList previousKeys;
    bool firstBuild = true;
    // The last known health of each reading, passed to the next build as its previous level.
    std::unordered_map<qint64, HealthLevel> levels;
    QHash<QString, Live> live;
    QHash<QString, Leaving> leaving;
    QSet<QString> cardItems;           // item keys laid out in the card column
    QVBoxLayout *cardColumn = nullptr; // the one column, or the left one of two
    QVBoxLayout *rowColumn = nullptr;  // the right one of two
    bool laidTwoColumns = false;
    QSet<QString> busy;                  // fingerprints with an acknowledge under way
    std::optional<QString> actionsOff;   // why the viewer may not acknowledge now
    std::vector<AlarmBandEntry> entries; // the last build's, for busy updates
    // True while a build is queued. A direct build() resets it, and the queued turn then does
    // nothing.
    bool pending = false;
    int created = 0;

    // Deleted by the band's destructor, ahead of the state they report to.
    std::vector<reactive::WidgetSubscription *> watches;
    bool hiddenByBand = false;

    void scheduleRebuild();
    // Hides the band while it has nothing to show; shows again only what it hid.
    void takeNoSpace(bool empty)
    {
        // isHidden() is true only for an explicit hide, so a band inside a parent that is not
        // shown yet is not mistaken for a hidden one. A band that its owner hid never sets
        // hiddenByBand and is therefore not shown from here.
        if (empty && !band->isHidden()) {
            band->setVisible(false);
            hiddenByBand = true;
        } else if (!empty && hiddenByBand) {
            hiddenByBand = false;
            band->setVisible(true);
        }
    }
    void build();
    // What the band is built from, read from the providers; the snapshot and
    // the alerts stay the caller's.
    AlarmBandInputs inputs(const OverviewSnapshotPtr &snapshot,
                           const std::vector<alerts::Alert> *activeAlerts);
    // Entries that went away leave in place; a leaving one that is current again stays.
    void noteLeaving(const AlarmBandBody &body, const QSet<QString> &current);
    // The entries in display order, the leaving ones among them.
    QList<FlipResortChild> displayChildren(const QStringList &current);
    // The ledger's header, or the stack's caption, with their counts.
    void showHeading(const AlarmBandBody &body);
    void layoutItems(QWidget *host, const QList<QWidget *> &items);
    void wire(AlarmBandEntry &entry);
    void apply(Live &slot, AlarmBandEntry &entry);
    // By value: the press that calls it belongs to a control this call rewires.
    void acknowledge(Alert alert);
    QWidget *componentFor(const AlarmBandEntry &entry);
};

// Several providers often change in one turn; the first call queues a build and the others find
// `pending` set. The band is the context object, so Qt drops the queued call when the band is
// destroyed.
void AlarmBand::State::scheduleRebuild()
{
    if (pending)
        return;
    pending = true;
    QMetaObject::invokeMethod(
        band,
        [this] {
            if (pending)
                build();
        },
        Qt::QueuedConnection);
}

// Gives the entry its callbacks and its busy and off states. They hold the band weakly and read
// m_props when pressed, so they use the handlers of that moment. inputs() must have run before,
// because it sets `actionsOff`.
void AlarmBand::State::wire(AlarmBandEntry &entry)
{
    const QPointer<AlarmBand> self(band);
    std::function<void()> tap;
    switch (entry.drill.kind) {
    case BandDrill::Kind::panel:
        tap = [self, uid = entry.drill.uid, panel = entry.drill.panelId] {
            if (self && self->m_props.onDrillPanel)
                self->m_props.onDrillPanel(uid, panel);
        };
        break;
    case BandDrill::Kind::general:
        tap = [self] {
            if (self && self->m_props.onDrill)
                self->m_props.onDrill();
        };
        break;
    case BandDrill::Kind::none:
        break;
    }
    std::function<void()> ack;
    bool busyNow = false;
    if (entry.ackable && entry.alert) {
        ack = [self, alert = *entry.alert] {
            if (self)
                self->m_state->acknowledge(alert);
        };
        // Busy when this band started the acknowledge or when one for the same alert is under way
        // elsewhere.
        busyNow = busy.contains(entry.alert->fingerprint) ||
                  alerts::acknowledgeUnderWay(band->m_container, *entry.alert);
    }
    if (entry.card) {
        entry.cardContent.onTap = tap;
        entry.cardContent.onAcknowledge = ack;
        entry.cardContent.acknowledgeBusy = busyNow;
        entry.cardContent.actionsOff = actionsOff;
        if (band->m_props.layout == AlarmBandLayout::ledger)
            entry.cardContent.onOpenPanel = tap;
    } else {
        entry.rowProps.onTap = tap;
        entry.rowProps.onAcknowledge = ack;
        entry.rowProps.acknowledgeBusy = busyNow;
        entry.rowProps.actionsOff = actionsOff;
    }
}

QWidget *AlarmBand::State::componentFor(const AlarmBandEntry &entry)
{
    // Made without a parent: the caller must hand it to a BandItem, which takes ownership.
    ++created;
    if (entry.card)
        return new EquipmentAlarmCard(entry.cardContent);
    return new AlarmRowCompact(entry.rowProps);
}

// Brings a slot's widget to the entry with the least change: nothing when it shows the same
// already, new content when the kind is the same, a new widget when a row became a card or the
// reverse. wire() must have run on the entry, since its callbacks are compared and copied here.
void AlarmBand::State::apply(Live &slot, AlarmBandEntry &entry)
{
    // An entry acknowledged meanwhile loses its button where a click may be aimed.
    if (slot.shown && (slot.shown->acknowledged != entry.acknowledged ||
                       slot.shown->ackable != entry.ackable || slot.shown->card != entry.card))
        resort->noteChanged(QStringLiteral("band-") + entry.key);
    if (slot.component && slot.card == entry.card) {
        // Skipping keeps the widget's old callbacks, which is fine because sameEntry() found the
        // same drill target and alert behind them.
        if (slot.shown && sameEntry(*slot.shown, entry))
            return;
        slot.shown = entry;
        if (entry.card)
            static_cast<EquipmentAlarmCard *>(slot.component.data())->setContent(entry.cardContent);
        else
            static_cast<AlarmRowCompact *>(slot.component.data())->setProps(entry.rowProps);
        return;
    }
    // Deleted before its replacement exists, so the item never holds two contents. The item itself
    // stays and keeps its place in the re-sort.
    delete slot.component.data();
    slot.component = componentFor(entry);
    slot.card = entry.card;
    slot.shown = entry;
    static_cast<BandItem *>(slot.item.data())->setContent(slot.component);
}

// Besides collecting, this sets `actionsOff` for wire(). The result borrows the snapshot and the
// alerts as raw pointers, so the caller must keep both until the body has been made.
AlarmBandInputs AlarmBand::State::inputs(const OverviewSnapshotPtr &snapshot,
                                         const std::vector<alerts::Alert> *activeAlerts)
{
    reactive::Container &c = band->m_container;
    const AlarmBandProps &props = band->m_props;
    AlarmBandInputs in;
    in.layout = props.layout;
    in.dashboardUid = props.dashboardUid;
    in.hasDrill = bool(props.onDrill);
    in.hasDrillPanel = bool(props.onDrillPanel);
    in.snapshot = snapshot.get();
    if (snapshot)
        in.groups = composeOverviewCached(c, snapshot->dashboard);
    in.activeAlerts = activeAlerts;
    in.conditions = c.read(alarmConditionsProvider);
    const FreshnessClock clock = c.read(freshnessClockProvider);
    // The clock may be unset; the current UTC time then stands in.
    in.now = clock ? clock() : QDateTime::currentDateTimeUtc();
    in.zone = SolvaneFormats::localZone();
    in.textPrimary = voColors(band).textPrimary;
    if (const auto identity = c.read(effectiveIdentityProvider))
        in.viewerEmail = identity->email;
    in.people = c.read(knownPeopleProvider);
    // Both layouts pick their card by the viewer's mutes and mark them, with their ends.
    const auto mutes = c.read(alerts::myAlertMutesProvider);
    // While the mutes have no value, muteKeys keeps its default and the band is built without
    // them.
    if (const QSet<QString> *keys = mutes.valueOrNull())
        in.muteKeys = *keys;
    in.muteEnds = c.read(alerts::myAlertMuteEndsProvider);
    // The levels of the build before: build() stores the new ones only after the body has been
    // made, so the two can still be compared.
    in.lastLevels = levels;
    in.firstBuild = firstBuild;
    actionsOff = c.read(actionsOffReasonProvider);
    return in;
}

void AlarmBand::State::noteLeaving(const AlarmBandBody &body, const QSet<QString> &current)
{
    // Entries that went away leave in place, unless nothing may animate. An
    // alarm still shown under another key has not cleared: its panel's
    // reading joined it to the panel (or left it), so it only changes places.
    const bool animate = !firstBuild && ControlAnimation::animationsEnabled();
    QSet<QString> shownAlerts;
    for (const AlarmBandEntry &entry : body.entries)
        if (entry.alert)
            shownAlerts.insert(entry.alert->fingerprint);
    for (const QString &key : std::as_const(previousKeys)) {
        if (current.contains(key))
            continue;
        // Taken out of `live` in any case, even when no leaving animation follows; otherwise a key
        // that comes back later would find a stale slot.
        Live gone = live.take(key);
        const bool stillShown =
            gone.shown && gone.shown->alert && shownAlerts.contains(gone.shown->alert->fingerprint);
        // The resort drops the item that held it once it is no longer listed.
        if (!animate || stillShown || leaving.contains(key) || !gone.component)
            continue;
        const QPointer<AlarmBand> self(band);
        // The component moves into a new item with a "band-leaving-" name, so the same key may
        // reappear as a current entry without two children sharing one name.
        auto *item = makeItem(QStringLiteral("band-leaving-") + key, resort);
        // When the animation ends, the entry is forgotten and a build is queued; that build lists
        // the remaining children without it and hides the band if it was the last.
        auto *entry = new LeavingEntry(gone.component, [self, key] {
            if (!self)
                return;
            self->m_state->leaving.remove(key);
            self->m_state->scheduleRebuild();
        });
        entry->setObjectName(QStringLiteral("leaving-") + key);
        item->setContent(entry);
        leaving.insert(key, Leaving{item, entry, gone.card, gone.index});
    }
    // A leaving entry that is current again simply stays.
    for (auto it = leaving.begin(); it != leaving.end();) {
        if (!current.contains(it.key())) {
            ++it;
            continue;
        }
        // The slot gets the old component but no item and no `shown`. build() then makes an item
        // around it, and apply() sets its full content again. If the component is gone, apply()
        // creates a new one.
        Live back;
        if (it->entry && it->entry->child()) {
            QWidget *component = it->entry->child();
            // Removes whatever effect the leaving animation put on the widget; otherwise the
            // returned alarm could stay half faded.
            component->setGraphicsEffect(nullptr);
            back.component = component;
            back.card = it->card;
        }
        live.insert(it.key(), back);
        it = leaving.erase(it);
    }
}

QList<FlipResortChild> AlarmBand::State::displayChildren(const QStringList &current)
{
    std::vector<LeavingPlace> leavingPlaces;
    for (auto it = leaving.cbegin(); it != leaving.cend(); ++it)
        leavingPlaces.push_back(LeavingPlace{it.key(), it->index});
    // A QHash has no fixed order, so the places are sorted by key first; entries leaving from the
    // same index then keep one order from build to build.
    std::stable_sort(leavingPlaces.begin(), leavingPlaces.end(),
                     [](const LeavingPlace &a, const LeavingPlace &b) { return a.key < b.key; });
    QList<FlipResortChild> children;
    // Filled anew along with the children, because layoutItems() looks up here which of them
    // belong in the card column. It must therefore be done before the children go to the resort.
    cardItems.clear();
    for (const BandPlace &place : bandDisplayList(current, std::move(leavingPlaces))) {
        if (place.leaving) {
            const Leaving &l = leaving[place.key];
            const QString key = QStringLiteral("band-leaving-") + place.key;
            children.push_back({key, l.item});
            if (l.card)
                cardItems.insert(key);
        } else {
            const Live &l = live[place.key];
            const QString key = QStringLiteral("band-") + place.key;
            children.push_back({key, l.item});
            if (l.card)
                cardItems.insert(key);
        }
    }
    return children;
}

void AlarmBand::State::showHeading(const AlarmBandBody &body)
{
    const AlarmBandProps &props = band->m_props;
    int unacked = 0;
    // Counts in `entries`, not in the body: build() has already moved the list there, so this must
    // not be called earlier.
    for (const AlarmBandEntry &e : entries)
        if (!e.acknowledged)
            ++unacked;
    if (props.layout == AlarmBandLayout::ledger) {
        OverviewSectionHeaderProps hp;
        hp.title = kTitle;
        hp.formFactor = props.formFactor;
        // Failed alerts leave nothing to count: the note below says so instead.
        const bool counted = !(body.alertsUnavailable && entries.empty());
        if (counted)
            hp.count = int(entries.size());
        hp.tone = ledgerTone(body.criticalCount);
        if (counted)
            hp.caption = ledgerNote(unacked, body.noticeCount);
        if (props.go) { // without a way to navigate, no dead link
            hp.actionLabel = QStringLiteral("All alerts");
            hp.onAction = [self = QPointer<AlarmBand>(band)] {
                if (self && self->m_props.go)
                    self->m_props.go(QStringLiteral("/alerts"));
            };
        }
        hp.liveRegion = true;
        header->setProps(std::move(hp));
    } else {
        // Same rule as in the ledger: no total when nothing is listed only because the alerts
        // could not be read.
        caption->set(body.alertsUnavailable && entries.empty() ? std::nullopt
                                                               : std::optional(int(entries.size())),
                     body.criticalCount, body.warningCount);
    }
}

void AlarmBand::State::build()
{
    pending = false;
    // Held in locals for the whole build, because the inputs point into the snapshot and the alert
    // list.
    const OverviewSnapshotPtr snapshot = band->m_container.read(overviewSnapshotProvider);
    const auto alertsValue = band->m_container.read(alerts::activeAlertsProvider);
    AlarmBandBody body = alarmBandBodyFor(inputs(snapshot, alertsValue.valueOrNull()));
    // Leaves previousKeys, firstBuild and levels as they were, so the next build that shows
    // something compares with the last one that did.
    if (body.hidden) {
        takeNoSpace(true);
        return;
    }

    // Must follow the making of the body, which needs the older levels. A reading that is missing
    // now keeps its last known level.
    if (snapshot)
        for (const auto &[id, reading] : snapshot->readings)
            if (reading)
                levels[id] = reading->health;

    QStringList current;
    QHash<QString, int> indexOf;
    for (std::size_t i = 0; i < body.entries.size(); ++i) {
        current << body.entries[i].key;
        indexOf.insert(body.entries[i].key, int(i));
    }
    // Must come before the loop below: it moves vanished slots out of `live` and puts returning
    // ones back, and the loop would otherwise make a second widget for an entry that came back. It
    // also needs the old previousKeys and firstBuild.
    noteLeaving(body, QSet<QString>(current.cbegin(), current.cend()));

    // Current entries keep their widgets; only a new key (or a row that
    // became the card) makes one.
    for (AlarmBandEntry &entry : body.entries) {
        wire(entry);
        Live &slot = live[entry.key];
        if (!slot.item) {
            slot.item = makeItem(QStringLiteral("band-") + entry.key, resort);
            if (slot.component)
                static_cast<BandItem *>(slot.item.data())->setContent(slot.component);
        }
        apply(slot, entry);
        // Remembered for the day the entry leaves, when it is placed by this index.
        slot.index = indexOf.value(entry.key);
    }

    previousKeys = current;
    firstBuild = false;
    entries = std::move(body.entries);

    // Entries that are still leaving, or the note about unreadable alerts, keep the band open.
    // When the last leaving one ends, its callback queues another build, which then gets here.
    if (entries.empty() && leaving.isEmpty() && !body.alertsUnavailable) {
        resort->setChildren({});
        takeNoSpace(true);
        return;
    }

    const QList<FlipResortChild> children = displayChildren(current);
    showHeading(body);
    unavailable->setVisible(body.alertsUnavailable);

    resort->setChildren(children);
    takeNoSpace(false);
}

void AlarmBand::State::layoutItems(QWidget *host, const QList<QWidget *> &items)
{
    QList<QWidget *> cards;
    QList<QWidget *> rows;
    for (QWidget *item : items) {
        bool card = false;
        // The resort passes bare widgets, so an item is recognised as a card by asking which
        // widget stands under each card key.
        for (const QString &key : std::as_const(cardItems))
            if (resort->slotOf(key) == item) {
                card = true;
                break;
            }
        (card ? cards : rows) << item;
    }
    // Two columns need something for both sides. Items row A, card B, row C give B on the left and
    // A, C on the right; in one column they stay A, B, C, not grouped by kind.
    const bool twoColumns = band->m_props.layout == AlarmBandLayout::ledger &&
                            band->m_props.formFactor == SolvaneFormFactor::large && !cards.isEmpty() &&
                            !rows.isEmpty();
    // Items move within the columns they stand in, keeping what their layout
    // items know of their sizes: a re-sort then measures only what moved.
    if (!host->layout() || twoColumns != laidTwoColumns) {
        // Only when the shape changes. A widget can have just one layout, so the old one must go
        // before the new one is made; deleting a layout does not delete the widgets in it.
        delete host->layout();
        laidTwoColumns = twoColumns;
        if (twoColumns) {
            auto *split = new QHBoxLayout(host);
            split->setContentsMargins(0, 0, 0, 0);
            split->setSpacing(int(voSpacing(band).lg));
            cardColumn = new QVBoxLayout;
            rowColumn = new QVBoxLayout;
            for (QVBoxLayout *c : {cardColumn, rowColumn}) {
                c->setContentsMargins(0, 0, 0, 0);
                c->setSpacing(0);
                // Takes up the spare height at the end, so the items of the shorter column stay at
                // the top instead of spreading.
                c->addStretch(1);
            }
            split->addLayout(cardColumn, kCardFlex);
            split->addLayout(rowColumn, kRowFlex);
        } else {
            cardColumn = new QVBoxLayout(host);
            cardColumn->setContentsMargins(0, 0, 0, 0);
            cardColumn->setSpacing(0);
            rowColumn = nullptr;
        }
    }
    if (twoColumns) {
        syncColumnOrder(cardColumn, cards);
        syncColumnOrder(rowColumn, rows);
    } else {
        syncColumnOrder(cardColumn, items);
    }
}

void AlarmBand::State::acknowledge(Alert alert)
{
    // A second press on the same alarm is dropped until the first has its answer, even if the
    // control does not look busy yet.
    if (busy.contains(alert.fingerprint))
        return;
    busy.insert(alert.fingerprint);
    const QPointer<AlarmBand> self(band);
    // Show the control busy on the next turn, without waiting for a rebuild:
    // rewiring now would replace the very callback that is running.
    QMetaObject::invokeMethod(
        band,
        [self, fingerprint = alert.fingerprint] {
            if (!self)
                return;
            State &s = *self->m_state;
            // Works on the entries as they are on this turn, since a build may have come between.
            // wire() now finds the fingerprint in `busy`, so apply() sees a difference and updates
            // the control; a key that is no longer live is skipped.
            for (AlarmBandEntry &e : s.entries)
                if (e.alert && e.alert->fingerprint == fingerprint) {
                    s.wire(e);
                    if (auto it = s.live.find(e.key); it != s.live.end())
                        s.apply(*it, e);
                }
        },
        Qt::QueuedConnection);
    // The container is captured by reference and used apart from the band, so it must outlive the
    // write even if the band does not.
    reactive::Container &container = band->m_container;
    async::spawn(
        [self, &container, alert]() -> QCoro::Task<> {
            // The messenger first: the outcome shows even when the band went meanwhile.
            const QPointer<SolvaneSnackHost> host(SolvaneSnackHost::of(self));
            const QString madeIn = host ? host->currentPlace() : QString();
            std::exception_ptr failure;
            std::optional<alerts::AlertWriteOutcome> outcome;
            try {
                // Started and awaited inside the try, so that a failure on either step ends up in
                // `failure` and is told like any other outcome.
                auto acking = container.notifier(alerts::alertAckProvider).acknowledge(alert);
                outcome = co_await std::move(acking);
            } catch (...) {
                failure = std::current_exception();
            }
            alerts::tellAcknowledgeOutcome(host, madeIn, failure, outcome, [self, alert] {
                if (self)
                    self->m_state->acknowledge(alert);
            });
            if (!self)
                co_return;
            // The mark goes first and the build follows, so that wire() finds the control free
            // again. This is reached after a failure too; otherwise the alarm could not be
            // acknowledged from this band again.
            self->m_state->busy.remove(alert.fingerprint);
            self->m_state->scheduleRebuild();
        },
        QStringLiteral("alarm-band-acknowledge"));
}

AlarmBand::AlarmBand(reactive::Container &container, AlarmBandProps props, QWidget *parent)
    : QWidget(parent), m_container(container), m_props(std::move(props)),
      m_state(std::make_unique<State>(this))
{
    setObjectName(QStringLiteral("alarm-band"));
    State &s = *m_state;
    s.column = new QVBoxLayout(this);
    s.column->setContentsMargins(0, 0, 0, 0);
    s.column->setSpacing(int(voSpacing(this).sm));
    if (m_props.layout == AlarmBandLayout::ledger) {
        s.header = new OverviewSectionHeader(OverviewSectionHeaderProps{}, this);
        s.header->setObjectName(QStringLiteral("band-header"));
        s.column->addWidget(s.header);
    } else {
        s.caption = new StackCaption(this);
        s.column->addWidget(s.caption);
    }
    s.unavailable =
        new SolvaneTextLabel(QStringLiteral("Alerts are unavailable right now: alarms may be missing."),
                             QStringLiteral("band-alerts-unavailable"), &VorantisTypography::body,
                             &VorantisColors::warningText, this);
    s.unavailable->setTextFormat(Qt::PlainText);
    s.unavailable->setWordWrap(true);
    s.unavailable->hide();
    s.column->addWidget(s.unavailable);
    s.resort = new FlipResort(this);
    // The state sits on the heap behind a unique_ptr, so this reference and the ones captured
    // below stay valid for the band's life.
    s.resort->setBuilder([&s](QWidget *host, const QList<QWidget *> &items) { s.layoutItems(host, items); });
    s.column->addWidget(s.resort);

    // The new value is ignored on purpose: a build reads the providers itself, so one build covers
    // several changes.
    const auto changed = [&s](const auto &) { s.scheduleRebuild(); };
    s.watches.push_back(reactive::listen(container, overviewSnapshotProvider, this, changed, false));
    s.watches.push_back(reactive::listen(container, alerts::activeAlertsProvider, this, changed, false));
    s.watches.push_back(reactive::listen(container, alarmConditionsProvider, this, changed, false));
    s.watches.push_back(reactive::listen(container, freshnessClockProvider, this, changed, false));
    s.watches.push_back(reactive::listen(container, actionsOffReasonProvider, this, changed, false));
    s.watches.push_back(reactive::listen(container, alerts::myAlertMutesProvider, this, changed, false));
    s.watches.push_back(reactive::listen(container, effectiveIdentityProvider, this, changed, false));
    s.watches.push_back(reactive::listen(container, knownPeopleProvider, this, changed, false));
    onAppearanceChanged(this, [&s] { s.scheduleRebuild(); });
    // Built directly, so the band has its content, or is hidden, by the time the constructor
    // returns.
    s.build();
}

// Members are destroyed before the QWidget base deletes the child widgets, so the state is already
// gone while those still exist.
AlarmBand::~AlarmBand()
{
    // No provider change may reach the state while the band comes apart.
    for (reactive::WidgetSubscription *watch : m_state->watches)
        delete watch;
    m_state->pending = false;
}

void AlarmBand::setFormFactor(SolvaneFormFactor formFactor)
{
    // The form factor decides between one and two columns and goes into the ledger header, so a
    // real change needs a build and an equal value none.
    if (m_props.formFactor == formFactor)
        return;
    m_props.formFactor = formFactor;
    m_state->scheduleRebuild();
}

QStringList AlarmBand::displayKeys() const
{
    QStringList out;
    for (const QString &key : m_state->resort->keys())
        out << key.mid(5); // after "band-"
    return out;
}

int AlarmBand::widgetsCreated() const
{
    // Counts cards and rows made by componentFor(), not the items around them; it stays put while
    // builds reuse their widgets.
    return m_state->created;
}

void AlarmBand::rebuild()
{
    // Runs at once instead of on the next turn; a build already queued then finds `pending`
    // cleared and does nothing.
    m_state->build();
}

} // namespace vo::overview
