#pragma once

// Set-up of the alert card, alarm row and section header tests: the alarm
// card tests' window (fonts, theme, manual clock, motion budget), wider, and a
// way to place a widget in it at a width.

#include "app/design_system/theme/theme_access.h"
#include "app/design_system/theme/vorantis_theme.h"
#include "tests/design_system/components/alarm_cards/alarm_card_fixture.h"

#include <QApplication>

namespace vo::test {

class AlertCardsTest : public AlarmCardTest {
protected:
    void SetUp() override
    {
        AlarmCardTest::SetUp();
        window->resize(1400, 900);
    }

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
