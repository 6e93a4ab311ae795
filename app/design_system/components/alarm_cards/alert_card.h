#pragma once

// One alert of the active-alert list: severity and lifecycle, title and
// summary, the breach evidence, when it started, who acknowledged it, whether
// it is shelved or muted, and the actions the caller offers. Two bodies share
// one shell: the list row and the larger focus card of a featured alert.
//
// The card is pure presentation: it takes formatted texts and callbacks,
// hides a control whose callback is absent, awaits nothing, and owns only its
// animations (entrance, breathing glow, de-glow) and its share of the
// ambient-motion budget.

#include "app/design_system/components/alarm_cards/equipment_alarm_card.h"
#include "app/design_system/components/controls/solvane_control.h"
#include "lib/async/animation_clock.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vo {

// The card's own severity; screens map the alert record's value for value.
enum class AlertSeverity { critical, warning, info };
enum class AlertLifecycle { firing, acknowledged, resolved };
enum class AlertEntrance { none, erupt, arrival };
enum class AlertCardVariant { row, focus };

struct AlertCardProps {
    AlertSeverity severity = AlertSeverity::critical;
    AlertLifecycle lifecycle = AlertLifecycle::firing;
    QString title;
    QString summary;                  // empty: no line
    std::optional<QString> valueText; // none: no breach line
    std::optional<QString> limitText; // given with valueText
    BreachDirection direction = BreachDirection::above;
    std::optional<std::vector<double>> series;
    std::optional<double> limit;
    std::optional<int> breachIndex;
    QString startedText; // empty: nothing shown
    std::optional<QString> ackAttribution;
    std::optional<QString> shelvedText; // present: shelved
    std::optional<QString> mutedText;   // present: muted for this user
    bool bloom = false;                 // may glow and breathe while a firing critical
    AlertEntrance entrance = AlertEntrance::none;
    std::function<void()> onAcknowledge;
    std::function<void()> onShelve;
    std::function<void()> onUnshelve;
    std::function<void()> onMute;
    std::function<void()> onUnmute;
    std::function<void()> onTap;
    AlertCardVariant variant = AlertCardVariant::row;
    std::optional<QString> comparisonWord;     // focus only
    std::optional<QString> evidenceWindowText; // focus only
    std::optional<QString> evidenceLimitText;  // focus only
    std::optional<QString> evidenceSource;     // focus only
    std::function<void()> onOpenPanel;         // focus only
    // An acknowledge of this alert is under way: the control shows it and
    // takes no second press.
    bool acknowledgeBusy = false;
    // Why the viewer cannot take the card's actions now (a view that may not
    // act); none: they can. The controls the callbacks offer stay where they
    // are, drawn disabled, and say this instead of acting.
    std::optional<QString> actionsOff;

    bool firing() const { return lifecycle == AlertLifecycle::firing; }
    bool acknowledged() const { return lifecycle == AlertLifecycle::acknowledged; }
    bool resolved() const { return lifecycle == AlertLifecycle::resolved; }
    bool critical() const { return severity == AlertSeverity::critical; }
    bool blooms() const { return critical() && firing() && bloom; }
    bool hasEvidence() const { return series && !series->empty() && limit.has_value(); }
    bool shelved() const { return shelvedText.has_value(); }
    bool muted() const { return mutedText.has_value(); }
};

// "Critical alert", "Warning alert", "Info alert".
QString alertSpokenSeverity(AlertSeverity severity);
// "CRITICAL", "WARNING", "INFO".
QString alertShownSeverity(AlertSeverity severity);
// "unacknowledged", "acknowledged", "resolved".
QString alertLifecycleWord(AlertLifecycle lifecycle);
// The card's one spoken label.
QString alertSemanticsLabel(const AlertCardProps &props);

// Which controls the card offers, each under its condition.
struct AlertActionSet {
    bool shelve = false;
    bool unshelve = false;
    bool mute = false;
    bool unmute = false;
    bool acknowledge = false;
    bool any() const { return shelve || unshelve || mute || unmute || acknowledge; }
    bool operator==(const AlertActionSet &) const = default;
};
AlertActionSet alertActions(const AlertCardProps &props);

