// Panels are routed by their exact type; types without a native renderer get
// a framed notice naming the type.

#include "app/design_system/theme/theme_access.h"
#include "app/design_system/theme/ui_context.h"
#include "app/rendering/grafana_theme.h"
#include "app/rendering/panel_router.h"
#include "tests/rendering/readings/reading_fixtures.h"

#include <QLabel>

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace vo;

// Builds panels through the router with type names it has no renderer for and checks the notice
// that comes back. The notice keeps the panel, its title and no error state, and shows the type as
// written.
TEST(PanelRouter, UnknownTypesShowTheNoticeWithTheirType)
{
    ScopedUiContext ui;
    setApplicationTheme(vorantisTheme(AppearanceMode::dark));
    const SolvaneGrafanaTheme theme = SolvaneGrafanaTheme::forAppearance(AppearanceMode::dark);
    const TimeRange range{QDateTime::fromMSecsSinceEpoch(0, Qt::UTC),
                          QDateTime::fromMSecsSinceEpoch(3'600'000, Qt::UTC), std::nullopt};
    // "Stat" is here for its capital letter, since matching is case-sensitive; the last entry
    // looks like markup.
    for (const char *type : {"Stat", "graph", "heatmap", "", "<b>x</b>"}) {
        const Panel panel = test::panelOf("null", "{}", type);
        std::unique_ptr<QWidget> w(buildPanel({test::numbersFrame({1})}, panel, theme, range));
        w->resize(300, 200);
        w->show();
        auto *notice = dynamic_cast<UnsupportedPanel *>(w.get());
        ASSERT_TRUE(notice) << type;
        EXPECT_EQ(notice->panel().type, QString::fromUtf8(type));
        EXPECT_EQ(notice->options().title, QStringLiteral("Tank 2 level"));
        EXPECT_FALSE(notice->options().hasError);
        auto *text = w->findChild<QLabel *>(QStringLiteral("solvane-unsupported-panel"));
        ASSERT_TRUE(text) << type;
        EXPECT_EQ(text->text(), QStringLiteral("Unsupported panel type: ") + QString::fromUtf8(type));
        // With its default format a QLabel guesses whether text is rich, and would then show a
        // type such as the last one as a bold x instead of its literal name.
        EXPECT_EQ(text->textFormat(), Qt::PlainText);
        EXPECT_EQ(text->palette().color(QPalette::WindowText), VorantisColors::dark().textTertiary);
    }
}

} // namespace
