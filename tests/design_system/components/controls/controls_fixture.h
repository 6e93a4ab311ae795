#pragma once

// Shared set-up of the control tests: bundled fonts, a theme per appearance,
// a manual animation clock, and a window to host controls offscreen.

#include "app/design_system/theme/ui_context.h"
#include "app/design_system/theme/theme_access.h"
#include "app/design_system/tokens/font_files.h"
#include "lib/async/animation_clock.h"

#include <QApplication>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace vo::test {

class ControlsTest : public ::testing::Test {
protected:
    // Outlives every widget of the test; its theme, clock and switches go with it.
    ScopedUiContext ui;

    void SetUp() override
    {
        loadBundledFonts();
        setApplicationTheme(vorantisTheme(AppearanceMode::dark));
        UiContext::current().animationClock().setManual(true);
        UiContext::current().animationClock().setEnabled(true);
        UiContext::current().setAnimationsDisabled(false);
        window = std::make_unique<QWidget>();
        window->resize(800, 600);
        setTheme(window.get(), vorantisTheme(AppearanceMode::dark));
    }
    void TearDown() override
    {
        window.reset();
        UiContext::current().setAnimationsDisabled(false);
        QApplication::processEvents();
    }
    void step(int ms) { UiContext::current().animationClock().step(std::chrono::milliseconds(ms)); }
    void showWindow()
    {
        window->show();
        window->activateWindow();
        QApplication::processEvents();
    }

    std::unique_ptr<QWidget> window;
};

} // namespace vo::test
