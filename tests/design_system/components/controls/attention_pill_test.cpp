/*
 * Checks the attention pill from its plain functions up to real widgets: the colours and border
 * picked for a theme, the sizes derived from its typography, the pixels painted into an image, and
 * the pill built for each account state. Measuring and painting take the same context of theme,
 * text and optional glyph, so a pill can be measured first and then painted into exactly that box.
 * The last test lays the widgets out in the order of its table, finds one again by its place in
 * the row, and takes a snapshot once the window is shown.
 */
#include "app/design_system/components/controls/attention_pill.h"
#include "app/design_system/components/paint/solvane_paint.h"
#include "app/design_system/icons/icon_font.h"
#include "app/design_system/theme/theme_access.h"

#include "tests/design_system/components/controls/controls_fixture.h"
#include "tests/support/snapshot.h"

#include <QHBoxLayout>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

using namespace vo;

TEST(AttentionPillLooks, WarningToneAndHighContrast)
{
    const auto dark = vorantisTheme(AppearanceMode::dark);
    const AttentionPillLook l = attentionPillLook(*dark, false);
    EXPECT_EQ(l.border, withAlpha(dark->colors->warning, 0.7));
    EXPECT_DOUBLE_EQ(l.borderWidth, 1);
    EXPECT_EQ(l.glyph, dark->colors->warningText);
    EXPECT_NE(l.fill, dark->colors->warning); // a tint, never a flood
    const auto hc = vorantisTheme(AppearanceMode::highContrast);
    const AttentionPillLook h = attentionPillLook(*hc, true);
    EXPECT_EQ(h.fill, hc->colors->surfaceVariant);
    EXPECT_EQ(h.border, hc->colors->textPrimary);
    EXPECT_DOUBLE_EQ(h.borderWidth, 2);
    // This width has to agree with the look's own border, since the pill's outer width counts the
    // border at both sides.
    EXPECT_DOUBLE_EQ(pillBorderWidth(*hc), 2);
    EXPECT_DOUBLE_EQ(pillBorderWidth(*dark), 1);
}

TEST(AttentionPillLooks, GlyphSizeFollowsTheTypographyScale)
{
    // A copy of the theme, so that swapping its typography leaves the one behind the pointer
    // alone.
    VorantisTheme theme = *vorantisTheme(AppearanceMode::dark);
    // The size is not simply 12 times the scale: 1.2 gives 13.5 rather than 14.4, and 1.5 gives
    // 16.5 rather than 18. At 0.8 it stays at 12, the same as at 1.0.
    const std::pair<double, double> cases[] = {{1.0, 12}, {1.2, 13.5}, {1.5, 16.5}, {0.8, 12}};
    for (const auto &[scale, size] : cases) {
        theme.typography = std::make_shared<const VorantisTypography>(VorantisTypography::scaled(scale));
        EXPECT_DOUBLE_EQ(UnreachablePill::glyphSize(theme), size) << scale;
        EXPECT_DOUBLE_EQ(UnreachablePill::glyphExtent(theme), size + 2) << scale;
    }
}

TEST(AttentionPillLooks, WidthIsTextPlusMarginAndBorder)
{
    const auto dark = vorantisTheme(AppearanceMode::dark);
    const auto hc = vorantisTheme(AppearanceMode::highContrast);
    const QString text = QStringLiteral("Invite expired");
    // The margin is 5 px a side and the border counts twice: 10 + 2 × 1 = 12 here, and 10 + 2 × 2
    // = 14 in high contrast.
    EXPECT_DOUBLE_EQ(pillOuterWidth(*dark, text), textWidth(dark->typography->pill, text) + 12);
    EXPECT_DOUBLE_EQ(pillOuterWidth(*hc, text), textWidth(hc->typography->pill, text) + 14);
    const QSizeF plain = attentionPillSize({dark, text, std::nullopt});
    const QSizeF withGlyph = attentionPillSize({dark, text, icons::attention});
    // The tolerance of 1 allows for widths rounded to whole pixels.
    EXPECT_NEAR(withGlyph.width() - plain.width(), UnreachablePill::glyphExtent(*dark), 1);
}

