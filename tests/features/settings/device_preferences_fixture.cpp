/*
 * Builds and rebuilds the container the device preference tests read from. Construction and
 * restart both go through open(), which reopens the same file and overrides the platform
 * providers. The platform signals sit behind a shared pointer, so setPlatform() changes the value
 * and invalidates its provider.
 */
#include "tests/features/settings/device_preferences_fixture.h"

#include "app/core/config/config_providers.h"
#include "app/core/platform/appearance_providers.h"
#include "tests/support/event_loop.h"

namespace vo::test {

DevicePrefsFixture::DevicePrefsFixture(PlatformAppearanceSignals platform, bool platformReduceMotion)
    : m_platform(std::make_shared<PlatformAppearanceSignals>(platform)),
      m_platformReduceMotion(platformReduceMotion)
{
    open();
}

DevicePrefsFixture::~DevicePrefsFixture()
{
    container.reset();
}

void DevicePrefsFixture::open()
{
    // The old container goes first, so a restart never has two alive over one file.
    container.reset();
    prefs = std::make_shared<Preferences>(dir.filePath(QStringLiteral("prefs.ini")));
    const bool reduceMotion = m_platformReduceMotion;
    const std::shared_ptr<const PlatformAppearanceSignals> platform = m_platform;
    // The signals are dereferenced when the provider runs, so an invalidation picks up the value
    // set last.
    container = std::make_unique<reactive::Container>(std::vector<reactive::Override>{
        sharedPreferencesProvider.overrideWithValue(prefs),
        platformAppearanceSignalsProvider.overrideWith([platform](reactive::Ref &) { return *platform; }),
        platformReduceMotionProvider.overrideWith([reduceMotion](reactive::Ref &) { return reduceMotion; }),
    });
}

void DevicePrefsFixture::setPlatform(PlatformAppearanceSignals platform)
{
    *m_platform = platform;
    container->invalidate(platformAppearanceSignalsProvider);
    settle();
}

void DevicePrefsFixture::restart()
{
    open();
}

void DevicePrefsFixture::settle()
{
    container->flush();
    drainEvents();
    // The second flush delivers what the queued events changed.
    container->flush();
}

} // namespace vo::test
