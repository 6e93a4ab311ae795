#pragma once

// The large card of one piece of plant equipment in alarm, and the small
// vocabulary the alarm cards share.
//
// The card is pure presentation: every text, number and action comes from the
// caller, and an absent action leaves its control out. Its shell (fill, border,
// leading rail) and its glow are plain painters; the glow is a layer of its own
// behind the card, drawn from a cached sprite, so breathing only changes that
// layer's opacity.

#include "app/design_system/art/equipment_art.h"
#include "app/design_system/components/alarm_cards/composite_equipment_card.h"
#include "app/design_system/components/controls/solvane_control.h"
#include "lib/async/animation_clock.h"

#include <QImage>
#include <QRegion>
#include <QString>

#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace vo {

enum class AlarmLifecycle { unacked, acked };
enum class AlarmCardScale { standard, board };
enum class AlarmCardLayout { stacked, split };

// Where a value stands against its limit.
enum class BreachDirection { above, below, at };

struct BreachDirectionWords {
    // "above", "below" or "at".
    static QString word(BreachDirection direction);
    // "12.4 bar above limit 10 bar"; "12.4 bar at limit".
    static QString sentence(BreachDirection direction, const QString &value, const QString &limit);
};

// A text that says something: not empty and not the "—" of no value.
bool isPresentText(const QString &text);
// "CRITICAL" is spoken "Critical".
QString spokenText(const QString &text);

struct EquipmentAlarmCardContent {
    QString equipmentName;
    QString valueText;
    QString limitText; // "—" or empty: no limit
    // Said in place of the limit while the reading that shows the alarm has
    // not come yet ("Waiting for its reading"); the value then reads "—".
    std::optional<QString> readingNote;
    QString sinceText; // "—": no start time
    BreachDirection direction = BreachDirection::above;
    std::vector<double> series; // oldest first
    double limit = std::numeric_limits<double>::quiet_NaN();
    std::optional<int> breachIndex;
    std::vector<SupportingMetric> supportingMetrics;
    AlarmLifecycle lifecycle = AlarmLifecycle::unacked;
    std::optional<QString> ackAttribution;
    EquipmentType art = EquipmentType::genericIndustrial; // tinted alarm red by the card
    std::optional<QImage> ornament;
    AlarmCardScale scale = AlarmCardScale::standard;
    QString chipLabel = QStringLiteral("ALARM");
    QString lifecycleLabel = QStringLiteral("UNACKNOWLEDGED");
    bool erupt = false;
    std::function<void()> onTap;
    std::function<void()> onAcknowledge;
    AlarmCardLayout layout = AlarmCardLayout::stacked;
    std::optional<QString> metricLabel;
    std::optional<QString> onsetText;
    std::function<void()> onOpenPanel;
    // An acknowledge of the caller's is under way: the control shows it and takes no second press.
    bool acknowledgeBusy = false;
    // Why the viewer cannot acknowledge now (a view that may not act); none:
    // they can. Acknowledge then stays, drawn disabled, and says this.
    std::optional<QString> actionsOff;
    // The reading no longer arrives (an outage): the value is drawn in the
    // stale colour, and this text (its time) follows how long the alarm stood.
    std::optional<QString> staleText;
};

// The card's one spoken label: "Boiler 2, Alarm, 12.4 bar above 10 bar, 5 min, …".
QString equipmentAlarmLabel(const EquipmentAlarmCardContent &content);
// The split layout's: the metric label follows the equipment name when given.
QString equipmentAlarmLabelWithMetric(const EquipmentAlarmCardContent &content);

// The one-shot runs of the card.
enum class AlarmChoreography { none, erupt, deGlow };

inline constexpr std::chrono::milliseconds kEruptDuration{700};
inline constexpr std::chrono::milliseconds kDeGlowDuration{300};

// How far the erupt has drawn border, fill and content at progress t (0 to 1).
struct EruptFactors {
    double border = 1;
    double fill = 1;
    double content = 1;
    bool operator==(const EruptFactors &) const = default;
};
EruptFactors eruptFactors(double t);

// The width of the split layout's evidence column beside the breach, for the
// available width and the breach's measured need; 0: wide without evidence;
// none: breach and evidence stacked.
std::optional<double> wideEvidenceWidth(double available, double need, bool hasEvidence);
// The breach's need: its 48 px value, the badge insets and gap, and the limit words.
double splitBreachNeed(const EquipmentAlarmCardContent &content, const VorantisTypography &type,
                       const VorantisSpacing &spacing, double textScale);

// ---- the shell and glow painters

struct AlarmCardShellPaint {
    ThemePtr theme;
    QSizeF size;
    bool acked = false;
    AlarmChoreography choreography = AlarmChoreography::none;
    double t = 1; // the running choreography's progress
};

struct AlarmCardShellLook {
    QColor fill; // opaque: composited over the card surface
    std::optional<BorderSide> border;
    std::optional<BorderSide> rail;
    double contentOpacity = 1;
    bool glow = false;      // the glow layer is drawn
    double glowOpacity = 1; // before breathing
};

AlarmCardShellLook alarmCardShellLook(const AlarmCardShellPaint &ctx);
// Fill, border, leading rail and top highlight, in the card radius.
void paintAlarmCardShell(QPainter &p, const AlarmCardShellPaint &ctx);

struct AlarmGlowPaint {
    ThemePtr theme;
    QSizeF cardSize;
    double opacity = 1; // breath × choreography
};
// Room the glow needs around the card on every side.
double alarmGlowMargin(const VorantisEffects &effects);
// The glow of a card standing at (margin, margin), from cached sprites.
void paintAlarmGlow(QPainter &p, const AlarmGlowPaint &ctx);

