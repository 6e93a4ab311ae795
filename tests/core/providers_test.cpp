/*
 * Reads the core providers from a bare container to pin which have usable defaults and which throw
 * until start-up overrides them. A second container then supplies a configuration and shows that
 * the override is what gets read.
 */
#include "app/core/config/config_providers.h"
#include "app/core/network/network_providers.h"
#include "lib/http/client.h"
#include "app/core/observability/logger_providers.h"
#include "app/core/observability/diagnostic_providers.h"
#include "lib/reactive/container.h"
#include "lib/reactive/errors.h"

#include <gtest/gtest.h>

namespace {

TEST(CoreProviders, DefaultsAndTheOnesStartUpMustOverride)
{
    reactive::Container container;
    try {
        // Read inside a try block, not EXPECT_THROW, because the message must name the provider
        // and the place to override it; FAIL is reached only when nothing is thrown.
        container.read(vo::appConfigProvider);
        FAIL() << "expected ProviderNotOverridden";
    } catch (const reactive::ProviderNotOverridden &e) {
        EXPECT_STREQ(e.what(), "appConfigProvider must be overridden in bootstrap()");
    }
    EXPECT_THROW(container.read(vo::sharedPreferencesProvider), reactive::ProviderNotOverridden);
    EXPECT_FALSE(container.read(vo::runningUnderTestHarnessProvider));
    EXPECT_FALSE(container.read(vo::isWebProvider));
    EXPECT_TRUE(
        std::dynamic_pointer_cast<vo::NoopWakeLockService>(container.read(vo::wakeLockServiceProvider)));
    EXPECT_TRUE(container.read(vo::loggerProvider));
    // Two reads must compare equal, so code that writes to the failure log and code that reads it
    // meet in the same one.
    EXPECT_EQ(container.read(vo::failureLogProvider), container.read(vo::failureLogProvider));
    EXPECT_TRUE(container.read(vo::refreshHttpProvider)->interceptors().empty());
    EXPECT_THROW(container.read(vo::authTokenControllerProvider), reactive::ProviderNotOverridden);

    reactive::Container overridden({vo::appConfigProvider.overrideWithValue(
        std::shared_ptr<const vo::AppConfig>(std::make_shared<vo::ProdConfig>()))});
    EXPECT_EQ(vo::appChannelOf(*overridden.read(vo::appConfigProvider)), QStringLiteral("stable"));
}

} // namespace