TEST(AttentionPillLooks, PaintsGlyphAndBorderInsideTheBox)
{
    // Must come before measuring, because the text width and the glyph both depend on the loaded
    // fonts.
    loadBundledFonts();
    const auto dark = vorantisTheme(AppearanceMode::dark);
    const AttentionPillPaint ctx{dark, QStringLiteral("Unreachable"), icons::attention};
    const QSize size = attentionPillSize(ctx).toSize();
    // Leaves 4 px of bare surface on every side of the box, so that paint which spills over lands
    // in the image and can be seen.
    QImage img(size + QSize(8, 8), QImage::Format_ARGB32_Premultiplied);
    img.fill(dark->colors->surface);
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        paintAttentionPill(p, QRectF(QPointF(4, 4), QSizeF(size)), ctx);
    }
    // Nothing spills outside the pill's box.
    EXPECT_EQ(img.pixelColor(1, 1), dark->colors->surface);
    // For a pill w wide, the box's last column is w + 3 and this pixel is at w + 6, so it must
    // still be bare.
    EXPECT_EQ(img.pixelColor(img.width() - 2, img.height() - 2), dark->colors->surface);
    // The glyph's warning ink shows at the start of the pill.
    bool glyphInk = false;
    const QColor ink = dark->colors->warningText;
    // Skips the 1 px border and 5 px margin, then scans the glyph's 12 px: columns 10 to 21.
    for (int x = 4 + 6; x < 4 + 6 + 12 && !glyphInk; ++x)
        for (int y = 4; y < 4 + size.height(); ++y) {
            const QColor c = img.pixelColor(x, y);
            // Antialiasing blends the ink with the fill, so a near match on each channel is
            // enough.
            if (std::abs(c.red() - ink.red()) < 30 && std::abs(c.green() - ink.green()) < 30 &&
                std::abs(c.blue() - ink.blue()) < 30)
                glyphInk = true;
        }
    EXPECT_TRUE(glyphInk);
}

class AccountStatePills : public test::ControlsTest {};

TEST_F(AccountStatePills, OnePillPerState)
{
    struct Case {
        AccountState state;
        const char *objectName; // empty: no pill
        const char *label;
    };
    // The order matters further down: unknown adds nothing to the row, so active sits at index 0
    // and disabled at index 3.
    const Case cases[] = {
        {AccountState::unknown, "", ""},
        {AccountState::active, "solvane-role-pill", "Active"},
        {AccountState::invited, "solvane-role-pill", "Invited"},
        {AccountState::notInvited, "solvane-role-pill", "Not invited"},
        {AccountState::disabled, "solvane-role-pill", "Disabled"},
        {AccountState::inviteExpired, "solvane-attention-pill", "Invite expired"},
        {AccountState::resetRequired, "solvane-attention-pill", "Reset required"},
    };
    auto *row = new QHBoxLayout(window.get());
    for (const Case &c : cases) {
        QWidget *pill = accountStatePill(c.state, window.get());
        if (!*c.objectName) {
            EXPECT_EQ(pill, nullptr);
            continue;
        }
        // Stops the test here, since the following lines dereference the pill.
        ASSERT_NE(pill, nullptr) << c.label;
        EXPECT_EQ(pill->objectName(), QLatin1String(c.objectName));
        EXPECT_EQ(pill->accessibleName(), QLatin1String(c.label));
        row->addWidget(pill);
    }
    auto *unreachable = new UnreachablePill(window.get());
    row->addWidget(unreachable);
    EXPECT_EQ(unreachable->label(), "Unreachable");
    EXPECT_EQ(unreachable->glyph(), std::optional<char16_t>(icons::attention));
    // The muted disabled pill reads as inactive.
    auto *disabled = qobject_cast<RolePill *>(row->itemAt(3)->widget());
    // The cast gives null if index 3 holds another kind of pill, as it would after the table is
    // reordered.
    ASSERT_NE(disabled, nullptr);
    EXPECT_EQ(disabled->look().text, voColors(disabled).textTertiary);
    // Takes up the spare width, so the pills are not spread across the 900 px.
    row->addStretch();
    window->resize(900, 60);
    showWindow();
    test::snapshot(window.get(), QStringLiteral("account_state_pills"));
}

} // namespace
