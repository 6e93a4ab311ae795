#pragma once

// Set-up of the alert card, alarm row and section header tests: bundled
// fonts, a theme per appearance, a manual animation clock, and a window with
// a motion budget to host the widgets offscreen.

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

class AlertCardsTest : public ::testing::Test {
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
        window->resize(1400, 900);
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

    // Puts the widget at (x, y) at that width and its height for it, and shows it.
    template <class W> W *place(W *widget, int width, int x = 40, int y = 40)
    {
        widget->setParent(window.get());
        widget->setGeometry(x, y, width, widget->heightForWidth(width));
        widget->show();
        window->show();
        QApplication::processEvents();
        // Settle what the first layout pass changed (slots, wraps).
        widget->setGeometry(x, y, width, widget->heightForWidth(width));
        QApplication::processEvents();
        return widget;
    }
};

} // namespace vo::test
