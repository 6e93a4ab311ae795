#pragma once

// One escalation chain drawn as a rail: a numbered disc and a card per step,
// a wait row between steps and a repeat row at the end. A step card says
// when the step starts, what is on it and whom it reaches this moment. With
// the callbacks the step cards, waits and the repeat row are buttons.

#include "app/design_system/theme/themed_widget.h"
#include "app/features/team/escalation_timeline.h"
#include "app/features/team/oncall_board.h"

#include <QDateTime>

#include <functional>
#include <optional>

namespace vo {

class EscalationStepper final : public ThemedWidget {
public:
    struct Callbacks {
        std::function<void(const ChainStep &, int)> onStep;
        std::function<void(const ChainStep &)> onWait;
        std::function<void()> onRepeat;
    };
    EscalationStepper(ChainPolicy policy, const OnCallBoard &board, QDateTime now, Callbacks callbacks = {},
                      QWidget *parent = nullptr);

    // "Unknown", "Never", "Once", "3 times".
    static QString repeatValue(std::optional<qint64> repeat);
    // None, "Straight away", "After 15 minutes".
    static std::optional<QString> atText(std::optional<qint64> startMinute);
    static QString repeatExplanation(const ChainPolicy &policy);
    // "Step 2, After 15 minutes, reaches Night rota and Person A. Change this step."
    static QString stepLabel(int index, const ChainStep &step, std::optional<qint64> startMinute, bool editable);
    // "Waits 5 minutes for an acknowledgement, then moves to step 2".
    static QString waitText(const ChainStep &step, int index, bool last);
    enum class Tone { muted, reachable, warning };
    struct PersonLine {
        QString text;
        Tone tone = Tone::muted;
        bool operator==(const PersonLine &) const = default;
    };
    static PersonLine personLine(const StepPerson &person);
    // The muted note under a step's people, or none; a step that reaches
    // nobody at any hour says so in its warning instead.
    static std::optional<QString> nobodyNote(const ChainStep &step, const StepOnNow &onNow, bool reachesNobody);
    // The kind word of a chain target: "Person", "Schedule", "Rotation", "Other destination".
    static QString kindWord(const QString &kind);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
};

} // namespace vo