// What a new glow opacity repaints, in the glow layer's coordinates: all but
// the card's inside, where only its rounded corners let the glow through.
QRegion alarmGlowDirtyRegion(const QSize &cardSize, const VorantisEffects &effects,
                             const VorantisElevation &elevation);

// The breath: 0.7 to 1.0 and back, eased, one way per breath period.
double alarmBreathOpacity(std::chrono::milliseconds elapsed, std::chrono::milliseconds period);

class AlarmGlowLayer;
class AlarmAckButton;
class SolvaneButton;
class PressStop;

class EquipmentAlarmCard : public SolvaneControl {
    Q_OBJECT
public:
    using Content = EquipmentAlarmCardContent;
    explicit EquipmentAlarmCard(Content content, QWidget *parent = nullptr);
    ~EquipmentAlarmCard() override;

    void setContent(Content content);
    const Content &content() const { return m_content; }

    QString semanticLabel() const;
    AlarmChoreography choreography() const { return m_choreography; }
    double choreographyProgress() const;
    bool isBreathing() const;
    bool holdsAmbientHandle() const { return bool(m_handle); }
    bool eruptConsidered() const { return m_eruptConsidered; }
    // The glow layer's opacity now (0 without a glow).
    double glowOpacity() const;
    AlarmGlowLayer *glowLayer() const { return m_glow.data(); }
    // Whether the body is laid out wide (stacked: art column; split: breach beside evidence).
    bool isWideBody() const;
    // Where a keyed part of the body lies, in card coordinates.
    std::optional<QRectF> partRect(const QString &key) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

signals:
    // The spoken label changed after it was first set; assistive technology was told.
    void semanticLabelChanged(const QString &label);

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void showEvent(QShowEvent *) override;
    void hideEvent(QHideEvent *) override;
    void appearanceChanged() override;

private:
    struct Body;
    void rebuild();
    void relayout();
    std::shared_ptr<const Body> bodyFor(double width) const;
    std::shared_ptr<const Body> buildBody(double width) const;
    void placeParts();
    void considerErupt();
    void startChoreography(AlarmChoreography kind, std::chrono::milliseconds duration);
    void tickChoreography(std::chrono::milliseconds now);
    void syncAmbient();
    bool shouldBreathe() const;
    void syncBreath();
    void syncGlow();

    Content m_content;
    QString m_label;
    mutable std::shared_ptr<const Body> m_body;
    // Heights of the body at the last widths a layout asked for, forgotten
    // with the body: a layout asks at several widths, each a whole body to build.
    mutable std::vector<std::pair<int, int>> m_heights;
    QImage m_bodyImage;
    const Body *m_bodyImageOf = nullptr;
    std::vector<KeyedPart *> m_parts;
    QPointer<AlarmGlowLayer> m_glow;
    AlarmAckButton *m_ack;
    SolvaneButton *m_splitAck;
    PressStop *m_splitAckStop;
    SolvaneButton *m_openPanel;

    AlarmChoreography m_choreography = AlarmChoreography::none;
    async::AnimationClock::Subscription m_choreoTicks;
    std::chrono::milliseconds m_choreoStart{0};
    std::chrono::milliseconds m_choreoDuration{0};
    double m_t = 1;

    std::unique_ptr<AmbientHandle> m_handle;
    bool m_wantedAmbient = false;
    bool m_eruptConsidered = false;
    async::AnimationClock::Subscription m_breathTicks;
    async::AnimationClock::Subscription m_clockSwitch;
    std::chrono::milliseconds m_breathStart{0};
    double m_breath = 1;
    bool m_breathingLaidOut = false;
};

// The glow behind an equipment alarm card: a sibling under the card, grown by
// the glow's margin, repainted alone while the card breathes.
class AlarmGlowLayer : public ThemedWidget {
    Q_OBJECT
public:
    explicit AlarmGlowLayer(QWidget *card);
    void setGlow(bool shown, double opacity);
    // A breath frame: painted only once the glow has moved a step the eye can
    // tell from the one on screen.
    void breathe(double opacity);
    double opacity() const { return m_opacity; }
    // The opacity the glow on screen is painted with.
    double shownOpacity() const { return m_shownOpacity; }
    bool isGlowShown() const { return m_shown; }
    int paintCount() const { return m_paints; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *) override;

private:
    void place();
    QPointer<QWidget> m_card;
    bool m_shown = false;
    double m_opacity = 1;
    double m_shownOpacity = 1;
    int m_paints = 0;
};

// The stacked card's Acknowledge: outlined in the alarm text red, at least
// twice the button height wide; busy shows a spinner and takes no press.
// Off, it is drawn in the faint text colour, says why and takes presses
// without acting, so they do not open the card.
class AlarmAckButton : public SolvaneControl {
    Q_OBJECT
public:
    explicit AlarmAckButton(QWidget *parent = nullptr);
    void setAction(std::function<void()> action);
    void setBusy(bool busy);
    void setOff(const std::optional<QString> &why);
    bool isBusy() const { return m_busy; }
    bool isOff() const { return m_off.has_value(); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    bool activationBlocked() const override { return m_busy; }

private:
    void sync();
    std::function<void()> m_action;
    std::optional<QString> m_off;
    bool m_busy = false;
    async::AnimationClock::Subscription m_spin;
};

} // namespace vo
