#pragma once

// The dense one-alarm row of the plant overview: a title, either the breached
// value against its limit or a summary, how long the alarm has stood, its
// acknowledgement and status lines, and a small "Ack" button. Two layouts:
// `cascade` (a line with an optional glyph and sparkline) and `ledger` (a line
// with a status pill and a row of facts separated by dots). Pure
// presentation: the caller formats every text and passes a callback only when
// the action is available.

#include "app/design_system/components/alarm_cards/equipment_alarm_card.h"
#include "app/design_system/components/controls/solvane_control.h"

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace vo {

class CardButton;
class CardText;
class CardWrap;
class SafetyGlyph;
class BreachSparkline;
class StatusPill;

enum class AlarmRowLayout { cascade, ledger };

// One extra status line of a row (a "since" line, the shelving line, "Muted for you").
struct AlarmRowStatus {
    QString text;
    std::optional<char16_t> icon;
    bool operator==(const AlarmRowStatus &) const = default;
};

struct AlarmRowCompactProps {
    QString title;
    std::optional<QString> valueText; // none (or "—"): a summary row
    std::optional<QString> limitText; // "—": no limit
    QString timeText;
    std::optional<BreachDirection> direction;
    std::optional<QString> summary;
    bool warning = false;
    bool showGlyph = false; // cascade only
    bool acknowledged = false;
    std::optional<QString> ackAttribution;
    std::optional<std::vector<double>> series; // cascade only
    std::optional<double> limit;               // cascade only
    std::optional<int> breachIndex;            // cascade only
    std::function<void()> onTap;
    std::function<void()> onAcknowledge;
    AlarmRowLayout layout = AlarmRowLayout::cascade;
    bool info = false;                    // ledger only: a notice
    std::vector<AlarmRowStatus> statuses; // the cascade shows their texts beside who acknowledged
    // An acknowledge of this alarm is under way: "Ack" shows it and takes no second press.
    bool acknowledgeBusy = false;
    // Why the viewer cannot acknowledge now; none: they can. "Ack" then
    // stays, drawn disabled, and says this.
    std::optional<QString> actionsOff;
    // The reading no longer arrives (an outage): its value is drawn in the
    // stale colour, and this text (its time) stands beside it.
    std::optional<QString> staleText;
};

enum class AlarmRowTier { notice, warning, alarm };
AlarmRowTier alarmRowTier(const AlarmRowCompactProps &props);

class AlarmRowCompact : public SolvaneControl {
    Q_OBJECT
public:
    explicit AlarmRowCompact(AlarmRowCompactProps props, QWidget *parent = nullptr);

    void setProps(AlarmRowCompactProps props);
    const AlarmRowCompactProps &props() const { return m_props; }
    AlarmRowLayout layout() const { return m_props.layout; }

    // A text that is there, not empty and not the em dash.
    static bool present(const std::optional<QString> &text);
    // "12.4 bar above 10 bar"; "12.4 bar at limit".
    static QString compare(const QString &value, const QString &limit, BreachDirection direction);
    // The spoken labels of the two layouts.
    static QString semanticSentence(const AlarmRowCompactProps &props);
    static QString ledgerSentence(const AlarmRowCompactProps &props);
    // The ledger's facts, in order, as shown.
    static QStringList ledgerFacts(const AlarmRowCompactProps &props);
    // Whether the ledger stacks its pill over its time at that row width.
    bool ledgerStateStackedAt(double width) const;
    // Whether the "Ack" button is offered.
    bool offersAck() const { return !m_props.acknowledged && bool(m_props.onAcknowledge); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void appearanceChanged() override;

private:
    void refresh();
    double arrange(double width, bool apply);
    double stripeWidth() const;
    bool highContrast() const;
    // What the row's texts stand on (see CardText::setGround).
    std::function<QColor()> ground() const;

    AlarmRowCompactProps m_props;
    SafetyGlyph *m_glyph;
    QWidget *m_text; // the spoken node
    CardText *m_title;
    CardText *m_line;  // cascade: the summary or the value line; ledger: unused
    CardText *m_time;  // cascade summary row: the time line
    CardText *m_ack;   // cascade: the attribution
    CardWrap *m_facts; // ledger
    BreachSparkline *m_spark;
    StatusPill *m_pill;
    CardText *m_stateTime;
    CardButton *m_ackButton;
    bool m_sparkWanted = false;
    // Heights measured since the last refresh, by width, at m_heightsScale.
    mutable std::vector<std::pair<int, int>> m_heights;
    mutable double m_heightsScale = -1;
};

} // namespace vo