// The erupt entrance at progress v: the border fades in over the first
// quarter, then the fill and glow rise (ease-out cubic) over the rest.
struct AlertEruptFactors {
    double borderIn = 1;
    double ramp = 1;
};
AlertEruptFactors alertEruptFactors(double v);
// The arrival's decaying double swell of the glow strength: 1.5, 1, 1.25, 1, 1.
double alertArrivalSwell(double v);

// What the shell looks like in one frame.
struct AlertShellPaint {
    ThemePtr theme;
    QSizeF size;
    AlertSeverity severity = AlertSeverity::critical;
    AlertLifecycle lifecycle = AlertLifecycle::firing;
    bool blooms = false;
    bool erupting = false; // an erupt entrance runs
    AlertEruptFactors erupt;
    double swell = 1; // arrival swell (a blooming card only)
    bool deGlowing = false;
    double deGlow = 0; // de-glow progress
    double breath = 1; // the glow layer's opacity while breathing
};

struct AlertShellLook {
    double radius = 16;
    QColor fill;
    QColor border;
    double borderWidth = 1;
    QColor stripe;
    double stripeWidth = 3;
    double contentOpacity = 1;
    std::optional<GlowSpec> glow; // none: no glow layer
    double glowOpacity = 1;       // the layer's opacity
};

AlertShellLook alertShellLook(const AlertShellPaint &ctx);
// Fill, border and leading stripe, clipped to the card's radius.
void paintAlertShell(QPainter &p, const AlertShellPaint &ctx);
// The glow around a card at `card`, from cached blurred sprites: only the
// opacity they are drawn with changes from frame to frame.
void paintAlertGlow(QPainter &p, const QRectF &card, const AlertShellLook &look);
// Room the glow needs beyond the card on each side.
double alertGlowMargin(const AlertShellLook &look);

class AlertGlowLayer;

class AlertCard : public SolvaneControl {
    Q_OBJECT
public:
    explicit AlertCard(AlertCardProps props, QWidget *parent = nullptr);
    ~AlertCard() override;

    // The title style of the focus variant: the 24 px display style scaled by 20/24.
    static TextStyle focusTitle(const VorantisTypography &type);

    // New inputs (the caller rebuilds the card when the alert changes).
    void setProps(AlertCardProps props);
    const AlertCardProps &props() const { return m_props; }

    QString semanticsLabel() const { return alertSemanticsLabel(m_props); }
    AlertShellPaint shellPaint() const;
    AlertShellLook shellLook() const { return alertShellLook(shellPaint()); }
    // Motion state, as the widget holds it.
    bool isEntering() const { return m_entrance.isActive(); }
    bool isBreathing() const { return m_breath.isActive(); }
    bool isDeGlowing() const { return m_deGlow.isActive(); }
    bool holdsAmbientHandle() const { return bool(m_handle); }
    QWidget *glowLayer() const;
    QWidget *body() const { return m_body; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void moveEvent(QMoveEvent *) override;
    void showEvent(QShowEvent *) override;
    void hideEvent(QHideEvent *) override;
    bool event(QEvent *) override;
    void appearanceChanged() override;

private:
    QMarginsF contentInsets(double width) const;
    void rebuildBody();
    void refresh();
    void maybeStartEntrance();
    void syncMotion();
    void releaseHandle();
    void syncGlowLayer();
    void motionFrame();

    AlertCardProps m_props;
    QWidget *m_body = nullptr;
    QPointer<AlertGlowLayer> m_glow;
    std::unique_ptr<AmbientHandle> m_handle;
    async::AnimationClock::Subscription m_entrance;
    async::AnimationClock::Subscription m_breath;
    async::AnimationClock::Subscription m_deGlow;
    async::AnimationClock::Subscription m_clockSwitch;
    AlertEntrance m_runningEntrance = AlertEntrance::none;
    bool m_entranceStarted = false;
    std::chrono::milliseconds m_entranceStart{0};
    std::chrono::milliseconds m_breathStart{0};
    std::chrono::milliseconds m_deGlowStart{0};
    double m_entranceProgress = 1;
    double m_deGlowProgress = 0;
    double m_breathOpacity = 1;
};

} // namespace vo
