#pragma once

// The warning-toned pill of the team screens: account states that need a
// manager ("Invite expired", "Reset required") and "Unreachable" beside someone
// on call whom no alarm can reach. Look and paint live apart from the widget,
// so both can be checked on an image.

#include "app/design_system/components/controls/solvane_avatar.h"
#include "app/domain/entities/account_state.h"

#include <optional>

namespace vo {

struct AttentionPillLook {
    QColor fill;
    QColor text;
    QColor glyph;
    QColor border;
    double borderWidth = 1;
    bool operator==(const AttentionPillLook &) const = default;
};
AttentionPillLook attentionPillLook(const VorantisTheme &theme, bool nested);

// The border every small pill of the team screens draws: 2 in the
// high-contrast look, 1 otherwise.
double pillBorderWidth(const VorantisTheme &theme);
// The width of a pill showing `text` on one line: the text in the pill style
// plus the inner margin (5) and the border on either side. Role pills,
// attention pills and the tab badges all measure this way.
double pillOuterWidth(const VorantisTheme &theme, const QString &text, double textScale = 1);

struct AttentionPillPaint {
    ThemePtr theme;
    QString label;
    std::optional<char16_t> glyph;
    bool nested = false;
    double textScale = 1;
};
QSizeF attentionPillSize(const AttentionPillPaint &ctx);
void paintAttentionPill(QPainter &p, const QRectF &box, const AttentionPillPaint &ctx);

class AttentionPill : public ThemedWidget {
    Q_OBJECT
public:
    AttentionPill(const QString &label, std::optional<char16_t> glyph = std::nullopt, QWidget *parent = nullptr);

    QString label() const { return m_label; }
    std::optional<char16_t> glyph() const { return m_glyph; }
    AttentionPillLook look() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    AttentionPillPaint paintContext() const;

    QString m_label;
    std::optional<char16_t> m_glyph;
};

// "Unreachable" with the attention glyph.
class UnreachablePill : public AttentionPill {
    Q_OBJECT
public:
    explicit UnreachablePill(QWidget *parent = nullptr);

    // 11 at the theme's typography scale, rounded up to a half pixel, at least 12.
    static double glyphSize(const VorantisTheme &theme);
    static double glyphSize(const QWidget *context);
    // The glyph and the gap after it.
    static double glyphExtent(const VorantisTheme &theme);
    static double glyphExtent(const QWidget *context);
};

// The pill of an account state: none for unknown, a muted "Disabled", an
// attention pill for the states that need a manager, else a neutral label.
QWidget *accountStatePill(AccountState state, QWidget *parent = nullptr);

} // namespace vo
