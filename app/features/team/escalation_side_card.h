#pragma once

// The read-only cards beside an escalation policy (THIS POLICY, IF NOBODY
// ACKNOWLEDGES), each painted in one piece as a titled card of fact rows
// would stand: the title and its description above a rounded body, rows of
// a label, a subtitle and a value with hairlines between them. What a card
// says is plain content; where each part goes is a pure layout in whole
// pixels (texts measured once per style, text and width); the paint draws a
// layout on any QPainter. The widget holds one card and draws it.

#include "app/design_system/theme/themed_widget.h"
#include "app/features/team/kept_layout.h"
#include "app/features/team/oncall_board.h"

#include <QDateTime>
#include <QRectF>

#include <optional>
#include <vector>

namespace vo {

struct SideCardRow {
    QString key; // "facts-steps", "timeline-step-0", …
    QString label;
    QString subtitle;
    std::optional<QString> value;
    bool attention = false;               // the warning mark in front, the value in the warning colour
    bool indent = false;                  // stands in by the large spacing
    std::optional<double> leadingWidth;   // a leading column this wide, empty or the mark's
};

struct SideCardContent {
    QString title; // shown in capitals
    QString description;
    std::vector<SideCardRow> rows;
    // Every row's words, one row a line, for assistive technology.
    QString spokenText() const;
};

// "IF NOBODY ACKNOWLEDGES": when each step pages, counted from the alarm, and
// why a step that pages nobody at `now` does.
SideCardContent chainTimelineContent(const OnCallBoard &board, const ChainPolicy &policy, const QDateTime &now);
// "THIS POLICY": steps, repeat, steps reaching nobody, what uses it.
SideCardContent chainFactsContent(const OnCallBoard &board, const ChainPolicy &policy);

struct SideCardLayout {
    struct Row {
        QString key;
        QRectF rect;  // in the card
        QRectF label; // the rest in the row
        QRectF subtitle;
        QRectF value;
        QRectF mark;
        bool valueInline = true;
    };
    int height = 0;
    QRectF title;
    QRectF description;
    QRectF body;
    std::vector<Row> rows;
    std::vector<QRectF> dividers;
    const Row *row(const QString &key) const;
};

struct SideCardPaint {
    ThemePtr theme;
    QSizeF size;
    const SideCardContent *content = nullptr;
    double textScale = 1;
};

SideCardLayout sideCardLayout(const SideCardPaint &ctx);
void paintSideCard(QPainter &p, const SideCardPaint &ctx, const SideCardLayout &layout);
void paintSideCard(QPainter &p, const SideCardPaint &ctx);

class EscalationSideCard final : public ThemedWidget {
    Q_OBJECT
public:
    EscalationSideCard(SideCardContent content, const QString &key, QWidget *parent = nullptr);

    const SideCardContent &content() const { return m_content; }
    // The layout at the current width (kept until the width, theme or text scale change).
    const SideCardLayout &currentLayout() const { return layoutAt(width()); }
    const SideCardLayout &layoutAt(int width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void appearanceChanged() override;

private:
    SideCardContent m_content;
    mutable KeptLayout<SideCardLayout> m_layout;
};

} // namespace vo
