/*
 * Draws and runs a small button made of a back glyph and a label. Activating it asks the router at
 * that moment whether there is a page to pop, and otherwise goes to the settings root. The size
 * hint and the painting use the same horizontal sums, so the two have to change together.
 */
#include "app/features/settings/screens/settings_back_link.h"

#include "app/design_system/components/controls/standard_keys.h"
#include "app/design_system/components/paint/solvane_paint.h"
#include "app/design_system/icons/icon_font.h"
#include "app/design_system/theme/text_scale.h"
#include "app/features/settings/screens/settings_metrics.h"
#include "app/routing/app_router_provider.h"

#include <QPainter>

#include <cmath>

namespace vo {

namespace {
constexpr char16_t kBackGlyph = 0xE048;
constexpr double kBackGlyphSize = 18;
} // namespace

SettingsBackLink::SettingsBackLink(reactive::Container &container, const QString &label, QWidget *parent)
    : SolvaneControl(parent), m_label(label)
{
    setObjectName(QStringLiteral("settings-back-link"));
    setAccessibleRole(this, QAccessible::Button);
    setAccessibleName(settingsBackLinkName(label));
    markAsBack(this);
    setRingRadius(elevation().radiusControl);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The callback keeps the container's address, so the container must outlive this control.
    reactive::Container *c = &container;
    setOnActivate([c] {
        // Back to the page below when there is one (opened from elsewhere), else the settings root.
        const std::shared_ptr<router::Router> router = c->read(appRouterProvider);
        if (router->canPop())
            router->pop();
        else
            router->go(QStringLiteral("/settings"));
    });
}

QSize SettingsBackLink::sizeHint() const
{
    const auto &s = spacing();
    // Padding, glyph, gap, text, padding: if sm is 8, xs is 4 and the label is 50 wide, this is 16
    // + 18 + 4 + 50 = 88. Rounding up keeps a fractional width from cutting the text, and a short
    // label still gets minTapTarget.
    const double w =
        2 * s.sm + kBackGlyphSize + s.xs + textWidth(typography().labelStrong, m_label, TextScale::of(this));
    return QSize(int(std::ceil(std::max(w, s.minTapTarget))), int(std::ceil(s.minTapTarget)));
}

void SettingsBackLink::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto &s = spacing();
    const auto &c = colors();
    if (isHovered())
        paintRoundedBox(p, QRectF(rect()), elevation().radiusControl,
                        isPressed() ? mixColor(c.surfaceVariant, c.textPrimary, 0.08) : c.surfaceVariant);
    const double h = height();
    icons::paintIcon(p, QRectF(s.sm, (h - kBackGlyphSize) / 2, kBackGlyphSize, kBackGlyphSize), kBackGlyph, kBackGlyphSize,
                     c.accent);
    // With the numbers from sizeHint() the text starts at 8 + 18 + 4 = 30 and gets 88 - 30 - 8 =
    // 50. A widget too narrow for that gives the text zero width, not a negative one.
    const double x = s.sm + kBackGlyphSize + s.xs;
    paintTextLine(p, QRectF(x, 0, std::max(0.0, width() - x - s.sm), h), typography().labelStrong, m_label,
                  c.accent, Qt::AlignLeft | Qt::AlignVCenter, TextScale::of(this));
}

} // namespace vo

#include "moc_settings_back_link.cpp"
