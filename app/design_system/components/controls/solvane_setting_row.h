#pragma once

// The rows and cards most lists of facts and choices are made of: a titled
// card that groups rows, a row with label, value, subtitle, leading and
// trailing parts, and the hairline between rows. A row measures whether its
// value fits on the label's line or moves under it.

#include "app/design_system/components/controls/solvane_control.h"
#include "app/design_system/components/paint/solvane_selection_chrome.h"

#include <memory>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace vo {

enum class SolvaneRowKind { navigate, action, external, select, readOnly };

// The value stays on the label's line when label + 3 xs + value + 1 fits the
// centre column (always in an unbounded width).
bool settingValueFitsInline(double labelWidth, double valueWidth, double columnWidth, double xs);

// A row's parts as plain values, so that a widget painting many rows in one
// piece lays them out and draws them as SolvaneSettingRow does. Leading,
// trailing and tag parts are widgets of the row; here only their sizes.
struct SettingRowParts {
    QString label;
    QString subtitle;
    std::optional<QString> value;
    SolvaneRowKind kind = SolvaneRowKind::navigate;
    bool indent = false;
    bool attention = false;
    bool selected = false;
    std::optional<char16_t> leadingGlyph;
    std::optional<double> leadingWidth;
    std::optional<QSize> leading;
    std::optional<QSize> trailing;
    std::optional<QSize> tag;
    double minHeight = 0;
};

struct SettingRowLayout {
    double height = 0;
    QRectF leading;
    QRectF centre;
    QRectF trailing;
    QRectF label;
    QRectF tag;
    QRectF value;
    QRectF subtitle;
    bool valueInline = true;
};

// Where a row's parts go at a width; texts are measured through the
// remembered sizes.
SettingRowLayout settingRowLayout(const SettingRowParts &row, const VorantisTheme &theme, double textScale,
                                  double width);
// The width the label and the subtitle wrap in, for a row without a value.
double settingRowTextColumn(const SettingRowParts &row, const VorantisSpacing &spacing, double width);

struct SettingRowPaint {
    ThemePtr theme;
    QSizeF size;
    const SettingRowParts *row = nullptr;
    double textScale = 1;
    bool tappable = false;
    bool hovered = false;
    bool pressed = false;
    bool nested = false; // on a surface inside a card
    bool rightToLeft = false;
};

// Draws the row at the painter's origin; its widget parts are not drawn.
void paintSettingRow(QPainter &p, const SettingRowPaint &ctx, const SettingRowLayout &layout);

class SolvaneSettingRow : public SolvaneControl {
    Q_OBJECT
public:
    explicit SolvaneSettingRow(const QString &label, QWidget *parent = nullptr);

    void setLabel(const QString &label);
    void setSubtitle(const QString &subtitle);
    void setValue(const std::optional<QString> &value);
    void setKind(SolvaneRowKind kind);
    void setOnTap(std::function<void()> onTap);
    void setIndent(bool indent);
    void setAttention(bool attention);
    void setSelected(bool selected);
    void setSemanticLabel(const QString &label);
    void setLeadingGlyph(std::optional<char16_t> glyph);
    void setLeading(QWidget *leading);   // takes ownership
    void setTrailing(QWidget *trailing); // takes ownership; replaces the kind glyph
    void setTag(QWidget *tag);           // takes ownership
    void setLeadingWidth(std::optional<double> width);
    void setMinimumRowHeight(double height) { m_minHeight = height; m_kept.reset(); updateGeometry(); }

    SolvaneRowKind kind() const { return m_kind; }
    const QString &label() const { return m_label; }
    const QString &subtitle() const { return m_subtitle; }
    const std::optional<QString> &value() const { return m_value; }
    bool attention() const { return m_attention; }
    bool isTappable() const { return bool(m_onTap); }
    bool isSelected() const { return m_selected; }
    // Whether the value sits on the label's line at the current width.
    bool valueInline() const { return m_inline; }
    // The width the label and the subtitle wrap in at a row width, for a row
    // without a value: long lists measure their rows' texts against it.
    double textColumnWidth(double width) const;

    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    // Rows that read as something else (a toggle) fix their role here.
    void setRoleOverride(QAccessible::Role role) { m_roleOverride = role; syncAccessibility(); }

private:
    struct Layout;
    struct LayoutKey;
    // The layout at a width, kept until the row, its parts' sizes, the theme
    // or the text scale change: box layouts ask for it many times a pass.
    const Layout &computeLayout(double width) const;
    Layout layoutAt(double width) const;
    SettingRowParts parts() const;
    void syncAccessibility();
    void syncParts();
    double leadingExtent() const;
    double trailingExtent() const;
    double kindGlyphSize() const;

    QString m_label;
    QString m_subtitle;
    std::optional<QString> m_value;
    QString m_semanticLabel;
    SolvaneRowKind m_kind = SolvaneRowKind::navigate;
    std::function<void()> m_onTap;
    bool m_indent = false;
    bool m_attention = false;
    bool m_selected = false;
    bool m_inline = true;
    std::optional<QAccessible::Role> m_roleOverride;
    double m_minHeight = 0;
    std::optional<char16_t> m_leadingGlyph;
    std::optional<double> m_leadingWidth;
    QWidget *m_leading = nullptr;
    QWidget *m_trailing = nullptr;
    QWidget *m_tag = nullptr;
    KeyedPart *m_attentionGlyph = nullptr;
    KeyedPart *m_kindGlyph = nullptr;
    KeyedPart *m_valueInline = nullptr;
    KeyedPart *m_valueReflowed = nullptr;
    SelectionChromeParts m_selectionParts;
    mutable std::shared_ptr<const std::pair<LayoutKey, Layout>> m_kept;
};

class SolvaneRowDivider : public ThemedWidget {
    Q_OBJECT
public:
    explicit SolvaneRowDivider(QWidget *parent = nullptr);
    QSize sizeHint() const override { return QSize(1, 1); }

protected:
    void paintEvent(QPaintEvent *) override;
};

class SolvaneSettingCard : public ThemedWidget {
    Q_OBJECT
public:
    explicit SolvaneSettingCard(const QString &title = {}, QWidget *parent = nullptr);

    void setDescription(const QString &description);
    void setTitleTrailing(QWidget *trailing);
    void addRow(QWidget *row);
    // Adds rows with dividers between them.
    void addRows(const QList<QWidget *> &rows);
    QWidget *cardBody() const { return m_card; }
    double cornerRadius() const;

private:
    QWidget *m_titleBlock = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_description = nullptr;
    QWidget *m_card;
    QVBoxLayout *m_rows;
    QVBoxLayout *m_outer;
};

} // namespace vo
