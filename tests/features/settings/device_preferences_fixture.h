#pragma once

// A container over a preferences file in a temporary directory, with the
// platform's appearance and motion set by hand; restart() opens the same file
// in a new container, as a new run of the application would.

#include "app/core/config/preferences.h"
#include "app/core/platform/appearance.h"
#include "lib/reactive/reactive.h"

#include <QTemporaryDir>

#include <memory>

namespace vo::test {

struct DevicePrefsFixture {
    explicit DevicePrefsFixture(PlatformAppearanceSignals platform = {PlatformBrightness::light, false},
                                bool platformReduceMotion = false);
    ~DevicePrefsFixture();

    void setPlatform(PlatformAppearanceSignals platform);
    void restart();
    // Ends the turn: flushes the container and runs queued events.
    void settle();

    QTemporaryDir dir;
    std::shared_ptr<Preferences> prefs;
    std::unique_ptr<reactive::Container> container;

private:
    void open();
    std::shared_ptr<PlatformAppearanceSignals> m_platform;
    bool m_platformReduceMotion;
};

} // namespace vo::test
