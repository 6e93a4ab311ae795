#pragma once

// The application's push button: primary (accent) or secondary (neutral), an
// optional leading glyph, a loading state that keeps its size, and the action
// glow on an enabled primary button while hovered, pressed or focused.

#include "app/design_system/components/controls/control_animation.h"
#include "app/design_system/components/controls/solvane_control.h"

#include <optional>

namespace vo {

enum class SolvaneButtonVariant { primary, secondary };

struct SolvaneButtonLook {
    QColor foreground;
    QColor border;
    QColor fill; // invalid: none
    double borderWidth = 1;
    double radius = 10;
    std::vector<BoxShadow> shadows;
};

struct SolvaneButtonPaint {
    ThemePtr theme;
    QSizeF size;
    QString label;
    std::optional<char16_t> icon;
    SolvaneButtonVariant variant = SolvaneButtonVariant::primary;
    bool disabled = false;
    bool loading = false;
    bool emphasised = false;     // enabled primary, hovered, pressed or focused
    double spinnerAngle = -1;    // degrees; below zero: the still 75 % arc
    double textScale = 1;
};

SolvaneButtonLook solvaneButtonLook(const SolvaneButtonPaint &ctx);
void paintSolvaneButton(QPainter &p, const SolvaneButtonPaint &ctx);

class SolvaneButton : public SolvaneControl {
    Q_OBJECT
public:
    explicit SolvaneButton(const QString &label, QWidget *parent = nullptr);

    void setLabel(const QString &label);
    void setOnPressed(std::function<void()> onPressed);
    void setVariant(SolvaneButtonVariant variant);
    void setIcon(std::optional<char16_t> icon);
    void setLoading(bool loading);
    void setLarge(bool large);
    void setSemanticLabel(const QString &label);

    QString label() const { return m_label; }
    SolvaneButtonVariant variant() const { return m_variant; }
    bool isLoading() const { return m_loading; }
    bool isDisabledButton() const { return !m_onPressed; }
    bool isEnabledButton() const { return m_onPressed && !m_loading; }
    bool isEmphasised() const;

    // The width a button needs for the label, before layout.
    static double measuredWidth(const QWidget *context, const QString &label, bool withIcon);
    static double measuredWidth(const VorantisSpacing &spacing, const VorantisTypography &type,
                                double textScale, const QString &label, bool withIcon);
    // The size a button asks for, before layout.
    static QSize measuredSize(const VorantisSpacing &spacing, const VorantisTypography &type, double textScale,
                              const QString &label, bool withIcon, bool large = false);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void focusInEvent(QFocusEvent *) override;
    void focusOutEvent(QFocusEvent *) override;
    bool activationBlocked() const override { return m_loading; }

private:
    void sync();

    QString m_label;
    QString m_semanticLabel;
    std::function<void()> m_onPressed;
    SolvaneButtonVariant m_variant = SolvaneButtonVariant::primary;
    std::optional<char16_t> m_icon;
    bool m_loading = false;
    bool m_large = false;
    async::AnimationClock::Subscription m_spin;
    KeyedPart *m_surface;
    KeyedPart *m_content;
    KeyedPart *m_spinner;
};

} // namespace vo
