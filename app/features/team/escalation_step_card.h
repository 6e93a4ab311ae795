#pragma once

// The boxes beside an escalation chain's rail, each painted in one piece: a
// step's box (heading, what it reaches as chips, who it reaches now, its
// warnings), the wait between two steps and the repeat box at the end. What
// a box says is a plain list of lines; where each part goes is a pure layout
// (every text measured once per font, text and width); the paint draws a
// layout on any QPainter. The widget holds one box and draws it.

#include "app/design_system/theme/themed_widget.h"
#include "app/features/team/escalation_timeline.h"
#include "app/features/team/kept_layout.h"
#include "app/features/team/oncall_board.h"

#include <QDateTime>
#include <QRectF>

#include <optional>
#include <vector>

namespace vo {

struct StepCardLine {
    enum class Kind {
        heading,    // "Step 2" and, muted beside it, when it starts
        text,       // a wrapped line in a style and colour
        warning,    // the attention mark and a wrapped warning caption
        reachable,  // a green dot and a muted caption
        chips,      // the targets as chips that wrap onto further lines
        titleValue, // a title, and its value at the line's end
    };
    Kind kind = Kind::text;
    QString key; // names the line's text, as "step-person"
    QString text;
    QString second; // the heading's start, the title's value (keyed "<key>-value")
    TextStyle VorantisTypography::*style = &VorantisTypography::caption;
    QColor VorantisColors::*color = &VorantisColors::textSecondary;
    struct Chip {
        QString kind; // "Person", "Schedule", …
        QString label;
    };
    std::vector<Chip> chips;
};

struct StepCardContent {
    bool boxed = true;    // in a bordered box; else bare text at least a tap target high
    bool warning = false; // the box's border in the warning colour
    std::vector<StepCardLine> lines;
    // Every line's words, one line each, for assistive technology.
    QString spokenText() const;
};

// The box of the policy's step at index: "Step 3" with its start, REACHES and
// the chips, the warnings, whom it reaches this moment and the notes under them.
StepCardContent stepCardContent(const ChainPolicy &policy, int index, std::optional<qint64> startMinute,
                                const OnCallBoard &board, const QDateTime &now);
// The wait after a step, as bare text.
StepCardContent waitCardContent(const ChainStep &step, int index, bool last);
// "Repeat the whole chain", its value and what it means.
StepCardContent repeatCardContent(const ChainPolicy &policy);

struct StepCardLayout {
    struct Text {
        QString key;
        QString text;
        QRectF rect;
        TextStyle VorantisTypography::*style;
        QColor VorantisColors::*color;
    };
    struct Chip {
        QRectF rect;
        QString kind;
        QString label;
    };
    double height = 0;
    std::vector<Text> texts;
    std::vector<QRectF> marks; // attention marks
    std::vector<QRectF> dots;  // reachable dots
    std::vector<Chip> chips;
    // The first text of the key, or none.
    const Text *text(const QString &key) const;
    qsizetype count(const QString &key) const;
};

struct StepCardPaint {
    ThemePtr theme;
    QSizeF size;
    const StepCardContent *content = nullptr;
};

// Where every part goes at ctx.size.width(); the height is the box's.
StepCardLayout stepCardLayout(const StepCardPaint &ctx);
void paintStepCard(QPainter &p, const StepCardPaint &ctx, const StepCardLayout &layout);
void paintStepCard(QPainter &p, const StepCardPaint &ctx);

class EscalationStepCard final : public ThemedWidget {
    Q_OBJECT
public:
    EscalationStepCard(StepCardContent content, const QString &key, QWidget *parent = nullptr);

    const StepCardContent &content() const { return m_content; }
    // The layout at the current width (kept until the width or theme changes).
    const StepCardLayout &currentLayout() const { return layoutAt(width()); }
    const StepCardLayout &layoutAt(int width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void appearanceChanged() override;

private:
    StepCardContent m_content;
    mutable KeptLayout<StepCardLayout> m_layout;
};

} // namespace vo
