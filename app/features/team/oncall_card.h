#pragma once

// A card of the on-call tab painted in one piece: its title and description
// above a bordered body of rows (with hairlines between them), an optional
// list that opens under a header with a turning chevron, a line of buttons
// and a last row. It looks as the same card made of setting rows, a disclose
// row and buttons would. What it says is plain values; where each part goes
// is a pure layout (every text measured once per style, text and width); the
// paint draws a layout on any QPainter. The widget keeps its layout per
// width, theme and text scale, and has a tap target per row, header and
// button for the mouse, the keyboard, the focus ring and assistive
// technology, each keyed as the part it stands for.

#include "app/design_system/components/controls/control_animation.h"
#include "app/design_system/components/controls/solvane_setting_row.h"

#include <QRectF>

#include <functional>
#include <optional>
#include <vector>

namespace vo {

struct OnCallCardRow {
    QString key; // the row's tap target, as "schedule-person-u1"
    SettingRowParts row;
    std::function<void()> onTap; // none: read only
    // A person's monogram disc leading the row (hidden by the attention mark).
    std::optional<QString> avatar;
};

struct OnCallCardButton {
    QString key;
    QString label;
    std::optional<char16_t> icon;
    std::function<void()> onPressed; // none: disabled
};

struct OnCallCardContent {
    QString title; // shown as given
    QString description;
    std::vector<OnCallCardRow> rows; // hairlines between them
    // The list under its header, after the rows; no header without a label.
    QString listLabel;
    QString listKey;
    bool listOpen = false;
    std::function<void(bool)> onListOpen;
    std::vector<OnCallCardRow> listRows; // shown while open
    std::vector<OnCallCardButton> buttons;
    std::optional<OnCallCardRow> lastRow;
};

struct OnCallCardLayout {
    struct Row {
        QRectF rect;
        SettingRowLayout layout;
    };
    double height = 0;
    QRectF title;
    QRectF description;
    QRectF body;
    std::vector<Row> rows;
    std::vector<QRectF> dividers;
    QRectF listHeader;
    QRectF listBody; // the open list's visible part
    std::vector<Row> listRows;
    std::vector<QRectF> listDividers;
    std::vector<QRectF> buttons;
    std::optional<Row> lastRow;
};

struct OnCallCardPaint {
    ThemePtr theme;
    QSizeF size;
    const OnCallCardContent *content = nullptr;
    double textScale = 1;
    double listOpen = 0;     // how far the list is open, 0 to 1
    double chevronTurn = 0;  // 0 pointing right, 1 down
    bool nested = false;     // on a surface inside another card
    // The part under the pointer, as its key, and whether it is pressed.
    QString hovered = {};
    bool pressed = false;
};

// Where every part goes at ctx.size.width(); the height is the card's.
OnCallCardLayout onCallCardLayout(const OnCallCardPaint &ctx);
void paintOnCallCard(QPainter &p, const OnCallCardPaint &ctx, const OnCallCardLayout &layout);
void paintOnCallCard(QPainter &p, const OnCallCardPaint &ctx);

class OnCallCardTarget;

class OnCallCard final : public ThemedWidget {
    Q_OBJECT
public:
    explicit OnCallCard(OnCallCardContent content, QWidget *parent = nullptr);
    ~OnCallCard() override;

    const OnCallCardContent &content() const { return m_content; }
    // The layout at the current width (kept until the width, theme, text
    // scale or the list's opening changes).
    const OnCallCardLayout &currentLayout() const { return layoutAt(width()); }
    const OnCallCardLayout &layoutAt(int width) const;
    // The tap target of a row, header or button, by its key.
    QWidget *target(const QString &key) const;
    // What the row of that key says, or none.
    const OnCallCardRow *row(const QString &key) const;
    // The labels of the rows in reading order, the list's included.
    QStringList rowLabels() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void appearanceChanged() override;

private:
    friend class OnCallCardTarget;
    OnCallCardPaint paintContext() const;
    void placeTargets();
    void targetChanged();

    OnCallCardContent m_content;
    std::vector<OnCallCardTarget *> m_targets;
    ControlAnimation m_turn;
    ControlAnimation m_open;
    struct Kept;
    mutable std::unique_ptr<Kept> m_kept;
};

} // namespace vo
