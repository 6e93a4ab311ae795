#pragma once

// Set-up shared by the hero, trace and freshness tests: bundled fonts, a theme
// per appearance, a manual animation clock, a window with a motion budget.

#include "app/design_system/motion/ambient_motion.h"
#include "app/design_system/theme/theme_access.h"
#include "app/design_system/theme/ui_context.h"
#include "app/design_system/theme/vorantis_theme.h"
#include "app/design_system/tokens/font_files.h"

#include <QApplication>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace vo::test {

class KardelTest : public ::testing::Test {
protected:
    ScopedUiContext ui;
    std::unique_ptr<QWidget> window;
    AmbientMotionLedger *ledger = nullptr;

    void SetUp() override
    {
        loadBundledFonts();
        setApplicationTheme(vorantisTheme(AppearanceMode::dark));
        clock().setManual(true);
        UiContext::current().setAnimationsDisabled(false);
        window = std::make_unique<QWidget>();
        window->resize(1200, 400);
        setTheme(window.get(), vorantisTheme(AppearanceMode::dark));
        ledger = new AmbientMotionLedger(window.get());
        AmbientMotionScope::provide(window.get(), ledger);
    }
    void TearDown() override
    {
        window.reset();
        UiContext::current().setAnimationsDisabled(false);
        QApplication::processEvents();
    }
    static async::AnimationClock &clock() { return UiContext::current().animationClock(); }
    static void step(int ms) { clock().step(std::chrono::milliseconds(ms)); }
    // Shows the window and every widget placed in it since.
    void show()
    {
        window->show();
        for (QWidget *child : window->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            child->show();
        QApplication::processEvents();
    }
};

} // namespace vo::test
